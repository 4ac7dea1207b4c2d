#include "images/LMShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Sums of at most 255 × window, divided by a fixed-point reciprocal.
qint64 shadowBlurReciprocal(int r)
{
    return (qint64(1) << 32) / (2 * r + 1) + 1;
}

// One box pass of half-width r along the rows of a w × h alpha plane, from in to out.
void shadowBlurRows(const quint8 *in, quint8 *out, int w, int h, int r)
{
    const qint64 reciprocal = shadowBlurReciprocal(r);
    for (int y = 0; y < h; ++y) {
        const quint8 *line = in + size_t(y) * size_t(w);
        quint8 *target = out + size_t(y) * size_t(w);
        qint64 sum = 0;
        for (int i = 0; i <= r && i < w; ++i)
            sum += line[i];
        for (int i = 0; i < w; ++i) {
            target[i] = quint8((sum * reciprocal) >> 32);
            const int leaving = i - r;
            const int entering = i + r + 1;
            sum += (entering < w ? line[entering] : 0) - (leaving >= 0 ? line[leaving] : 0);
        }
    }
}

// The same along the columns, a row at a time with one running sum per
// column: walking down each column in turn would miss the cache at every pixel.
void shadowBlurColumns(const quint8 *in, quint8 *out, int w, int h, int r)
{
    const qint64 reciprocal = shadowBlurReciprocal(r);
    std::vector<qint64> sums(size_t(w), 0);
    for (int i = 0; i <= r && i < h; ++i) {
        const quint8 *line = in + size_t(i) * size_t(w);
        for (int x = 0; x < w; ++x)
            sums[size_t(x)] += line[x];
    }
    for (int y = 0; y < h; ++y) {
        quint8 *target = out + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            target[x] = quint8((sums[size_t(x)] * reciprocal) >> 32);
        const int leaving = y - r;
        const int entering = y + r + 1;
        if (entering < h) {
            const quint8 *line = in + size_t(entering) * size_t(w);
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] += line[x];
        }
        if (leaving >= 0) {
            const quint8 *line = in + size_t(leaving) * size_t(w);
            for (int x = 0; x < w; ++x)
                sums[size_t(x)] -= line[x];
        }
    }
}

} // namespace

// Composition canvases come and go several times a decorated frame. With the
// preview budget's small mmap threshold each would be fresh pages from the
// system, faulted in one by one as it is drawn on, which costs far more than
// clearing pages already in use: a few freed canvases are kept for the next
// one of the same size.
namespace {
namespace keptcanvases {

constexpr size_t kHeader = 64; // keeps the pixels aligned after the size
constexpr size_t kSmallest = size_t(64) << 10;
constexpr size_t kMostBytes = size_t(32) << 20;
constexpr size_t kMostCanvases = 8;

struct Kept
{
    std::mutex mutex;
    std::deque<std::pair<size_t, void *>> blocks; // oldest first
    size_t bytes = 0;
};

Kept &kept()
{
    // Outlives every image freed at exit.
    static auto *shared = new Kept;
    return *shared;
}

void giveBack(void *block)
{
    const size_t size = *static_cast<size_t *>(block);
    if (size < kSmallest || size > kMostBytes / 2) {
        std::free(block);
        return;
    }
    std::vector<void *> dropped;
    {
        Kept &state = kept();
        std::lock_guard lock(state.mutex);
        state.blocks.emplace_back(size, block);
        state.bytes += size;
        while (state.blocks.size() > kMostCanvases || state.bytes > kMostBytes) {
            dropped.push_back(state.blocks.front().second);
            state.bytes -= state.blocks.front().first;
            state.blocks.pop_front();
        }
    }
    for (void *each : dropped)
        std::free(each);
}

// A block of size bytes of pixels after the header holding its size, zeroed
// unless the caller writes every byte itself.
void *take(size_t size, bool zeroed = true)
{
    if (size >= kSmallest) {
        Kept &state = kept();
        std::unique_lock lock(state.mutex);
        for (auto it = state.blocks.rbegin(); it != state.blocks.rend(); ++it) {
            if (it->first != size)
                continue;
            void *block = it->second;
            state.bytes -= size;
            state.blocks.erase(std::next(it).base());
            lock.unlock();
            if (zeroed)
                std::memset(static_cast<char *>(block) + kHeader, 0, size);
            return block;
        }
    }
    // Zeroed memory is fresh pages from the system, not a fill.
    void *block = std::calloc(kHeader + size, 1);
    if (block)
        *static_cast<size_t *>(block) = size;
    return block;
}

} // namespace keptcanvases
} // namespace

namespace {

QImage keptCanvas(QSize size, bool zeroed)
{
    if (size.isEmpty())
        return {};
    const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
    void *block = keptcanvases::take(size_t(bytesPerLine) * size_t(size.height()), zeroed);
    if (!block)
        return {};
    return QImage(static_cast<uchar *>(block) + keptcanvases::kHeader, size.width(), size.height(), bytesPerLine,
                  QImage::Format_ARGB32_Premultiplied, keptcanvases::giveBack, block);
}

} // namespace

QImage shadowblur::transparentImage(QSize size)
{
    return keptCanvas(size, true);
}

QImage shadowblur::canvasCopy(const QImage &image)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage copy = keptCanvas(source.size(), false);
    const size_t lineBytes = size_t(copy.bytesPerLine());
    for (int y = 0; y < copy.height(); ++y)
        std::memcpy(copy.scanLine(y), source.constScanLine(y), lineBytes);
    return copy;
}

QImage shadowblur::shadowFromAlpha(const QImage &image, qreal radius, const QColor &colour, qreal opacity)
{
    if (image.isNull())
        return {};
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    const size_t count = size_t(w) * size_t(h);
    // Two planes, each pass reading one and writing the other; every byte is written before it is read.
    std::unique_ptr<quint8[]> alpha(new quint8[count]);
    std::unique_ptr<quint8[]> other(new quint8[count]);
    for (int y = 0; y < h; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        quint8 *target = alpha.get() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            target[x] = quint8(qAlpha(row[x]));
    }
    // Three box passes of this half-width approach a Gaussian of sigma radius / 2.
    const int r = radius > 0 && std::isfinite(radius) ? std::max(1, int(std::lround(radius / 2.0))) : 0;
    if (r > 0)
        for (int pass = 0; pass < 3; ++pass) {
            shadowBlurRows(alpha.get(), other.get(), w, h, r);
            shadowBlurColumns(other.get(), alpha.get(), w, h, r);
        }
    QImage shadow(w, h, QImage::Format_ARGB32_Premultiplied);
    if (shadow.isNull())
        return {};
    // Alpha times the strength in 1/256 steps; each of the 256 alphas premultiplied once.
    const int strength = int(std::lround(std::clamp(opacity, 0.0, 1.0) * colour.alphaF() * 256.0));
    QRgb shades[256];
    for (int a = 0; a < 256; ++a)
        shades[a] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), std::min(255, (a * strength) >> 8)));
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        const quint8 *blurred = alpha.get() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            row[x] = shades[blurred[x]];
    }
    return shadow;
}
