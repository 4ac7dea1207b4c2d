/*
 * Adapts the content of one printed side to a side of another size, with cut areas as the guide.
 * The extract methods copy frames and labels out into new sides and leave the source as it was,
 * while mergeWithPrintElement moves children across. bruttoResizeTargetPrintElement chooses how a
 * target is fitted and passes the work to scaleToSize and then resizeToBruttoSize, in that order.
 * Position and layout flags are kept as attributes and parsed on each call. A side can also hold
 * one backup of its design, which restoreDesignBeforeZarnPage puts in the parent in its place.
 */
#include "designer/BRDPrintElement.h"

#include <cmath>

#include "designer/BRDAttributeValue.h"
#include "helpers/LMLog.h"
#include "images/ImageSizeExtensions.h"

namespace {

const QString kTagKeyPrintElement = QStringLiteral("tag");
const QString kFixedLayoutKey = QStringLiteral("fixed_layout");
const QString kNettoLayoutKey = QStringLiteral("is_netto_layout");

constexpr int kSpineCutType = 3;
constexpr double kUnchangedScale = 1e-8;

float round2(double value)
{
    // The value is narrowed to float before rounding, so about seven significant digits survive.
    return imagesize::roundTof(float(value), 2);
}

std::shared_ptr<BRDCutAreaElement> cutArea(const BRDElement &holder, int type)
{
    // Null comes back both when the holder has no area of this type and when the element found is
    // of another class, so callers test one pointer for both.
    return std::dynamic_pointer_cast<BRDCutAreaElement>(holder.cutAreaElementForType(type));
}

// The size an element covers, turned at 90 and 270 degrees.
QSizeF extentOf(const BRDElement &element)
{
    const int degrees = element.angleDegrees();
    // An element 40 wide and 10 high, turned by 90 degrees, covers 10 by 40.
    if (degrees == 90 || degrees == 270)
        return element.size().transposed();
    // Any other angle is logged and still answered with the unturned size, so the caller gets a
    // usable extent.
    if (degrees != 0)
        LMLogError("Angle not zero and not 90 or 270 not supported in cut areas!");
    return element.size();
}

void moveCenterBy(BRDElement &element, double dx, double dy)
{
    element.setCenter(QPointF(element.center().x() + dx, element.center().y() + dy));
}

} // namespace

BRDPrintElement::BRDPrintElement()
{
    setType(PrintType);
}

BRDPrintElementPtr BRDPrintElement::create()
{
    // The constructor is protected, so std::make_shared cannot reach it. The side must be owned by
    // a shared pointer, because restoreDesignBeforeZarnPage calls shared_from_this.
    return BRDPrintElementPtr(new BRDPrintElement());
}

BRDElementPtr BRDPrintElement::copy() const
{
    auto result = create();
    // This method does not pass on m_designBeforeZarnPage, so a backup made through copy does not
    // drag an older backup along.
    copyBaseInto(*result);
    return result;
}

qint32 BRDPrintElement::pagePosition() const
{
    const int position = attributevalue::intValue(attributeForKey(kTagKeyPrintElement));
    return position == LeftSide || position == RightSide || position == DoubleSided ? position : 0;
}

void BRDPrintElement::setPagePosition(qint32 position)
{
    // A missing tag also reads as position 0. The validity test makes sure that setting 0 on a
    // side without the attribute still writes it.
    if (attributeForKey(kTagKeyPrintElement).isValid() && pagePosition() == position)
        return;
    setAttribute(QString::number(position), kTagKeyPrintElement);
}

bool BRDPrintElement::isDoubleSided() const
{
    return attributevalue::intValue(attributeForKey(kTagKeyPrintElement)) == DoubleSided;
}

bool BRDPrintElement::isNettoLayout() const
{
    // The match is on the exact text "1", unlike hasFixedLayout, which parses a number.
    return attributeForKey(kNettoLayoutKey).toString() == QLatin1String("1");
}

bool BRDPrintElement::hasFixedLayout(const BRDElement &element)
{
    return attributevalue::intValue(element.attributeForKey(kFixedLayoutKey)) == 1;
}

// ---- Cut areas

BRDElementList BRDPrintElement::framesAndLabels() const
{
    return childrenWithType(PictureType, true) + childrenWithType(LabelType, true);
}

BRDElementList BRDPrintElement::scalableElements() const
{
    return framesAndLabels() + childrenWithType(CutAreaType, true);
}

