// The drawing pass of BRRenderer: what is drawn for each element kind, and in which order.
#include "renderer/BRRenderer.h"

#include "designer/BRDElement.h"
#include "designer/BRDMaskElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "images/CoreImageHelper.h"
#include "images/LMPlaceholderImage.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Format.h"
#include "renderer/BRRendererCachingSystem.h"
#include "renderer/BRRendererView.h"
#include "renderer/LMNamedImages.h"
#include "renderer/RendererGraphics.h"

#include <QFont>
#include <QPainter>
#include <QtDebug>

#include <cmath>

namespace {
const QString kZarnPageText = QStringLiteral("Page managed by ZarnPage");
const QColor kPreviewGrey(204, 204, 204);
const QColor kVeilGrey = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.8f);

bool isWhiteBitmap(const QString &storedPath)
{
    // Either separator counts, whichever comes last. Without one both searches give -1, and the
    // whole text is compared as the file name.
    const qsizetype slash = std::max(storedPath.lastIndexOf(QLatin1Char('/')), storedPath.lastIndexOf(QLatin1Char('\\')));
    return storedPath.mid(slash + 1) == QLatin1String("White.bmp");
}

// Inset by 2 points in each dimension in which the parent is not larger than the element.
QRectF insetWithinParent(const QRectF &parent, const QRectF &rect)
{
    QRectF result = rect;
    // Equal sizes count as not larger. With a parent of 100 x 50 at the origin and an element 80 x
    // 60, the width stays, while y becomes 2 and the height 46. setX and setY move one edge and
    // keep the opposite one, so the size has to be set after them.
    if (!(parent.width() > rect.width())) {
        result.setX(parent.x() + 2.0);
        result.setWidth(parent.width() - 4.0);
    }
    if (!(parent.height() > rect.height())) {
        result.setY(parent.y() + 2.0);
        result.setHeight(parent.height() - 4.0);
    }
    return result;
}

// Waits until the pool holds the preview that the photo will ask for at
// this size (hint: the renderer's own size request; 0 for none).
void loadPreviewOfPhoto(const BRDPhotoElement &photo, const QRectF &rect, int hint, bool veryBig)
{
    const std::shared_ptr<BRImage> picture = BRImagePool::pool()->imageForPath(photo.imagePath());
    if (!picture)
        return;
    bool loadDelayed = true;
    // The larger of the photo's own need and the hint decides: 1200 and up loads the very big
    // preview, 400 to 1199 the big one, less the mid one. drawPhoto passes a hint of 400 or 1200
    // in normal drawing, so the mid preview is reached only in a large preview, where the hint is
    // 0.
    const int needed = std::max(photo.neededSizeForRedrawRect(rect, loadDelayed), hint);
    if (veryBig || needed >= 1200)
        picture->synchron_loadVeryBigImage();
    else if (needed >= 400)
        picture->synchron_loadBigImage();
    else
        picture->synchron_loadMidImage();
}
} // namespace

// What one element's pass works on.
struct BRRenderer::PassState
{
    BRDElementPtr element;
    // The rectangle the parent was drawn with, or the target rectangle for the design itself.
    QRectF parentRect;  // P
    // The element's own rectangle as rectForBounds gave it, before the calendar shift, the switch
    // to the parent's rectangle and the rounding.
    QRectF rect0;       // R0
    // The rectangle the element is drawn in and its children are laid out in. It stays empty until
    // step 10 of renderElement has settled it.
    QRectF rect;        // R
    // The area that needs redrawing; an empty one means no limit.
    QRectF drawingRect; // D
    // May be null; the photo's quality badge is then left out.
    std::shared_ptr<BRProduct> product;
    // The opacity handed to the drawing calls, 1.0 for opaque.
    qreal fraction = 1.0;
    // 0 for the design itself, one more for each level of children.
    int depth = 0;
};

bool BRRenderer::missesDrawingRect(const QRectF &rect, const QRectF &drawingRect) const
{
    // Without a drawing rectangle nothing counts as missed. Rectangles that only touch do not
    // intersect, so an element ending at x = 100 misses a drawing rectangle that starts there, and
    // so does an element without width or height.
    return !drawingRect.size().isEmpty() && !rect.intersects(drawingRect);
}

// ---- A. View rendering

void BRRenderer::renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, const QRectF &targetRect,
                              const QRectF &drawingRect, QPainter &painter)
{
    // 1. and 2. Reset for the design and work out the scale.
    const std::shared_ptr<BRProduct> product = currentProductOfView(view);
    m_masks.clear();
    m_view = view;
    if (!design)
        return;
    // The scale must be known before renderElement runs, which draws nothing unless the scale is
    // positive and finite.
    calculateScalingFactorForElement(*design, view, targetRect);
    m_manipulator = view ? view->manipulator() : nullptr;
    // 3. to 5. Draw the design and its masks.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, m_isAntiAliased);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    renderElement(design, targetRect, drawingRect, product, 1.0, painter, 0);
    // renderElement only collects the masks, so they are drawn here, above the whole design and
    // free of any element's clip or rotation. The manipulator comes last and lies on top of
    // everything.
    drawMasks(painter);
    drawManipulator(painter);
    painter.restore();
}

void BRRenderer::renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, const QRectF &drawingRect,
                              QPainter &painter)
{
    QRectF target = view ? view->bounds() : QRectF();
    // Leaves a margin of 5 on every edge: bounds of 800 x 600 give a target of 790 x 590 at (5,
    // 5).
    if (m_fitsWidth)
        target.adjust(5.0, 5.0, -5.0, -5.0);
    renderDesign(design, view, target, drawingRect, painter);
}

