/*
 * Turns a picture and its layout rectangles into either a finished print bitmap or an on-screen
 * preview. A print sets the target size, image rectangle and visible rectangle first; rendering
 * then cuts the visible window out, scales it and places it on white, while drawing maps the same
 * rectangles into the view's bounds. Both paths read the rectangles as they stand and compute no
 * layout themselves. The glossy sheen picture is shared by all instances behind a mutex, whereas
 * the rest of the state belongs to one instance and has no lock.
 */
#include "model/printing/LMPrintImage.h"

#include "helpers/LMLog.h"
#include "model/printing/LMPrintGeometry.h"
#include "model/printing/LMPrintInfo.h"
#include "platform/Bundle.h"
#include "platform/Format.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

const QString kGlossyBackgroundName = QStringLiteral("glossy_BG");
const QColor kPaperBorderColor(211, 211, 211); // light grey

// The optional tells "not tried yet" from "tried and missing". A failed load is kept as a null
// image, so the file is not looked up again and the warning is logged once.
struct GlossyBackground
{
    std::mutex mutex;
    std::optional<QImage> image;
};

GlossyBackground &sharedGlossy()
{
    static GlossyBackground glossy;
    return glossy;
}

} // namespace

// Both rectangles stay empty here, so rendering returns a null image until the visible rectangle
// is set or resetPrint() is called.
LMPrintImage::LMPrintImage(const QImage &image, const QSizeF &targetSize) : m_image(image)
{
    setTargetSize(targetSize);
}

LMPrintImage::LMPrintImage(const QSizeF &targetSize)
{
    // Has to come before the rectangles, which take the rounded m_targetSize rather than the size
    // passed in.
    setTargetSize(targetSize);
    m_imageRect = m_visibleRect = QRectF(QPointF(0, 0), m_targetSize);
}

LMPrintImagePtr LMPrintImage::printImage(const QImage &image, const QSizeF &size)
{
    return std::make_shared<LMPrintImage>(image, size);
}

LMPrintImagePtr LMPrintImage::printImageForSize(const QSizeF &size)
{
    return std::make_shared<LMPrintImage>(size);
}

LMPrintImagePtr LMPrintImage::copy() const
{
    // The target size is rounded a second time on the way in, which changes nothing because it is
    // already whole. The QImage shares its pixels until one side modifies them.
    auto copied = std::make_shared<LMPrintImage>(m_image, m_targetSize);
    copied->m_imageRect = m_imageRect;
    copied->m_visibleRect = m_visibleRect;
    copied->m_drawsBackground = m_drawsBackground;
    copied->m_useCache = m_useCache;
    return copied;
}

void LMPrintImage::setTargetSize(const QSizeF &size)
{
    // Down to whole pixels, but a side a hair below one (single-precision
    // layout) keeps that pixel.
    constexpr qreal noise = 0.001;
    // For example 1799.9995 becomes 1800, while 1799.5 becomes 1799.
    m_targetSize = QSizeF(std::floor(size.width() + noise), std::floor(size.height() + noise));
}

// The cached render is not tied to the rectangle or size it was made for: while caching is on, the
// first successful render answers later calls whatever their arguments. Switching caching off is
// what drops it, so do that before rendering with a changed picture or layout.
void LMPrintImage::setUseCache(bool use)
{
    m_useCache = use;
    if (!use)
        m_cachedImage = QImage();
}

QSizeF LMPrintImage::sizeInPixel() const
{
    return m_image.isNull() ? m_targetSize : QSizeF(m_image.size());
}

int LMPrintImage::orientation() const
{
    return LMOrientationForSize(sizeInPixel());
}

QString LMPrintImage::description() const
{
    return platform::format("%@: sizeInPixel=%@ targetSize=%@ imageRect=%@ visibleRect=%@",
                            QStringLiteral("LMPrintImage"), LMSizeDescription(sizeInPixel()), LMSizeDescription(m_targetSize),
                            LMRectDescription(m_imageRect), LMRectDescription(m_visibleRect));
}

QImage LMPrintImage::glossyBackground()
{
    GlossyBackground &glossy = sharedGlossy();
    // Held during the file read too, so a second thread waits for the first load instead of
    // starting its own.
    std::lock_guard lock(glossy.mutex);
    if (!glossy.image) {
        const QString path = Bundle::main().pathForResource(kGlossyBackgroundName, QStringLiteral("png"));
        glossy.image = path.isEmpty() ? QImage() : QImage(path);
        if (glossy.image->isNull())
            LMLogWarn("The glossy paper picture %@ is missing", kGlossyBackgroundName);
    }
    return *glossy.image;
}

