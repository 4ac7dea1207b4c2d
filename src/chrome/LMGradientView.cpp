/*
 * Paints a bar's background from a named image, or from a light vertical gradient when that image
 * is null. paintEvent gets the image through the virtual backgroundImageName, so a subclass
 * changes its look by overriding the name alone.
 */
#include "chrome/LMGradientView.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include "chrome/LMChromeImages.h"

LMGradientView::LMGradientView(QWidget *parent)
    : QWidget(parent)
{
}

QString LMGradientView::backgroundImageName() const
{
    return height() <= SmallBarHeight ? QStringLiteral("ui_toolbar_subsmall") : QStringLiteral("ui_toolbar_sub");
}

QString LMDarkGradientView::backgroundImageName() const
{
    return QStringLiteral("ui_toolbar_main");
}

QString LMDrawerGradientView::backgroundImageName() const
{
    return QStringLiteral("ui_drawer_bg");
}

QImage LMGradientView::backgroundImage() const
{
    return LMChromeImages::image(backgroundImageName());
}

void LMGradientView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect dirty = event->rect();
    // Takes only x and width from the dirty area: the image or gradient must span the full height,
    // or a partial repaint would squeeze it into the strip.
    const QRect target(dirty.x(), 0, dirty.width(), height());
    const QImage image = backgroundImage();
    if (!image.isNull()) {
        LMChromeImages::draw(painter, image, target);
        return;
    }
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0xee, 0xf0, 0xf3));
    gradient.setColorAt(1, QColor(0xcf, 0xd3, 0xd9));
    painter.fillRect(target, gradient);
}
