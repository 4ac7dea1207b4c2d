// The local preview of a lab decoration: what the lab will make of the photo,
// drawn with the effect's own bitmaps. Images are ExtentImages (y up); the
// part areas are BRRects (y down) and are turned when an image is placed.

#include "designer/BRServerSideDecoEffect.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include <QHash>
#include <QPainter>

#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "images/CoreImageHelper.h"
#include "images/LMShadowBlur.h"

struct BRServerSideDecoEffect::PreviewCache
{
    QHash<QString, QHash<QString, ExtentImage>> records;
    // A part tiled, brought to one drawing's size and placed into its area on
    // a canvas of that size. Tiling the nine slices, stretching the centre to
    // the whole frame and placing it at a fraction of a pixel cost several
    // times drawing the photo, and a page is drawn again and again at the
    // same sizes: a few are kept (the oldest made goes first), and each
    // drawing lays its canvas over or under the photo pixel for pixel.
    struct Placed
    {
        QString part;
        QSizeF size;
        QSizeF renderSize;
        double factor = 0.0;
        bool preview = false;
        double opacity = 1.0;
        ExtentImage image;
    };
    std::deque<Placed> placed;
    qsizetype placedBytes = 0;
    ~PreviewCache() { s_keptPartBytes -= placedBytes; }
};

