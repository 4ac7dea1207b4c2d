/*
 * Keeps the pointer to the registered panel without owning it, and works out window positions.
 */
#include "images/LMInfoPanel.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
LMInfoPanel *s_panel = nullptr;
} // namespace

LMInfoPanel *LMInfoPanel::sharedPanel()
{
    return s_panel;
}

void LMInfoPanel::registerPanel(LMInfoPanel *panel)
{
    s_panel = panel;
}

QPoint LMInfoPanel::keptOnScreen(QPoint topLeft, QSize size)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return topLeft;
    const QRect available = screen->availableGeometry();
    // QRect::right() is the last column inside, hence the + 1: with columns 0 to 1919, a window
    // 300 wide at 1700 moves to 1620.
    if (topLeft.x() + size.width() > available.right() + 1)
        topLeft.setX(available.right() + 1 - size.width());
    if (topLeft.y() < available.top())
        topLeft.setY(available.top());
    return topLeft;
}
