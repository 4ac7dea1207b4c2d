#include "chrome/BRBackgroundView.h"

#include <QPaintEvent>
#include <QPainter>

#include "chrome/LMChromeImages.h"

BRBackgroundView::BRBackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

void BRBackgroundView::setIsOpaque(bool opaque)
{
    m_opaque = opaque;
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
}

QColor BRBackgroundView::borderLightColor()
{
    return QColor::fromRgbF(0.9, 0.9, 0.9);
}

QColor BRBackgroundView::borderShadowColor()
{
    return QColor::fromRgbF(0.5, 0.5, 0.5);
}

void BRBackgroundView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // 1. The image over the whole view, else the colour over what needs drawing.
    if (!m_image.isNull())
        LMChromeImages::draw(painter, m_image, rect());
    else
        painter.fillRect(event->rect(), m_backgroundColor);
    // 2. Light outline, then the shadow outline one point inside at the sides
    //    and below the top row.
    if (m_drawsBorder) {
        painter.setPen(borderLightColor());
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.setPen(borderShadowColor());
        painter.drawRect(QRect(1, 1, width() - 2, height() - 1).adjusted(0, 0, -1, -1));
    }
}