namespace {

const QString kFilenameKeyServerSideDecoEffectPreview = QStringLiteral("filename");
const QString kMaskFilenameKeyServerSideDecoEffectPreview = QStringLiteral("maskFilename");
const QString kSourceImageKey = QStringLiteral("sourceImage");
const QString kMaskImageKey = QStringLiteral("maskImage");
const QString kCombinedImageKey = QStringLiteral("combinedImage");
const QString kPreviewSuffix = QStringLiteral(".preview");
const QString kTileUsageKeyServerSideDecoEffectPreview = QStringLiteral("tile_usage");
const QString kTransformationAttribute = QStringLiteral("transformation");
const QString kTransparencyKeyServerSideDecoEffectPreview = QStringLiteral("transparency");
const QString kColorKeyServerSideDecoEffectPreview = QStringLiteral("color");
const QString kWidthKeyServerSideDecoEffectPreview = QStringLiteral("width");
const QString kStyleKeyServerSideDecoEffectPreview = QStringLiteral("style");
const QString kMirrorStep = QStringLiteral("Mirror(");
const QString kRotateStep = QStringLiteral("Rotate(");

// Parts kept at their drawing size by each effect: a few pages' frames.
constexpr size_t kMostPlacedParts = 16;
constexpr qsizetype kMostPlacedBytes = qsizetype(32) << 20;
// And by all effects together: a copied book (a preview, a cart item) gives
// every frame an effect of its own, each drawn once.
constexpr qsizetype kMostPlacedBytesInAll = qsizetype(96) << 20;

// tile_usage bits.
constexpr int kCornerTiles = 1;
constexpr int kCentreTile = 2;
constexpr int kEdgeTiles = 4;
constexpr int kHairlineStyleServerSideDecoEffectPreview = 1;
// Products of millimetres and factors land a hair above whole pixels ("3.0000000000000004").
constexpr double kPixelSlack = 1e-9;

// Luminance weights of linear Rec. 709 primaries, as the mask filter uses them.
constexpr double kRedWeight = 0.2125;
constexpr double kGreenWeight = 0.7154;
constexpr double kBlueWeight = 0.0721;

// Areas and lines beyond this many pixels come only from damaged definitions.
constexpr double kLargestLength = 1e6;

int wholePixels(double length)
{
    if (!(length > 0.0))
        return 0;
    return int(std::ceil(std::min(length, kLargestLength) - kPixelSlack));
}

QString describe(const QRectF &rect)
{
    return QString::asprintf("(%f %f %f %f)", rect.x(), rect.y(), rect.width(), rect.height());
}

QString describe(const BRRect &rect)
{
    return QString::asprintf("(%f %f %f %f)", rect.centerX, rect.centerY, rect.width, rect.height);
}

// ---- Composition on premultiplied ARGB

// Whole-pixel canvas around extents.
QRectF canvasAround(const QRectF &a, const QRectF &b)
{
    const QRectF both = a.isEmpty() ? b : (b.isEmpty() ? a : a.united(b));
    const double left = std::floor(both.left() + kPixelSlack);
    const double bottom = std::floor(both.top() + kPixelSlack);
    return QRectF(left, bottom, wholePixels(both.right() - left), wholePixels(both.bottom() - bottom));
}

QImage blankBitmap(const QRectF &canvas)
{
    return shadowblur::transparentImage(QSize(wholePixels(canvas.width()), wholePixels(canvas.height())));
}

// Draws the image where its extent lies on the canvas (row 0 at the high y).
void drawOnto(QImage &bitmap, const QRectF &canvas, const ExtentImage &image,
              QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver)
{
    if (image.isNull() || bitmap.isNull())
        return;
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(mode);
    const QPointF topLeft(image.extent.left() - canvas.left(),
                          canvas.top() + canvas.height() - image.extent.top() - image.extent.height());
    painter.drawImage(topLeft, image.image);
}

// The image alone on a canvas.
QImage onCanvas(const ExtentImage &image, const QRectF &canvas)
{
    QImage bitmap = blankBitmap(canvas);
    drawOnto(bitmap, canvas, image);
    return bitmap;
}

// Whether the image's bitmap already is the canvas, so that it can be drawn on
// in place: a fresh canvas costs its size in fresh pages, and a frame's
// composition made one for every step.
bool coversCanvas(const ExtentImage &image, const QRectF &canvas)
{
    return !image.isNull() && image.image.format() == QImage::Format_ARGB32_Premultiplied
        && image.image.width() == wholePixels(canvas.width()) && image.image.height() == wholePixels(canvas.height())
        && std::abs(image.extent.left() - canvas.left()) < 1.0
        && std::abs(canvas.top() + canvas.height() - image.extent.top() - image.extent.height()) < 1.0;
}

// Draws the image shrunk into the area, whose top-down y is the canvas's rows;
// what lies outside the canvas is cut off.
void drawIntoArea(QImage &canvas, const ExtentImage &image, const BRRect &area,
                  QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver, double opacity = 1.0)
{
    const bool usable = area.width > 0.0 && area.height > 0.0 && area.width < kLargestLength
        && area.height < kLargestLength && std::isfinite(area.centerX) && std::isfinite(area.centerY);
    if (image.isNull() || canvas.isNull() || !usable || opacity <= 0.0)
        return;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(mode);
    painter.setOpacity(std::min(opacity, 1.0));
    const QSizeF pixels = image.image.size();
    const double scaleX = area.width / image.extent.width();
    const double scaleY = area.height / image.extent.height();
    painter.drawImage(QRectF(area.centerX - area.width / 2.0, area.centerY - area.height / 2.0,
                             pixels.width() * scaleX, pixels.height() * scaleY),
                      image.image);
}

// The area of a canvas that a part placed on it fills whole: drawn there, it
// goes pixel for pixel.
BRRect wholeArea(const ExtentImage &placed)
{
    const QSizeF size = placed.extent.size();
    return {size.width() / 2.0, size.height() / 2.0, size.width(), size.height()};
}

// The part placed into the area (as placeIntoRect places it) and drawn over
// the image, or under it with DestinationOver, on the image's own bitmap;
// false, with nothing drawn, when that bitmap is not the canvas both lie on.
bool placeOnto(ExtentImage &image, const ExtentImage &part, const BRRect &area, QPainter::CompositionMode mode,
               double opacity)
{
    const QRectF placed(QPointF(0, 0), part.extent.size());
    const QRectF canvas = canvasAround(image.extent, placed);
    if (part.isNull() || !coversCanvas(image, canvas) || image.image.width() != wholePixels(placed.width())
        || image.image.height() != wholePixels(placed.height()) || canvas.topLeft() != QPointF(0, 0))
        return false;
    drawIntoArea(image.image, part, area, mode, opacity);
    image.extent = canvas;
    return true;
}

// "CISourceOverCompositing": top over bottom, over the union of their extents.
ExtentImage over(const ExtentImage &top, ExtentImage bottom)
{
    if (top.isNull())
        return bottom;
    if (bottom.isNull())
        return top;
    const QRectF canvas = canvasAround(top.extent, bottom.extent);
    if (coversCanvas(bottom, canvas)) {
        drawOnto(bottom.image, canvas, top);
        return {std::move(bottom.image), canvas};
    }
    ExtentImage result{blankBitmap(canvas), canvas};
    drawOnto(result.image, canvas, bottom);
    drawOnto(result.image, canvas, top);
    return result;
}

// Visits the premultiplied pixels of one or more canvases of equal size.
template <typename Visit>
void forEachPixel(QImage &target, Visit visit)
{
    for (int y = 0; y < target.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(target.scanLine(y));
        for (int x = 0; x < target.width(); ++x)
            line[x] = visit(x, y, line[x]);
    }
}

QRgb scaled(QRgb pixel, int factor)
{
    const auto channel = [factor](int value) { return (value * factor + 127) / 255; };
    return qRgba(channel(qRed(pixel)), channel(qGreen(pixel)), channel(qBlue(pixel)), channel(qAlpha(pixel)));
}

// The image times an even alpha: what "CISourceInCompositing" makes of it
// over the mask-to-alpha of a white image of that alpha.
ExtentImage withOpacity(const ExtentImage &image, double opacity)
{
    if (opacity >= 1.0)
        return image;
    ExtentImage result{blankBitmap(image.extent), image.extent};
    if (opacity <= 0.0)
        return result;
    QPainter painter(&result.image);
    painter.setOpacity(opacity);
    painter.drawImage(QPointF(0, 0), image.image);
    return result;
}

// "CIBlendWithMask" over a transparent background: the input where the mask
// is light (its green value), transparent where it is dark or absent.
ExtentImage blendWithMask(const ExtentImage &input, const ExtentImage &mask, QSizeF size)
{
    const QRectF canvas = canvasAround(input.extent, QRectF(QPointF(0, 0), size));
    ExtentImage result{onCanvas(input, canvas), canvas};
    const QImage values = onCanvas(mask, canvas);
    forEachPixel(result.image, [&values](int x, int y, QRgb pixel) {
        return scaled(pixel, qGreen(reinterpret_cast<const QRgb *>(values.constScanLine(y))[x]));
    });
    return result;
}

// The rectangle of the plane filled with one colour, over the image.
ExtentImage fillOver(const ExtentImage &image, const QList<QRectF> &bars, const QColor &colour)
{
    QRectF covered = image.extent;
    for (const QRectF &bar : bars)
        covered = covered.united(bar);
    const QRectF canvas = canvasAround(covered, QRectF());
    ExtentImage result{onCanvas(image, canvas), canvas};
    QPainter painter(&result.image);
    for (const QRectF &bar : bars)
        painter.fillRect(QRectF(bar.left() - canvas.left(), canvas.top() + canvas.height() - bar.top() - bar.height(),
                                bar.width(), bar.height()),
                         colour);
    return result;
}

// A part of the picture, as "CICrop" cuts it, moved to the origin; null when empty.
ExtentImage crop(const ExtentImage &image, double x, double y, double width, double height)
{
    const QRect pixels(int(std::lround(x)), int(std::lround(image.extent.height() - y - height)),
                       int(std::lround(width)), int(std::lround(height)));
    const QRect inside = pixels.intersected(image.image.rect());
    if (inside.isEmpty())
        return {};
    return ExtentImage{image.image.copy(inside), QRectF(0, 0, inside.width(), inside.height())};
}

ExtentImage placedAt(const ExtentImage &image, double x, double y)
{
    return CoreImageHelper::translateImage(CoreImageHelper::moveImageToOrigin(image), x, y);
}

} // namespace

