/*
 * Paints a page in two stages: paint() has the shared renderer draw the page at the cover's scale,
 * then drawRenderedImage() cuts the page or cover part out of that image and stacks it with the
 * cover board, white paper and overlay in one layer. The renderer carries state between the
 * stages: its scaling factor is set before the render and its page rectangle is read after it. An
 * empty board or overlay rectangle means that layer is left out.
 */
#include "documents/BRBookPagePainter.h"

#include <QDir>
#include <QPainter>
#include <QTransform>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "layouts/BookBindingImagesController.h"
#include "renderer/BRCoverPart.h"
#include "renderer/BRRenderer.h"

namespace {
const QPointF kShadowOffset(4, 2);
constexpr int kShadowBlur = 8;

// A soft shadow of the picture's opaque parts, drawn below it.
void drawShadow(QPainter &painter, const QImage &picture, QPointF at)
{
    QImage shadow(picture.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter mask(&shadow);
        mask.drawImage(0, 0, picture);
        // SourceIn keeps the mask's alpha and replaces its colour: an opaque pixel turns black at
        // alpha 160, a clear one stays clear, so the shadow follows the picture's outline.
        mask.setCompositionMode(QPainter::CompositionMode_SourceIn);
        mask.fillRect(shadow.rect(), QColor(0, 0, 0, 160));
    }
    // Shrinking and stretching back make the blur: a 512 by 680 picture passes through 64 by 85.
    // The minimum of 1 keeps a picture under 8 pixels from ending as a null image.
    const QImage blurred = shadow.scaled(std::max(1, shadow.width() / kShadowBlur),
                                         std::max(1, shadow.height() / kShadowBlur), Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at + kShadowOffset, QSizeF(picture.size())), blurred);
    painter.restore();
}

QString sizeString(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}
} // namespace

void BRBookPagePainter::paint(QPainter &painter, const QRectF &rect)
{
    // 1. Fill the background.
    if (!m_book || !m_page)
        return;
    if (m_background.isValid())
        painter.fillRect(rect, m_background);
    // 2. Every page at the cover's scale.
    const QRectF content = rect.adjusted(m_offset.width(), m_offset.height(), -m_offset.width(), -m_offset.height());
    // An inner page is scaled by the cover too, so pages keep their sizes relative to each other.
    // Without a cover the renderer's present factor is used.
    if (const BRDElementPtr cover = m_book->coverPageElement())
        m_renderer.calculateScalingFactorForElement(*cover, nullptr, content);
    // 3. Render the page.
    const QImage image = m_renderer.imageOfDesign(m_page, content.size(), rect, nullptr, m_renderer.scalingFactor());
    // 4. Nothing to draw without a page rectangle.
    if (partRect(content).isEmpty()) {
        LMLogDebug("Preview: -drawRect: while pageDefRect is zero");
        return;
    }
    // 5. Draw the rendered picture.
    drawRenderedImage(painter, image, rect, m_offset, 0.0f);
}

// The renderer's own page rectangle wins. The fallback lays the page out in bounds moved to the
// origin, so its result does not depend on where bounds lies.
QRectF BRBookPagePainter::innerPageRect(const QRectF &bounds) const
{
    const QRectF pageRect = m_renderer.pageDefRect();
    if (!pageRect.isEmpty())
        return pageRect;
    qWarning("!!! Using artifical pageDefRect in %s", Q_FUNC_INFO);
    return m_renderer.rectForBounds(QRectF(QPointF(0, 0), bounds.size()), *m_page);
}

QRectF BRBookPagePainter::partRect(const QRectF &bounds) const
{
    const auto *page = dynamic_cast<const BRDPageElement *>(m_page.get());
    if (m_pageType != WholePage && page && page->isCover())
        return coverpart::pageDefRectForPartOfCoverPage(*m_page, *m_book, m_renderer, m_pageType);
    return innerPageRect(bounds);
}