void BRRenderer::renderDesignInRect(const std::shared_ptr<BRDElement> &design, BRRendererView *view,
                                    const QRectF &targetRect, QPainter &painter)
{
    // The target may differ from the view, but the redraw area is the whole view. Without a view
    // it is empty, which lifts the limit.
    renderDesign(design, view, targetRect, view ? view->bounds() : QRectF(), painter);
}

void BRRenderer::renderDesign(const std::shared_ptr<BRDElement> &design, BRRendererView *view, QPainter &painter)
{
    const QRectF bounds = view ? view->bounds() : QRectF();
    renderDesign(design, view, bounds, bounds, painter);
}

void BRRenderer::drawMasks(QPainter &painter)
{
    // The list is emptied before drawing, so the renderer does not keep the masks alive after the
    // pass; the local list holds them until they are drawn.
    const QList<std::shared_ptr<BRDMaskElement>> masks = std::exchange(m_masks, {});
    for (const std::shared_ptr<BRDMaskElement> &mask : masks) {
        const BRDElement *parent = mask->parent();
        LMLogDebug("draw mask: [in %@/%@] %@", parent ? parent->typeName() : QString(),
                   parent ? parent->description() : QString(), mask->description());
        mask->draw(painter);
    }
}

void BRRenderer::drawManipulator(QPainter &painter)
{
    if (!m_view || !m_manipulator || !m_view->drawsManipulator())
        return;
    const BRDElement *attached = m_manipulator->attachedElement();
    // Element types work as bits here, tested against the view's mask of movable types. Without
    // knobs the manipulator is still drawn, only plainer.
    const bool knobs = attached && (m_view->moveMask() & attached->type()) && attached->allowsManipulation();
    const bool advanced = knobs && m_view->alternateKeyDown() && attached->type() == BRDElement::PictureType;
    m_manipulator->drawWithKnobs(painter, knobs, advanced);
}

// ---- B. Per-element pass

