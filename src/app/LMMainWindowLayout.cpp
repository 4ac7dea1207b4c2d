#include "app/LMMainWindowLayout.h"

#include <algorithm>
#include <cmath>

namespace LMMainWindowLayout {

namespace {
constexpr int ProductEditorMode = 2;
constexpr int BookEditorMode = 1;
} // namespace

int minimumCoordinate(const Panes &p, int dividerIndex)
{
    if (dividerIndex == 0)
        return (p.subviewCount == 2 || p.displayMode == BookEditorMode) ? WideLeftMinimum : LeftMinimum;
    if (dividerIndex == 1)
        return std::max(p.left.width() + p.divider + CentreShare, p.windowWidth - DividerCap);
    return FurtherDividerMinimum;
}

int maximumCoordinate(const Panes &p, int dividerIndex)
{
    if (dividerIndex == 1)
        return p.windowWidth - RightReserve;
    if (p.subviewCount == 3)
        return std::min(p.windowWidth - p.right.width() - p.divider - CentreShare, DividerCap);
    return std::min(p.windowWidth - DividerCap, DividerCap);
}

int minimumSplitWidth(int divider)
{
    return CentreShare + 2 * (LeftMinimum + divider);
}

bool canCollapse(const Panes &p, int paneIndex)
{
    if (paneIndex == 1)
        return false;
    if (paneIndex == 2 && p.subviewCount == 2)
        return false;
    return true;
}

Frames resizeSubviews(const Panes &p)
{
    Frames frames{p.left, p.centre, p.right};
    const int d = p.divider;
    if (p.displayMode == ProductEditorMode) {
        int lw = p.left.width();
        if (!p.leftCollapsed)
            lw = std::max(lw, WideLeftMinimum);
        frames.right = QRect(p.left.x() + lw + d, p.left.y(), p.splitWidth - lw - d, p.splitHeight);
        frames.left.setSize(QSize(lw, p.splitHeight));
        return frames;
    }
    // 1. The side panes' widths; the book editor needs a wide left one.
    int lw = p.left.width();
    if (p.displayMode == BookEditorMode && !p.leftCollapsed)
        lw = std::max(lw, WideLeftMinimum);
    int rw = p.right.width();
    // 2. The centre takes what the sides leave.
    int c = p.splitWidth - 2 * d;
    if (!p.leftCollapsed)
        c -= lw;
    if (!p.rightCollapsed)
        c -= rw;
    // 3. Too narrow a centre takes its share from both sides.
    if (c < CentreShare) {
        c = CentreShare;
        lw = rw = std::max(0, (p.splitWidth - CentreShare) / 2 - d);
    }
    // 4. Place the panes side by side.
    frames.centre = QRect(p.left.x() + lw + d, p.centre.y(), c, p.splitHeight);
    frames.right = QRect(frames.centre.x() + c + d, frames.centre.y(), rw, p.splitHeight);
    frames.left.setSize(QSize(lw, p.splitHeight));
    return frames;
}

Fit fitRightPane(const Panes &p, bool hasList, double neededWidth)
{
    Fit fit;
    // 2. The pane left of the right one.
    const QRect l = p.displayMode == ProductEditorMode ? p.left : p.centre;
    const QRect r = p.right;
    // 3. The product editor keeps its sizes.
    if (p.displayMode == ProductEditorMode) {
        fit.resizeOnly = true;
        fit.leftSide = l.size();
        fit.rightSide = r.size();
        return fit;
    }
    // 4. The width the right pane needs.
    const int m = p.windowWidth - RightReserve;
    const int n = static_cast<int>(std::ceil(hasList ? neededWidth : double(p.splitWidth - m - p.divider)));
    // 5. How far the divider moves.
    const int shift = hasList ? (n > r.width() ? n - r.width() : 0) : n - r.width();
    // 6. The new widths.
    int newLeft = l.width() - shift;
    const int newRight = hasList ? std::max(n, r.width()) : n;
    // 7. The book editor's left pane gives up what the right one needs.
    if (p.displayMode == BookEditorMode && n > p.splitWidth - newLeft - newRight)
        newLeft -= n - p.left.width();
    // 8. Hand back the sizes.
    fit.leftSide = QSize(newLeft, l.height());
    fit.rightSide = QSize(newRight, r.height());
    return fit;
}

} // namespace LMMainWindowLayout
