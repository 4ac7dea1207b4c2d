/*
 * Supplies the capture sheet's icons from two sources: shutter icons are loaded from the bundle
 * and cached by name, while the timer and flash icons are painted anew at each call through the
 * shared helper drawn().
 */
#include "capture/LMCaptureIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "platform/Bundle.h"

namespace {
QString triggerName(int captureState)
{
    // The file numbers run against the states: state 1 takes "_3" and state 3 takes "_1". Values
    // outside 0 to 3 share the "off" picture.
    switch (captureState) {
    case 0: return QStringLiteral("ico_trigger");
    case 1: return QStringLiteral("ico_trigger_3");
    case 2: return QStringLiteral("ico_trigger_2");
    case 3: return QStringLiteral("ico_trigger_1");
    default: return QStringLiteral("ico_trigger_off");
    }
}

QPixmap drawn(const std::function<void(QPainter &)> &draw)
{
    QPixmap pixmap(40, 40);
    // A new pixmap's content is undefined, so it must be cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return pixmap;
}
} // namespace

namespace capture_icons {

QIcon triggerIcon(int captureState)
{
    static QHash<QString, QIcon> cache;
    const QString name = triggerName(captureState);
    auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
    // A missing file is cached as an empty icon, so the bundle is searched once a name.
    return *cache.insert(name, path.isEmpty() ? QIcon() : QIcon(path));
}

QIcon selfTimerIcon()
{
    return QIcon(drawn([](QPainter &painter) {
        painter.setPen(QPen(QColor(60, 60, 60), 3));
        // The circle's centre is (20, 22), where both hands start.
        painter.drawEllipse(QRectF(6, 8, 28, 28));
        painter.drawLine(QPointF(20, 22), QPointF(20, 13));
        painter.drawLine(QPointF(20, 22), QPointF(27, 22));
        painter.drawLine(QPointF(16, 4), QPointF(24, 4));
    }));
}

QIcon flashIcon()
{
    return QIcon(drawn([](QPainter &painter) {
        QPainterPath bolt;
        bolt.moveTo(24, 2);
        bolt.lineTo(8, 23);
        bolt.lineTo(19, 23);
        bolt.lineTo(15, 38);
        bolt.lineTo(32, 15);
        bolt.lineTo(21, 15);
        bolt.closeSubpath();
        painter.fillPath(bolt, QColor(60, 60, 60));
    }));
}

} // namespace capture_icons
