/*
 * Turns a tree of design elements into rectangles, hits and images. Sizes and centres in design
 * units are multiplied by one scaling factor, and a child is placed inside the rectangle computed
 * for its parent. The factor is shared state: it has to be calculated or passed in before
 * rectangles, hits or print transforms are asked for, and each new image replaces it. Hit testing
 * recomputes the geometry from the elements instead of reading a drawn image. Further helpers
 * centre text and choose the part of a background picture that a side shows.
 */
#include "renderer/BRRenderer.h"

#include "core/BRPreferences.h"
#include "designer/BRBook.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Format.h"
#include "renderer/BRRendererCachingSystem.h"
#include "renderer/BRRendererView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtDebug>

#include <cmath>

namespace {
const QString kCutAreaFillColorKey = QStringLiteral("BRBundleCutAreaFillColor");
const QString kCutAreaBorderColorKey = QStringLiteral("BRBundleCutAreaBorderColor");
const QString kDoubleSidedSqueezeKey = QStringLiteral("BRRendererDoubleSidedSqueeze");
constexpr int kInnerLeftCutArea = 4;
constexpr int kInnerRightCutArea = 5;

bool isZeroSize(QSizeF size)
{
    // Both sides must be zero; a size of 0 by 10 still counts as a size.
    return size.width() == 0.0 && size.height() == 0.0;
}

int pagePositionOf(const BRDElement &element)
{
    // Elements that are no print side report 0.
    const auto *side = dynamic_cast<const BRDPrintElement *>(&element);
    return side ? side->pagePosition() : 0;
}

QString rectText(const QRectF &rect)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// Whether a rotated rectangle contains the point, the rectangle turned as the element draws it.
bool turnedRectContains(BRDElement &element, const QRectF &rect, QPointF point)
{
    QPainterPath path;
    path.addRect(rect);
    // An unturned element keeps the plain rectangle, which saves asking for a transform.
    if (element.angle() != 0.0f) {
        if (const std::optional<QTransform> turn = element.rotationTransformForRect(rect))
            path = turn->map(path);
    }
    return path.contains(point);
}

// Types left out here cannot be hit themselves, yet their children are still searched.
bool isHitTarget(int type)
{
    return type != BRDElement::PhotoType && type != BRDElement::CutAreaType && type != BRDElement::PageType
        && type != BRDElement::MaskType;
}
} // namespace

BRRenderer::BRRenderer()
    : m_cutAreaBorderColor(extensions::customerColorTintForKey(kCutAreaBorderColorKey))
    , m_cutAreaFillColor(extensions::customerColorTintForKey(kCutAreaFillColorKey))
    , m_cacheToken(std::make_shared<int>(0))
{
}

BRRenderer::~BRRenderer()
{
    // The token goes first, so that a worker finishing an item of ours no longer adds it.
    const void *key = m_cacheToken.get();
    // The address was taken before this reset, since afterwards the token would give null and the
    // cached effects could not be found by their key.
    m_cacheToken.reset();
    BRRendererCachingSystem::sharedCachingSystem()->removeCachedEffectsForRendererKey(key);
}

float BRRenderer::scalingFactor() const
{
    // A zero factor is logged but still returned, so callers have to cope with it.
    if (m_scalingFactor == 0.0f)
        LMLogException("Zero Scale");
    return m_scalingFactor;
}

void BRRenderer::setDocumentElementsSize(QSizeF size)
{
    // A size other than zero replaces the element's own size in calculateScalingFactorForElement.
    if (size != m_documentElementsSize)
        m_documentElementsSize = size;
}

void BRRenderer::setDrawsPreview(bool on)
{
    // Preview and layout exclude each other, and each setter clears the other mode even when it is
    // called with false.
    m_drawsPreview = on;
    m_drawsLayout = false;
}

void BRRenderer::setDrawsLayout(bool on)
{
    m_drawsLayout = on;
    m_drawsPreview = false;
}

