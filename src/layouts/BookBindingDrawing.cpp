// Placing, drawing and caching the binding pictures of one element.
#include "layouts/BookBindingImagesController.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>

#include <cmath>

#include <fcntl.h>
#include <unistd.h>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "designer/BRBook.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "images/LMShadowBlur.h"
#include "layouts/LMBindingImageView.h"
#include "platform/PropertyList.h"
#include "renderer/BRRenderer.h"

using namespace bookbinding;

QString bookBindingColourSuffix(const BRBook &book);

namespace {

double bookDrawingNumber(const LMBindingImageEntry &entry, const QString &key, double fallback)
{
    const QVariant value = entry.attributes.value(key);
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const double number = value.toString().toDouble(&ok);
    return ok && std::isfinite(number) ? number : fallback;
}

// Names made from keys and edition data keep to a safe alphabet.
QString bookDrawingSafeFileName(const QString &name)
{
    QString safe;
    for (const QChar c : name)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'.' || c == u'_' || c == u'-' ? c : QChar(u'_');
    return safe;
}

// Dumps go into the program's private folder: the old file goes, and the new
// one is created afresh, never through a link.
void bookDrawingWriteExclusively(const QString &path, const QByteArray &bytes)
{
    const QByteArray name = QFile::encodeName(path);
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        LMLogError("diagnostic file %@ not written", path);
        return;
    }
    QFile file;
    if (file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        file.write(bytes);
    else
        ::close(fd);
}

QColor bookDrawingMarkColour(int location)
{
    switch (location) {
    case LocationLeftAndRight:
        return Qt::magenta;
    case LocationLeft:
    case LocationRight:
        return Qt::blue;
    case LocationSpine:
        return Qt::yellow;
    case LocationLeftStable:
    case LocationRightStable:
        return Qt::cyan;
    default:
        return Qt::gray;
    }
}

bool bookDrawingMaskHas(quint32 mask, int location)
{
    const int bit = location + 1;
    return bit >= 0 && bit < 32 && (mask & (1u << bit));
}

// The shadowed layer: what is drawn into it is drawn over its own blurred
// alpha in black, offset as on paper (positive x right, negative y below).
class BookDrawingShadowLayer
{
public:
    BookDrawingShadowLayer(QPainter &target, const bindingImageDrawingInfo &info, double xScale, double yScale)
        : m_target(target), m_info(info)
    {
        // With the cache always on, pictures are drawn into composed images.
        yScale = -yScale;
        LMLogDebug("SHADOW: mm %.3f x: %.3f y: %.3f", info.pixelsPerMM, xScale, yScale);
        m_offset = QPointF(info.shadowOffset.width() * std::abs(xScale), -info.shadowOffset.height() * std::abs(yScale));
        // The layer covers the picture and its blur, not the whole target.
        const double blur = std::max(0.0, info.shadowBlur) * 2 + 2;
        const QRect device(0, 0, target.device()->width(), target.device()->height());
        m_area = target.transform()
                     .mapRect(info.pageRect)
                     .adjusted(-blur, -blur, blur, blur)
                     .toAlignedRect()
                     .intersected(device);
        m_layer = shadowblur::transparentImage(m_area.size().expandedTo(QSize(1, 1)));
        m_painter.begin(&m_layer);
        m_painter.setRenderHints(target.renderHints());
        m_painter.setTransform(target.transform() * QTransform::fromTranslate(-m_area.x(), -m_area.y()));
    }
    ~BookDrawingShadowLayer()
    {
        m_painter.end();
        const QImage shadow = shadowblur::shadowFromAlpha(m_layer, m_info.shadowBlur, Qt::black, m_info.shadowOpacity);
        m_target.save();
        m_target.resetTransform();
        m_target.setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_target.setOpacity(1.0);
        m_target.drawImage(QPointF(m_area.topLeft()) + m_offset, shadow);
        m_target.drawImage(m_area.topLeft(), m_layer);
        m_target.restore();
    }
    QPainter &painter() { return m_painter; }

private:
    QPainter &m_target;
    const bindingImageDrawingInfo &m_info;
    QPointF m_offset;
    QRect m_area;
    QImage m_layer;
    QPainter m_painter;
};

} // namespace

// ---- Drawing operations of the views

