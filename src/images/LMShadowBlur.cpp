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
    const int window = 2 * r + 1;
    for (int l = 0; l < lines; ++l) {
        int *start = plane.data() + size_t(l) * size_t(lineStride);
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = start[size_t(i) * size_t(stride)];
        long sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            start[size_t(i) * size_t(stride)] = int(sum / window);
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
    const qreal strength = std::clamp(opacity, 0.0, 1.0) * colour.alphaF();
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = std::clamp(int(std::lround(alpha[size_t(y) * size_t(w) + size_t(x)] * strength)), 0, 255);
            row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), a));
        }
    }
    return shadow;
}
