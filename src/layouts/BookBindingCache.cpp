// The composed-image cache of binding pictures, and the compositions that
// screen views leave to a worker.
#include "layouts/BookBindingImagesController.h"

#include <cmath>

#include "designer/BRBook.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMLog.h"
#include "layouts/BookBindingCompositionQueue.h"
#include "layouts/LMBindingImageView.h"
#include "platform/NotificationCenter.h"

using namespace bookbinding;

// Declared here by hand, so the signature has to stay in step with the definition.
// cacheKeyForElement uses the text as the last part of its key.
QString bookBindingColourSuffix(const BRBook &book);

namespace {

// Pixel size of a composed image: the rectangle rounded up, plus the margin on both sides. A width
// of 100.2 gives 101 + 2 * kComposedMargin. Drawing, lookup and composition all compare or
// allocate by this size, so they must go on sharing this one calculation.
QSize bookCacheComposedSize(const QRectF &rect)
{
    return {int(std::ceil(rect.width())) + 2 * kComposedMargin, int(std::ceil(rect.height())) + 2 * kComposedMargin};
}

} // namespace

// Returns false when nothing was drawn: no image list, an empty one, or no composed image yet
// because a worker is still to make the first one. With a worker, a later redraw finds the
// finished image in the cache.
bool BookBindingImagesController::drawBindingImagesFromRuleset(QPainter &painter, const QString &ruleset,
                                                               const BRDElement *element,
                                                               const LMBindingImageView &view, const QRectF &rect,
                                                               const QRectF &drawingRect,
                                                               QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(fraction)
    // 1. Look the binding images up under the drawing lock.
    std::optional<LMBindingImageList> images;
    {
        // The lock ends with this block, because cachedImageFromBindingImages takes the same mutex
        // itself.
        std::lock_guard lock(m_drawingMutex);
        images = bindingImagesForElement(element, view, ruleset);
    }
    if (!images)
        return false;
    const QImage composed = cachedImageFromBindingImages(*images, ruleset, element, view, rect);
    if (composed.isNull())
        return false;
    // 2. The composed image is always drawn opaque.
    const QRectF d = drawingRect.isEmpty() ? rect : drawingRect;
    // An empty drawingRect stands for the whole rect. The target grows by the margin on each side
    // so that shadows reaching beyond the picture are drawn as well.
    const QRectF target(d.x() - kComposedMargin, d.y() - kComposedMargin, d.width() + 2 * kComposedMargin,
                        d.height() + 2 * kComposedMargin);
    // In the composed image the corner of rect lies at (margin, margin), and the source starts one
    // margin before the wanted part, so the two cancel out. With rect.x 10 and d.x 30 the source
    // starts at 20.
    QRectF source(d.x() - rect.x(), d.y() - rect.y(), d.width() + 2 * kComposedMargin,
                  d.height() + 2 * kComposedMargin);
    painter.save();
    const QSize size = bookCacheComposedSize(rect);
    if (composed.size() != size) {
        // The page's image at its former size stands in until its own
        // arrives: stretched, and coarsely, for it shows only a moment.
        const double sx = double(composed.width()) / size.width();
        const double sy = double(composed.height()) / size.height();
        source = QRectF(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    // The caller's mode applies to the finished image as a whole; the pictures inside it were
    // placed with source-over.
    painter.setCompositionMode(operation);
    painter.setOpacity(1.0);
    painter.drawImage(target, composed, source);
    painter.restore();
    return true;
}

// ---- Cache

std::optional<QString> BookBindingImagesController::cacheKeyForElement(const BRDElement *element,
                                                                       const LMBindingImageView &view,
                                                                       const QString &ruleset) const
{
    // Without a book there is no key, and so neither a cached nor a newly composed image.
    const BRBook *book = view.bindingBook();
    if (!book)
        return std::nullopt;
    const BRDElement *page = element;
    const bool isPrint = element && dynamic_cast<const BRDPrintElement *>(element);
    // A print element isn't in the page list itself, so its parent is looked up there.
    if (isPrint)
        page = element->parent();
    const QList<BRDPageElementPtr> pages = book->pages();
    int index = -1;
    for (int i = 0; i < pages.size(); ++i)
        if (pages[i].get() == page)
            index = i;
    if (index < 0) {
        if (!book->hasWings()) {
            LMLogError("can not locate pageIndex in ruleset %@ for %@ - not drawing", ruleset,
                       element ? element->archiveClassName() : QStringLiteral("(null)"));
            return std::nullopt;
        }
        // In a book with wings, an element that is not among the pages is treated like the second
        // page and shares its key character.
        index = 1;
    }
    // Inner pages share one character, and with it one cache entry when the other key parts agree.
    // In a book of 8 pages, index 0 gives '0', 1 gives '1', 2 to 6 give 'I' and 7 gives 'L'. The
    // order of the tests matters for two pages: index 1 is '1', not 'L'.
    const char pageCharacter = index == 0 ? '0' : index == 1 ? '1' : index == pages.size() - 1 ? 'L' : 'I';
    const int position = isPrint ? pagelookups::deepPagePosition(*element) : 0;
    const QString colour = bookBindingColourSuffix(*book);
    // The size is not part of the key, so a key holds one image and a new size replaces the old
    // one. The texts go in with a single arg call, which keeps a "%1" inside a folder name from
    // being replaced in turn. Flushes match any part of this text.
    return QStringLiteral("%1-p%2_%3-%4-%5-%6")
        .arg(book->photoBookFolderName(), QChar::fromLatin1(pageCharacter), QString::number(position), ruleset,
             view.bindingViewClassName(), colour.isEmpty() ? QStringLiteral("none") : colour);
}

// Answers from the cache when key and size fit. Otherwise it composes at once, or hands the work
// to the queue and returns the picture of the former size, which is null if there was none.
QImage BookBindingImagesController::cachedImageFromBindingImages(const LMBindingImageList &images,
                                                                 const QString &ruleset, const BRDElement *element,
                                                                 const LMBindingImageView &view, const QRectF &rect)
{
    if (images.isEmpty())
        return {};
    const std::optional<QString> key = cacheKeyForElement(element, view, ruleset);
    if (!key)
        return {};
    const QSize size = bookCacheComposedSize(rect);
    // Refuses empty, non-finite and oversized rectangles before any image is allocated. The upper
    // limit is compared with the size including its margins.
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()) || rect.width() <= 0 || rect.height() <= 0
        || size.width() > kMaximumComposedSide || size.height() > kMaximumComposedSide) {
        LMLogError("binding image for %@ not composed: %.0f x %.0f points", *key, rect.width(), rect.height());
        return {};
    }
    QImage standIn;
    {
        // Held for the lookup only, so other threads can use the cache while this one places or
        // composes pictures.
        std::lock_guard lock(m_drawingMutex);
        const auto cached = m_imageCache.constFind(*key);
        if (cached != m_imageCache.cend()) {
            if (cached->size() == size) {
                if (m_cacheDumps)
                    dumpImage(*cached, *key + QStringLiteral(".tiff"));
                return *cached;
            }
            // Copied while the lock is held, since the iterator must not be used once another
            // thread may change the cache. The copy shares its pixels and is cheap.
            standIn = *cached;
        }
    }
    if (view.composesBindingImagesLater()) {
        // Placing reads the book and the view, so it stays here; a second
        // miss of the same key and size waits for the first composition.
        if (!m_compositions->isPending(*key, size)) {
            std::optional<BookBindingComposition> composition =
                compositionFromBindingImages(images, ruleset, element, view, rect);
            if (composition) {
                // The flush count is read and the request made under one lock, which
                // flushImageCacheKeysContaining holds too. If a flush came in between, it could
                // find nothing pending and keep no record, and the outdated image would later
                // enter the cache. The queue's own mutex is taken inside this one, so the order is
                // drawing mutex first.
                std::lock_guard lock(m_drawingMutex);
                composition->generation = m_flushCount;
                m_compositions->request(*composition);
            }
        }
        return standIn;
    }
    const QImage composed = imageFromBindingImages(images, ruleset, element, view, rect);
    if (composed.isNull())
        return {};
    std::lock_guard lock(m_drawingMutex);
    // Replaces an entry of another size under the same key.
    m_imageCache.insert(*key, composed);
    if (m_cacheDumps)
        dumpImage(composed, *key + QStringLiteral(".tiff"));
    return composed;
}