BRDPrintElementPtr BRDPrintElement::extractCutAreasOverlappingElements(const BRDElement &cutAreaHolder) const
{
    auto result = create();
    // The new side has the same size, so the copies keep their centres and need no move.
    result->setSize(size());
    const auto spine = cutArea(cutAreaHolder, kSpineCutType);
    for (const BRDElementPtr &element : framesAndLabels()) {
        // The element is tried against the cut types 1 to 5 in turn. Leaving the loop at the first
        // hit keeps an element that crosses several cuts from being copied twice.
        for (int type = 1; type <= 5; ++type) {
            const auto area = cutArea(cutAreaHolder, type);
            if (elementOverlapsCutArea(*element, area.get(), spine.get())) {
                result->addChild(element->copy());
                break;
            }
        }
    }
    return result;
}

bool BRDPrintElement::elementOverlapsCutArea(const BRDElement &element, const BRDCutAreaElement *area,
                                             const BRDCutAreaElement *spineCutArea) const
{
    // 1. No cut area, no overlap.
    if (!area)
        return false;
    // 2. A double-sided layout ignores inner cut types.
    const int type = area->cutType();
    if (isDoubleSided() && (type == 4 || type == 5)) {
        LMLogWarn("Found  double sided Layout with inner cut type ?! => Ignoring");
        return false;
    }
    // 3. Work out the element's edges.
    const QSizeF extent = extentOf(element);
    // With centre 50 and extent 20 the element runs from 40 to 60, so a left cut at 45 overlaps it
    // and one at exactly 40 does not. Sideways the cut line must fall within the element, but
    // vertically it is enough to reach above the top or below the bottom cut. The last test is
    // strict as well: an element that just touches the edge of the print, with x1 equal to 0,
    // counts as leaving it.
    const double x1 = element.center().x() - extent.width() / 2.0;
    const double x2 = element.center().x() + extent.width() / 2.0;
    const double y1 = element.center().y() - extent.height() / 2.0;
    const double y2 = element.center().y() + extent.height() / 2.0;
    // 4. Find the cut rectangle.
    const LMCutRect cut = area->cutRectForPrintElement(*this, spineCutArea);
    // 5. An element crossing the cut overlaps.
    if ((x1 < cut.left && cut.left < x2) || (x1 < cut.right && cut.right < x2) || y1 < cut.top || cut.bottom < y2)
        return true;
    // 6. So does one leaving the print.
    return !(x1 > 0.0 && y1 > 0.0 && x2 < size().width() && y2 < size().height());
}

BRDPrintElementPtr BRDPrintElement::extractInnerRect(int cutType, const BRDElement &cutAreaHolder) const
{
    // 1. Find the cut area of the type asked for.
    const auto area = cutArea(cutAreaHolder, cutType);
    // The null result differs from an empty side, which means that the area exists but no frame or
    // label lies inside it.
    if (!area) {
        LMLogError("BRDPrintElement - extractInnerRect cutRect was nil for type %@", cutAreaTagNameForType(cutType));
        return nullptr;
    }
    // 2. Find its rectangle, spine aside.
    const auto spine = cutArea(cutAreaHolder, kSpineCutType);
    const LMCutRect cut = area->cutRectForPrintElement(*this, spine.get());
    // 3. Copy the elements inside it into a new print.
    auto result = create();
    result->setSize(QSizeF(cut.width(), cut.height()));
    for (const BRDElementPtr &element : framesAndLabels()) {
        if (!element->inCutRect(cut.left, cut.right, cut.bottom, cut.top))
            continue;
        BRDElementPtr moved = element->copy();
        // The top left corner of the cut becomes the origin of the new side: with a left cut at
        // 10, a centre at 50 moves to 40. The copy is moved, so the source element stays where it
        // is.
        moveCenterBy(*moved, -cut.left, -cut.top);
        result->addChild(moved);
    }
    return result;
}

void BRDPrintElement::mergeWithPrintElement(const BRDPrintElementPtr &other)
{
    if (!other)
        return;
    const BRDElementList moved = other->children();
    // The list taken above keeps the children alive while their old parent lets go of them.
    // Emptying that parent first means that no child is listed under two sides at once.
    other->removeAllChildren();
    for (const BRDElementPtr &child : moved)
        addChild(child);
}

// ---- Resizing