// ---- Applying the effect

ExtentImage BRServerSideDecoEffect::attachToImage(const ExtentImage &image, QRectF rect, bool)
{
    // 1. Say what is attached.
    LMLogDebug("Attaching %@", name());
    // 4. Nothing to attach to a null image.
    if (image.isNull()) {
        LMLogError("Could not attach effect to image of class %@", QStringLiteral("null image"));
        return {};
    }
    // 3. Scale the picture into the photo area.
    const QSizeF size = image.extent.size();
    const BRRect photo = photoRectForImageSize(size);
    LMLogDebug("scale image %f %f to rect %f %f; %f %f", size.width(), size.height(), photo.centerX, photo.centerY,
               photo.width, photo.height);
    // Each step draws on the result as it stands where it can: moved on, not copied.
    // Without a cut mask, which would cut the shadow as well, the photo and
    // what lies over it go straight onto a copy of the kept shadow: the same
    // layers in the same order, and no drawing of the shadow under them.
    ExtentImage result = m_cutMask.isEmpty() ? shadowCanvas(size, rect) : ExtentImage();
    const bool onShadow = !result.isNull();
    if (onShadow)
        drawIntoArea(result.image, image, photo);
    else
        result = placeIntoRect(image, photo);
    if (!m_cutMask.isEmpty())
        result = attachCutMask(result, size, rect);
    if (!m_overlay.isEmpty())
        result = attachOverlay(std::move(result), size, rect);
    if (!m_hairline.isEmpty())
        result = attachHairline(result);
    if (!m_shadow.isEmpty() && !onShadow)
        result = attachShadow(std::move(result), size, rect);
    return result;
}

