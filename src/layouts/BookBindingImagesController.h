#pragma once

#include "layouts/BookBindingComposition.h"
#include "layouts/BookBindingRules.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class BRBook;
class BRDElement;
class BRRenderer;
class BookBindingCompositionQueue;
class Error;
class LMBindingImageView;
class XMLTree;

// One binding-image entry: every attribute of its element as text, plus the
// picture, the virtual flag, the location number and the full image id.
// Entries are shared by every drawing: mirroring and composed virtual
// pictures are stored back into them.
struct LMBindingImageEntry
{
    QVariantMap attributes;
    QImage image;
    bool isVirtual = false;
    int location = bookbinding::LocationLeftAndRight;
    QString imageId;
    QString view;
    QString mirror;

    QString name() const { return attributes.value(bookbinding::kEntryName).toString(); }
};
using LMBindingImageEntryPtr = std::shared_ptr<LMBindingImageEntry>;
using LMBindingImageList = QList<LMBindingImageEntryPtr>;
// Image id -> its entries in file order.
using LMBindingImageGroup = QHash<QString, LMBindingImageList>;
// Group id ("cover", "inner") -> group.
using LMBindingImageRecord = QHash<QString, LMBindingImageGroup>;

// Everything one entry's placement needs, filled for one drawing.
struct bindingImageDrawingInfo
{
    const LMBindingImageView *view = nullptr;
    const BRDElement *element = nullptr;
    const BRRenderer *renderer = nullptr;
    bool largePreview = false;
    const BRBook *book = nullptr;
    QRectF rendererRect;
    QPainter::CompositionMode operation = QPainter::CompositionMode_SourceOver;
    double opacity = 1.0;
    QRectF pageRect;
    QSizeF pageSize;
    QSizeF netPageSize;
    double pixelsPerMM = 0.0;
    LMBindingImageEntryPtr imageData;
    QImage image;
    // A virtual entry's picture is made where it is painted: then image is
    // null and imageSize is the size it will have.
    std::function<QImage()> makeImage;
    QSize imageSize;
    int location = 0;
    double minWidth = 0.0;
    QSizeF size;
    QPointF scale{1.0, 1.0};
    QPointF offset;
    QRectF sourceRect;
    double naturalWidth = 0.0;
    bool coverImage = false;
    bool shadow = false;
    QSizeF shadowOffset{2.0, -2.0};
    double shadowBlur = 4.0;
    double shadowOpacity = 1.0 / 3.0;
    const BRDElement *bookDefinition = nullptr;
    std::shared_ptr<BRDElement> frontCutArea;
    std::shared_ptr<BRDElement> backCutArea;
    double spineWidth = 0.0;
    double spinePixels = 0.0;
    double spineSidePixels = 0.0;
    double borderSidePixels = 0.0;
    bool left = false;
    bool right = false;
    bool onCover = false;
    double halfWidth = 0.0;
    double scaledHalfWidth = 0.0;
};

// The binding images of the edition's photo books: the descriptions of every
// book resource package, the fixed rulesets that say which pictures belong
// to which kind of page element, the lookup for an element in a view, the
// placement and drawing of each picture, and a cache of the composed result
// per page, ruleset, view class, size and cover colour. Loading descriptions
// and rulesets belongs to the main thread; drawing, the cache and its flushes
// may be used from any thread (a book's Quick Look preview is drawn on a
// worker), each with the book and view of its own thread. A view that
// composes later (the screen's book views) gets nothing, or the key's image
// of another size, on a miss: the pictures are placed on its thread, scaled
// and blurred on a worker, and ComposedNotification tells its views to draw
// again. Every other view composes in place.
class BookBindingImagesController
{
public:
    // Posted on a worker when a composed image has arrived in the cache;
    // user info: "key", "book" (the photo book folder name), "viewClass".
    static inline const QString ComposedNotification = QStringLiteral("LMBookBindingImageComposedNotification");

    static BookBindingImagesController *sharedController();
    // Tests start from an empty controller with the current settings.
    static void resetForTests();

    BookBindingImagesController();
    ~BookBindingImagesController();
    BookBindingImagesController(const BookBindingImagesController &) = delete;
    BookBindingImagesController &operator=(const BookBindingImagesController &) = delete;

