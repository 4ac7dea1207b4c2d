#include "chrome/LMChromeImages.h"

#include <QHash>
#include <QPainter>

#include "platform/Bundle.h"

namespace {
QHash<QString, QImage> &cache()
{
    static QHash<QString, QImage> images;
    return images;
}
} // namespace

QImage LMChromeImages::image(const QString &name)
{
    if (name.isEmpty())
        return {};
    const QString fileName = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)
        ? name
        : name + QStringLiteral(".png");
    return imageAtPath(Bundle::main().pathForResource(fileName));
}

QImage LMChromeImages::imageAtPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    auto it = cache().constFind(path);
    if (it != cache().constEnd())
        return it.value();
    QImage decoded(path);
    cache().insert(path, decoded);
    return decoded;
}

void LMChromeImages::clearCache()
{
    cache().clear();
}

void LMChromeImages::draw(QPainter &painter, const QImage &image, const QRectF &target,
                          bool upsideDown, qreal opacity)
{
    if (image.isNull() || target.isEmpty())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (upsideDown) {
        painter.translate(0, target.top() + target.bottom());
        painter.scale(1, -1);
    }
    painter.drawImage(target, image);
    painter.restore();
}