ExtentImage BRServerSideDecoEffect::placeIntoRect(const ExtentImage &image, const BRRect &area)
{
    // 1. Start from a blank canvas of the image's size.
    const QRectF canvas(QPointF(0, 0), image.extent.size());
    ExtentImage result{blankBitmap(canvas), canvas};
    // 2. to 4. Scaled straight into the area of the canvas; what lies outside
    // the canvas is cut off rather than kept, so that no area, however large,
    // costs memory.
    drawIntoArea(result.image, image, area);
    return result;
}

// ---- Steps

ExtentImage BRServerSideDecoEffect::attachCutMask(const ExtentImage &image, QSizeF size, QRectF rect)
{
    // 1. Find where the cut mask lies.
    const BRRect area = cutMaskRectForImageSize(size);
    LMLogDebug("cutMaskImageRect %@", describe(area));
    // 2. Put its parts together.
    ExtentImage mask = combinedPartImage(size, rect, m_cutMask);
    if (mask.isNull())
        return image;
    // 3. Lay the mask over white where it has a source picture.
    if (!partBitmap(m_cutMask, kFilenameKeyServerSideDecoEffectPreview, kSourceImageKey).isNull())
        mask = over(mask, CoreImageHelper::imageWithColor(Qt::white, size));
    // 4. and 5. Blend the picture through the placed mask.
    return blendWithMask(image, placeIntoRect(mask, area), size);
}

ExtentImage BRServerSideDecoEffect::attachOverlay(ExtentImage image, QSizeF size, QRectF rect)
{
    const BRRect area = overlayRectForImageSize(size);
    LMLogDebug("overlayImageRect %@", describe(area));
    const ExtentImage overlay = placedPartImage(size, rect, m_overlay, area);
    if (overlay.isNull() || placeOnto(image, overlay, wholeArea(overlay), QPainter::CompositionMode_SourceOver, 1.0))
        return image;
    return over(overlay, std::move(image));
}

ExtentImage BRServerSideDecoEffect::attachHairline(const ExtentImage &image) const
{
    // 1. Only the known hairline style is drawn.
    if (m_hairline.value(kStyleKeyServerSideDecoEffectPreview).toInt() != kHairlineStyleServerSideDecoEffectPreview)
        return image;
    // 2. Work out the sizes in whole pixels.
    const double width = wholePixels(image.extent.width());
    const double height = wholePixels(image.extent.height());
    const double factor = scalingFactor() != 0.0 ? scalingFactor() : 1.0;
    const double line = wholePixels(factor * m_hairline.value(kWidthKeyServerSideDecoEffectPreview).toDouble());
    const QColor colour = m_hairline.value(kColorKeyServerSideDecoEffectPreview).value<QColor>();
    // 3. and 4. Left, right, bottom, top; a line wider than the image fills it.
    const QRectF whole(0, 0, width, height);
    return fillOver(image,
                    {QRectF(0, 0, line, height) & whole, QRectF(width - line, 0, line, height) & whole,
                     QRectF(0, 0, width, line) & whole, QRectF(0, height - line, width, line) & whole},
                    colour);
}

ExtentImage BRServerSideDecoEffect::attachShadow(ExtentImage image, QSizeF size, QRectF rect)
{
    const ExtentImage shadow = shadowPart(size, rect);
    if (shadow.isNull())
        return image;
    // 4. The image over the placed shadow is the shadow drawn under the image.
    if (placeOnto(image, shadow, wholeArea(shadow), QPainter::CompositionMode_DestinationOver, 1.0))
        return image;
    return over(image, shadow);
}

