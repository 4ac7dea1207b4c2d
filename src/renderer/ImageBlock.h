#pragma once

#include <QImage>
#include <QList>
#include <QSize>

namespace imageblock {

// Blank images (every pixel zero: transparent in the premultiplied formats)
// of the given sizes, all in one block of memory that the system may hand
// over in large pages. Thousands of small images each touching fresh memory
// page by page cost more than drawing them on some machines. An empty size
// gives a null image. The block lives until the last of its images is gone;
// an image changed after it was copied gets memory of its own, as any QImage.
QList<QImage> blankImages(const QList<QSize> &sizes, QImage::Format format);

} // namespace imageblock
