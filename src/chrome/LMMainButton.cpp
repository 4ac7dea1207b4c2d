/*
 * Chooses the slice images of the main buttons by the button's height. The getters go through
 * chooseImage, and each button of a joined pair overrides only the end where it meets its
 * neighbour. The menu button handles its own left press instead.
 */
#include "chrome/LMMainButton.h"

#include <QMenu>
#include <QMouseEvent>

#include "chrome/LMChromeImages.h"

LMMainButton::LMMainButton(QWidget *parent)
    : LMGradientButton(parent)
{
}

QImage LMMainButton::chooseImage(const QString &normal, const QString &small) const
{
    const QImage image = LMChromeImages::image(normal);
    // An image 30 high gives way to the small one at button height 24 but stays at 30. Each slice
    // is judged by its own height, so the three normal images should be equally high to switch
    // together.
    if (height() > 0 && image.height() > height())
        return LMChromeImages::image(small);
    return image;
}

QImage LMMainButton::leftImage() const
{
    return chooseImage(QStringLiteral("ui_button_main_left"), QStringLiteral("ui_button_small_main_left"));
}

QImage LMMainButton::middleImage() const
{
    return chooseImage(QStringLiteral("ui_button_main_middle"), QStringLiteral("ui_button_small_main_middle"));
}

QImage LMMainButton::rightImage() const
{
    return chooseImage(QStringLiteral("ui_button_main_right"), QStringLiteral("ui_button_small_main_right"));
}

QImage LMMainLeftButton::rightImage() const
{
    return chooseImage(QStringLiteral("ui_button_main_right_open"),
                       QStringLiteral("ui_button_small_main_right_open"));
}

QImage LMMainRightButton::leftImage() const
{
    return chooseImage(QStringLiteral("ui_button_main_left_open"),
                       QStringLiteral("ui_button_small_main_left_open"));
}

void LMMainMenuButton::mousePressEvent(QMouseEvent *event)
{
    QMenu *popup = menu();
    if (!popup || event->button() != Qt::LeftButton) {
        LMMainButton::mousePressEvent(event);
        return;
    }
    setDown(true);
    popup->exec(event->globalPosition().toPoint());
    setDown(false);
}