// Turns the images into a composition that holds what painting needs. It reads the book, the view
// and the element, whereas composeBindingImage later works from the result alone.
std::optional<BookBindingComposition> BookBindingImagesController::compositionFromBindingImages(
    const LMBindingImageList &images, const QString &ruleset, const BRDElement *element, const LMBindingImageView &view,
    const QRectF &rect)
{
    BookBindingComposition composition;
    composition.key = cacheKeyForElement(element, view, ruleset).value_or(QString());
    composition.size = bookCacheComposedSize(rect);
    if (composition.size.width() <= 0 || composition.size.height() <= 0)
        return std::nullopt;
    if (const BRBook *book = view.bindingBook())
        composition.bookName = book->photoBookFolderName();
    composition.viewClassName = view.bindingViewClassName();
    // Placed with the rectangle's corner at (margin, margin), which is what the source offset in
    // drawBindingImagesFromRuleset relies on.
    composition.pictures = placedBindingImages(images, ruleset, element, view,
                                               QRectF(kComposedMargin, kComposedMargin, rect.width(), rect.height()),
                                               QPainter::CompositionMode_SourceOver, 1.0);
    if (m_cacheMarking)
        composition.tint = element && dynamic_cast<const BRDPrintElement *>(element)
            ? BookBindingComposition::Tint::PrintElement
            : BookBindingComposition::Tint::OtherElement;
    // Counts planned compositions, whether they are painted here or by a worker.
    ++m_composeCount;
    return composition;
}

