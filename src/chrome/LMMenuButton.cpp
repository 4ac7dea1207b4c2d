/*
 * Draws a flat bar button with icon, text and separator, and opens its menu on a left press.
 * Without a menu, also after the menu was deleted and the QPointer became null, it behaves as a
 * plain button.
 */
#include "chrome/LMMenuButton.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "chrome/LMChromeFont.h"

LMMenuButton::LMMenuButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFont(LMChromeFont::systemFont(12));
}

QSize LMMenuButton::sizeHint() const
{
    const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 8;
    // A 16 wide icon without text gives 16 + 0 + 12 = 28; text 40 wide makes it 16 + 48 + 12 = 76.
    return QSize(std::max(28, iconSize().width() + textWidth + 12), 24);
}

void LMMenuButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 40));
    QRect content = rect();
    if (!icon().isNull()) {
        const QSize size = iconSize();
        const int textWidth = text().isEmpty() ? 0 : fontMetrics().horizontalAdvance(text()) + 4;
        // Icon, gap and text are centred as one group: at width 76 with that text, the icon starts
        // at (76 - 16 - 44) / 2 = 8.
        const QRect iconRect(QPoint((width() - size.width() - textWidth) / 2, (height() - size.height()) / 2), size);
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(iconRect.right() + 4);
    }
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? QColor(0x2a, 0x2d, 0x33) : QColor(0x9a, 0x9d, 0xa3));
        painter.drawText(content, icon().isNull() ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter), text());
    }
    painter.setPen(QColor(0xd3, 0xd3, 0xd3));
    painter.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
}

void LMMenuButton::mousePressEvent(QMouseEvent *event)
{
    if (!m_menu || event->button() != Qt::LeftButton) {
        QAbstractButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    // Blocks until the menu closes, so the button stays down exactly that long.
    m_menu->exec(event->globalPosition().toPoint());
    setDown(false);
}