ExtentImage BRServerSideDecoEffect::shadowPart(QSizeF size, QRectF rect)
{
    // 1. and 3.; 2. the shadow's opacity times 1 - transparency: the
    // source-in with an even alpha image, as one fading of the placed shadow.
    const double opacity = std::clamp(1.0 - m_shadow.value(kTransparencyKeyServerSideDecoEffectPreview).toDouble() / 100.0, 0.0, 1.0);
    return placedPartImage(size, rect, m_shadow, shadowRectForImageSize(size), opacity);
}

ExtentImage BRServerSideDecoEffect::shadowCanvas(QSizeF size, QRectF rect)
{
    if (m_shadow.isEmpty())
        return {};
    const ExtentImage shadow = shadowPart(size, rect);
    if (shadow.isNull() || shadow.extent != QRectF(QPointF(0, 0), size))
        return {};
    return ExtentImage{shadowblur::canvasCopy(shadow.image), shadow.extent};
}

ExtentImage BRServerSideDecoEffect::alphaChannelFromMask(const ExtentImage &mask)
{
    ExtentImage result{mask.image.convertToFormat(QImage::Format_ARGB32_Premultiplied), mask.extent};
    forEachPixel(result.image, [](int, int, QRgb pixel) {
        const int light = std::clamp(
            int(std::lround(kRedWeight * qRed(pixel) + kGreenWeight * qGreen(pixel) + kBlueWeight * qBlue(pixel))), 0,
            255);
        return qRgba(light, light, light, light);
    });
    return result;
}

// ---- Part images

ExtentImage BRServerSideDecoEffect::combinedPartImage(QSizeF size, QRectF rect, const QVariantMap &data)
{
    // 1. and 2. Combine the colour and mask pictures once.
    QHash<QString, ExtentImage> &record = previewRecord(data);
    ExtentImage base = record.value(kCombinedImageKey);
    if (base.isNull()) {
        const ExtentImage colour = partBitmap(data, kFilenameKeyServerSideDecoEffectPreview, kSourceImageKey);
        const ExtentImage mask = partBitmap(data, kMaskFilenameKeyServerSideDecoEffectPreview, kMaskImageKey);
        if (!colour.isNull() && !mask.isNull()) {
            const ExtentImage alpha = alphaChannelFromMask(mask);
            const QRectF canvas(QPointF(0, 0), mask.extent.size());
            QImage combined = blankBitmap(canvas);
            QPainter painter(&combined);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(QPointF(0, 0), combined.size()), alpha.image);
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.drawImage(QRectF(QPointF(0, 0), combined.size()), colour.image);
            painter.end();
            base = ExtentImage{combined, canvas};
            record.insert(kCombinedImageKey, base);
        } else {
            base = colour.isNull() ? mask : colour;
        }
    }
    if (base.isNull())
        return {};
    // 3. to 5. Transform, tile and scale the result.
    const ExtentImage transformed = transformedImage(base);
    const ExtentImage tiled = tiledImage(transformed, data, rect.size());
    return CoreImageHelper::scaleImage(tiled, size, false);
}

ExtentImage BRServerSideDecoEffect::placedPartImage(QSizeF size, QRectF rect, const QVariantMap &data,
                                                    const BRRect &area, double opacity)
{
    // The area follows from the size and the scaling factor.
    PreviewCache::Placed wanted{data.value(EffectDataIdentifier).toString(), size, rect.size(), scalingFactor(),
                                previewMode(), opacity, {}};
    std::deque<PreviewCache::Placed> &kept = previewCache().placed;
    const auto found = std::find_if(kept.begin(), kept.end(), [&wanted](const PreviewCache::Placed &each) {
        return each.part == wanted.part && each.size == wanted.size && each.renderSize == wanted.renderSize
            && each.factor == wanted.factor && each.preview == wanted.preview && each.opacity == wanted.opacity;
    });
    if (found != kept.end())
        return found->image;
    const ExtentImage part = combinedPartImage(size, rect, data);
    if (part.isNull())
        return part;
    const ExtentImage made = withOpacity(placeIntoRect(part, area), opacity);
    wanted.image = made;
    const qsizetype madeBytes = made.image.sizeInBytes();
    if (s_keptPartBytes + madeBytes > kMostPlacedBytesInAll)
        return made;
    qsizetype &bytes = m_cache->placedBytes;
    bytes += madeBytes;
    s_keptPartBytes += madeBytes;
    kept.push_back(std::move(wanted));
    while (kept.size() > kMostPlacedParts || bytes > kMostPlacedBytes) {
        const qsizetype dropped = kept.front().image.image.sizeInBytes();
        bytes -= dropped;
        s_keptPartBytes -= dropped;
        kept.pop_front();
    }
    return made;
}

