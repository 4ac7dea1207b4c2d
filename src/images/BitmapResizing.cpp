#include "images/BitmapResizing.h"

namespace resizing {

QImage representationWithSize(const QImage &image, const QSizeF &size)
{
    const QSize pixels(int(size.width()), int(size.height()));
    if (pixels.width() <= 0 || pixels.height() <= 0 || image.isNull())
        return {};
    // Area-averaging scale: a painter's bilinear draw would alias at large
    // reductions. The result covers the whole bitmap, so no transparent fill
    // shows through, and an alpha channel of the source is kept.
    QImage scaled = image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.hasAlphaChannel() ? scaled.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                    : scaled.convertToFormat(QImage::Format_RGB32);
}

} // namespace resizing