void LMPrintImage::resetGlossyBackgroundForTests()
{
    GlossyBackground &glossy = sharedGlossy();
    std::lock_guard lock(glossy.mutex);
    glossy.image.reset();
}

void LMPrintImage::resetPrint()
{
    // Without a picture this is the target size, the same state the picture-less constructor sets
    // up.
    m_imageRect = m_visibleRect = QRectF(QPointF(0, 0), sizeInPixel());
}

QImage LMPrintImage::renderImageInRect(const QRectF &rect, const QSizeF &size)
{
    // 1. Use the cached picture.
    if (m_useCache && !m_cachedImage.isNull())
        return m_cachedImage;
    // 2. Nothing to render without a picture or a size.
    // Rounded: single-precision layout may leave a side a hair below a whole pixel.
    const QSize pixels = size.toSize();
    if (m_image.isNull() || pixels.isEmpty() || m_visibleRect.isEmpty() || rect.isEmpty())
        return {};
    // The window to whole picture pixels: a fraction of a pixel is far below
    // what a print shows, and copying keeps the picture's colour space.
    const QRect window = m_visibleRect.toRect() & m_image.rect();
    // The window was clipped to the picture, so one lying wholly outside ends here; QImage::copy
    // would otherwise pad the missing area with blank pixels.
    if (window.isEmpty())
        return {};
    QImage part = m_image.copy(window);
    const QSize placed = rect.size().toSize();
    if (part.size() != placed)
        part = part.scaled(placed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage rendered;
    // A part that covers the print exactly needs no canvas and is used as it is. The white canvas
    // is for layouts that leave borders.
    if (rect.topLeft() == QPointF(0, 0) && placed == pixels) {
        rendered = part;
    } else {
        rendered = QImage(pixels, QImage::Format_RGB32);
        // The canvas takes the picture's colour space because the pixel values are painted over
        // unconverted; without the tag they would be read as different colours. The fill is needed
        // as well, since a new QImage starts with uninitialised pixels.
        rendered.setColorSpace(m_image.colorSpace());
        rendered.fill(Qt::white);
        // The painter ends with this block, before the image is shared with the cache.
        QPainter painter(&rendered);
        painter.drawImage(rect.topLeft(), part);
    }
    // 3. Cache the result.
    if (m_useCache)
        m_cachedImage = rendered;
    return rendered;
}

QRectF LMPrintImage::drawingRectForImage(const QSizeF &imageSize, const QRectF &bounds, int operation) const
{
    // 1. Scale the rectangles to the bounds.
    const QRectF target = LMScaledRectToSize(QRectF(QPointF(0, 0), m_targetSize), bounds.size());
    const QRectF visible = LMScaledRectToSize(m_visibleRect, bounds.size());
    const QRectF image = LMScaledRectToSize(m_imageRect, bounds.size());
    // 2. and 3. Find which side is fixed and the reference rectangle.
    const bool widthFixed = LMNeedFixedWidth(operation, float(imageSize.width()), float(imageSize.height()),
                                             float(target.width() / target.height()));
    // Fit places the picture inside the paper, crop places the window inside the picture. For a
    // fit of a square picture at (300, 0, 1200, 1200) on an 1800 x 1200 print, bounds of 300 x 200
    // give a reference of (50, 0, 200, 200). The height is the fixed side, and the result is that
    // same rectangle moved by the bounds' origin.
    const QRectF reference = operation == LMPrintOperationFit ? image : visible;
    // 4. Work out the size.
    qreal width = 0, height = 0;
    if (widthFixed) {
        // Comes to the full width of the bounds; the height then follows from the reference's side
        // ratio.
        width = (bounds.width() / reference.width()) * reference.width();
        height = width * reference.height() / reference.width();
    } else {
        height = (bounds.height() / reference.height()) * reference.height();
        width = height * reference.width() / reference.height();
    }
    // 5. Place it in the bounds.
    return QRectF(bounds.x() + reference.x(), bounds.y() + reference.y(), width, height);
}

// Adds the movement to the stored offset and returns the sum without storing it; the caller keeps
// it through setOffset().
QPointF LMPrintImage::calcOffset(const QPointF &delta, int operation) const
{
    // 1. Work in landscape.
    QPointF d = delta;
    QSizeF picture = sizeInPixel();
    QSizeF target = m_targetSize;
    if (LMOrientationForSize(picture) == 1) {
        // Only the movement is turned. m_offset is added as it is, so it must already be in the
        // landscape frame, as the returned point is.
        d = LMInvertedPoint(d);
        picture.transpose();
        target.transpose();
    }
    // 2. Pick which size moves within which.
    const QSizeF a = operation == LMPrintOperationFit ? target : picture;
    const QSizeF b = operation == LMPrintOperationFit ? picture : target;
    // 3. Keep the move within the room.
    auto clamp = [](qreal moved, qreal room) {
        // Offsets count from the centred position, so half the room lies on each side. Cropping
        // 3000 x 2000 to 2000 x 2000 leaves 1000 across: a move of 700 stops at 500, and the
        // vertical offset is 0 because the heights match.
        return std::min(std::max(moved, -room / 2), room / 2);
    };
    const qreal y = a.height() == b.height() ? 0 : clamp(d.y() + m_offset.y(), a.height() - b.height());
    const qreal x = a.width() == b.width() ? 0 : clamp(d.x() + m_offset.x(), a.width() - b.width());
    // 4. Hand back the offset.
    return QPointF(x, y);
}

void LMPrintImage::drawImage(QPainter &painter, const QImage &image, const QRectF &targetRect,
                             const QRectF &sourceRect, int operation, const QVariantMap &userInfo) const
{
    // 1. Smooth the drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // 2. Fill the cut's background.
    if (!userInfo.value(LMPrintDrawHideCutKey).toBool()) {
        // For a crop, the whole picture at half opacity over black gives the dimmed cut-away part;
        // the printed part is painted over it later at full strength. For a fit, the white is the
        // paper showing around the picture.
        painter.fillRect(targetRect, operation == LMPrintOperationFit ? Qt::white : Qt::black);
        if (operation == LMPrintOperationCrop) {
            painter.setOpacity(0.5);
            painter.drawImage(targetRect, image, sourceRect);
            painter.setOpacity(1);
        }
    }
    // 3. Find where the picture goes.
    const QRectF drawing = drawingRectForImage(QSizeF(image.size()), targetRect, operation);
    // 4. Draw the crop and its border.
    const bool paperBorder = userInfo.value(LMPrintDrawPaperBorderKey).toBool();
    if (operation == LMPrintOperationCrop) {
        // Painted before the picture, which then covers all but a one-unit white rim.
        painter.fillRect(drawing.adjusted(-1, -1, 1, 1), Qt::white);
        if (paperBorder) {
            painter.setPen(QPen(kPaperBorderColor, 1));
            // A pen one unit wide centred 1.5 out covers the band from 1 to 2, just outside the
            // white rim.
            painter.drawRect(drawing.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }
    // 5. The visible rectangle is in the print picture's pixels; the image
    // drawn may be a smaller preview of it.
    const QSizeF pictureSize = sizeInPixel();
    // With a 3000 pixel wide picture and a 300 pixel preview the factor is 0.1, so a visible x of
    // 500 reads from 50 in the preview.
    const qreal sx = pictureSize.width() > 0 ? image.width() / pictureSize.width() : 1;
    const qreal sy = pictureSize.height() > 0 ? image.height() / pictureSize.height() : 1;
    const QRectF visible(m_visibleRect.x() * sx, m_visibleRect.y() * sy, m_visibleRect.width() * sx,
                         m_visibleRect.height() * sy);
    painter.drawImage(drawing, image, visible);
    // 6. Draw the paper's border.
    if (paperBorder && operation == LMPrintOperationFit) {
        painter.setPen(QPen(kPaperBorderColor, 1));
        // Without this, a brush already set on the painter would fill the rectangle and cover the
        // picture just drawn.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(targetRect.adjusted(-1, -1, 1, 1));
    }
    // 7. Show glossy paper.
    const LMPrintInfoPtr printInfo = userInfo.value(LMPrintDrawPrintInfoKey).value<LMPrintInfoPtr>();
    if (printInfo && userInfo.value(LMPrintDrawPaperTypeKey).toBool()
        && printInfo->userInfo().value(LMPrintInfoPaperTypeKey).toString() == LMGlossyPaperType) {
        const QImage glossy = glossyBackground();
        if (!glossy.isNull()) {
            painter.setOpacity(0.5);
            // Stretched over the printed area; for a crop it grows by one unit to take in the
            // white rim. The half opacity set above is undone by the final restore.
            painter.drawImage(operation == LMPrintOperationCrop ? drawing.adjusted(-1, -1, 1, 1) : drawing, glossy,
                              QRectF(glossy.rect()));
        }
    }
    // 8. Restore the painter.
    painter.restore();
}
