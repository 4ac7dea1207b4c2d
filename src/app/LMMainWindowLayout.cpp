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
    // 1.
    int lw = p.left.width();
    if (p.displayMode == BookEditorMode && !p.leftCollapsed)
        lw = std::max(lw, WideLeftMinimum);
    int rw = p.right.width();
    // 2.
    int c = p.splitWidth - 2 * d;
    if (!p.leftCollapsed)
        c -= lw;
    if (!p.rightCollapsed)
        c -= rw;
    // 3.
    if (c < CentreShare) {
        c = CentreShare;
        lw = rw = std::max(0, (p.splitWidth - CentreShare) / 2 - d);
    }
    // 4.
    frames.centre = QRect(p.left.x() + lw + d, p.centre.y(), c, p.splitHeight);
    frames.right = QRect(frames.centre.x() + c + d, frames.centre.y(), rw, p.splitHeight);
    frames.left.setSize(QSize(lw, p.splitHeight));
    return frames;
}

Fit fitRightPane(const Panes &p, bool hasList, double neededWidth)
{
    Fit fit;
    // 2.
    const QRect l = p.displayMode == ProductEditorMode ? p.left : p.centre;
    const QRect r = p.right;
    // 3.
    if (p.displayMode == ProductEditorMode) {
        fit.resizeOnly = true;
        fit.leftSide = l.size();
        fit.rightSide = r.size();
        return fit;
    }
    // 4.
    const int m = p.windowWidth - RightReserve;
    const int n = static_cast<int>(std::ceil(hasList ? neededWidth : double(p.splitWidth - m - p.divider)));
    // 5.
    const int shift = hasList ? (n > r.width() ? n - r.width() : 0) : n - r.width();
    // 6.
    int newLeft = l.width() - shift;
    const int newRight = hasList ? std::max(n, r.width()) : n;
    // 7.
    if (p.displayMode == BookEditorMode && n > p.splitWidth - newLeft - newRight)
        newLeft -= n - p.left.width();
    // 8.
    fit.leftSide = QSize(newLeft, l.height());
    fit.rightSide = QSize(newRight, r.height());
    return fit;
}

} // namespace LMMainWindowLayout
