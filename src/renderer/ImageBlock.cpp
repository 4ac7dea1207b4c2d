#include "renderer/ImageBlock.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace imageblock {
namespace {

constexpr std::size_t kLargePage = std::size_t(2) << 20;
constexpr std::size_t kImageAlignment = 64;

struct Block
{
    void *mapping = nullptr;
    std::size_t length = 0;
    std::atomic<int> users = 0;
};

void releaseImage(void *info)
{
    auto *block = static_cast<Block *>(info);
    if (block->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        munmap(block->mapping, block->length);
        delete block;
    }
}

qsizetype bytesPerLine(const QSize &size, QImage::Format format)
{
    // Whole 32-bit words a line, as QImage lays out its own.
    return ((qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32) * 4;
}

// An image's share of the block: its lines, rounded up so the next one starts aligned.
std::size_t blockBytes(const QSize &size, QImage::Format format)
{
    const std::size_t bytes = std::size_t(bytesPerLine(size, format)) * std::size_t(size.height());
    return (bytes + kImageAlignment - 1) / kImageAlignment * kImageAlignment;
}

QList<QImage> separateImages(const QList<QSize> &sizes, QImage::Format format)
{
    QList<QImage> images;
    images.reserve(sizes.size());
    for (const QSize &size : sizes) {
        QImage image;
        if (!size.isEmpty()) {
            image = QImage(size, format);
            image.fill(0);
        }
        images.append(image);
    }
    return images;
}

} // namespace

QList<QImage> blankImages(const QList<QSize> &sizes, QImage::Format format)
{
    std::size_t total = 0;
    int count = 0;
    for (const QSize &size : sizes) {
        if (size.isEmpty())
            continue;
        total += blockBytes(size, format);
        ++count;
    }
    // Below one large page a block gains nothing.
    if (count == 0 || total < kLargePage)
        return separateImages(sizes, format);
    const std::size_t whole = (total + kLargePage - 1) & ~(kLargePage - 1);
    // One page more than needed, so that the images start on a large page's bound.
    const std::size_t length = whole + kLargePage;
    void *mapping = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return separateImages(sizes, format);
    auto *start = reinterpret_cast<uchar *>((reinterpret_cast<std::uintptr_t>(mapping) + kLargePage - 1) & ~(kLargePage - 1));
    // Only a hint: without large pages the block still works.
    madvise(start, whole, MADV_HUGEPAGE);
    auto *block = new Block{mapping, length, count};
    QList<QImage> images;
    images.reserve(sizes.size());
    uchar *next = start;
    for (const QSize &size : sizes) {
        if (size.isEmpty()) {
            images.append(QImage());
            continue;
        }
        const QImage image(next, size.width(), size.height(), bytesPerLine(size, format), format, releaseImage, block);
        // An image Qt refused never calls back.
        if (image.isNull())
            releaseImage(block);
        images.append(image);
        next += blockBytes(size, format);
    }
    return images;
}

} // namespace imageblock