void BRBookPagePainter::drawRenderedImage(QPainter &painter, const QImage &image, const QRectF &rect, QSizeF offset,
                                          float angle)
{
    // 1. Find the page rectangle.
    QRectF d = m_renderer.pageDefRect();
    // Leaves the offset free on both sides, as paint() does: a rect 600 wide with an offset of 20
    // gives 560.
    if (d.isEmpty() && m_page)
        d = m_renderer.rectForBounds(
            QRectF(0, 0, rect.width() - 2 * offset.width(), rect.height() - 2 * offset.height()), *m_page);
    LMLogTrace("page rectangle %@", d);
    if (d.isEmpty() || image.isNull())
        return;
    // 2. The page image.
    const QImage page = image.copy(d.toAlignedRect());
    // 3. The part, scaled as the page image was cut.
    QRectF t = m_pageType == WholePage ? innerPageRect(rect) : partRect(rect);
    // toAlignedRect() grew the cut to whole pixels, so the part grows alike: a d from x 10.25,
    // 300.5 wide, is cut 301 wide, and a t 150.25 wide becomes 150.5.
    t.setSize(QSizeF(t.width() * page.width() / d.width(), t.height() * page.height() / d.height()));
    LMLogTrace("part rectangle %@", t);
    // 4. The part alone, in place on a clear picture of the page's size.
    QImage part(page.size(), QImage::Format_ARGB32_Premultiplied);
    part.fill(Qt::transparent);
    {
        QPainter composite(&part);
        // The same rectangle serves as source and target, so the part keeps its place in the page:
        // with d at x 10 and t at x 260 it stays at 250, and the rest remains clear.
        const QRectF source = t.translated(-d.topLeft());
        composite.drawImage(source, page, source);
    }
    // 5. Turn the part by its angle.
    if (angle != 0.0f) {
        QTransform turn;
        turn.translate(d.width() / 2, d.height() / 2).rotate(angle).translate(-d.width() / 2, -d.height() / 2);
        // The turned image is as large as the turned outline: 300 by 200 at 90 degrees becomes 200
        // by 300. pageRect below therefore takes its size from part, not from d.
        part = part.transformed(turn, Qt::SmoothTransformation);
    }
    if (!m_cropDumpFolder.isEmpty()) {
        const QDir folder(m_cropDumpFolder);
        image.save(folder.filePath(QStringLiteral("crop0.tiff")));
        page.save(folder.filePath(QStringLiteral("crop1.tiff")));
        part.save(folder.filePath(QStringLiteral("crop2.tiff")));
    }
    // 6. to 8. One layer: the inside of the cover board below the page, so
    // that the shadow falls once around both.
    const QRectF pageRect(QPointF(d.x() + offset.width(), d.y() + offset.height()), QSizeF(part.size()));
    // This and the overlay are empty for a cover part, so its layer is just the page's rectangle.
    const QRectF board = insideCoverRect(rect);
    const QRectF overlay = overlayCoverRect(rect);
    QRectF layerRect = board.isEmpty() ? pageRect : board.united(pageRect);
    // Binding images reach past their rectangles by their margin (shadows, overhangs).
    if (m_bindingView && !board.isEmpty())
        layerRect = layerRect.united(overlay)
                        .adjusted(-bookbinding::kComposedMargin, -bookbinding::kComposedMargin,
                                  bookbinding::kComposedMargin, bookbinding::kComposedMargin)
                        .intersected(rect);
    QImage layer(layerRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter composite(&layer);
        composite.translate(-layerRect.topLeft());
        // 7. Draw the inside of the cover.
        if (!board.isEmpty()) {
            // Bottom of the stack: the white paper, the page and the overlay follow in that order,
            // each covering what lies below it.
            drawInsideCover(composite, board);
            // The printed sides are paper: what their design leaves clear does not show the board.
            const QRectF reference(0, 0, rect.width() - 2 * offset.width(), rect.height() - 2 * offset.height());
            // The reference leaves out the offset, as the render did, so each result is moved by
            // it afterwards, then trimmed to the page so that no white spills onto the board.
            for (const BRDElementPtr &child : m_page->children())
                if (dynamic_cast<const BRDPrintElement *>(child.get()))
                    composite.fillRect(m_renderer.drawingRectForElement(*child, m_page.get(), reference)
                                           .translated(offset.width(), offset.height())
                                           .intersected(pageRect),
                                       Qt::white);
        }
        // A cover part is printed paper, also where its design leaves it clear.
        if (m_pageType != WholePage)
            composite.fillRect(QRectF(pageRect.topLeft() + (t.topLeft() - d.topLeft()), t.size()), Qt::white);
        composite.drawImage(pageRect.topLeft(), part);
        // 9. Draw the cover's overlay.
        if (!overlay.isEmpty())
            drawOverlayCover(composite, overlay);
    }
    // Goes first so that the layer covers it; what shows is the edge pushed out by the offset and
    // the blur.
    if (m_drawsShadow)
        drawShadow(painter, layer, layerRect.topLeft());
    painter.drawImage(layerRect.topLeft(), layer);
}

