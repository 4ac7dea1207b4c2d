#pragma once

#include <QRect>
#include <QSize>

// The size rules of the main window's split view (picture sources, pictures,
// product list or editor): divider limits, which panes may collapse, how a
// new size is shared and how the right pane is widened to fit a category's
// list. Pure arithmetic on frames in points; the controller applies them.
namespace LMMainWindowLayout {

inline constexpr int LeftMinimum = 140;
inline constexpr int WideLeftMinimum = 220;
inline constexpr int CentreShare = 490;
inline constexpr int FurtherDividerMinimum = 300;
inline constexpr int RightReserve = 200;
inline constexpr int DividerCap = 500;

struct Panes
{
    int windowWidth = 0;  // W
    int splitWidth = 0;   // Sw
    int splitHeight = 0;  // Sh
    int divider = 0;      // d
    int subviewCount = 3; // 2 while the centre pane is hidden
    int displayMode = 0;
    QRect left, centre, right;
    bool leftCollapsed = false;
    bool rightCollapsed = false;
};

int minimumCoordinate(const Panes &panes, int dividerIndex);
int maximumCoordinate(const Panes &panes, int dividerIndex);
// The least split width at which sharing a shortfall (resizeSubviews, step 3)
// still leaves each side pane LeftMinimum wide: below it they would shrink to
// nothing and stay so when the window grows again.
int minimumSplitWidth(int divider);
// paneIndex: 0 left, 1 centre, 2 right.
bool canCollapse(const Panes &panes, int paneIndex);

// New frames for a resized split view; centre is unchanged in display mode 2.
struct Frames
{
    QRect left, centre, right;
};
Frames resizeSubviews(const Panes &panes);

// Fitting the right pane to a list that needs neededWidth (none: no list).
// Answers the new sizes of the left side (the left pane in mode 2, else the
// centre pane) and of the right pane.
struct Fit
{
    QSize leftSide, rightSide;
    bool resizeOnly = false; // display mode 2: keep the current sizes
};
Fit fitRightPane(const Panes &panes, bool hasList, double neededWidth);

} // namespace LMMainWindowLayout