std::shared_ptr<BRProduct> BRRenderer::currentProductOfView(const BRRendererView *view) const
{
    if (!view)
        return nullptr;
    const BRRendererViewDelegate *delegate = view->delegate();
    if (!delegate) {
        qWarning().noquote() << "BRRenderer: delegate of BRDView is nil. Could not evaluate current product";
        return nullptr;
    }
    // The selected product outranks the current one. When the delegate answers for a selection, a
    // null selection is returned as it is, without trying the current product.
    if (delegate->answersSelectedProduct())
        return delegate->selectedProduct();
    if (delegate->answersCurrentProduct())
        return delegate->currentProduct();
    qWarning().noquote() << platform::format(
        "BRRenderer: delegate of class %@ responds neither to selectedProduct nor to currentProduct. Could not evaluate current product",
        delegate->className());
    return nullptr;
}

bool BRRenderer::hasShowableGeometry(const BRDElement &element)
{
    // A single infinite or NaN value would spread into the rectangles of the element and its
    // children, so such elements are skipped whole.
    const QSizeF size = element.size();
    const QPointF center = element.center();
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !std::isfinite(center.x())
        || !std::isfinite(center.y()) || !std::isfinite(element.angle()))
        return false;
    // Only pictures and labels need a real area. Other types may have no size, as rectForBounds
    // expects of a print side's parent.
    const int type = element.type();
    if (type == BRDElement::PictureType || type == BRDElement::LabelType)
        return size.width() > 0.0 && size.height() > 0.0;
    return true;
}

// ---- Scaling

float BRRenderer::calculateScalingFactorForElementSize(QSizeF size, const QRectF &rect)
{
    // The smaller ratio lets the whole element fit: 200 by 100 in a rectangle of 400 by 300 gives
    // min(2, 3) = 2.
    const double factor = std::min(rect.width() / size.width(), rect.height() / size.height());
    // A zero size divides to infinity (or 0/0): such a design has no scale at all.
    m_scalingFactor = std::isfinite(factor) && factor > 0.0 ? float(factor) : 0.0f;
    // Tested again after the conversion, since a double can overflow to infinity or shrink to zero
    // as a float.
    if (!std::isfinite(m_scalingFactor) || m_scalingFactor == 0.0f) {
        m_scalingFactor = 0.0f;
        LMLogException("Calcuated Zero scaling for preview:%d", int(m_drawsPreview));
    }
    return m_scalingFactor;
}

float BRRenderer::calculateScalingFactorForElement(const BRDElement &element, const BRRendererView *view,
                                                   const QRectF &rect)
{
    // The sizes are tried in rising priority: the effective size, the full size for a page in the
    // large preview, then a document size that was set. The view's border is added to whichever
    // won, so the scaled element leaves room for it.
    QSizeF size = element.effectiveSize();
    if (element.type() == BRDElement::PageType && m_drawsLargePreview)
        size = element.size();
    if (!isZeroSize(m_documentElementsSize))
        size = m_documentElementsSize;
    if (view)
        size += view->border();
    return calculateScalingFactorForElementSize(size, rect);
}

double BRRenderer::requiredViewHeightForElement(const BRDElement &element, double viewWidth)
{
    // Ten units widen the design before scaling and ten are added to the height unscaled: a design
    // of 190 by 100 in a view 400 wide is scaled by 2 and needs a height of 210.
    const QSizeF size = element.effectiveSize();
    return viewWidth / (size.width() + 10.0) * size.height() + 10.0;
}

QSizeF BRRenderer::renderedSizeOfElement(const BRDElement &element) const
{
    return element.size() * m_scalingFactor;
}

// ---- Element rectangles

