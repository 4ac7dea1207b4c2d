#include "images/LMShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass of half-width r along rows (or columns when vertical) of a w × h alpha plane.
void shadowBlurBoxPass(std::vector<int> &plane, int w, int h, int r, bool vertical)
{
    const int lines = vertical ? w : h;
    const int length = vertical ? h : w;
    const int stride = vertical ? w : 1;
    const int lineStride = vertical ? 1 : w;
    std::vector<int> line(size_t(length), 0);
    // Sums of at most 255 × window, divided by a fixed-point reciprocal.
    const int window = 2 * r + 1;
    const qint64 reciprocal = (qint64(1) << 32) / window + 1;
    for (int l = 0; l < lines; ++l) {
        int *start = plane.data() + size_t(l) * size_t(lineStride);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[size_t(i) * size_t(stride)];
        long sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            start[size_t(i) * size_t(stride)] = int((sum * reciprocal) >> 32);
            const int out = i - r;
            const int in = i + r + 1;
            sum += (in < length ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
        }
    }
}

} // namespace

QImage shadowblur::shadowFromAlpha(const QImage &image, qreal radius, const QColor &colour, qreal opacity)
{
    if (image.isNull())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    std::vector<int> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = qAlpha(row[x]);
    }
    // Three box passes of this half-width approach a Gaussian of sigma radius / 2.
    const int r = radius > 0 && std::isfinite(radius) ? std::max(1, int(std::lround(radius / 2.0))) : 0;
    if (r > 0)
        for (int pass = 0; pass < 3; ++pass) {
            shadowBlurBoxPass(alpha, w, h, r, false);
            shadowBlurBoxPass(alpha, w, h, r, true);
        }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    // Alpha times the strength in 1/256 steps; each of the 256 alphas premultiplied once.
    const int strength = int(std::lround(std::clamp(opacity, 0.0, 1.0) * colour.alphaF() * 256.0));
    QRgb shades[256];
    for (int a = 0; a < 256; ++a)
        shades[a] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), std::min(255, (a * strength) >> 8)));
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const int *source = alpha.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            row[x] = shades[std::clamp(source[x], 0, 255)];
    }
    return shadow;
}