void BRDPrintElement::scaleToSize(QSizeF newSize, bool moveElements, int scalingMode, bool keepCenterDistance)
{
    // 1. Work out the scale factors.
    const QPointF oldCenter = center();
    // The old size has to be read before setSize below, since both the factors and the shifts come
    // from it, and neither dimension may be zero. Going from 100 by 200 to 200 by 300 gives sx 2,
    // sy 1.5 and s 1.5.
    const QSizeF oldSize = size();
    const double sx = newSize.width() / oldSize.width();
    const double sy = newSize.height() / oldSize.height();
    const double s = std::min(sx, sy);
    // 2. An unchanged size needs no work.
    if (std::abs(sx - 1.0) < kUnchangedScale && std::abs(sy - 1.0) < kUnchangedScale)
        return;
    // 3. Resize the print, keeping its centre.
    setSize(QSizeF(round2(newSize.width()), round2(newSize.height())));
    // The centre moves by half the growth, which holds the top left corner still: with centre 50
    // and width 100, growing to 160 gives centre 80, and the left edge stays at 0. A centre of
    // exactly (0, 0) is left alone.
    if (!oldCenter.isNull()) {
        setCenter(QPointF(round2(oldCenter.x() + newSize.width() / 2.0 - oldSize.width() / 2.0),
                          round2(oldCenter.y() + newSize.height() / 2.0 - oldSize.height() / 2.0)));
    }
    // 4. Scale or move the elements inside.
    for (const BRDElementPtr &element : scalableElements()) {
        // When a side grows from 100 to 200 wide, a centre at 25 goes to 75 with
        // keepCenterDistance, still 25 left of the middle. Without it the centre goes to 50, the
        // same share of the width as before.
        if (moveElements) {
            const QPointF c = element->center();
            const QPointF moved = keepCenterDistance
                ? QPointF(c.x() + (newSize.width() - oldSize.width()) / 2.0,
                          c.y() + (newSize.height() - oldSize.height()) / 2.0)
                : QPointF(c.x() * sx, c.y() * sy);
            element->setCenter(QPointF(round2(moved.x()), round2(moved.y())));
        }
        QSizeF elementSize = element->size();
        if (scalingMode == ScaleUniformly) {
            // The smaller factor keeps the element's proportions and lets it grow no more than the
            // tighter axis does.
            elementSize *= s;
        } else if (scalingMode == ScaleByAxes) {
            // The factors are mixed by the angle because a turned element's own width no longer
            // runs along the side's width. At a quarter turn the width takes sy and the height sx:
            // 40 by 10 with sx 2 and sy 1.5 becomes 60 by 20. The absolute value keeps sizes
            // positive where sine or cosine is negative.
            const double a = element->angle();
            elementSize = QSizeF(elementSize.width() * std::abs(sx * std::cos(a) + sy * std::sin(a)),
                                 elementSize.height() * std::abs(sx * std::sin(a) + sy * std::cos(a)));
        }
        // With KeepSize neither branch above applies, and the size is only rounded.
        element->setSize(QSizeF(round2(elementSize.width()), round2(elementSize.height())));
    }
}

void BRDPrintElement::resizeToBruttoSize(QSizeF newSize, const LMCutRect &neededRect)
{
    // scaleToSize leaves a size rounded to two places, and this sets the exact one. The shift that
    // follows is the reverse of the one in extractInnerRect: it takes content from the cut's own
    // origin back to the origin of the whole side.
    setSize(newSize);
    for (const BRDElementPtr &element : scalableElements())
        moveCenterBy(*element, neededRect.left, neededRect.top);
}

