#pragma once

#include <QImage>
#include <QSizeF>

// Resizing of bitmaps; safe from any thread.
namespace resizing {

// A new ARGB bitmap of size (each side cut to whole pixels) holding image
// drawn into it with smooth interpolation; null when a side is 0 or less.
QImage representationWithSize(const QImage &image, const QSizeF &size);

} // namespace resizing
