/*
 * Paints the bar from one image, or as a vertical gradient with a dark top line when the image is
 * null. Only the exposed columns are drawn, but at the bar's full height.
 */
#include "chrome/LMBottomView.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include "chrome/LMChromeImages.h"

LMBottomView::LMBottomView(QWidget *parent)
    : QWidget(parent)
{
}

void LMBottomView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    painter.fillRect(dirty, palette().window());
    // Taking y and height from the dirty rectangle instead would squeeze the whole picture into a
    // partly exposed strip.
    const QRect target(dirty.x(), 0, dirty.width(), height());
    const QImage image = LMChromeImages::image(QStringLiteral("ui_bottom"));
    if (!image.isNull()) {
        LMChromeImages::draw(painter, image, target);
        return;
    }
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xe9, 0xeb, 0xee));
    gradient.setColorAt(1, QColor(0xc9, 0xcd, 0xd3));
    painter.fillRect(target, gradient);
    painter.setPen(QColor(0x9c, 0xa1, 0xa9));
    painter.drawLine(target.left(), 0, target.right(), 0);
}