void BRRenderer::renderElement(const std::shared_ptr<BRDElement> &elementPtr, const QRectF &parentRect,
                               const QRectF &drawingRect, const std::shared_ptr<BRProduct> &product, qreal visibility,
                               QPainter &painter, int depth)
{
    // 1. and 2. Leave out hidden elements.
    if (!elementPtr || elementPtr->isHidden() || !hasShowableGeometry(*elementPtr))
        return;
    // The return above also leaves out everything below a hidden element, because the children are
    // reached only from step 16.
    BRDElement &element = *elementPtr;
    // 3. Find what kind of element this is.
    auto *page = dynamic_cast<BRDPageElement *>(&element);
    const bool isPrintDef = dynamic_cast<BRDPrintElement *>(&element) != nullptr;
    const int type = element.type();
    const int parentType = element.parent() ? element.parent()->type() : 0;
    // Set once at the root and read further down, for instance in step 8, where a cover's sides
    // get no print transform.
    if (depth == 0)
        m_isRenderingCover = page && page->isCover();
    // Infinite coordinates must never reach the raster engine: without a scale nothing is drawn.
    if (!(m_scalingFactor > 0.0f) || !std::isfinite(m_scalingFactor)) {
        // The negated comparison above also catches NaN, for which every ordering test is false.
        // The return comes before the first save of the painter, so nothing is left to restore.
        LMLogException("Zero Scale");
        return;
    }
    // 4. and 5. Decide on the overlay and the clip.
    const bool drawsOverlay = m_drawsCutAreas && !m_drawsLargePreview;
    // A photo inside a frame is not listed because the frame's clip is still in force while its
    // children are drawn. A photo placed directly on a side has no such frame and needs its own
    // clip.
    const bool clips = !element.isEmpty()
        && (type == BRDElement::LabelType || type == BRDElement::PictureType
            || (type == BRDElement::PhotoType && parentType == BRDElement::PrintType));
    // 6. and 7. Start the pass.
    if (depth == 0 && !m_isPrinting)
        m_printTransform.reset();
    // The values follow the order of the struct's members. The empty braces leave rect unset until
    // step 10.
    PassState pass{elementPtr, parentRect, rectForBounds(parentRect, element, depth), {}, drawingRect, product,
                   visibility, depth};
    // 8. Make the cut area path of a side.
    bool squeezed = false;
    if (isPrintDef) {
        // Must run before the children: it sets the cut area path and the side rectangle that
        // their clips in step 9 use.
        createCutAreaPathForElement(element, pass.rect0);
        if (!m_isRenderingCover)
            squeezed = setupPrintTransformForElement(painter, element, pass.rect0);
    }
    // 9. Clip to the cut areas.
    if (clips) {
        // Set before the rotation of step 12, so the clip stays upright while the element turns
        // inside it. Intersecting keeps the clips of the outer elements in force.
        painter.save();
        if (m_clipsToCutAreas && m_cutAreaPath && !m_cutAreaPath->isEmpty())
            painter.setClipPath(*m_cutAreaPath, Qt::IntersectClip);
        else
            painter.setClipRect(m_printDefRect, Qt::IntersectClip);
    }
    // 10. Work out the drawing rectangle.
    QRectF rect = pass.rect0;
    // The shift reaches everything on the side, since the children are laid out from this
    // rectangle. rect0 stays unshifted, and with it the cut areas and the clip.
    if (isPrintDef && m_rendersCalendars)
        rect.translate(0.0, 5.0);
    if (page) {
        m_pageDefRect = rect;
        if (depth != 0)
            qDebug().noquote() << platform::format("setting pageDefRect for class %@ at depth %d",
                                                   QStringLiteral("BRDPageElement"), depth);
    }
    // Photos and masks fill their parent whatever their own geometry says. Their own rectangle
    // remains in rect0, which an unscaled background photo needs.
    if (type == BRDElement::PhotoType || type == BRDElement::MaskType)
        rect = parentRect;
    // A design that is no page, such as a single side, still gets a page rectangle this way.
    if (depth == 0)
        m_pageDefRect = rect;
    // Position and size are rounded separately: x 10.4 with width 20.4 becomes 10 and 20, so the
    // right edge moves from 30.8 to 30.
    if (!m_isAntiAliased)
        rect = QRectF(std::round(rect.x()), std::round(rect.y()), std::round(rect.width()), std::round(rect.height()));
    // Settled from here on; the drawing methods below read it from the pass. The element itself
    // remembers it only in normal drawing, so a preview or layout pass does not overwrite the
    // rectangle of the editing view.
    pass.rect = rect;
    // 11. Keep it on the element.
    if (!m_drawsPreview && !m_drawsLargePreview && !m_drawsLayout)
        element.setDrawingRect(rect);
    // 12. Rotate the painter.
    const std::optional<QTransform> rotation = element.rotationTransformForRect(rect);
    // Combined with the transform already set, so a turned child in a turned parent gets both
    // rotations. The painter is restored only in step 19, so the children turn with the element.
    if (rotation) {
        painter.save();
        painter.setWorldTransform(*rotation, true);
    }
    // 13. Hand the manipulator its transform.
    const bool attached = m_manipulator && m_manipulator->attachedElement() == &element;
    // The rotation is handed over even when there is none, which tells the manipulator that the
    // element is upright.
    if (attached && !m_drawsPreview && !m_drawsLayout) {
        m_manipulator->setTransform(rotation);
        m_manipulator->setPrintTransform(m_printTransform);
    }
    // 14. Draw the element itself.
    if (page)
        drawPage(painter, element, pass);
    else if (isPrintDef)
        drawPrintDefinition(painter, element, pass);
    else if (type == BRDElement::MaskType) {
        // Kept for drawMasks, which runs when the whole design is drawn; drawing the mask here
        // would let later elements cover it.
        if (auto mask = std::dynamic_pointer_cast<BRDMaskElement>(elementPtr))
            m_masks.append(mask);
    } else if (type == BRDElement::PhotoType) {
        if (auto *photo = dynamic_cast<BRDPhotoElement *>(&element))
            drawPhoto(painter, *photo, pass);
    } else if (type == BRDElement::LabelType) {
        if (auto *label = dynamic_cast<BRDTextElement *>(&element))
            drawLabel(painter, *label, pass);
    } else if (type == BRDElement::DecoType) {
        // Decorations are photo elements too, so the type has to be checked besides the class.
        if (auto *decoration = dynamic_cast<BRDPhotoElement *>(&element))
            drawDecoration(painter, *decoration, pass);
    }
    // 15. Hand the manipulator the rectangle.
    if (attached)
        m_manipulator->setDrawingRect(rect);
    // 16. Draw the children.
    for (const BRDElementPtr &child : element.children())
        renderElement(child, rect, drawingRect, product, visibility, painter, depth + 1);
    // 17. Draw the binding image over the side.
    if ((page || isPrintDef) && (!m_drawsPreview || m_drawsPrintDefsInPreview) && m_view
        && m_view->hasOverlayBindingImageForElement(element) && !missesDrawingRect(pass.rect0, drawingRect))
        m_view->drawOverlayBindingImageForElement(painter, element, pass.rect0, drawingRect,
                                                  QPainter::CompositionMode_SourceOver, visibility);
    // 18. Mark an automatic layout.
    if (isPrintDef)
        drawAutomaticLayoutBadge(painter, element, pass);
    // 19. Undo the rotation and clip.
    if (rotation)
        painter.restore();
    // The saves are undone in reverse order: the rotation, then the clip, then the print transform
    // at the very end.
    if (clips)
        painter.restore();
    // 20. Draw the cut area overlay.
    if (isPrintDef) {
        // Drawn after the children so that it lies over their contents, and before the print
        // transform is undone so that it lines up with them.
        if (drawsOverlay && m_cutAreaPath && !m_cutAreaPath->isEmpty() && !missesDrawingRect(rect, drawingRect))
            drawCutAreaOverlayInRect(painter, rect);
        // The path belongs to this side alone. With it gone, later elements clip to the side
        // rectangle until another side makes its own path.
        m_cutAreaPath.reset();
        if (squeezed)
            painter.restore();
    }
}

// ---- C. Photo

void BRRenderer::drawEmptyPhotoPlaceholder(QPainter &painter, const PassState &pass)
{
    // Step 10 gave the photo its parent's rectangle, so unless rounding made it smaller both
    // dimensions are inset: 100 x 80 at the origin becomes 96 x 76 at (2, 2).
    const QRectF rect = insetWithinParent(pass.parentRect, pass.rect);
    if (missesDrawingRect(rect, pass.drawingRect))
        return;
    const LMPlaceholderImage *placeholder = BRImagePool::pool()->flippedEmptyPhotoImage();
    placeholder->drawInRect(painter, rect, pass.fraction);
    placeholder->drawAdditionalContentInRect(painter, rect, m_scalingFactor);
}

