#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// Pictures of the application's resources by name ("gra_arrow", with or
// without ".png"), decoded once and shared. Any thread: renderings into
// images run on workers too.
namespace namedimages {
// A null image when the edition has none.
QImage imageNamed(const QString &name);
// Draws the image scaled to fit rect, keeping its aspect ratio, at rect's origin.
void drawFittedInRect(QPainter &painter, const QImage &image, const QRectF &rect, qreal fraction = 1.0);
// Tests switch bundles.
void clearForTests();
} // namespace namedimages
