/*
 * Works out how large pictures are and how large to draw or print them. The functions do not call
 * one another and work on the values handed in. Only smallCellImage keeps state: a table of copies
 * behind a mutex, which grows with each new image higher than the small cell.
 */
#include "images/ImageSizeExtensions.h"

#include "helpers/LMLog.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <mutex>
#include <utility>

namespace imagesize {
namespace {
constexpr qreal kSmallCellHeight = 14;
} // namespace

QSize pixelSizeOfFile(const QString &path)
{
    QFile file;
    if (!regularfile::open(file, path))
        return {};
    return QImageReader(&file).size();
}

QSize realSize(const QList<QImage> &representations)
{
    QSize best(0, 0);
    for (const QImage &representation : representations) {
        // Order counts when neither image wins on both sides: 100 x 50 followed by 80 x 90 stays
        // 100 x 50.
        if (representation.width() > best.width() && representation.height() > best.height())
            best = representation.size();
    }
    return best;
}

// Matches one side of the print and derives the other from the picture's aspect r. A 3000 x 2000
// picture on a 1200 x 1200 print has r 1.5 and R 1, reaches the last branch and becomes 1200 x
// 800. Areas decide whether anything shrinks, so an empty picture returns before the division by
// its height.
QSizeF minimumSizeOfImageWithSize(const QSizeF &pictureSize, const QSizeF &printSize)
{
    const qreal w = pictureSize.width(), h = pictureSize.height();
    const qreal W = printSize.width(), H = printSize.height();
    // 1. A picture no larger than the print stays.
    if (W * H >= w * h) {
        LMLogDebug("Nothing to shink for sizes %@ and %@", pictureSize, printSize);
        return pictureSize;
    }
    // 2. Shrink by width or by height.
    const qreal r = w / h;
    const qreal R = W / H;
    const QSizeF byWidth(W, W / r);
    const QSizeF byHeight(H * r, H);
    QSizeF result;
    if (r < 1 && R > 1) {
        LMLogDebug("Mode 1: Hochkant Bild in Querformat Flaeche  => auf Breite skalieren");
        result = byWidth;
    } else if (r < 1 && R > r) {
        LMLogDebug("Mode 2a: Hochkant Bild in Hochkant Flaeche, Bild ist kuerzer als Flaeche => auf Hoehe skalieren");
        result = byHeight;
    } else if (r < 1) {
        LMLogDebug("Mode 2b: Hochkant Bild in Hochkant Flaeche, Bild ist Hoeher als Flaeche => auf Breite skalieren");
        result = byWidth;
    } else if (R < 1) {
        LMLogDebug("Mode 3: Querformat Bild in Hochkant Flaeche  => auf Hoehe skalieren");
        result = byHeight;
    } else if (R > r) {
        LMLogDebug("Mode 4a: Querformat Bild in Querformat Flaeche, Bild ist kuerzer als Flaeche => auf Hoehe skalieren");
        result = byHeight;
    } else {
        LMLogDebug("Mode 4b: Querformat Bild in Querformat Flaeche, Bild ist Hoeher als Flaeche => auf Breite skalieren");
        result = byWidth;
    }
    LMLogDebug("targetSize %@ for imageSize %@ at printSize %@", result, pictureSize, printSize);
    return result;
}

void drawInRect(QPainter &painter, const QImage &image, const QRectF &rect)
{
    if (image.isNull())
        return;
    const QSizeF size = image.deviceIndependentSize();
    // The smaller ratio keeps the whole image inside: 200 x 100 in a 50 x 50 rect gives min(0.25,
    // 0.5) and is drawn as 50 x 25.
    const qreal s = std::min(rect.width() / size.width(), rect.height() / size.height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(1);
    painter.drawImage(QRectF(rect.topLeft(), size * s), image);
    painter.restore();
}

QImage smallCellImage(const QImage &image)
{
    // Keyed by the source's cache key, with the source kept alive beside its
    // copy, so a released image's key is never taken for a later one.
    static std::mutex mutex;
    static QHash<qint64, std::pair<QImage, QImage>> globalSmallCellCopies;
    if (image.isNull())
        return image;
    const QSizeF size = image.deviceIndependentSize();
    QImage workedOn = image;
    if (size.height() > kSmallCellHeight) {
        std::lock_guard lock(mutex);
        auto it = globalSmallCellCopies.find(image.cacheKey());
        if (it == globalSmallCellCopies.end()) {
            QImage copy = image.copy();
            // A 56 pixel high image gets the ratio 4 and so measures 14 points. The lock is still
            // held here, so two callers cannot both add a copy.
            copy.setDevicePixelRatio(image.height() / kSmallCellHeight);
            it = globalSmallCellCopies.insert(image.cacheKey(), {image, copy});
        }
        return it->second;
    }
    // workedOn shares the caller's pixels until this change detaches it, so the caller's image
    // keeps its own ratio.
    workedOn.setDevicePixelRatio(image.height() / kSmallCellHeight);
    return workedOn;
}

float roundTof(float value, unsigned digits)
{
    const double p = std::pow(10.0, double(digits));
    // The product is computed in double and narrowed to float before the division.
    const float product = float(value * p);
    return float(product / p);
}

} // namespace imagesize
