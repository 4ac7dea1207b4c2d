/*
 * Works out what remains of a printed side once it has been cut, and reads and writes the
 * attributes this depends on. The four distances and the type name are looked up in the attribute
 * map on each call, so a changed attribute counts at once. cutRectForPrintElement puts them
 * together: margins first, then the halving of a double-sided print, then half the spine for a
 * cover.
 */
#include "designer/BRDCutAreaElement.h"

#include "designer/BRDAttributeValue.h"
#include "designer/BRDPrintElement.h"

namespace {

const QString kTypeKey = QStringLiteral("type");
const QString kCutLeftKey = QStringLiteral("cut_left");
const QString kCutRightKey = QStringLiteral("cut_right");
const QString kCutTopKey = QStringLiteral("cut_top");
const QString kCutBottomKey = QStringLiteral("cut_bottom");

// These numbers must match the ones in BRDElement::cutAreaTagNameForType, because cutType gets its
// result from there.
enum CutTypeCutAreaElement { CoverFront = 1, CoverBack = 2, CoverSpine = 3, InnerLeft = 4, InnerRight = 5 };

float distance(const BRDElement &element, const QString &key)
{
    return float(attributevalue::floatValue(element.attributeForKey(key)));
}

bool isDoubleSidedSide(const BRDElement &printElement)
{
    return attributevalue::intValue(printElement.attributeForKey(QStringLiteral("tag")))
        == BRDPrintElement::DoubleSided;
}

} // namespace

QString LMStringFromCutRect(const LMCutRect &rect)
{
    return QString::asprintf("top=%f bottom=%f left=%f right=%f", double(rect.top), double(rect.bottom),
                             double(rect.left), double(rect.right));
}

BRDCutAreaElement::BRDCutAreaElement()
{
    setType(CutAreaType);
}

std::shared_ptr<BRDCutAreaElement> BRDCutAreaElement::create()
{
    return std::shared_ptr<BRDCutAreaElement>(new BRDCutAreaElement());
}

BRDElementPtr BRDCutAreaElement::copy() const
{
    auto result = create();
    // readAttributes has to follow setAttributes, since it derives center, size and angle from the
    // new map.
    result->setAttributes(attributes());
    result->readAttributes();
    result->setType(CutAreaType);
    result->setPhotoZoom(photoZoom());
    // Cut areas live in their attributes; geometry that reading derived adds none.
    if (result->center() != center())
        result->setCenter(center());
    if (result->size() != size())
        result->setSize(size());
    return result;
}

float BRDCutAreaElement::leftDistance() const
{
    return distance(*this, kCutLeftKey);
}

float BRDCutAreaElement::rightDistance() const
{
    return distance(*this, kCutRightKey);
}

float BRDCutAreaElement::topDistance() const
{
    return distance(*this, kCutTopKey);
}

float BRDCutAreaElement::bottomDistance() const
{
    return distance(*this, kCutBottomKey);
}

int BRDCutAreaElement::cutType() const
{
    return cutAreaTypeForTagName(attributeForKey(kTypeKey).toString());
}

void BRDCutAreaElement::setCutType(int type)
{
    // A number outside 1 to 5 stores an empty name, which cutType reads back as 0.
    setAttribute(cutAreaTagNameForType(type), kTypeKey);
}

LMCutRect BRDCutAreaElement::cutRectForPrintElement(const BRDElement &printElement) const
{
    return cutRectForPrintElement(printElement, nullptr);
}

LMCutRect BRDCutAreaElement::cutRectForPrintElement(const BRDElement &printElement,
                                                    const BRDElement *spineCutArea) const
{
    const float width = float(printElement.size().width());
    const float height = float(printElement.size().height());
    // 1. Start from the margins of the area.
    LMCutRect rect;
    rect.left = leftDistance();
    rect.right = width - rightDistance();
    rect.top = topDistance();
    rect.bottom = height - bottomDistance();
    // 2. A double-sided print is halved for its inner and back areas.
    const int type = cutType();
    // With a side 400 wide and margins of 3, the rectangle runs from 3 to 397; InnerLeft then ends
    // at 197 and InnerRight starts at 203. A CoverSpine is not halved.
    if (isDoubleSidedSide(printElement)) {
        if (type == InnerLeft || type == CoverBack)
            rect.right -= width / 2.0f;
        else if (type == InnerRight || type == CoverFront)
            rect.left += width / 2.0f;
    }
    // 3. Front and back covers leave out the spine.
    const auto *spine = dynamic_cast<const BRDCutAreaElement *>(spineCutArea);
    // A spine with both distances at 0 would measure as wide as the whole side and push the cover
    // in by half of it, so it is left out.
    if ((type == CoverFront || type == CoverBack) && spine
        && (spine->leftDistance() > 0.0f || spine->rightDistance() > 0.0f)) {
        // The short overload passes no spine, so this call goes no deeper. Distances of 195 on
        // both sides of a width of 400 leave a spine of 10, and the front cover then starts 5
        // further right.
        const float spineWidth = spine->cutRectForPrintElement(printElement).width();
        if (type == CoverFront)
            rect.left += spineWidth / 2.0f;
        else
            rect.right -= spineWidth / 2.0f;
    }
    return rect;
}

QString BRDCutAreaElement::descriptionWithLevel(int level) const
{
    return BRDElement::descriptionWithLevel(level)
        + QString::asprintf("\n %s (%s left=%f, right=%f, bottom=%f, top=%f)",
                            qUtf8Printable(cutAreaTagNameForType(cutType())),
                            qUtf8Printable(attributeForKey(kTypeKey).toString()), double(leftDistance()),
                            double(rightDistance()), double(bottomDistance()), double(topDistance()));
}
