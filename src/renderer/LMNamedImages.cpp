/*
 * Serves resource pictures from a process-wide table guarded by a mutex, decoding a picture on its
 * first request, and paints a picture scaled into a rectangle.
 */
#include "renderer/LMNamedImages.h"

#include "platform/Bundle.h"

#include <QHash>
#include <QPainter>

#include <mutex>

namespace {
std::mutex s_mutex;
QHash<QString, QImage> s_images;
} // namespace

namespace namedimages {

QImage imageNamed(const QString &name)
{
    const QString base = name.endsWith(QLatin1String(".png")) ? name.chopped(4) : name;
    std::lock_guard lock(s_mutex);
    const auto found = s_images.constFind(base);
    if (found != s_images.constEnd())
        return *found;
    const QString path = Bundle::main().pathForResource(base, QStringLiteral("png"));
    QImage image;
    if (!path.isEmpty() && image.load(path))
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A picture that is absent or fails to load is stored as a null image too, so later requests
    // don't search for it again.
    s_images.insert(base, image);
    return image;
}

void drawFittedInRect(QPainter &painter, const QImage &image, const QRectF &rect, qreal fraction)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    // The smaller ratio wins: 200 x 100 pixels in a 50 x 50 rect give min(0.25, 0.5) and are drawn
    // 50 x 25.
    const qreal scale = std::min(rect.width() / image.width(), rect.height() / image.height());
    if (!(scale > 0.0))
        return;
    const QRectF target(rect.topLeft(), QSizeF(image.width() * scale, image.height() * scale));
    painter.save();
    painter.setOpacity(painter.opacity() * fraction);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

void clearForTests()
{
    std::lock_guard lock(s_mutex);
    s_images.clear();
}

} // namespace namedimages