BRServerSideDecoEffect::PreviewCache &BRServerSideDecoEffect::previewCache()
{
    if (!m_cache)
        m_cache = std::make_shared<PreviewCache>();
    return *m_cache;
}

QHash<QString, ExtentImage> &BRServerSideDecoEffect::previewRecord(const QVariantMap &data)
{
    return previewCache().records[data.value(EffectDataIdentifier).toString()];
}

ExtentImage BRServerSideDecoEffect::partBitmap(const QVariantMap &data, const QString &fileKey, const QString &cacheKey)
{
    const QString file = data.value(fileKey).toString();
    if (file.isEmpty())
        return {};
    // 2. A missing or unreadable file is remembered too: the edition's files do not change while it runs.
    QHash<QString, ExtentImage> &record = previewRecord(data);
    const QString key = previewMode() ? cacheKey + kPreviewSuffix : cacheKey;
    if (const auto cached = record.constFind(key); cached != record.cend())
        return *cached;
    // 1. Find the effect file.
    const QString path = pathForEffectData(data, file);
    ExtentImage bitmap;
    // 3. Read the encrypted file.
    if (!path.isEmpty()) {
        ++s_bitmapFileReads;
        bitmap = CoreImageHelper::ciImageFromData(cryptography::dataWithContentsOfEncryptedPrivateFile(path),
                                                  QSizeF(0.0, 0.0));
    }
    record.insert(key, bitmap);
    return bitmap;
}

// ---- Transformation and tiling

ExtentImage BRServerSideDecoEffect::transformedImage(const ExtentImage &image) const
{
    // 1. No transformation, nothing to change.
    const QString transformation = m_attributes.value(kTransformationAttribute).toString();
    if (transformation.isEmpty())
        return image;
    // 2. Apply each step in turn.
    ExtentImage result = image;
    for (const QString &step : transformation.split(u';')) {
        const QString argument = step.mid(kMirrorStep.size(), step.size() - kMirrorStep.size() - 1);
        if (step.startsWith(QLatin1String("Mirror"))) {
            // 3. Mirror vertically or horizontally.
            if (step.startsWith(kMirrorStep) && argument == QLatin1String("V"))
                result.image = result.image.mirrored(false, true);
            else if (step.startsWith(kMirrorStep) && argument == QLatin1String("H"))
                result.image = result.image.mirrored(true, false);
            else
                LMLogError("Arguments of Mirror transform unknown: %@", argument);
        } else if (step.startsWith(QLatin1String("Rotate"))) {
            // 4. Rotate by the given angle.
            const double angle = step.mid(kRotateStep.size(), step.size() - kRotateStep.size() - 1).toDouble();
            if (std::isfinite(angle))
                result = CoreImageHelper::rotateImageByCenter(result, angle);
            else
                LMLogError("COuld not read transformation matrix: %@", transformation);
        } else {
            // 5. Say what could not be read.
            LMLogError("COuld not read transformation matrix: %@", transformation);
        }
        // 6. Move the result back to the origin.
        result = CoreImageHelper::moveImageToOrigin(result);
    }
    return result;
}