bool BRRenderer::drawMissingPictureMark(QPainter &painter, const BRDPhotoElement &photo, const PassState &pass)
{
    // Only where the customer edits: previews, layouts and prints leave the frame out as before.
    // The file is looked at only while no preview is at hand, so a loaded picture costs nothing.
    if (m_drawsPreview || m_drawsLargePreview || m_drawsLayout || m_isPrinting || photo.isBackgroundImage()
        || photo.validImagePath())
        return false;
    const QRectF frame = pass.parentRect.isEmpty() ? pass.rect : pass.parentRect;
    // True although nothing is drawn: the photo has been dealt with, and the caller must not go on
    // to its normal drawing.
    if (missesDrawingRect(frame, pass.drawingRect))
        return true;
    const LMPlaceholderImage *placeholder = BRImagePool::pool()->flippedEmptyPhotoImage();
    placeholder->drawInRect(painter, frame, pass.fraction);
    const QImage warning = namedimages::imageNamed(QStringLiteral("gra_warning"));
    if (!warning.isNull()) {
        // Twice the image's size, but at most half the frame in each direction with the
        // proportions kept. A 32 x 32 image in a 100 x 80 frame starts at 64 x 64, is bounded by
        // 50 x 40 and ends as 40 x 40; in a 300 x 200 frame it stays 64 x 64.
        QSizeF size = QSizeF(warning.size()) * 2.0;
        size.scale(size.boundedTo(frame.size() * 0.5), Qt::KeepAspectRatio);
        const QRectF mark(frame.center() - QPointF(size.width() / 2.0, size.height() / 2.0), size);
        gfx::drawImage(painter, warning, mark, QRectF(QPointF(0, 0), QSizeF(warning.size())), pass.fraction);
    }
    if (m_view && m_view->showsTooltips()) {
        // The mark is drawn by a painter the frame's pass has already turned, but the tooltip area
        // does not go through the painter. It is turned here by the frame's own rotation, and
        // mapRect gives the upright box around the result.
        QRectF area = frame;
        if (BRDElement *parent = photo.parent(); parent && parent->angle() != 0.0f) {
            if (const std::optional<QTransform> turn = parent->rotationTransformForRect(parent->drawingRect()))
                area = turn->mapRect(frame);
        }
        m_view->addToolTipRect(area, LMLocalizedString(QStringLiteral("Picture not found: %@"), photo.imagePath()));
    }
    return true;
}

