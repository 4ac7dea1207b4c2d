#include "designer/LMClientEffect.h"

#include <algorithm>

#include <QImage>
#include <QPainter>

#include "designer/XMLStringColorSupport.h"
#include "helpers/LMLog.h"
#include "images/CoreImageHelper.h"

namespace {

constexpr double kDefaultIntensity = 1.0;

// Luminance weights of linear Rec. 709 primaries.
constexpr double kRedWeightClientEffect = 0.2125;
constexpr double kGreenWeightClientEffect = 0.7154;
constexpr double kBlueWeightClientEffect = 0.0721;

// The monochrome tint, per pixel on premultiplied values:
//   lum = 0.2125 r + 0.7154 g + 0.0721 b
//   out = in + intensity * (lum * colour - in)    (r, g and b; alpha kept)
// i.e. mix(in, lum * colour, intensity). Because lum of premultiplied values
// is itself premultiplied, lum * colour stays a valid premultiplied pixel;
// results are clamped to [0, alpha] for intensities outside [0, 1]. The
// colour's own alpha takes no part.
QImage monochrome(const QImage &source, const QColor &colour, double intensity)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const double tint[3] = {colour.redF(), colour.greenF(), colour.blueF()};
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int alpha = qAlpha(pixel);
            const double in[3] = {double(qRed(pixel)), double(qGreen(pixel)), double(qBlue(pixel))};
            const double lum = kRedWeightClientEffect * in[0] + kGreenWeightClientEffect * in[1] + kBlueWeightClientEffect * in[2];
            int out[3];
            for (int c = 0; c < 3; ++c) {
                const double mixed = in[c] + intensity * (lum * tint[c] - in[c]);
                out[c] = std::clamp(int(mixed + 0.5), 0, alpha);
            }
            line[x] = qRgba(out[0], out[1], out[2], alpha);
        }
    }
    return image;
}

} // namespace

BREffectPtr LMClientEffect::copy() const
{
    auto effect = std::make_shared<LMClientEffect>();
    copyBaseInto(*effect);
    effect->m_tint = m_tint;
    effect->m_attributes = m_attributes;
    return effect;
}

ExtentImage LMClientEffect::attachToImage(const ExtentImage &image, QRectF, bool)
{
    // 1. Say what is attached.
    LMLogDebug("Attaching client effect %@", name());
    // 3. Tint the picture if the effect has a tint.
    return m_tint.isEmpty() ? image : attachTint(image);
}

QImage LMClientEffect::attachToBitmap(const QImage &image, QRectF rect, bool flipped)
{
    // 2. rect counts from the bottom-left corner, QImage rows from the top.
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    const ExtentImage source = CoreImageHelper::ciImageFromNSImage(image, image.size());
    const ExtentImage tinted = attachToImage(source, rect, flipped);
    const QRectF area(rect.x(), image.height() - rect.y() - rect.height(), rect.width(), rect.height());
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(area, tinted.image, area);
    return result;
}

ExtentImage LMClientEffect::attachTint(const ExtentImage &image) const
{
    // 5. Read the tint colour, white by default.
    QColor colour = Qt::white;
    const QString colourText = m_tint.value(TintColorKey).toString();
    if (!colourText.isEmpty())
        colour = XMLStringColorSupport::scanCIColor(colourText);
    const QVariant intensity = m_tint.value(TintIntensityKey);
    const double strength = intensity.isValid() ? intensity.toDouble() : kDefaultIntensity;
    return ExtentImage{monochrome(image.image, colour, strength), image.extent};
}