    // ---- Descriptions and lookup
    void init();
    void createRulesets();
    const QHash<QString, QVariantList> &rulesets() const { return m_rulesets; }
    bool addNewPhotobookBindings(const std::shared_ptr<XMLTree> &document, Error *error);
    // Walks the resource folder (or root) for packages with a description;
    // always true, with the last failure in error.
    bool loadBookBindingImagesFromBookPackagesWithError(Error *error, const QString &root = {});
    // Reads the packages once per shared controller on the main thread and
    // shows the error once: the catalogue step and the book screen both ask.
    static void loadBookBindingImagesOnce();
    static std::optional<int> LM_locationNumberForXMLAttribute(const QString &text);
    std::optional<LMBindingImageList> bindingImagesForElement(const BRDElement *element, const LMBindingImageView &view,
                                                              const QString &ruleset) const;

    bool hasBookBindingImageForElement(const BRDElement *element, const LMBindingImageView &view) const;
    bool hasOverlayBookBindingImageForElement(const BRDElement *element, const LMBindingImageView &view) const;
    bool hasInsideCoverBindingImageForElement(const BRDElement *element, const LMBindingImageView &view) const;
    bool hasOverlayCoverBindingImageForElement(const BRDElement *element, const LMBindingImageView &view) const;

    QHash<QString, LMBindingImageRecord> availableBindingImages() const { return m_availableBindingImages; }
    void setAvailableBindingImages(const QHash<QString, LMBindingImageRecord> &images);

    // ---- Drawing. The fraction is ignored: the composed image is drawn opaque.
    bool drawBookBindingImageForElement(QPainter &painter, const BRDElement *element, const LMBindingImageView &view,
                                        const QRectF &rect, const QRectF &drawingRect,
                                        QPainter::CompositionMode operation, qreal fraction);
    bool drawOverlayBookBindingImageForElement(QPainter &painter, const BRDElement *element,
                                               const LMBindingImageView &view, const QRectF &rect,
                                               const QRectF &drawingRect, QPainter::CompositionMode operation,
                                               qreal fraction);
    bool drawInsideCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                               const LMBindingImageView &view, const QRectF &rect,
                                               const QRectF &drawingRect, QPainter::CompositionMode operation,
                                               qreal fraction);
    bool drawOverlayCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                const LMBindingImageView &view, const QRectF &rect,
                                                const QRectF &drawingRect, QPainter::CompositionMode operation,
                                                qreal fraction);
    // Millimetres of the stable pictures beside the element's page.
    double widthOfStableBindingImagesForElement(const BRDElement *element, const LMBindingImageView &view) const;

    // ---- Cache
    void flushImageCacheKeysContaining(const QString &text);
    void flushImageCache() { flushImageCacheKeysContaining({}); }
    void flushImageCacheForInsideCover() { flushImageCacheKeysContaining(bookbinding::kLMBookBindingRulesetInsideCover); }
    bool isCacheEnabled() const { return true; }
    int cachedImageCount() const;
    QStringList cachedImageKeys() const;
    // Bytes of the held images, 4 a pixel.
    qint64 cachedImageBytes() const;

    // ---- Steps
    bool drawBindingImagesFromRuleset(QPainter &painter, const QString &ruleset, const BRDElement *element,
                                      const LMBindingImageView &view, const QRectF &rect, const QRectF &drawingRect,
                                      QPainter::CompositionMode operation, qreal fraction);
    // Null when there is nothing to draw.
    QImage cachedImageFromBindingImages(const LMBindingImageList &images, const QString &ruleset,
                                        const BRDElement *element, const LMBindingImageView &view, const QRectF &rect);
    QImage imageFromBindingImages(const LMBindingImageList &images, const QString &ruleset, const BRDElement *element,
                                  const LMBindingImageView &view, const QRectF &rect);
    // Every entry filled and placed into the rectangle, ready to be painted anywhere.
    QList<BookBindingPlacedPicture> placedBindingImages(const LMBindingImageList &images, const QString &ruleset,
                                                       const BRDElement *element, const LMBindingImageView &view,
                                                       const QRectF &rect, QPainter::CompositionMode operation,
                                                       qreal fraction);
    void realDrawBindingImages(QPainter &painter, const LMBindingImageList &images, const QString &ruleset,
                               const BRDElement *element, const LMBindingImageView &view, const QRectF &rect,
                               QPainter::CompositionMode operation, qreal fraction);
    // False when the entry is not drawn at all.
    bool fillBindingImageDrawingInfo(bindingImageDrawingInfo &info, const LMBindingImageEntryPtr &imageData,
                                     const QRectF &rendererRect, const BRDElement *element,
                                     const LMBindingImageView &view, bool respectCutAreas,
                                     QPainter::CompositionMode operation, qreal fraction);
    void drawScaledWithData(QPainter &painter, bindingImageDrawingInfo &info, const QRectF &rendererRect,
                            const BRDElement *element, const LMBindingImageView &view, bool respectCutAreas,
                            QPainter::CompositionMode operation, qreal fraction);
    // The placing half of drawScaledWithData: the picture's rectangle into
    // the record's page rectangle; false for an entry this view skips.
    bool placeBindingImage(bindingImageDrawingInfo &info, const LMBindingImageView &view) const;
    BookBindingPlacedPicture placedPictureFromInfo(const bindingImageDrawingInfo &info) const;
    static double scaledWidthInPxForWidth(double width, const bindingImageDrawingInfo &info);
    QImage correctlyMirroredImageFromImageData(const LMBindingImageEntryPtr &imageData);
    static std::optional<QTransform> LM_transformForImage(const QImage &image, const LMBindingImageEntry &data);
    void debugBindingImageData(QPainter &painter, const bindingImageDrawingInfo &info, const QRectF &rendererRect,
                               const QString &caller);
    static quint32 locationMaskFromCompanyKey(const QString &key);
    // The cache key of an element's page; nothing (logged) for a page outside the book without wings.
    std::optional<QString> cacheKeyForElement(const BRDElement *element, const LMBindingImageView &view,
                                              const QString &ruleset) const;
    // The composed picture of "virtual:cover" or "virtual:wings" for the renderer rectangle.
    QImage virtualImageForEntry(const LMBindingImageEntry &entry, const bindingImageDrawingInfo &info);
    // The same picture's maker and its size: what it reads of the book is
    // copied here, on the drawing thread, so that it may run on any thread.
    // Empty when the entry draws nothing.
    std::function<QImage()> virtualImageMakerForEntry(const LMBindingImageEntry &entry,
                                                      const bindingImageDrawingInfo &info, QSize *size);
    // Millimetres of the cover strips that "virtual:cover" wraps around the board.
    static QSizeF wrapWidthsForEntry(const LMBindingImageEntry &entry, QSizeF coverSize, QSizeF elementSize);

    // ---- Composing later
    // Blocks until no composition runs or waits (tests, benchmarks, quit).
    // Never from a ComposedNotification handler run on the worker.
    void waitForCompositions();
    int pendingCompositionCount() const;
    // Tests: runs on the worker before each composition, with its key.
    void setBeforeComposingForTests(std::function<void(const QString &key)> hook);

    // Counters for tests and benchmarks.
    int composeCount() const { return m_composeCount; }
    int mirrorCount() const { return m_mirrorCount; }
    quint32 markMask() const { return bookBindingMarkMask; }
    quint32 logMask() const { return bookBindingLogMask; }
    quint32 hideMask() const { return bookBindingHideMask; }

