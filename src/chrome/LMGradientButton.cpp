/*
 * A push button that leaves its drawing to a cell object. At each paint it hands the cell the
 * three images from the virtual getters, then has it draw the bezel and, on top, the title and
 * icon. Subclasses change the look by overriding the getters.
 */
#include "chrome/LMGradientButton.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include "chrome/LMChromeImages.h"

LMGradientButton::LMGradientButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // Tab reaches the button, but a click does not take the focus from another widget.
    setFocusPolicy(Qt::TabFocus);
}

QImage LMGradientButton::leftImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_button_black_left"));
}

QImage LMGradientButton::middleImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_button_black_middle"));
}

QImage LMGradientButton::rightImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_button_black_right"));
}

void LMGradientButton::initCustomCell()
{
    m_cell.setLeftImage(leftImage());
    m_cell.setMiddleImage(middleImage());
    m_cell.setRightImage(rightImage());
}

bool LMGradientButton::looksPressed() const
{
    // The menu pointer turns null when the menu is destroyed, so the button then counts as having
    // none.
    return LMGradientButtonCell::looksPressed(isDown(), m_menu != nullptr);
}

QSize LMGradientButton::sizeHint() const
{
    const QFontMetrics metrics(m_cell.titleFont());
    // A null middle image has height 0, so 22 applies. A title 50 wide with an image 25 high gives
    // 78 by 25.
    const int height = std::max(22, middleImage().height());
    return QSize(metrics.horizontalAdvance(text()) + 28, height);
}

void LMGradientButton::paintEvent(QPaintEvent *)
{
    // The images depend on the height, so the cell is brought up to date at each drawing.
    initCustomCell();
    QPainter painter(this);
    m_cell.drawBezel(painter, rect(), isDown(), m_menu != nullptr);
    QImage image;
    if (!icon().isNull())
        image = icon().pixmap(iconSize()).toImage();
    m_cell.drawInterior(painter, rect(), text(), image, isDown(), isEnabled());
}