void BRDPrintElement::bruttoResizeTargetPrintElement(const BRDPrintElementPtr &target,
                                                     const BRDPrintElement &oldPrintElement, int cutType,
                                                     const BRDElement &destElement) const
{
    // 1. Nothing to resize without a target.
    if (!target) {
        LMLogError("BRDPrintElement - bruttoResizeTargetPrintElement printElement is nil");
        return;
    }
    // 2. A netto layout scales to the old size.
    if (isNettoLayout()) {
        LMLogWarn("Scaling netto layout");
        // Elements keep their size and their distance from the middle here, and no cut area is
        // consulted.
        target->scaleToSize(oldPrintElement.size(), true, KeepSize, true);
        return;
    }
    // 3. A double-sided layout scales to the whole spread.
    if (target->isDoubleSided()) {
        LMLogWarn("Scaling double sided layout");
        const QSizeF oldSize = oldPrintElement.size();
        // An old side that is not double-sided is half of the spread, so its width is doubled: 210
        // by 297 becomes 420 by 297.
        const QSizeF newSize = oldPrintElement.isDoubleSided() ? oldSize
                                                               : QSizeF(oldSize.width() * 2.0, oldSize.height());
        target->scaleToSize(newSize, true, ScaleByAxes, false);
        return;
    }
    // 4. Find the target's cut area.
    const auto destinationArea = cutArea(destElement, cutType);
    // Without this area there is no rectangle to fit, and the target is left unscaled.
    if (!destinationArea) {
        LMLogError("BRDPrintElement - bruttoResizeTargetPrintElement dstCutRect is nil => no cut information "
                   "for cutType %@",
                   cutAreaTagNameForType(cutType));
        return;
    }
    // 5. Find the source's cut area, or make one from the whole print.
    const auto sourceArea = cutArea(*this, cutType);
    LMCutRect sourceRect;
    if (!sourceArea) {
        LMLogWarn("BRDPrintElement - bruttoResizeTargetPrintElement srcCutRect of printDef %@ is nil => no cut "
                  "information for cutType %@ (Can be missing cut_areas in layouts)",
                  description(), cutAreaTagNameForType(cutType));
    } else {
        sourceRect = sourceArea->cutRectForPrintElement(*this, cutArea(*this, kSpineCutType).get());
    }
    LMLogDebug("neededRectSrc after %@", LMStringFromCutRect(sourceRect));
    // 6. Work out the rectangle the target needs.
    const auto spine = cutArea(destElement, kSpineCutType);
    // The rectangle is measured on the old side, whose place the target is to take, and not on
    // this layout.
    const LMCutRect needed = destinationArea->cutRectForPrintElement(oldPrintElement, spine.get());
    LMLogDebug("neededRectDest after %@", LMStringFromCutRect(needed));
    // 7. Scale the target to it.
    const QSizeF neededSize(needed.width(), needed.height());
    // Scaling has to come first, because its factors are taken from the target's present size. If
    // resizeToBruttoSize ran before it, the size would already match and the content would be
    // shifted but never scaled.
    target->scaleToSize(neededSize, true, ScaleByAxes, false);
    target->resizeToBruttoSize(neededSize, needed);
}

// ---- Backup for the automatic page layout

void BRDPrintElement::backupDesignBeforeZarnPage(BRDPrintElementPtr madeAhead)
{
    if (m_designBeforeZarnPage) {
        LMLogTrace("Warning, element has already _designBeforeZarnPage");
        m_designBeforeZarnPage.reset();
        return;
    }
    // A side without frames or labels gets no backup, and a later restore then does nothing.
    if (framesAndLabels().isEmpty())
        return;
    m_designBeforeZarnPage = madeAhead ? std::move(madeAhead) : std::static_pointer_cast<BRDPrintElement>(copy());
}

void BRDPrintElement::restoreDesignBeforeZarnPage()
{
    BRDElement *parentElement = parent();
    if (!parentElement || !m_designBeforeZarnPage)
        return;
    // The local pointer keeps the backup alive once the member is cleared, so this side no longer
    // holds the design that takes its place.
    const BRDPrintElementPtr backup = m_designBeforeZarnPage;
    m_designBeforeZarnPage.reset();
    // The temporary from shared_from_this keeps this side alive until the call returns, even if
    // the parent held the last other reference.
    parentElement->replaceChild(shared_from_this(), backup);
}

// ---- Content and description

bool BRDPrintElement::hasNonEmptyChild() const
{
    // isEmpty answers false for a side itself, so this is the way to ask whether it holds content.
    // Only direct children are asked.
    for (const BRDElementPtr &child : children()) {
        if (!child->isEmpty())
            return true;
    }
    return false;
}

QString BRDPrintElement::descriptionWithLevel(int level) const
{
    const QString base = BRDElement::descriptionWithLevel(level);
    // A double-sided position ends in the default branch, as does a missing tag.
    switch (pagePosition()) {
    case LeftSide:
        return QStringLiteral("\n Left %1").arg(base);
    case RightSide:
        return QStringLiteral("\n Right %1").arg(base);
    default:
        return QStringLiteral("\n Unknown %1").arg(base);
    }
}