bool BookBindingImagesController::drawBookBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                 const LMBindingImageView &view, const QRectF &rect,
                                                                 const QRectF &drawingRect,
                                                                 QPainter::CompositionMode operation, qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetBook, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawOverlayBookBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                        const LMBindingImageView &view,
                                                                        const QRectF &rect, const QRectF &drawingRect,
                                                                        QPainter::CompositionMode operation,
                                                                        qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetOverlayBook, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawInsideCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                        const LMBindingImageView &view,
                                                                        const QRectF &rect, const QRectF &drawingRect,
                                                                        QPainter::CompositionMode operation,
                                                                        qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetInsideCover, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawOverlayCoverBindingImageForElement(QPainter &painter, const BRDElement *element,
                                                                         const LMBindingImageView &view,
                                                                         const QRectF &rect, const QRectF &drawingRect,
                                                                         QPainter::CompositionMode operation,
                                                                         qreal fraction)
{
    return drawBindingImagesFromRuleset(painter, kLMBookBindingRulesetOverlayCover, element, view, rect, drawingRect,
                                        operation, fraction);
}

bool BookBindingImagesController::drawBindingImagesFromRuleset(QPainter &painter, const QString &ruleset,
                                                               const BRDElement *element,
                                                               const LMBindingImageView &view, const QRectF &rect,
                                                               const QRectF &drawingRect,
                                                               QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(fraction)
    std::lock_guard lock(m_drawingMutex);
    // 1.
    const std::optional<LMBindingImageList> images = bindingImagesForElement(element, view, ruleset);
    if (!images)
        return false;
    const QImage composed = cachedImageFromBindingImages(*images, ruleset, element, view, rect);
    if (composed.isNull())
        return false;
    // 2. The composed image is always drawn opaque.
    const QRectF d = drawingRect.isEmpty() ? rect : drawingRect;
    const QRectF target(d.x() - kComposedMargin, d.y() - kComposedMargin, d.width() + 2 * kComposedMargin,
                        d.height() + 2 * kComposedMargin);
    const QRectF source(d.x() - rect.x(), d.y() - rect.y(), d.width() + 2 * kComposedMargin,
                        d.height() + 2 * kComposedMargin);
    painter.save();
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
    const BRBook *book = view.bindingBook();
    if (!book)
        return std::nullopt;
    const BRDElement *page = element;
    const bool isPrint = element && dynamic_cast<const BRDPrintElement *>(element);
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
        index = 1;
    }
    const char pageCharacter = index == 0 ? '0' : index == 1 ? '1' : index == pages.size() - 1 ? 'L' : 'I';
    const int position = isPrint ? pagelookups::deepPagePosition(*element) : 0;
    const QString colour = bookBindingColourSuffix(*book);
    return QStringLiteral("%1-p%2_%3-%4-%5-%6")
        .arg(book->photoBookFolderName(), QChar::fromLatin1(pageCharacter), QString::number(position), ruleset,
             view.bindingViewClassName(), colour.isEmpty() ? QStringLiteral("none") : colour);
}

QImage BookBindingImagesController::cachedImageFromBindingImages(const LMBindingImageList &images,
                                                                 const QString &ruleset, const BRDElement *element,
                                                                 const LMBindingImageView &view, const QRectF &rect)
{
    if (images.isEmpty())
        return {};
    std::lock_guard lock(m_drawingMutex);
    const std::optional<QString> key = cacheKeyForElement(element, view, ruleset);
    if (!key)
        return {};
    const QSize size(int(std::ceil(rect.width())) + 2 * kComposedMargin,
                     int(std::ceil(rect.height())) + 2 * kComposedMargin);
    if (!std::isfinite(rect.width()) || !std::isfinite(rect.height()) || rect.width() <= 0 || rect.height() <= 0
        || size.width() > kMaximumComposedSide || size.height() > kMaximumComposedSide) {
        LMLogError("binding image for %@ not composed: %.0f x %.0f points", *key, rect.width(), rect.height());
        return {};
    }
    auto cached = m_imageCache.find(*key);
    if (cached == m_imageCache.end() || cached->size() != size) {
        const QImage composed = imageFromBindingImages(images, ruleset, element, view, rect);
        if (composed.isNull())
            return {};
        cached = m_imageCache.insert(*key, composed);
    }
    if (m_cacheDumps)
        dumpImage(*cached, *key + QStringLiteral(".tiff"));
    return *cached;
}