private:
    bool hasImageForRuleset(const BRDElement *element, const LMBindingImageView &view, const QString &ruleset) const;
    LMBindingImageRecord recordFromPhotobookElement(const XMLTree &photobook) const;
    void dumpRulesets() const;
    void dumpImage(const QImage &image, const QString &name) const;
    void logBindingImageData(const bindingImageDrawingInfo &info, const QString &caller) const;
    std::optional<BookBindingComposition> compositionFromBindingImages(const LMBindingImageList &images,
                                                                       const QString &ruleset,
                                                                       const BRDElement *element,
                                                                       const LMBindingImageView &view,
                                                                       const QRectF &rect);
    // On the worker: the image into the cache unless a flush made it stale.
    void compositionFinished(const BookBindingComposition &composition, const QImage &image);

    QHash<QString, LMBindingImageRecord> m_availableBindingImages;
    bool m_packagesRead = false;
    QHash<QString, QVariantList> m_rulesets;
    quint32 bookBindingMarkMask = 0;
    quint32 bookBindingLogMask = 0;
    quint32 bookBindingHideMask = 0;

    // Held while the cache or a shared entry is read or changed, never while
    // pictures are scaled, blurred or rendered: a worker composing a preview
    // must not hold up the main thread's drawing.
    mutable std::recursive_mutex m_drawingMutex;
    QHash<QString, QImage> m_imageCache;
    bool m_cacheMarking = false;
    bool m_cacheDumps = false;
    std::atomic<int> m_composeCount = 0;
    std::atomic<int> m_mirrorCount = 0;
    // Flushes since the oldest composition still on a worker: (count, text).
    quint64 m_flushCount = 0;
    QList<std::pair<quint64, QString>> m_flushesWhileComposing;
    int m_compositionsOut = 0;
    // Last: it goes first, waiting for its workers, which use the cache.
    std::unique_ptr<BookBindingCompositionQueue> m_compositions;
};
