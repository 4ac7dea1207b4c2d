#pragma once

#include <QColor>
#include <QImage>

// Soft shadows of our own: the alpha of a picture, blurred, in one colour.
namespace shadowblur {
// A picture of image's size whose pixels are colour at image's alpha blurred
// by radius points (three box passes, close to a Gaussian of that radius),
// times opacity. A radius of 0 or less keeps the alpha sharp. Any thread.
QImage shadowFromAlpha(const QImage &image, qreal radius, const QColor &colour, qreal opacity);
// A transparent premultiplied image, cheap to make however large. Any thread.
QImage transparentImage(QSize size);
// A premultiplied copy of the image, as cheap to make as a transparent one. Any thread.
QImage canvasCopy(const QImage &image);
} // namespace shadowblur