QRectF BRRenderer::rectForBounds(const QRectF &bounds, const BRDElement &element, int depth) const
{
    const double sf = m_scalingFactor;
    const QSizeF size = element.size();
    const double width = size.width() * sf;
    const double height = size.height() * sf;
    // The top element and pages ignore their own centre and sit in the middle of the bounds.
    if (depth == 0 || element.type() == BRDElement::PageType)
        return {bounds.x() + (bounds.width() - width) / 2.0, bounds.y() + (bounds.height() - height) / 2.0, width, height};
    QPointF center = element.center();
    // A print side whose parent has no size, or whose centre is below 1 in both directions, has no
    // usable position and is centred instead. The middle is divided by the factor here because the
    // return below multiplies by it again.
    if (element.type() == BRDElement::PrintType) {
        const BRDElement *parent = element.parent();
        const bool parentWithoutSize = parent && isZeroSize(parent->size());
        if (parentWithoutSize || (center.x() < 1.0 && center.y() < 1.0))
            center = QPointF(bounds.width() / 2.0 / sf, bounds.height() / 2.0 / sf);
    }
    // The centre counts from the bounds' corner in design units. With factor 2, a size of 100 by
    // 50 and a centre of (60, 40), the corner is offset by (20, 30) and the rectangle is 200 by
    // 100.
    return {bounds.x() + (center.x() - size.width() / 2.0) * sf, bounds.y() + (center.y() - size.height() / 2.0) * sf,
            width, height};
}

// Places one element in its parent's rectangle from its own centre, without the centring of print
// sides that rectForBounds has. Hit testing and drawingRectForElement share it, so a change here
// moves both.
QRectF BRRenderer::elementRectInReference(const BRDElement &element, const QRectF &reference) const
{
    const double sf = m_scalingFactor;
    const QSizeF size = element.size();
    const double width = size.width() * sf;
    const double height = size.height() * sf;
    if (element.type() == BRDElement::PageType)
        return {(reference.width() - width) / 2.0, (reference.height() - height) / 2.0, width, height};
    const QPointF center = element.center();
    return {reference.x() + (center.x() - size.width() / 2.0) * sf,
            reference.y() + (center.y() - size.height() / 2.0) * sf, width, height};
}

QRectF BRRenderer::drawingRectForElement(const BRDElement &element, const QRectF &rect, const BRDElement *descendingFrom,
                                         const BRDElement *root) const
{
    QRectF reference = rect;
    // Climbs to the root first and places each level in its parent's rectangle on the way back. A
    // null descendingFrom stops the climb, and the element is then placed straight into the given
    // rectangle.
    if (&element != root && descendingFrom && element.parent())
        reference = drawingRectForElement(*element.parent(), rect, descendingFrom, root);
    return elementRectInReference(element, reference);
}

QRectF BRRenderer::drawingRectForElement(const BRDElement &element, const BRDElement *root,
                                         const BRRendererView &view) const
{
    return drawingRectForElement(element, root, view.bounds());
}

QRectF BRRenderer::drawingRectForElement(const BRDElement &element, const BRDElement *root, const QRectF &rect) const
{
    // Passing the element itself as descendingFrom turns the climb to the root on.
    return drawingRectForElement(element, rect, &element, root);
}

QRectF BRRenderer::viewRectForElement(BRDElement &element, const BRDElement *root, const BRRendererView &view) const
{
    QRectF target = view.bounds();
    if (m_fitsWidth)
        target.adjust(5.0, 5.0, -5.0, -5.0);
    QRectF rect = drawingRectForElement(element, root, target);
    // The box around the turned element is taken, so the result stays upright and can be larger
    // than the element.
    if (const std::optional<QTransform> rotation = element.rotationTransformForRect(rect))
        rect = rotation->mapRect(rect);
    // The side the element lies on was drawn squeezed, unless it is a cover's.
    for (const BRDElement *side = &element; side; side = side == root ? nullptr : side->parent()) {
        if (!dynamic_cast<const BRDPrintElement *>(side))
            continue;
        const auto *page = dynamic_cast<const BRDPageElement *>(root);
        if (page && page->isCover())
            break;
        // The squeeze is worked out from the side's rectangle, not the element's, because the side
        // is squeezed as one with everything on it.
        if (const std::optional<QTransform> squeeze =
                printTransformForElement(*side, drawingRectForElement(*side, root, target), &view))
            rect = squeeze->mapRect(rect);
        // Only the nearest side counts, so the squeeze is applied once at most.
        break;
    }
    return rect;
}

