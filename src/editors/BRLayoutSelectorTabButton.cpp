/*
 * Draws a tab from three pictures and a centred title, both chosen anew at each paint from the
 * checked and enabled states. The size hint and the painting share one font, so the measured width
 * fits the drawn title.
 */
#include "editors/BRLayoutSelectorTabButton.h"

#include <QFontMetrics>
#include <QPainter>

#include "chrome/LMChromeImages.h"

namespace {

constexpr int kTabTitlePointSize = 11;
constexpr int kTabHeight = 20;

QFont tabTitleFont()
{
    QFont font;
    font.setPointSize(kTabTitlePointSize);
    font.setBold(true);
    return font;
}

} // namespace

BRLayoutSelectorTabButton::BRLayoutSelectorTabButton(const QString &title, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(title);
    setCheckable(true);
    // Checking one tab leaves its siblings as they are.
    setAutoExclusive(false);
    setFocusPolicy(Qt::NoFocus);
}

QStringList BRLayoutSelectorTabButton::pieceNames(bool on)
{
    const QString state = on ? QStringLiteral("active") : QStringLiteral("main");
    return {QStringLiteral("ui_drawer_tab_%1_left").arg(state), QStringLiteral("ui_drawer_tab_%1_middle").arg(state),
            QStringLiteral("ui_drawer_tab_%1_right").arg(state)};
}

QSize BRLayoutSelectorTabButton::sizeHint() const
{
    // The 32 extra pixels leave 16 on each side of the centred title: a title 60 wide asks for 92.
    return {QFontMetrics(tabTitleFont()).horizontalAdvance(text()) + 32, kTabHeight};
}

void BRLayoutSelectorTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStringList names = pieceNames(isChecked());
    const QImage left = LMChromeImages::image(names.at(0));
    const QImage middle = LMChromeImages::image(names.at(1));
    const QImage right = LMChromeImages::image(names.at(2));
    const QRect bounds = rect();
    painter.drawImage(QRect(bounds.topLeft(), QSize(left.width(), bounds.height())), left);
    // The caps keep their own width and the middle takes the rest: 92 with two caps of 10 leaves
    // 72. A tab too narrow for that draws no middle.
    const int middleWidth = bounds.width() - left.width() - right.width();
    if (middleWidth > 0)
        painter.drawImage(QRect(bounds.x() + left.width(), bounds.y(), middleWidth, bounds.height()), middle);
    // QRect::right() is one less than the true edge, hence the 1: at width 92 a cap of 10 starts
    // at 82.
    painter.drawImage(QRect(bounds.right() + 1 - right.width(), bounds.y(), right.width(), bounds.height()), right);
    painter.setFont(tabTitleFont());
    painter.setPen(!isEnabled() ? QColor(Qt::darkGray) : isChecked() ? QColor(Qt::white) : QColor(Qt::lightGray));
    const int titleWidth = painter.fontMetrics().horizontalAdvance(text());
    painter.drawText(QRect((bounds.width() - titleWidth) / 2, 2, titleWidth + 1, bounds.height() - 2),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
}