ExtentImage BRServerSideDecoEffect::tiledImage(const ExtentImage &bitmap, const QVariantMap &data,
                                               QSizeF renderSize) const
{
    // 1. Read the tiling values.
    const int usage = data.value(kTileUsageKeyServerSideDecoEffectPreview).toInt();
    const QSizeF nominal = data.value(OriginalBitmapSizeAttriuteName).toSizeF();
    const double widthMM = data.value(OriginalBitmapSizeInMillimeterAttriuteName).toSizeF().width();
    const double w = bitmap.extent.width();
    const double h = bitmap.extent.height();
    // A definition without sizes cannot be measured: nothing rather than a division by zero.
    if (nominal.width() <= 0.0 || nominal.height() <= 0.0 || widthMM <= 0.0 || w <= 0.0 || h <= 0.0)
        return {};
    // 2. Convert the borders to pixels.
    const double fx = w / nominal.width();
    const double fy = h / nominal.height();
    const double l = wholePixels(data.value(TilingLeftWidthAttributeName).toDouble() * fx);
    const double r = wholePixels(data.value(TilingRightWidthAttributeName).toDouble() * fx);
    const double t = wholePixels(data.value(TilingTopHeightAttributeName).toDouble() * fy);
    const double b = wholePixels(data.value(TilingBottomHeightAttributeName).toDouble() * fy);
    const double cw = w - l - r;
    const double ch = h - t - b;
    // 3. Work out the scale of the render.
    const double k = (scalingFactor() != 0.0 ? scalingFactor() : 1.0) / (w / widthMM);
    const double RW = renderSize.width();
    const double RH = renderSize.height();
    LMLogDebug("image %@ centerWidthScaled %f x %f", describe(bitmap.extent), cw, l);
    // 4. Place the four corners.
    const auto corner = [&](double x, double y, double width, double height) {
        const ExtentImage tile = crop(bitmap, x, y, width, height);
        // A corner larger than the render is cut to it: it covers the render either way.
        const QSizeF size = (tile.extent.size() * k).boundedTo(renderSize);
        if (tile.isNull() || wholePixels(size.width()) == 0 || wholePixels(size.height()) == 0)
            return ExtentImage();
        return CoreImageHelper::scaleImage(tile, size);
    };
    // A tile that comes to less than a pixel in the render is left out.
    const auto stretched = [&](bool used, double x, double y, double width, double height, QSizeF size, bool smooth) {
        const ExtentImage tile = used ? crop(bitmap, x, y, width, height) : ExtentImage();
        if (tile.isNull() || wholePixels(size.width()) == 0 || wholePixels(size.height()) == 0)
            return ExtentImage();
        return CoreImageHelper::scaleImage(tile, size, smooth);
    };
    const ExtentImage bottomLeft = corner(0, 0, l, b);
    const ExtentImage topLeft = corner(0, h - t, l, t);
    const ExtentImage bottomRight = corner(w - r, 0, r, b);
    const ExtentImage topRight = corner(w - r, h - t, r, t);
    const QSizeF TL = topLeft.extent.size(), TR = topRight.extent.size();
    const QSizeF BL = bottomLeft.extent.size(), BR = bottomRight.extent.size();
    const bool edges = usage & kEdgeTiles;
    const ExtentImage top = stretched(edges, l, h - t, cw - 2, t, QSizeF(RW - TL.width() - TR.width(), TL.height()), false);
    const ExtentImage left = stretched(edges, 0, b, l, ch, QSizeF(TL.width(), RH - TL.height() - BL.height()), false);
    const ExtentImage right = stretched(edges, w - r, b, r, ch, QSizeF(TR.width(), RH - TR.height() - BR.height()), false);
    const ExtentImage bottom = stretched(edges, l, 0, cw, b, QSizeF(RW - BL.width() - BR.width(), BL.height()), false);
    const double CW = (l > 0 || r > 0) ? RW - TL.width() - TR.width() : RW;
    const double CH = (t > 0 || b > 0) ? RH - BL.height() - TL.height() : RH;
    const ExtentImage centre = stretched(usage & kCentreTile, l, b, cw, ch, QSizeF(CW, CH), true);
    LMLogDebug("Result centerImage %@", describe(centre.extent));
    // 5. Tile the edges and centre on a blank canvas.
    const QRectF canvas(0, 0, RW, RH);
    ExtentImage result{blankBitmap(canvas), canvas};
    LMLogDebug("targetSizeImage %@", describe(canvas));
    const auto place = [&](const ExtentImage &tile, double x, double y) {
        drawOnto(result.image, canvas, placedAt(tile, x, y));
    };
    if (usage & kCentreTile)
        place(centre, (RW - CW) / 2.0, (RH - CH) / 2.0);
    if (usage & kEdgeTiles) {
        place(top, (RW - top.extent.width()) / 2.0, RH - top.extent.height());
        place(left, 0, (RH - left.extent.height()) / 2.0);
        place(right, RW - TR.width(), (RH - right.extent.height()) / 2.0);
        place(bottom, (RW - bottom.extent.width()) / 2.0, 0);
    }
    if (usage & kCornerTiles) {
        place(topLeft, 0, RH - TL.height());
        place(bottomLeft, 0, 0);
        place(bottomRight, RW - BR.width(), 0);
        place(topRight, RW - TR.width(), RH - TR.height());
    }
    // 6. Hand back the tiled picture.
    LMLogDebug("Tiled (%d) from %@ to %@", usage, describe(bitmap.extent), describe(result.extent));
    return result;
}