void BRRenderer::drawPhoto(QPainter &painter, BRDPhotoElement &photo, const PassState &pass)
{
    const QRectF &R = pass.rect;
    const BRDElement *parent = photo.parent();
    const bool inFrame = parent && parent->type() == BRDElement::PictureType;
    const bool hasPath = !photo.imagePath().isEmpty();
    // Each way out of this method calls this last, so the badge lies above whatever was drawn for
    // the photo.
    auto drawBadge = [&] {
        // 8. Draw the quality badge.
        if (!m_drawsQualityIndicator)
            return;
        const QRectF badge = qualityIndicatorRectForElement(photo, R);
        if (!missesDrawingRect(badge, pass.drawingRect))
            drawQualityIndicatorForPhotoElement(painter, photo, pass.product, badge);
    };
    // 1. A layout shows placeholders only.
    if (m_drawsLayout) {
        if (inFrame)
            drawEmptyPhotoPlaceholder(painter, pass);
        drawBadge();
        return;
    }
    // 2. Load the picture.
    QImage picture;
    // For a stored path ending in White.bmp nothing is loaded. The picture stays null, and steps
    // 3, 5 and 6 are passed over.
    if (!isWhiteBitmap(photo.imagePathForStorage())) {
        // The longer side decides: 300 x 400 asks for 400, 300 x 410 already for 1200. A large
        // preview gives no hint and no redraw rectangle, and chooses its picture in step 3.
        const int hint = m_drawsLargePreview ? 0 : (std::max(R.width(), R.height()) <= 400.0 ? 400 : 1200);
        QVariantMap userInfo{{QStringLiteral("neededSizeHint"), hint},
                             {QStringLiteral("synchron"), m_isPrinting},
                             {QStringLiteral("redrawRect"), m_drawsLargePreview ? QRectF() : R}};
        if (m_view)
            userInfo.insert(QStringLiteral("sender"), m_view->imageRequestSender());
        // Has to come before the picture is asked for below, so that the request finds the loaded
        // preview instead of going without.
        if (m_loadsPicturesSynchronously && hasPath) {
            const bool largeFrame = std::max(pass.parentRect.width(), pass.parentRect.height()) > 400.0;
            loadPreviewOfPhoto(photo, m_drawsLargePreview ? QRectF() : R, hint, m_drawsLargePreview && largeFrame);
        }
        picture = photo.imageWithUserInfo(userInfo);
    }
    // 3. Load a larger picture for a large frame.
    if (m_drawsLargePreview && !picture.isNull() && hasPath) {
        if (const std::shared_ptr<BRImage> pooled = BRImagePool::pool()->imageForPath(photo.imagePath())) {
            const bool small = std::max(picture.width(), picture.height()) < 400;
            const bool largeFrame = std::max(pass.parentRect.width(), pass.parentRect.height()) > 400.0;
            // A very big picture that is already loaded is used in any case. One that is not is
            // fetched only when the picture at hand is under 400 pixels and the frame over 400; if
            // that fails, the smaller picture stays.
            if (pooled->hasImage(BRImage::Slot::VeryBig) || (small && largeFrame)) {
                const QImage veryBig = pooled->veryBigImage();
                if (!veryBig.isNull())
                    picture = veryBig;
            }
        }
    }
    // If the mark is declined, the code goes on with a null picture: steps 5 and 6 then draw
    // nothing, and only the badge remains.
    if (picture.isNull() && hasPath && inFrame && drawMissingPictureMark(painter, photo, pass)) {
        drawBadge();
        return;
    }
    // 4. An empty photo draws only its badge.
    if (!hasPath && !m_drawsEmptyElements) {
        drawBadge();
        return;
    }
    LMLogDebug("Draw %@", photo.imagePath());
    if (!picture.isNull()) {
        if (photo.isBackgroundImage()) {
            // 6. Draw a background photo.
            drawBackgroundPhoto(painter, photo, picture, pass);
            drawBadge();
            return;
        }
        // 5. Draw the visible part of the picture.
        photo.setDisplayImageSize(QSizeF(picture.size()));
        // The visible part is used as the source rectangle within this picture, so the picture's
        // size must have been set on the photo first.
        const QRectF visible = photo.visibleImageRect();
        const qreal fraction = photo.isPreview() ? 0.45 : pass.fraction;
        // Null when the photo does not sit in a picture frame; it is then drawn plainly, like one
        // in a frame without effects.
        auto *frame = inFrame ? dynamic_cast<const BRDPictureElement *>(parent) : nullptr;
        if (!frame || frame->effects().isEmpty()) {
            const bool frameShows = frame && frame->drawingBounds().intersects(R);
            if (!missesDrawingRect(R, pass.drawingRect) || frameShows) {
                // An opaque picture drawn whole over the rectangle hides the white anyway.
                const bool covers = hasPath && fraction >= 1.0 && !picture.hasAlphaChannel() && !visible.isEmpty();
                if (!covers)
                    painter.fillRect(R, Qt::white);
                // A picture can be returned for a photo without a path; the placeholder is drawn
                // in its place.
                if (hasPath) {
                    gfx::drawImage(painter, picture, R, visible, fraction);
                } else {
                    const LMPlaceholderImage *placeholder = BRImagePool::pool()->flippedEmptyPhotoImage();
                    placeholder->drawInRect(painter, R, fraction);
                    placeholder->drawAdditionalContentInRect(painter, R, m_scalingFactor);
                }
            }
        } else if (!missesDrawingRect(R, pass.drawingRect)
                   || !missesDrawingRect(frame->drawingBounds(), pass.drawingRect)) {
            // An effect's picture stays within the photo's rectangle (or, turned,
            // within its frame's drawn bounds): one that cannot show in this
            // drawing is not worked out for it, so that redrawing one frame's
            // area does not rebuild every frame's effects.
            drawPhotoWithEffects(painter, photo, picture, visible, fraction, pass);
        }
    }
    // 7. Draw the arrow on an empty photo.
    if (!hasPath && m_drawsEmptyElements && !m_drawsPreview) {
        // The arrow sits 2 points in from the top left corner and takes its size from its own
        // pixels, not from the scaling factor.
        const QImage arrow = namedimages::imageNamed(QStringLiteral("gra_arrow"));
        if (!arrow.isNull())
            gfx::drawImage(painter, arrow, QRectF(R.topLeft() + QPointF(2.0, 2.0), QSizeF(arrow.size())),
                           QRectF(QPointF(0, 0), QSizeF(arrow.size())), pass.fraction);
    }
    drawBadge();
}

bool BRRenderer::drawPhotoWithEffects(QPainter &painter, BRDPhotoElement &photo, const QImage &picture,
                                      const QRectF &visible, qreal fraction, const PassState &pass)
{
    const QRectF &R = pass.rect;
    BRRendererCachingSystem *cache = BRRendererCachingSystem::sharedCachingSystem();
    // A large preview neither reads nor fills the cache. The element's hash holds no drawing size,
    // so a picture made at preview size would otherwise be taken for the normal one.
    const QImage cached = m_drawsLargePreview ? QImage() : cache->cachedEffectImageForRenderer(*this, pass.element);
    if (!cached.isNull()) {
        // A hit outside the drawing rectangle still ends the method with true, and the chain is
        // not worked out again.
        if (!missesDrawingRect(R, pass.drawingRect))
            gfx::drawImage(painter, cached, R, QRectF(QPointF(0, 0), QSizeF(cached.size())), fraction);
        return true;
    }
    // The chain: the visible part, at the frame's size, through every effect in order.
    ExtentImage source;
    // Taken over from the caller for normal drawing; a large preview works it out again for the
    // source it uses.
    QRectF part = visible;
    if (m_drawsLargePreview) {
        // Drawn from as it is: only its visible part is ever needed.
        source = ExtentImage{picture, QRectF(QPointF(0, 0), QSizeF(picture.size()))};
        photo.setDisplayImageSize(source.extent.size());
        part = photo.visibleImageRect();
    } else {
        QVariantMap userInfo{{QStringLiteral("synchron"), m_isPrinting}, {QStringLiteral("redrawRect"), R}};
        if (m_view)
            userInfo.insert(QStringLiteral("sender"), m_view->imageRequestSender());
        source = photo.coreImageWithUserInfo(userInfo);
    }
    // Without a source nothing is drawn or queued, so a later drawing simply tries again.
    if (source.isNull())
        return false;
    ExtentImage chain = gfx::visiblePartAtSize(source, part, R.size());
    // Used below without a null check: drawPhoto comes here only when the parent is a picture
    // frame that has effects.
    const auto *frame = dynamic_cast<const BRDPictureElement *>(photo.parent());
    for (const BREffectPtr &effect : frame->effects()) {
        // Missing effects are skipped. Once an effect gives nothing, the remaining ones are
        // skipped too, and the method ends with false.
        if (!effect || chain.isNull())
            continue;
        chain = effect->attachToImageAtScalingFactor(chain, QRectF(0.0, 0.0, R.width(), R.height()), true,
                                                     m_scalingFactor);
    }
    if (chain.isNull())
        return false;
    // Each drawing that misses the cache queues the chain anew and so restarts its waiting time.
    // While the frame is being redrawn in quick succession, no bitmap is made on the worker.
    if (!m_drawsLargePreview)
        cache->cacheForRenderer(*this, chain, pass.element);
    // An effect may reach beyond the photo. An extent of 110 x 110 at (-5, -5) on a photo at (20,
    // 30) is drawn at (15, 25) in its full size, not squeezed into the photo's rectangle.
    const QRectF extent = chain.extent;
    gfx::drawImage(painter, chain.image, QRectF(R.x() + extent.x(), R.y() + extent.y(), extent.width(), extent.height()),
                   QRectF(QPointF(0, 0), QSizeF(chain.image.size())), fraction);
    return true;
}

