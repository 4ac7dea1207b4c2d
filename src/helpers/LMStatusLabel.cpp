/*
 * Paints one line of small grey text and shortens it afresh at each paint, so a resize needs no
 * stored short form.
 */
#include "helpers/LMStatusLabel.h"

#include <QPainter>

namespace {
// Dark grey, as the platform's status texts.
const QColor TextColor(0x55, 0x55, 0x55);
} // namespace

LMStatusLabel::LMStatusLabel(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont small = font();
    small.setPointSize(FontPointSize);
    setFont(small);
}

void LMStatusLabel::setText(const QString &text)
{
    m_text = text;
    // Only a repaint is needed, as the geometry is set from outside.
    update();
}

QString LMStatusLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideLeft, width());
}

void LMStatusLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(TextColor);
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