// ---- Hit testing

std::shared_ptr<BRDElement> BRRenderer::elementUnderPoint(QPointF point, const std::shared_ptr<BRDElement> &root,
                                                          const QRectF &rect, QPointF *position) const
{
    return root ? hitElement(point, root, rect, position) : nullptr;
}

std::shared_ptr<BRDElement> BRRenderer::hitElement(QPointF point, const std::shared_ptr<BRDElement> &element,
                                                   const QRectF &reference, QPointF *position) const
{
    // 1. to 3. A hidden element, or one the point misses, is no hit.
    if (element->isHidden() || !hasShowableGeometry(*element))
        return nullptr;
    const QRectF rect = elementRectInReference(*element, reference);
    // A miss ends this branch: a child that reaches beyond its parent cannot be hit out there.
    if (!turnedRectContains(*element, rect, point))
        return nullptr;
    // 4. Take the element itself if it can be hit.
    std::shared_ptr<BRDElement> candidate;
    QPointF candidatePosition;
    // Only remembered for now, since a child under the point goes first.
    if (isHitTarget(element->type())) {
        candidate = element;
        candidatePosition = point - rect.topLeft();
    }
    // 5. Prefer a child that is hit, topmost first.
    const BRDElementList children = element->children();
    // Goes backwards because later children are drawn over earlier ones.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (!*it)
            continue;
        // The child's call has already written the position, relative to the child's own
        // rectangle.
        if (std::shared_ptr<BRDElement> hit = hitElement(point, *it, rect, position))
            return hit;
    }
    // 6. Hand back the hit.
    if (candidate && position)
        *position = candidatePosition;
    // Without a hit the position is left untouched.
    return candidate;
}

std::shared_ptr<BRDElement> BRRenderer::elementUnderPoint(QPointF point, const BRRendererView &view,
                                                          QPointF *position) const
{
    return elementUnderPoint(point, view.rootElement(), view.bounds(), position);
}

bool BRRenderer::clickedIndicatorUnderPoint(QPointF point, const BRRendererView &view) const
{
    return clickedIndicatorUnderPoint(point, view.rootElement(), view.bounds());
}

bool BRRenderer::clickedIndicatorUnderPoint(QPointF point, const std::shared_ptr<BRDElement> &root,
                                            const QRectF &rect) const
{
    return root && hitIndicator(point, root, rect);
}

bool BRRenderer::hitIndicator(QPointF point, const std::shared_ptr<BRDElement> &element, const QRectF &reference) const
{
    if (element->isHidden() || !hasShowableGeometry(*element))
        return false;
    // Follows the same path as hitElement, so a badge in a hidden element or outside its parents
    // cannot be clicked.
    const QRectF rect = elementRectInReference(*element, reference);
    if (!turnedRectContains(*element, rect, point))
        return false;
    bool own = false;
    if (isHitTarget(element->type())) {
        QPainterPath badge;
        badge.addRect(qualityIndicatorRectForElement(*element, rect));
        // The badge turns with the element's rectangle, not about its own middle, and so stays in
        // the turned corner.
        if (element->angle() != 0.0f) {
            if (const std::optional<QTransform> turn = element->rotationTransformForRect(rect))
                badge = turn->map(badge);
        }
        own = badge.contains(point);
    }
    const BRDElementList children = element->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        // One badge under the point is enough, at whatever depth.
        if (*it && hitIndicator(point, *it, rect))
            return true;
    }
    return own;
}

QRectF BRRenderer::qualityIndicatorRectForElement(const BRDElement &element, const QRectF &drawingRect) const
{
    // The distance from the corner grows with the scale, the badge does not: at factor 3 it is 6
    // away and still 10 by 10.
    Q_UNUSED(element)
    return {drawingRect.x() + 2.0 * m_scalingFactor, drawingRect.y() + 2.0 * m_scalingFactor, 10.0, 10.0};
}

