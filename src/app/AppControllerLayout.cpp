// The main window's split view rules and the sliding navigation bar.
#include "app/AppController.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include "model/product/BRProductCategory.h"
#include "app/LMMainWindow.h"
#include "chrome/BRBackgroundView.h"
#include "chrome/LMBottomView.h"

namespace {
constexpr int NavigationAnimationMs = 300;

// Mixes position and size separately and rounds each to whole pixels: a y going from 600 to 520 is
// 560 at t = 0.5. At t = 0 the result is exactly the first rectangle, at t = 1 the second.
QRect interpolated(const QRect &from, const QRect &to, double t)
{
    auto mix = [t](int a, int b) { return qRound(a + (b - a) * t); };
    return QRect(mix(from.x(), to.x()), mix(from.y(), to.y()), mix(from.width(), to.width()),
                 mix(from.height(), to.height()));
}
} // namespace

// Takes a fresh snapshot of the window for the layout rules, which work on these plain values and
// not on the widgets. It is taken anew for each question, so the answers follow the current mode
// and sizes.
LMMainWindowLayout::Panes AppController::currentPanes() const
{
    LMMainWindowLayout::Panes panes;
    panes.windowWidth = m_mainWindow->width();
    panes.splitWidth = m_splitView->width();
    panes.splitHeight = m_splitView->height();
    panes.divider = m_splitView->dividerThickness();
    // A hidden centre pane leaves only the left and the right one to share the width.
    panes.subviewCount = m_splitView->isHiddenView(m_mainCenterView) ? 2 : 3;
    panes.displayMode = m_displayMode;
    panes.left = m_mainLeftView->geometry();
    panes.centre = m_mainCenterView->geometry();
    panes.right = m_mainRightView->geometry();
    panes.leftCollapsed = m_splitView->isSubviewCollapsed(m_mainLeftView);
    panes.rightCollapsed = m_splitView->isSubviewCollapsed(m_mainRightView);
    return panes;
}

int AppController::constrainMinCoordinate(int dividerIndex) const
{
    return LMMainWindowLayout::minimumCoordinate(currentPanes(), dividerIndex);
}

int AppController::constrainMaxCoordinate(int dividerIndex) const
{
    return LMMainWindowLayout::maximumCoordinate(currentPanes(), dividerIndex);
}

// Only the main split view follows the layout rules; another split view gets its proposed limit
// back unchanged.
int AppController::splitViewConstrainMinCoordinate(LMSplitView *splitView, int proposedMinimum, int dividerIndex)
{
    return splitView == m_splitView ? constrainMinCoordinate(dividerIndex) : proposedMinimum;
}

int AppController::splitViewConstrainMaxCoordinate(LMSplitView *splitView, int proposedMaximum, int dividerIndex)
{
    return splitView == m_splitView ? constrainMaxCoordinate(dividerIndex) : proposedMaximum;
}

bool AppController::canCollapseSubview(QWidget *pane) const
{
    // A widget that is neither the left nor the centre pane is taken for the right one, index 2,
    // so pass only one of the three panes.
    const int index = pane == m_mainLeftView ? 0 : pane == m_mainCenterView ? 1 : 2;
    return LMMainWindowLayout::canCollapse(currentPanes(), index);
}

// The frames come from the current size of the split view, so it must already have its new size
// when this runs; the old size is not needed.
void AppController::splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &oldSize)
{
    Q_UNUSED(oldSize);
    if (splitView != m_splitView)
        return;
    const LMMainWindowLayout::Frames frames = LMMainWindowLayout::resizeSubviews(currentPanes());
    m_mainLeftView->setGeometry(frames.left);
    // In the product editor the centre pane keeps its geometry, while the two side panes are still
    // placed.
    if (m_displayMode != ProductEditor)
        m_mainCenterView->setGeometry(frames.centre);
    m_mainRightView->setGeometry(frames.right);
}