void BRRenderer::drawBackgroundPhoto(QPainter &painter, BRDPhotoElement &photo, const QImage &picture,
                                     const PassState &pass)
{
    const BRDElement *parent = photo.parent();
    const bool hasPath = !photo.imagePath().isEmpty();
    // a. Find whether the cover's binding covers this photo.
    const auto *parentPage = dynamic_cast<const BRDPageElement *>(parent);
    // True when the photo is marked as a binding image but has none of its own, while the cover
    // page it lies on has one. drawPage has drawn that image already, and the scaled background of
    // step c would cover it.
    const bool coverBinding = (!m_drawsPreview || m_drawsPrintDefsInPreview) && parentPage && parentPage->isCover()
        && m_view && !m_view->hasBindingImageForElement(photo) && photo.isBindingImage()
        && m_view->hasBindingImageForElement(*parent);
    const QRectF whole(QPointF(0, 0), QSizeF(picture.size()));
    // Backgrounds are drawn fully opaque; the opacity of the pass is not applied.
    auto draw = [&](const QRectF &target, const QRectF &source) {
        if (hasPath)
            gfx::drawImage(painter, picture, target, source, 1.0);
        else
            BRImagePool::pool()->flippedEmptyPhotoImage()->drawInRect(painter, target, 1.0);
    };
    // b. Draw an unscaled background at its own size.
    if (!m_scalesBackgroundImages && !m_drawsPreview) {
        if (!m_drawsEmptyBackgroundImages && !hasPath)
            return;
        // Starts from rect0, since step 10 replaced the other rectangle by the parent's.
        QRectF target(pass.rect0.topLeft(), photo.size() * m_scalingFactor);
        QRectF source = whole;
        // A width of 0 means the photo has no size of its own. It then fills its parent, and the
        // picture is cropped around its centre instead of being distorted.
        if (photo.size().width() == 0.0 && parent) {
            QSizeF parentSize = parent->size();
            if (parent->type() == BRDElement::PageType && m_drawsLargePreview)
                parentSize = parent->effectiveSize();
            target.setSize(parentSize * m_scalingFactor);
            if (target.height() > 0.0 && whole.height() > 0.0) {
                QSizeF part;
                // The side on which the picture is too long is cut. For a 200 x 100 target and a
                // 600 x 400 picture the ratios are 2 and 1.5, so the part is 600 x 300, taken from
                // (0, 50). A target of width 0 goes to the first case, so the second does not
                // divide by it.
                if (target.width() / target.height() < whole.width() / whole.height())
                    part = QSizeF(whole.height() * target.width() / target.height(), whole.height());
                else
                    part = QSizeF(whole.width(), whole.width() * target.height() / target.width());
                source = QRectF(QPointF((whole.width() - part.width()) / 2.0, (whole.height() - part.height()) / 2.0), part);
            }
        }
        if (!missesDrawingRect(target, pass.drawingRect))
            draw(target, source);
        return;
    }
    // c. Draw a scaled background.
    if ((m_drawsEmptyBackgroundImages || hasPath) && !coverBinding && !missesDrawingRect(pass.rect, pass.drawingRect))
        draw(pass.rect, backgroundImageRectForElement(photo, whole.size()));
}

// ---- D. Page and print definition

