/*
 * Draws a button in one of two ways: a check box is left to the widget style, while the other
 * types are built up from bezel, icon and text. The type and border setters change what paintEvent
 * chooses. The optional label is owned through a guarded pointer but is not painted here; whoever
 * lays out the button places it.
 */
#include "chrome/LMButton.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>

#include "chrome/LMChromeFont.h"

LMButton::LMButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setFont(LMChromeFont::systemFont(12));
}

LMButton::~LMButton()
{
    // The label may have another parent than this button, so it must be deleted here. The QPointer
    // is null if that parent has deleted it already, and deleting null does nothing.
    delete m_label.data();
}

void LMButton::setButtonType(ButtonType type)
{
    m_type = type;
    // Leaving CheckBox also clears a checked state, since Qt unchecks a button that stops being
    // checkable.
    setCheckable(type == CheckBox);
    update();
}

void LMButton::setBordered(bool bordered)
{
    m_bordered = bordered;
    update();
}

void LMButton::setLabel(QLabel *label)
{
    // Without this test, setting the same label again would delete it and then keep it.
    if (m_label == label)
        return;
    delete m_label.data();
    m_label = label;
}

QSize LMButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    if (m_type == CheckBox)
        return QSize(metrics.horizontalAdvance(text()) + 24, 20);
    return QSize(metrics.horizontalAdvance(text()) + 24, 20);
}

void LMButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_type == CheckBox) {
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        // initFrom fills in only general widget state, so checked and pressed have to be added by
        // hand.
        option.state |= isChecked() ? QStyle::State_On : QStyle::State_Off;
        if (isDown())
            option.state |= QStyle::State_Sunken;
        style()->drawControl(QStyle::CE_CheckBox, &option, &painter, this);
        return;
    }
    if (m_bordered)
        drawTexturedBezel(painter);
    if (!icon().isNull()) {
        const QSize size = iconSize();
        // Centres the icon: 16 x 16 in a 100 x 20 button lands at (42, 2).
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        icon().paint(&painter, target, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled,
                     isDown() ? QIcon::On : QIcon::Off);
    }
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? QColor(0x22, 0x24, 0x28) : QColor(0x9a, 0x9d, 0xa3));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, width() - 8);
        // The text moves down one pixel while the button is pressed; the icon stays where it is.
        painter.drawText(rect().translated(0, isDown() ? 1 : 0), Qt::AlignCenter, shown);
    }
}

void LMButton::drawTexturedBezel(QPainter &painter) const
{
    // Pairs with restore below, so that the bezel's pen and antialiasing do not carry over to the
    // icon and text.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    if (isDown() || isChecked()) {
        fill.setColorAt(0, QColor(0xb9, 0xbe, 0xc6));
        fill.setColorAt(1, QColor(0xd3, 0xd7, 0xdd));
    } else {
        fill.setColorAt(0, QColor(0xfd, 0xfd, 0xfe));
        fill.setColorAt(1, QColor(0xdf, 0xe2, 0xe7));
    }
    QPainterPath path;
    path.addRoundedRect(area, 3, 3);
    painter.fillPath(path, fill);
    painter.setPen(QColor(0x98, 0x9d, 0xa6));
    painter.drawPath(path);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x4a, 0x8a, 0xd8, 180), 2));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 2, 2);
    }
    painter.restore();
}