QImage BookBindingImagesController::imageFromBindingImages(const LMBindingImageList &images, const QString &ruleset,
                                                           const BRDElement *element, const LMBindingImageView &view,
                                                           const QRectF &rect)
{
    const std::optional<BookBindingComposition> composition =
        compositionFromBindingImages(images, ruleset, element, view, rect);
    // Composes on the calling thread; a null image stands for a composition that could not be
    // planned.
    return composition ? composeBindingImage(*composition) : QImage();
}

void BookBindingImagesController::compositionFinished(const BookBindingComposition &composition, const QImage &image)
{
    {
        std::lock_guard lock(m_drawingMutex);
        // Planned before a flush that covers it: the book has changed since.
        bool stale = false;
        // Flushes up to the composition's generation came before it was planned and do no harm.
        // One planned at 3 is stale after flush 4 if that flush had an empty text or one found in
        // the key.
        for (const auto &[count, text] : std::as_const(m_flushesWhileComposing))
            stale = stale || (count > composition.generation && (text.isEmpty() || composition.key.contains(text)));
        // Only the insertion depends on this; the notification below goes out in any case.
        if (!stale && !image.isNull())
            m_imageCache.insert(composition.key, image);
    }
    // Even a stale or failed one: the views draw again and ask anew. The
    // note carries texts of its own, moved in: the composition's are released
    // on this worker after the post, and the main thread must not free a text
    // whose count this worker may still be changing.
    const auto own = [](const QString &text) { return QVariant(QString(text.constData(), text.size())); };
    QVariantMap info;
    info.insert(QStringLiteral("key"), own(composition.key));
    info.insert(QStringLiteral("book"), own(composition.bookName));
    info.insert(QStringLiteral("viewClass"), own(composition.viewClassName));
    // Posted after the lock is released, so an observer that asks the cache during the post can
    // take the mutex.
    NotificationCenter::defaultCenter()->post(ComposedNotification, this, info);
}

int BookBindingImagesController::cachedImageCount() const
{
    std::lock_guard lock(m_drawingMutex);
    return int(m_imageCache.size());
}

QStringList BookBindingImagesController::cachedImageKeys() const
{
    std::lock_guard lock(m_drawingMutex);
    return m_imageCache.keys();
}

qint64 BookBindingImagesController::cachedImageBytes() const
{
    std::lock_guard lock(m_drawingMutex);
    qint64 bytes = 0;
    // Reckons four bytes for each pixel, so an image of 100 x 50 counts as 20,000 bytes.
    for (const QImage &image : m_imageCache)
        bytes += qint64(image.width()) * image.height() * 4;
    return bytes;
}

// Drops the entries whose key contains the text, or all of them for an empty text. Compositions
// under way are not stopped; they are checked against the flush record when they finish.
void BookBindingImagesController::flushImageCacheKeysContaining(const QString &text)
{
    std::lock_guard lock(m_drawingMutex);
    ++m_flushCount;
    // The record is needed only while a composition planned earlier may still arrive. With none
    // pending it can be emptied, which keeps it from growing. The queue counts a composition as
    // pending until its finished callback has returned, so its record is still there when it is
    // checked.
    if (m_compositions->pendingCount() > 0)
        m_flushesWhileComposing.append({m_flushCount, text});
    else
        m_flushesWhileComposing.clear();
    const int held = int(m_imageCache.size());
    qint64 bytes = 0;
    int dropped = 0;
    for (auto it = m_imageCache.begin(); it != m_imageCache.end();) {
        if (text.isEmpty() || it.key().contains(text)) {
            bytes += qint64(it->width()) * it->height() * 4;
            ++dropped;
            // erase returns the next entry, so the iterator is advanced only in the other branch.
            it = m_imageCache.erase(it);
        } else {
            ++it;
        }
    }
    LMLogDebug("flushing %u images (of %u) = ca. %luk matching %@", unsigned(dropped), unsigned(held),
               static_cast<unsigned long>(bytes / 1024), text.isEmpty() ? QStringLiteral("*") : text);
}

// ---- Composing later

void BookBindingImagesController::waitForCompositions()
{
    // Must not be called with m_drawingMutex held: a finishing composition needs that mutex in
    // compositionFinished, and the wait would not end.
    m_compositions->waitUntilIdle();
}

int BookBindingImagesController::pendingCompositionCount() const
{
    return m_compositions->pendingCount();
}

void BookBindingImagesController::setBeforeComposingForTests(std::function<void(const QString &key)> hook)
{
    m_compositions->setBeforeComposingForTests(std::move(hook));
}