std::optional<LMQualityLevel> BRRenderer::qualityOfPhotoElement(const std::shared_ptr<BRDElement> &element,
                                                                     const BRRendererView *view) const
{
    if (!element)
        return std::nullopt;
    BRDElementPtr photo;
    // A picture is judged by the photo inside it; other types have no quality.
    if (element->type() == BRDElement::PhotoType)
        photo = element;
    else if (element->type() == BRDElement::PictureType)
        photo = element->photoElement();
    const auto *photoElement = dynamic_cast<const BRDPhotoElement *>(photo.get());
    if (!photoElement)
        return std::nullopt;
    const std::shared_ptr<BRProduct> product = currentProductOfView(view);
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    // Without a product or its protocol data the resolution is passed as 0.
    return LMQualityIndicator::knownQualityOfPhotoElement(*photoElement, data ? float(data->dotsPerMm()) : 0.0f);
}

// ---- Rendering into a new image

QImage BRRenderer::imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                                 const std::shared_ptr<BRProduct> &product)
{
    if (!design)
        return {};
    // Fits the design into the box by its full size, without the view border or document size that
    // calculateScalingFactorForElement takes into account.
    const float factor = calculateScalingFactorForElementSize(design->size(), QRectF(QPointF(0, 0), boundingBox));
    return imageOfDesign(design, boundingBox, product, factor);
}

QImage BRRenderer::imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                                 const std::shared_ptr<BRProduct> &product, float scalingFactor)
{
    return imageOfDesign(design, boundingBox, QRectF(), product, scalingFactor);
}