void BRRenderer::drawPage(QPainter &painter, const BRDElement &pageElement, const PassState &pass)
{
    // The cast needs no check because renderElement calls this only after its own dynamic_cast to
    // a page has succeeded.
    const auto &page = static_cast<const BRDPageElement &>(pageElement);
    const bool cover = page.isCover();
    const bool hasLeft = page.leftPrintElement() != nullptr;
    const bool hasRight = page.rightPrintElement() != nullptr;
    // With only a right side the left half counts as missing, and the other way round. A cover, or
    // a page with both sides or neither, has no missing half and gets white on both.
    const bool rightOnly = !cover && !hasLeft && hasRight;
    const bool leftOnly = !cover && hasLeft && !hasRight;
    // a. and b. Draw the page's own binding or its sides'.
    bool ownBinding = false;
    if ((!m_drawsPreview || m_drawsPrintDefsInPreview) && m_view) {
        ownBinding = m_view->hasBindingImageForElement(page);
        // On a cover the result of the drawing decides, so a binding that could not be drawn falls
        // back to the white halves. On other pages having a binding image is enough.
        if (cover && ownBinding)
            ownBinding = m_view->drawBindingImageForElement(painter, page, pass.rect0, pass.drawingRect,
                                                            QPainter::CompositionMode_SourceOver, pass.fraction);
    }
    bool sideBinding = false;
    const BRDElementList sides = page.childrenWithType(BRDElement::PrintType, false);
    // Only the first side is asked, and it stands for both. The sides draw their bindings
    // themselves in drawPrintDefinition, so painting the halves is not needed.
    if (!sides.isEmpty() && sides.first() && m_view)
        sideBinding = m_view->hasBindingImageForElement(*sides.first());
    // c. Otherwise paint the halves.
    if (ownBinding || sideBinding)
        return;
    const QRectF &R = pass.rect;
    const QRectF left(R.x(), R.y(), R.width() / 2.0, R.height());
    const QRectF right(R.x() + R.width() / 2.0, R.y(), R.width() / 2.0, R.height());
    auto paintHalf = [&](const QRectF &half, bool missing) {
        if (missesDrawingRect(half, pass.drawingRect))
            return;
        // A missing half is grey in a preview; otherwise it is not painted, and what lies behind
        // the page shows through.
        if (!missing)
            painter.fillRect(half, Qt::white);
        else if (m_drawsPreview)
            painter.fillRect(half, kPreviewGrey);
    };
    paintHalf(left, rightOnly);
    paintHalf(right, leftOnly);
}

void BRRenderer::drawPrintDefinition(QPainter &painter, const BRDElement &side, const PassState &pass)
{
    const QRectF &R = pass.rect;
    // a. Draw the side's binding.
    const bool binding = (!m_drawsPreview || m_drawsPrintDefsInPreview) && m_view && m_view->hasBindingImageForElement(side);
    if (binding && !missesDrawingRect(R, pass.drawingRect))
        m_view->drawBindingImageForElement(painter, side, R, pass.drawingRect, QPainter::CompositionMode_SourceOver,
                                           pass.fraction);
    // b. Find whether the side is locked on the cover.
    const auto *parentPage = dynamic_cast<const BRDPageElement *>(side.parent());
    const bool onCover = parentPage && parentPage->isCover();
    // A locked side is filled white even if it has a binding, which hides the binding image drawn
    // just before.
    const bool locked = onCover && !side.allowsChanging();
    // c. Fill the side white.
    if ((!binding || locked) && (onCover || pass.depth == 0 || m_drawsLayout) && !missesDrawingRect(R, pass.drawingRect)) {
        // A side within an ordinary page is not filled here, because drawPage has already painted
        // the page's halves beneath it.
        painter.fillRect(R, Qt::white);
        if (m_drawsPrintDefRect)
            gfx::frameRect(painter, R, Qt::black, 1.0);
    }
    // d. Veil what lies outside the page in a preview.
    if (m_drawsPreview && !m_rendersCalendars) {
        // For a side of 420 x 620 at (-10, -10) around a page of 400 x 600 at the origin,
        // subtracting the page leaves a border 10 wide on every edge.
        QPainterPath outside;
        outside.addRect(R);
        QPainterPath inside;
        inside.addRect(pass.parentRect);
        painter.fillPath(outside.subtracted(inside), kVeilGrey);
    }
}

// ---- E. Label, decoration, automatic-layout badge

void BRRenderer::drawLabel(QPainter &painter, BRDTextElement &label, const PassState &pass)
{
    const QRectF &R = pass.rect;
    if (missesDrawingRect(R, pass.drawingRect) && !R.intersects(label.drawingBounds()))
        return;
    if (m_drawsLayout) {
        // In a layout the text itself is not drawn, so its warning badge is left out as well.
        BRImagePool::pool()->flippedEmptyTextImage()->drawInRect(painter, R, pass.fraction);
        return;
    }
    label.drawInRect(painter, R, m_scalingFactor, !m_drawsEmptyElements);
    // Drawn after the text so that the badge lies on top of it.
    if (label.hasIllegalCharacters())
        drawQualityIndicatorForTextElement(painter, qualityIndicatorRectForElement(label, R));
}

void BRRenderer::drawDecoration(QPainter &painter, BRDPhotoElement &decoration, const PassState &pass)
{
    // A decoration keeps its own rectangle, unlike a photo, so it is inset only in a dimension
    // where the parent is not larger.
    const QRectF rect = insetWithinParent(pass.parentRect, pass.rect);
    if (missesDrawingRect(rect, pass.drawingRect))
        return;
    const QImage picture = decoration.image();
    if (!picture.isNull())
        gfx::drawImage(painter, picture, rect, QRectF(QPointF(0, 0), QSizeF(picture.size())), pass.fraction);
}