void AppController::toggleLeftView()
{
    // The second test lets a collapsed pane be opened again even when the rules would not allow it
    // to collapse now.
    if (canCollapseSubview(m_mainLeftView) || m_splitView->isSubviewCollapsed(m_mainLeftView))
        m_splitView->toggleView(m_mainLeftView, true);
}

void AppController::toggleRightView()
{
    if (canCollapseSubview(m_mainRightView) || m_splitView->isSubviewCollapsed(m_mainRightView))
        m_splitView->toggleView(m_mainRightView, true);
}

void AppController::resizeSplitterForCategoryWithName(const QString &name, bool animated)
{
    // 1. The list shown, for its width.
    ListDisplayInterface *list = nullptr;
    // Outside browsing, or without a name, there is no list, and the fit is worked out with a
    // needed width of 0.
    if (m_displayMode == Browsing && !name.isEmpty())
        list = LMProductModelExtensions::categoryOfProduct(name) == BRCategoryPrints
                   ? m_screens.printsDisplay.get()
                   : static_cast<ListDisplayInterface *>(m_screens.productDisplay.get());
    // 2.-8. Fit the right pane to the list.
    const LMMainWindowLayout::Fit fit =
        LMMainWindowLayout::fitRightPane(currentPanes(), list != nullptr, list ? list->determineNeededWidth() : 0.0);
    // A fit marked resizeOnly is applied at once, even if the caller asked for animation.
    m_splitView->resizeForLeftRightSide(fit.leftSide, fit.rightSide, animated && !fit.resizeOnly);
}

// --- Navigation bar ---

bool AppController::isNavigationShown() const
{
    return m_navigationShown;
}

void AppController::toggleNavigation()
{
    // 1. One animation at a time.
    if (m_navigationAnimation)
        return;
    // 2. Where the content and the bar end.
    QWidget *content = currentMainView();
    const QRect c = content->geometry();
    const QRect b = m_bottomView->geometry();
    // 3. Our y grows downwards: showing moves the bar up, hiding down.
    const bool hide = m_navigationShown;
    // The content takes over or gives up exactly the bar's height: with content 600 high and a bar
    // of 80, hiding ends at 680, and showing from there ends at 600 again.
    const QRect contentEnd = hide ? QRect(c.x(), c.y(), c.width(), c.height() + b.height())
                                  : QRect(c.x(), c.y(), c.width(), c.height() - b.height());
    const QRect barEnd = hide ? b.translated(0, b.height()) : b.translated(0, -b.height());
    if (!hide)
        m_bottomView->show();
    // 4. Qt steps the animation at the display's rate rather than 20 frames a second.
    m_navigationAnimation = new QVariantAnimation(this);
    m_navigationAnimation->setStartValue(0.0);
    m_navigationAnimation->setEndValue(1.0);
    m_navigationAnimation->setDuration(NavigationAnimationMs);
    m_navigationAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    // The start and end rectangles are captured by value, because the steps run after this method
    // has returned. Each step is worked out from them and not from the previous step, so rounding
    // does not add up.
    connect(m_navigationAnimation, &QVariantAnimation::valueChanged, this, [=, this](const QVariant &value) {
        content->setGeometry(interpolated(c, contentEnd, value.toDouble()));
        m_bottomView->setGeometry(interpolated(b, barEnd, value.toDouble()));
    });
    // 5. At the end the bar is shown or hidden for good.
    connect(m_navigationAnimation, &QVariantAnimation::finished, this, [this, hide] {
        // The flag changes only now, so isNavigationShown gives the old state while the bar
        // slides. The bar is hidden only after it has slid out.
        m_navigationShown = !hide;
        if (hide)
            m_bottomView->hide();
        // The animation is still sending its signal here, so it is deleted later from the event
        // loop. Clearing the pointer lets toggleNavigation start again.
        m_navigationAnimation->deleteLater();
        m_navigationAnimation = nullptr;
        layoutContent();
    });
    m_navigationAnimation->start();
}
