#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

// Resizing of bitmaps; safe from any thread.
namespace resizing {

// A new ARGB bitmap of size (each side cut to whole pixels) holding image
// drawn into it with smooth interpolation; null when a side is 0 or less.
QImage representationWithSize(const QImage &image, const QSizeF &size);

// image at size, averaged over each new pixel's area where it shrinks and
// interpolated linearly where it grows, all on the calling thread: Qt's own
// smooth scaling hands large pictures to the worker pool that its painting
// also waits on, so a preview made in the background would stall the
// drawing on the screen. RGB32 stays RGB32, anything else comes back as
// premultiplied ARGB32; null when a side is 0 or less.
QImage smoothlyScaled(const QImage &image, const QSize &size);

} // namespace resizing