void BRRenderer::drawAutomaticLayoutBadge(QPainter &painter, const BRDElement &side, const PassState &pass)
{
    // The hint is for sides that are still free: one without a fixed layout and with no frame or
    // label anywhere the search finds them.
    if (!m_view || !m_view->useQuillet() || m_drawsLargePreview || m_drawsPreview
        || BRDPrintElement::hasFixedLayout(side) || !side.childrenWithType(BRDElement::PictureType, true).isEmpty()
        || !side.childrenWithType(BRDElement::LabelType, true).isEmpty())
        return;
    const QImage image = namedimages::imageNamed(QStringLiteral("zarnpage_info"));
    if (image.isNull())
        return;
    const QRectF &R = pass.rect;
    double w = image.width();
    double h = image.height();
    if (R.width() < w) {
        // The height is worked out first, while w still holds the image's width. An image of 400 x
        // 200 on a side 300 wide becomes 300 x 150; a low side does not shrink it further.
        h = h * R.width() / w;
        w = R.width();
    }
    const QRectF imageRect(R.x() + R.width() / 2.0 - w / 2.0, R.y() + R.height() / 2.0 - h / 2.0, w, h);
    if (!missesDrawingRect(imageRect, pass.drawingRect))
        gfx::drawImage(painter, image, imageRect, QRectF(QPointF(0, 0), QSizeF(image.size())), pass.fraction);
    // The text starts 60 in from the image's left edge and 18 above its middle. For an image
    // rectangle of 300 x 150 at the origin that is (60, 57) with a width of 240.
    const QRectF textRect(imageRect.x() + 60.0, imageRect.y() + h / 2.0 - 18.0, w - 60.0, h);
    if (missesDrawingRect(textRect, pass.drawingRect))
        return;
    QFont font;
    font.setPixelSize(11);
    // Keeps the font and the pen from leaking into the elements drawn after this side.
    painter.save();
    painter.setFont(font);
    painter.setPen(QColor(64, 64, 64));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, LMLocalizedString(kZarnPageText));
    painter.restore();
}

// ---- F. Cut areas

bool BRRenderer::createCutAreaPathForElement(const BRDElement &element, const QRectF &rect)
{
    // Set before anything else and even while printing, because clipping falls back to this
    // rectangle whenever there is no cut area.
    m_printDefRect = rect;
    QPainterPath path;
    // With the winding rule overlapping cut areas join into one region instead of cancelling each
    // other where they overlap.
    path.setFillRule(Qt::WindingFill);
    // A print gets an empty path, so its elements are clipped to the whole side and no overlay
    // appears.
    if (!m_isPrinting) {
        const double sf = m_scalingFactor;
        for (const BRDElementPtr &child : element.children()) {
            if (!child || child->type() != BRDElement::CutAreaType || child->size().isEmpty())
                continue;
            const QSizeF size = child->size();
            const QPointF center = child->center();
            // The child gives its centre in design units relative to the side. With a size of 100
            // x 40, a centre of (60, 30), a scale of 2 and the side at (10, 10), the rectangle is
            // 200 x 80 at (30, 30).
            path.addRect(QRectF(rect.x() + (center.x() - size.width() / 2.0) * sf,
                                rect.y() + (center.y() - size.height() / 2.0) * sf, size.width() * sf,
                                size.height() * sf));
        }
    }
    m_cutAreaBounds = path.isEmpty() ? rect : path.boundingRect();
    // Stored even when it is empty, so users of the path must test for emptiness as well as for
    // its presence.
    m_cutAreaPath = path;
    return !path.isEmpty();
}

void BRRenderer::drawCutAreaOverlayInRect(QPainter &painter, const QRectF &rect)
{
    if (!m_cutAreaPath)
        return;
    painter.save();
    // Works on a copy, so the side's own path is left as it is. With the outer rectangle added,
    // the even-odd rule fills what lies outside the cut areas: a point inside a single one is
    // enclosed twice and stays clear.
    QPainterPath path = *m_cutAreaPath;
    path.addRect(rect);
    path.setFillRule(Qt::OddEvenFill);
    gfx::desaturatePath(painter, path, m_cutAreaFillColor, QPen(m_cutAreaBorderColor, 1.0));
    painter.restore();
}

// ---- G. Badges

void BRRenderer::drawQualityIndicatorForPhotoElement(QPainter &painter, BRDPhotoElement &photo,
                                                     const std::shared_ptr<BRProduct> &product, const QRectF &rect)
{
    if (photo.imagePath().isEmpty() || photo.isBackgroundImage() || !product)
        return;
    const BRProtocolDataPtr data = product->protocolData();
    // Without protocol data the resolution is passed as 0. The result can be empty, and it is
    // handed on as it is to both the badge and the tooltip.
    const std::optional<LMQualityLevel> level =
        LMQualityIndicator::knownQualityOfPhotoElement(photo, data ? float(data->dotsPerMm()) : 0.0f);
    LMQualityIndicator::drawQualityIndicatorForLevel(painter, level, rect, false);
    if (!m_view || !m_view->showsTooltips())
        return;
    // As with the mark for a missing picture, the badge turns with the painter, but the tooltip
    // area has to be turned by hand.
    QRectF area = rect;
    if (BRDElement *frame = photo.parent(); frame && frame->angle() != 0.0f) {
        if (const std::optional<QTransform> turn = frame->rotationTransformForRect(frame->drawingRect()))
            area = turn->mapRect(rect);
    }
    LMQualityIndicator::setTooltipForLevel(level, area, *m_view);
}

void BRRenderer::drawQualityIndicatorForTextElement(QPainter &painter, const QRectF &rect)
{
    // Drawn at full opacity whatever the pass uses, and left out when the image is not available.
    const QImage warning = namedimages::imageNamed(QStringLiteral("gra_warning"));
    if (!warning.isNull())
        gfx::drawImage(painter, warning, rect, QRectF(QPointF(0, 0), QSizeF(warning.size())), 1.0);
}