void BRBookPagePainter::drawInsideCover(QPainter &painter, const QRectF &board)
{
    const BRDElementPtr cover = m_book->coverPageElement();
    BookBindingImagesController *bindings = BookBindingImagesController::sharedController();
    // The order matters: the view is tested before it is dereferenced, and a failed draw falls
    // through to the white board just as a missing image does.
    if (m_bindingView && bindings->hasInsideCoverBindingImageForElement(cover.get(), *m_bindingView)
        && bindings->drawInsideCoverBindingImageForElement(painter, cover.get(), *m_bindingView, board, QRectF(),
                                                           QPainter::CompositionMode_SourceOver, 1.0))
        return;
    painter.fillRect(board, Qt::white);
}

void BRBookPagePainter::drawOverlayCover(QPainter &painter, const QRectF &rect)
{
    const BRDElementPtr cover = m_book->coverPageElement();
    BookBindingImagesController *bindings = BookBindingImagesController::sharedController();
    // The view needs no test here: overlayCoverRect() is empty without one, and
    // drawRenderedImage() calls this only for a rectangle that is not empty.
    if (bindings->hasOverlayCoverBindingImageForElement(cover.get(), *m_bindingView))
        bindings->drawOverlayCoverBindingImageForElement(painter, cover.get(), *m_bindingView, rect, QRectF(),
                                                         QPainter::CompositionMode_SourceOver, 1.0);
}

QRectF BRBookPagePainter::overlayCoverRect(const QRectF &rect) const
{
    if (m_pageType != WholePage || !m_book || !m_bindingView)
        return {};
    const BRDPageElementPtr cover = m_book->coverPageElement();
    if (!cover)
        return {};
    const QRectF coverRect = m_renderer.drawingRectForElement(*cover, cover.get(), rect);
    if (!cover->isOldStyleCover())
        return coverRect;
    // An old-style cover is laid out on a page as large as the book's pages.
    const QSizeF size = m_book->documentElementsSize();
    if (size.isEmpty()) {
        LMLogError("Old style cover and no drawing rect! How should I calculate needed sive for inside cover binding "
                   "image??");
        return coverRect;
    }
    // A throwaway page stands in for the cover. Its centre is half its size, so 400 by 300 centred
    // on (200, 150) begins at the origin.
    const BRDPageElementPtr page = BRDPageElement::create();
    page->setType(1);
    page->setSize(size);
    page->setCenter(QPointF(size.width() / 2, size.height() / 2));
    return m_renderer.drawingRectForElement(*page, page.get(), rect);
}

QRectF BRBookPagePainter::insideCoverRect(const QRectF &rect) const
{
    if (m_pageType != WholePage || !m_book)
        return {};
    const BRDElementPtr cover = m_book->coverPageElement();
    const BRDElementPtr target = insideCoverBindingTargetForBook(*m_book, false);
    // Both are tested because a book with wings returns its target without looking at the cover
    // page.
    if (!cover || !target)
        return {};
    return m_renderer.drawingRectForElement(*target, cover.get(), rect);
}

BRDElementPtr BRBookPagePainter::insideCoverBindingTargetForBook(const BRBook &book, bool preferPrintIfLarger)
{
    // 1. A book with wings uses the cover without them.
    if (book.hasWings())
        return book.fakePageElementSizedLikeCoverPageWithoutWings();
    // 2. Take the cover page, or its print if larger.
    BRDElementPtr target = book.coverPageElement();
    if (target) {
        const BRDPrintElementPtr print = book.coverPrintElement();
        // Only the height counts, and it must be greater: a print 300 high replaces a cover 280
        // high, an equally high one does not.
        if (preferPrintIfLarger && print && print->size().height() > target->size().height()) {
            target = print;
            LMLogDebug("Using print def size for insideCoverBinding %@", sizeString(target->size()));
        } else {
            LMLogDebug("Using page def size for insideCoverBinding %@", sizeString(target->size()));
        }
    }
    // 3. Say when there is none.
    if (!target)
        LMLogError("no binding drawing element for insideCoverBinding of book %@", book.photoBookFolderName());
    return target;
}
