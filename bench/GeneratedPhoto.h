#pragma once

// A 3000 × 2000 photo-like picture for the rendering benchmarks: a gradient
// and a shape, different for every seed, saved as a JPEG into the folder.

#include <QColor>
#include <QImage>
#include <QLatin1Char>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

namespace generatedphoto {

inline QString generatePhoto(const QString &folder, int seed)
{
    QImage image(3000, 2000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 3000, 2000);
    gradient.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor::fromHsv((seed * 53) % 360, 220, 240));
    painter.drawEllipse(QPointF(600 + seed * 97 % 1800, 500 + seed * 61 % 1000), 400, 300);
    painter.end();
    const QString path = folder + QStringLiteral("/photo%1.jpg").arg(seed, 3, 10, QLatin1Char('0'));
    image.save(path, "JPEG", 85);
    return path;
}

} // namespace generatedphoto