QImage BRRenderer::imageOfDesign(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                                 const QRectF &drawingRect, const std::shared_ptr<BRProduct> &product,
                                 float scalingFactor)
{
    m_scalingFactor = scalingFactor;
    // Rounded up so that a fraction of a pixel is not cut off: a box 99.2 wide gets 100 pixels.
    const QSize pixels(int(std::ceil(boundingBox.width())), int(std::ceil(boundingBox.height())));
    if (!design || pixels.width() <= 0 || pixels.height() <= 0 || !std::isfinite(boundingBox.width())
        || !std::isfinite(boundingBox.height())) {
        LMLogException("Zero Scale");
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds undefined pixels, so it is cleared before anything is painted.
    image.fill(Qt::transparent);
    drawIntoImage(design, boundingBox, drawingRect, product, image);
    return image;
}

void BRRenderer::drawDesignIntoImage(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox,
                                     const std::shared_ptr<BRProduct> &product, QImage &image)
{
    if (!design || image.isNull())
        return;
    // Draws over what the image already holds; unlike imageOfDesign it does not clear it.
    m_scalingFactor = calculateScalingFactorForElementSize(design->size(), QRectF(QPointF(0, 0), boundingBox));
    drawIntoImage(design, boundingBox, QRectF(), product, image);
}

void BRRenderer::drawIntoImage(const std::shared_ptr<BRDElement> &design, QSizeF boundingBox, const QRectF &drawingRect,
                               const std::shared_ptr<BRProduct> &product, QImage &image)
{
    {
        // The inner block ends the painter before the caller uses the image.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, m_isAntiAliased);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        renderElement(design, QRectF(QPointF(0, 0), boundingBox), drawingRect, product, 1.0, painter, 0);
    }
    // Masks are drawn by view renderings only; an image never shows them.
    m_masks.clear();
}

bool BRRenderer::setupPrintTransformForElement(QPainter &painter, const BRDElement &element, const QRectF &rect)
{
    // True means the painter was saved and the caller must restore it once the element is drawn;
    // false means nothing was saved and a restore would be out of step.
    const std::optional<QTransform> squeeze = printTransformForElement(element, rect, m_view);
    if (!squeeze)
        return false;
    painter.save();
    m_printTransform = squeeze;
    // Combined with the present transform, so a squeeze inside other transforms keeps them.
    painter.setWorldTransform(*squeeze, true);
    return true;
}

std::optional<QTransform> BRRenderer::printTransformForElement(const BRDElement &element, const QRectF &rect,
                                                               const BRRendererView *view) const
{
    // 1. and 2. No squeeze when printing.
    if (m_isPrinting)
        return std::nullopt;
    // Read once and kept for the life of the process; a later change of the preference has no
    // effect here.
    static const bool squeezeDoubleSided = BRPreferences::preferences()->boolForCompanyKey(kDoubleSidedSqueezeKey);
    // 3. Work out the margin for the binding.
    const int position = pagePositionOf(element);
    // Margins are in design units: one for a single side, and two for a double side, which keeps
    // one at either end.
    double margin = position == BRDPrintElement::DoubleSided ? 2.0 : 1.0;
    if (view)
        margin += view->widthOfStableBindingImagesForElement(element);
    // Guards the divisions by width and height below.
    if (margin <= 0.0 || rect.width() <= 0.0 || rect.height() <= 0.0)
        return std::nullopt;
    // 4. Squeeze a double side for the spine.
    if (squeezeDoubleSided && position == BRDPrintElement::DoubleSided && view && view->answersBook()) {
        const std::shared_ptr<BRBook> book = view->book();
        const BRDElementPtr definition = book ? book->photoBookDefinitionElement() : nullptr;
        if (definition) {
            // Adds the strips beside the fold, the right one of the left area and the left one of
            // the right area.
            if (auto left = std::dynamic_pointer_cast<BRDCutAreaElement>(definition->cutAreaElementForType(kInnerLeftCutArea)))
                margin += left->rightDistance();
            if (auto right = std::dynamic_pointer_cast<BRDCutAreaElement>(definition->cutAreaElementForType(kInnerRightCutArea)))
                margin += right->leftDistance();
        }
    }
    // 5. Work out the scale.
    const double sf = m_scalingFactor;
    // A left side of 200 by 100 at factor 2 without a view has margin 1, so shrink is 2, sx 0.99
    // and sy 0.96. It ends up from 2 to 200 across and from 2 to 98 down.
    const double shrink = margin * sf;
    const double sx = (rect.width() - shrink) / rect.width();
    const double sy = (rect.height() - 2.0 * sf) / rect.height();
    // 6. Work out the shift.
    double dx = 0.0;
    // A left side gives way at its left edge, a double side at both, and other positions keep
    // their left edge and lose width on the right.
    if (position == BRDPrintElement::LeftSide)
        dx = shrink;
    else if (position == BRDPrintElement::DoubleSided)
        dx = shrink / 2.0;
    QTransform squeeze;
    // Each call applies before the earlier ones, so a point is scaled first and then moved. The
    // first shift keeps the rectangle's corner in place under the scaling.
    squeeze.translate(rect.x() - sx * rect.x(), rect.y() - sy * rect.y());
    squeeze.translate(dx, sf);
    squeeze.scale(sx, sy);
    return squeeze;
}

// ---- Class operations

void BRRenderer::registerDesignServices()
{
    // Gives the writer the same test that backgroundRectForElement uses, so both agree on what a
    // shared background is.
    BRDXMLWriter::setEqualBackgroundTest([](const BRDElement &photo) { return elementHasEqualBackgroundSibling(photo); });
}

void BRRenderer::drawStringVerticalAndHorizontalCenteredInRect(QPainter &painter, const QString &text, const QFont &font,
                                                               const QColor &color, const QRectF &rect)
{
    // Measured for the painter's device, since the same font can have other dimensions on another
    // resolution.
    const QFontMetricsF metrics(font, painter.device());
    const QSizeF size = metrics.size(0, text);
    // Whole steps keep the text on the pixel grid: 13 high in a rectangle of 20 starts 3 down.
    // Text larger than the rectangle gets a negative offset and overhangs on both sides.
    const double dy = std::trunc((rect.height() - size.height()) / 2.0);
    const double dx = std::trunc((rect.width() - size.width()) / 2.0);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(rect.x() + dx, rect.y() + dy, rect.width() - 2.0 * dx, rect.height() - 2.0 * dy),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void BRRenderer::drawStringVerticalCenteredInRect(QPainter &painter, const QString &text, const QFont &font,
                                                  const QColor &color, const QRectF &rect)
{
    const QFontMetricsF metrics(font, painter.device());
    // Centres in height only; the text starts 2 from the left edge.
    const double dy = std::trunc((rect.height() - metrics.size(0, text).height()) / 2.0);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(rect.x() + 2.0, rect.y() + dy, rect.width() - 2.0, rect.height() - 2.0 * dy),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

// Tells whether another background photo under the same grandparent shows the same picture, as
// when one image runs across both sides of a page.
bool BRRenderer::elementHasEqualBackgroundSibling(const BRDElement &element)
{
    const auto *photo = dynamic_cast<const BRDPhotoElement *>(&element);
    const BRDElement *parent = element.parent();
    const BRDElement *grandparent = parent ? parent->parent() : nullptr;
    // Without a grandparent there is no other side to look at.
    if (!photo || !grandparent)
        return false;
    for (const BRDElementPtr &other : grandparent->childrenWithType(BRDElement::PhotoType, true)) {
        const auto *otherPhoto = dynamic_cast<const BRDPhotoElement *>(other.get());
        // The photo itself is in the list and must not count as its own match.
        if (otherPhoto && otherPhoto != photo && otherPhoto->isBackgroundImage()
            && otherPhoto->imagePath() == photo->imagePath())
            return true;
    }
    return false;
}

// Gives the part of the image, in image pixels, that fills the side without distortion. A shared
// picture is split in two, and each side takes its own half.
QRectF BRRenderer::backgroundRectForElement(const BRDElement &element, QSizeF imageSize)
{
    const double W = imageSize.width();
    const double H = imageSize.height();
    // 1. Outside a side the whole rectangle serves.
    const BRDElement *side = element.parent();
    if (!side || side->type() != BRDElement::PrintType || !side->parent() || W <= 0.0 || H <= 0.0
        || side->size().height() <= 0.0)
        return {0.0, 0.0, W, H};
    // 2. Work out how the background is shared.
    const bool shared = elementHasEqualBackgroundSibling(element);
    const int position = pagePositionOf(*side);
    // k is the number of sides that share the picture. A double side shows it whole, even when
    // another photo has the same path.
    double k = shared ? 2.0 : 1.0;
    if (position == BRDPrintElement::DoubleSided)
        k = 1.0;
    const double half = W / k;
    // Width to height of all sharing sides together: two sides of 200 by 200 give 2, and an image
    // of 400 by 200 is then split at 200.
    const double ratio = side->size().width() * k / side->size().height();
    const bool rightOfShared = shared && position == BRDPrintElement::RightSide;
    // 3. Fit by width.
    if (ratio >= W / H) {
        // The image is too tall for the sides, so the full width is used and the height cut
        // evenly: a side of 200 by 100 with its own image of 300 by 300 takes 150 rows, starting
        // at 75.
        const double targetHeight = W / ratio;
        const QRectF result(rightOfShared ? half : 0.0, std::max(0.0, (H - targetHeight) * 0.5), half, targetHeight);
        LMLogWarn("Draw bg of %@ using rect %@, doubleSideRatio %f, targetHeight %f", element.typeName(),
                  rectText(result), ratio, targetHeight);
        return result;
    }
    // 4. Fit by height.
    const double targetWidth = ratio * H / k;
    // The image is too wide, so the full height is used. A side of 200 by 200 with its own image
    // of 400 by 200 takes 200 columns, starting at 100.
    double x = std::max(0.0, half - targetWidth) * 0.5;
    // The right side begins where the left side's part ends, so the picture runs on across the
    // fold.
    if (rightOfShared)
        x += targetWidth;
    const QRectF result(x, 0.0, targetWidth, H);
    LMLogDebug("Draw bg of %@ using rect %@, doubleSideRatio %f, targetWidth %f", element.typeName(), rectText(result),
               ratio, targetWidth);
    return result;
}