QImage BookBindingImagesController::imageFromBindingImages(const LMBindingImageList &images, const QString &ruleset,
                                                           const BRDElement *element, const LMBindingImageView &view,
                                                           const QRectF &rect)
{
    const QSize size(int(std::ceil(rect.width())) + 2 * kComposedMargin,
                     int(std::ceil(rect.height())) + 2 * kComposedMargin);
    QImage composed = shadowblur::transparentImage(size);
    if (composed.isNull())
        return {};
    ++m_composeCount;
    QPainter painter(&composed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    realDrawBindingImages(painter, images, ruleset, element, view,
                          QRectF(kComposedMargin, kComposedMargin, rect.width(), rect.height()),
                          QPainter::CompositionMode_SourceOver, 1.0);
    if (m_cacheMarking) {
        const bool print = element && dynamic_cast<const BRDPrintElement *>(element);
        QColor tint = print ? Qt::green : Qt::blue;
        tint.setAlphaF(0.1);
        painter.fillRect(composed.rect(), tint);
        painter.setPen(QPen(print ? Qt::darkGreen : Qt::darkBlue, 1));
        painter.drawLine(0, 0, size.width(), size.height());
        painter.drawLine(0, size.height(), size.width(), 0);
        const double radius = std::max(20.0, (size.width() + size.height()) / 30.0);
        painter.drawArc(QRectF(-radius, -radius, 2 * radius, 2 * radius), -90 * 16, 90 * 16);
    }
    return composed;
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
    for (const QImage &image : m_imageCache)
        bytes += qint64(image.width()) * image.height() * 4;
    return bytes;
}

void BookBindingImagesController::flushImageCacheKeysContaining(const QString &text)
{
    std::lock_guard lock(m_drawingMutex);
    const int held = int(m_imageCache.size());
    qint64 bytes = 0;
    int dropped = 0;
    for (auto it = m_imageCache.begin(); it != m_imageCache.end();) {
        if (text.isEmpty() || it.key().contains(text)) {
            bytes += qint64(it->width()) * it->height() * 4;
            ++dropped;
            it = m_imageCache.erase(it);
        } else {
            ++it;
        }
    }
    LMLogDebug("flushing %u images (of %u) = ca. %luk matching %@", unsigned(dropped), unsigned(held),
               static_cast<unsigned long>(bytes / 1024), text.isEmpty() ? QStringLiteral("*") : text);
}

// ---- Entries

void BookBindingImagesController::realDrawBindingImages(QPainter &painter, const LMBindingImageList &images,
                                                        const QString &ruleset, const BRDElement *element,
                                                        const LMBindingImageView &view, const QRectF &rect,
                                                        QPainter::CompositionMode operation, qreal fraction)
{
    const bool splitsSpread = ruleset == kLMBookBindingRulesetBook && element
        && dynamic_cast<const BRDPrintElement *>(element) && pagelookups::deepPagePosition(*element) == kPositionDouble
        && pagelookups::deepPageKey(*element) != kLMPageKeyCover;
    for (const LMBindingImageEntryPtr &entry : images) {
        QRectF q = rect;
        if (splitsSpread) {
            q.setWidth(rect.width() / 2);
            if (entry->imageId.endsWith(QLatin1String("right")))
                q.moveLeft(rect.x() + rect.width() / 2);
        }
        bindingImageDrawingInfo info;
        if (!fillBindingImageDrawingInfo(info, entry, q, element, view, false, operation, fraction))
            continue;
        drawScaledWithData(painter, info, q, element, view, false, operation, fraction);
    }
}

double BookBindingImagesController::scaledWidthInPxForWidth(double width, const bindingImageDrawingInfo &info)
{
    double result = info.size.width() != 0.0 ? info.size.width() : std::max(info.minWidth, width);
    result *= info.pixelsPerMM;
    switch (info.location) {
    case LocationSpine:
    case LocationFrontCoverSpineSide:
    case LocationBackCoverSpineSide:
    case LocationFrontCoverBorderSide:
    case LocationBackCoverBorderSide:
        if (result == 0.0)
            result = info.naturalWidth;
        break;
    default:
        break;
    }
    return result * info.scale.x();
}

bool BookBindingImagesController::fillBindingImageDrawingInfo(bindingImageDrawingInfo &info,
                                                              const LMBindingImageEntryPtr &imageData,
                                                              const QRectF &rendererRect, const BRDElement *element,
                                                              const LMBindingImageView &view, bool respectCutAreas,
                                                              QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(respectCutAreas)
    // Stores virtual and mirrored pictures into the shared entry.
    std::lock_guard lock(m_drawingMutex);
    // 1.
    info = bindingImageDrawingInfo();
    const BRRenderer *renderer = view.bindingRenderer();
    if (imageData->isVirtual && renderer && renderer->drawsPreview())
        return false;
    // 2.
    info.view = &view;
    info.element = element;
    info.renderer = renderer;
    info.largePreview = renderer && renderer->drawsLargePreview();
    info.book = view.bindingBook();
    info.rendererRect = rendererRect;
    info.operation = operation;
    const LMBindingImageEntry &entry = *imageData;
    info.opacity = bookDrawingNumber(entry, QStringLiteral("opacity"), fraction);
    info.shadow = bookDrawingNumber(entry, QStringLiteral("shadow"), 0.0) != 0.0;
    info.shadowOffset = QSizeF(bookDrawingNumber(entry, QStringLiteral("shadow_x"), 2.0),
                               bookDrawingNumber(entry, QStringLiteral("shadow_y"), -2.0));
    info.shadowBlur = bookDrawingNumber(entry, QStringLiteral("shadow_blur"), 4.0);
    info.shadowOpacity = bookDrawingNumber(entry, QStringLiteral("shadow_opacity"), 1.0 / 3.0);
    if (info.book) {
        info.bookDefinition = info.book->photoBookDefinitionElement().get();
        if (info.bookDefinition) {
            info.frontCutArea = info.bookDefinition->cutAreaElementForType(1);
            info.backCutArea = info.bookDefinition->cutAreaElementForType(2);
        }
    }
    info.imageData = imageData;
    info.left = entry.imageId.contains(QLatin1String("left"));
    info.right = entry.imageId.contains(QLatin1String("right"));
    info.coverImage = entry.imageId.startsWith(kLMPageKeyCover);
    // 3.
    if (entry.isVirtual) {
        imageData->image = virtualImageForEntry(entry, info);
        if (imageData->image.isNull())
            return false;
    }
    // 4.
    info.image = correctlyMirroredImageFromImageData(imageData);
    if (info.image.isNull() || info.image.height() <= 0)
        return false;
    // 5.
    info.location = entry.location;
    info.minWidth = bookDrawingNumber(entry, QStringLiteral("min_width"), 0.0);
    info.size = QSizeF(bookDrawingNumber(entry, QStringLiteral("width"), 0.0),
                       bookDrawingNumber(entry, QStringLiteral("height"), 0.0));
    info.scale = QPointF(bookDrawingNumber(entry, QStringLiteral("scale_x"), 1.0),
                         bookDrawingNumber(entry, QStringLiteral("scale_y"), 1.0));
    info.sourceRect = QRectF(QPointF(0, 0), QSizeF(info.image.size()));
    // 6.
    if (info.coverImage || !info.book) {
        info.pageSize = element ? element->size() : QSizeF();
        info.onCover = element && pagelookups::deepPageKey(*element) == kLMPageKeyCover;
    } else {
        const BRDPageElementPtr inner = info.book->defaultInnerPage();
        const BRDPrintElementPtr side = inner ? (info.left ? inner->leftPrintElement() : inner->rightPrintElement())
                                              : nullptr;
        if (side) {
            info.pageSize = side->size();
            const auto *parent = dynamic_cast<const BRDPageElement *>(side->parent());
            info.onCover = parent && parent->isCover();
        } else {
            info.pageSize = element ? element->size() : QSizeF();
        }
    }
    info.netPageSize = info.pageSize;
    if (info.pageSize.width() <= 0)
        return false;
    // 7.
    const double w = std::max(rendererRect.width(), info.minWidth);
    double x = rendererRect.x();
    if (info.coverImage)
        x += (rendererRect.width() - w) / 2;
    else if (info.left)
        x += rendererRect.width() - w;
    info.pageRect = QRectF(x, rendererRect.y(), w, rendererRect.height());
    info.pixelsPerMM = w / info.netPageSize.width();
    // 8.
    info.offset = QPointF(bookDrawingNumber(entry, QStringLiteral("offset_x"), 0.0) * info.pixelsPerMM,
                          bookDrawingNumber(entry, QStringLiteral("offset_y"), 0.0) * info.pixelsPerMM);
    info.naturalWidth = double(info.image.width()) / info.image.height() * info.pageRect.height() * info.scale.y();
    if (info.bookDefinition) {
        bool ok = false;
        const double spine = info.bookDefinition->attributeForKey(QStringLiteral("spine_width")).toString().toDouble(&ok);
        info.spineWidth = ok && std::isfinite(spine) && spine > 0 ? spine : 0.0;
    }
    info.spinePixels = scaledWidthInPxForWidth(info.spineWidth, info);
    info.spineSidePixels = scaledWidthInPxForWidth(0.0, info);
    info.borderSidePixels = scaledWidthInPxForWidth(0.0, info);
    info.halfWidth = info.coverImage ? (info.pageRect.width() - info.spinePixels) / 2 : info.pageRect.width() / 2;
    info.scaledHalfWidth = info.halfWidth * info.scale.x();
    return true;
}

void BookBindingImagesController::drawScaledWithData(QPainter &painter, bindingImageDrawingInfo &info,
                                                     const QRectF &rendererRect, const BRDElement *element,
                                                     const LMBindingImageView &view, bool respectCutAreas,
                                                     QPainter::CompositionMode operation, qreal fraction)
{
    Q_UNUSED(element) Q_UNUSED(respectCutAreas) Q_UNUSED(operation) Q_UNUSED(fraction)
    const QRectF p = info.pageRect;
    const double h = info.halfWidth;
    const double hs = info.scaledHalfWidth;
    const double sp = info.spinePixels;
    const double ss = info.spineSidePixels;
    const double bs = info.borderSidePixels;
    const double m = info.pixelsPerMM;
    double x = p.x();
    double width = p.width();
    switch (info.location) {
    case LocationLeftAndRight: {
        width = p.width() * info.scale.x();
        x = p.x() + p.width() / 2 - width / 2;
        const QString id = info.imageData->imageId;
        const bool doubleSided = info.element && pagelookups::deepPagePosition(*info.element) == kPositionDouble;
        if (doubleSided && id != QLatin1String("inner.left") && id != QLatin1String("inner.right")) {
            if (info.left)
                width /= 2;
            if (info.right) {
                width /= 2;
                x += width;
            }
        }
        break;
    }
    case LocationLeft:
        x = p.x() + h - hs;
        width = hs;
        break;
    case LocationRight:
        x = p.x() + h + (info.coverImage ? sp : 0.0);
        width = hs;
        break;
    case LocationSpine:
        x = p.x() + (p.width() - sp) / 2;
        width = sp;
        break;
    case LocationLeftStable:
        x = p.x() - kStableWidth * m;
        width = kStableWidth * m;
        break;
    case LocationRightStable:
        x = p.x() + 2 * h;
        width = kStableWidth * m;
        break;
    case LocationFrontCoverSpineSide:
    case LocationBackCoverSpineSide:
        // Only the full-screen preview's cover parts show these.
        if (view.viewType() != QLatin1String("BookPreview") || view.previewPageType() == 2)
            return;
        x = info.location == LocationFrontCoverSpineSide ? p.x() + p.width() / 2 + sp / 2
                                                          : p.x() + p.width() / 2 - sp / 2 - ss;
        width = ss;
        break;
    case LocationFrontCoverBorderSide:
        x = p.x() + p.width() - bs;
        width = bs;
        break;
    case LocationBackCoverBorderSide:
        x = p.x();
        width = bs;
        break;
    default:
        break;
    }
    const double height = p.height() * info.scale.y();
    const double y = p.y() + (1 - info.scale.y()) * p.height() / 2;
    info.pageRect = QRectF(x, y, width, height).translated(info.offset);
    if (!bookDrawingMaskHas(bookBindingHideMask, info.location)) {
        const auto drawPicture = [&info](QPainter &into) {
            into.save();
            into.setCompositionMode(info.operation);
            into.setOpacity(info.opacity);
            into.drawImage(info.pageRect, info.image, info.sourceRect);
            into.restore();
        };
        if (info.shadow) {
            BookDrawingShadowLayer layer(painter, info, m, m);
            drawPicture(layer.painter());
        } else {
            drawPicture(painter);
        }
    }
    debugBindingImageData(painter, info, rendererRect, QStringLiteral("drawScaledWithData"));
}

void BookBindingImagesController::debugBindingImageData(QPainter &painter, const bindingImageDrawingInfo &info,
                                                        const QRectF &rendererRect, const QString &caller)
{
    Q_UNUSED(rendererRect)
    const bool mark = bookDrawingMaskHas(bookBindingMarkMask, info.location);
    const bool log = bookDrawingMaskHas(bookBindingLogMask, info.location);
    const QColor colour = bookDrawingMarkColour(info.location);
    if (mark) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        QPen pen(colour, 1.5);
        pen.setDashPattern(info.coverImage ? QList<qreal>{7.0 / 1.5, 5.0 / 1.5} : QList<qreal>{2.0 / 1.5, 2.0 / 1.5});
        pen.setDashOffset(info.coverImage ? 5.0 / 1.5 : 0.0);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawRect(info.pageRect.adjusted(0.75, 0.75, -0.75, -0.75));
        painter.restore();
    }
    if (log) {
        const QString rect = QStringLiteral("{{%1, %2}, {%3, %4}}")
                                 .arg(info.pageRect.x())
                                 .arg(info.pageRect.y())
                                 .arg(info.pageRect.width())
                                 .arg(info.pageRect.height());
        LMLogDebug("binding image %@ = %@ @ loc %d rect: %@ (%@%@) %@ for: %@", info.imageData->imageId,
                   info.imageData->name(), info.location, rect, mark ? colour.name() : QStringLiteral("no mark"),
                   bookDrawingMaskHas(bookBindingHideMask, info.location) ? QStringLiteral(", hidden") : QString(),
                   info.location == LocationSpine ? QStringLiteral("spineWidth: %1").arg(info.spineWidth, 0, 'f', 2)
                                                  : QString(),
                   caller);
    }
}

