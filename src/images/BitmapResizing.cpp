#include "images/BitmapResizing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace resizing {

namespace {

constexpr int kWeightBits = 14;
constexpr int kWeightOne = 1 << kWeightBits;
// The rows combined first keep this many bits below the byte, so that the
// second pass rounds only once.
constexpr int kRowFractionBits = 8;

// The sources of each new pixel along one side: where they start, how many,
// and their weights in fixed point, adding up to one exactly.
struct Taps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int> weights; // count[o] of them for each new pixel o, in order
    std::vector<std::size_t> offset;
};

Taps tapsFor(int from, int to)
{
    Taps taps;
    taps.first.reserve(std::size_t(to));
    taps.count.reserve(std::size_t(to));
    taps.offset.reserve(std::size_t(to));
    const double scale = double(from) / double(to);
    std::vector<double> exact;
    for (int o = 0; o < to; ++o) {
        exact.clear();
        int first = 0;
        if (scale > 1.0) {
            // The source pixels the new one covers, each by the part it covers.
            const double a = o * scale;
            const double b = std::min(double(from), a + scale);
            first = std::clamp(int(std::floor(a)), 0, from - 1);
            for (int i = first; i < from && i < b; ++i)
                exact.push_back(std::min(b, double(i + 1)) - std::max(a, double(i)));
        } else {
            // Between the two source pixels nearest the new one's centre.
            const double centre = std::clamp((o + 0.5) * scale - 0.5, 0.0, double(from - 1));
            first = std::min(int(centre), from - 1);
            const double part = centre - first;
            exact.push_back(1.0 - part);
            if (first + 1 < from)
                exact.push_back(part);
        }
        double total = 0.0;
        for (const double weight : exact)
            total += weight;
        taps.first.push_back(first);
        taps.count.push_back(int(exact.size()));
        taps.offset.push_back(taps.weights.size());
        const std::size_t start = taps.weights.size();
        int sum = 0;
        for (const double weight : exact) {
            taps.weights.push_back(int(std::lround(weight / total * kWeightOne)));
            sum += taps.weights.back();
        }
        // Rounding must not brighten or darken a plain colour.
        *std::max_element(taps.weights.begin() + std::ptrdiff_t(start), taps.weights.end()) += kWeightOne - sum;
    }
    return taps;
}

} // namespace

QImage smoothlyScaled(const QImage &image, const QSize &size)
{
    if (image.isNull() || size.width() <= 0 || size.height() <= 0)
        return {};
    const QImage source = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (source.size() == size)
        return source;
    QImage scaled(size, source.format());
    if (scaled.isNull())
        return {};
    const Taps across = tapsFor(source.width(), size.width());
    const Taps down = tapsFor(source.height(), size.height());
    const int sourceBytes = source.width() * 4;
    std::vector<quint32> row(static_cast<std::size_t>(sourceBytes));
    for (int y = 0; y < size.height(); ++y) {
        // The source rows this one covers, combined byte by byte.
        std::fill(row.begin(), row.end(), 0u);
        const int *weights = down.weights.data() + down.offset[std::size_t(y)];
        for (int k = 0; k < down.count[std::size_t(y)]; ++k) {
            const uchar *line = source.constScanLine(down.first[std::size_t(y)] + k);
            const quint32 weight = quint32(weights[k]);
            for (int b = 0; b < sourceBytes; ++b)
                row[std::size_t(b)] += line[b] * weight;
        }
        for (quint32 &value : row)
            value >>= kWeightBits - kRowFractionBits;
        // Then the columns across it.
        uchar *out = scaled.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int *columnWeights = across.weights.data() + across.offset[std::size_t(x)];
            const quint32 *from = row.data() + std::size_t(across.first[std::size_t(x)]) * 4;
            quint32 sums[4] = {0, 0, 0, 0};
            for (int k = 0; k < across.count[std::size_t(x)]; ++k) {
                const quint32 weight = quint32(columnWeights[k]);
                for (int c = 0; c < 4; ++c)
                    sums[c] += from[k * 4 + c] * weight;
            }
            constexpr int shift = kWeightBits + kRowFractionBits;
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = uchar(std::min<quint32>(255u, (sums[c] + (1u << (shift - 1))) >> shift));
        }
    }
    return scaled;
}

QImage representationWithSize(const QImage &image, const QSizeF &size)
{
    const QSize pixels(int(size.width()), int(size.height()));
    if (pixels.width() <= 0 || pixels.height() <= 0 || image.isNull())
        return {};
    // Area-averaging scale: a painter's bilinear draw would alias at large
    // reductions. The result covers the whole bitmap, so no transparent fill
    // shows through, and an alpha channel of the source is kept.
    const QImage scaled = smoothlyScaled(image.hasAlphaChannel() ? image : image.convertToFormat(QImage::Format_RGB32),
                                         pixels);
    return scaled.hasAlphaChannel() ? scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    : scaled.convertToFormat(QImage::Format_RGB32);
}

} // namespace resizing