// ---- Mirroring

std::optional<QTransform> BookBindingImagesController::LM_transformForImage(const QImage &image,
                                                                           const LMBindingImageEntry &data)
{
    QTransform transform;
    if (data.mirror == QLatin1String("v"))
        return transform.translate(0, image.height()).scale(1, -1);
    if (data.mirror == QLatin1String("h"))
        return transform.translate(image.width(), 0).scale(-1, 1);
    return std::nullopt;
}

QImage BookBindingImagesController::correctlyMirroredImageFromImageData(const LMBindingImageEntryPtr &imageData)
{
    std::lock_guard lock(m_drawingMutex);
    const std::optional<QTransform> transform = LM_transformForImage(imageData->image, *imageData);
    if (!transform || imageData->image.isNull())
        return imageData->image;
    QImage mirrored(imageData->image.size(), QImage::Format_ARGB32_Premultiplied);
    mirrored.fill(Qt::transparent);
    {
        QPainter painter(&mirrored);
        painter.setTransform(*transform);
        painter.drawImage(0, 0, imageData->image);
    }
    ++m_mirrorCount;
    imageData->image = mirrored;
    imageData->mirror.clear();
    imageData->attributes.remove(kEntryMirror);
    return mirrored;
}

// ---- Diagnostics

void BookBindingImagesController::dumpRulesets() const
{
    QVariantMap rulesets;
    for (auto it = m_rulesets.begin(); it != m_rulesets.end(); ++it)
        rulesets.insert(it.key(), it.value());
    const QByteArray xml = PropertyList::toXml(rulesets);
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty())
        return;
    bookDrawingWriteExclusively(folder + QStringLiteral("/BookBindingImagesRulesets.plist"), xml);
}

void BookBindingImagesController::dumpImage(const QImage &image, const QString &name) const
{
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty() || image.isNull())
        return;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1);
        if (!writer.write(image)) {
            LMLogError("binding image dump %@ not encoded: %@", name, writer.errorString());
            return;
        }
    }
    bookDrawingWriteExclusively(folder + u'/' + bookDrawingSafeFileName(name), bytes);
}
