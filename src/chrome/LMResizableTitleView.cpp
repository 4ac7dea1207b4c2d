/*
 * Draws a pane header with drag handles and an information button, and turns mouse input on them
 * into split view changes. Which handles exist is not stored: resizerMode works it out from the
 * pane's place and the collapsed panes each time, and drawing, hit testing and the title area all
 * follow from it. A drag runs through press, move and release, sharing m_pressMode and
 * m_dragDivider. The delegate is a plain pointer that is not owned here, so it must outlive its
 * use or be reset.
 */
#include "chrome/LMResizableTitleView.h"

#include <QMouseEvent>
#include <QPainter>

#include "chrome/LMChromeImages.h"
#include "chrome/LMSplitView.h"

namespace {
const QString kHandleImage = QStringLiteral("ui_action_drag");
const QString kInfoImage = QStringLiteral("ui_list_info");
// Drawn in place of missing edition images.
const QSize kFallbackHandleSize(14, 20);
const QSize kFallbackInfoSize(14, 14);
constexpr int kInfoInset = 4;

// Three grooves 3 pixels apart, each a dark line with a light one to its right. In a 14 x 20
// handle at the origin the dark lines stand at x 3, 6 and 9, from y 6 to 14.
void drawFallbackHandle(QPainter &painter, const QRect &rect)
{
    painter.save();
    for (int i = -1; i <= 1; ++i) {
        const int x = rect.center().x() + i * 3;
        painter.setPen(QColor(0x8a, 0x8e, 0x95));
        painter.drawLine(x, rect.top() + 6, x, rect.bottom() - 5);
        painter.setPen(QColor(255, 255, 255, 200));
        painter.drawLine(x + 1, rect.top() + 6, x + 1, rect.bottom() - 5);
    }
    painter.restore();
}

void drawFallbackInfo(QPainter &painter, const QRect &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x6b, 0x74, 0x80));
    painter.drawEllipse(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5));
    QFont font = painter.font();
    font.setBold(true);
    // The letter is 4 pixels smaller than the disc; a pixel size must stay above 0, so the
    // rectangle has to be taller than 4.
    font.setPixelSize(rect.height() - 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("i"));
    painter.restore();
}
} // namespace

LMResizableTitleView::LMResizableTitleView(QWidget *parent)
    : LMTitleView(parent)
{
    // Without tracking, moves would arrive only while a button is held, and the cursor could not
    // change over a handle.
    setMouseTracking(true);
}

QString LMResizableTitleView::identifier() const
{
    if (m_delegate) {
        const QString category = m_delegate->defaultProductCategoryIdentifier();
        if (!category.isEmpty())
            return category;
    }
    return title();
}

// Climbs from view's parent with child one step behind, so that on reaching a split view child is
// its direct child on the path to view. A split view passed as view does not match itself. Without
// a match, pane is left untouched.
LMSplitView *LMResizableTitleView::enclosedSplitView(QWidget **pane, const QWidget *view)
{
    const QWidget *child = view;
    for (QWidget *ancestor = view ? view->parentWidget() : nullptr; ancestor;
         child = ancestor, ancestor = ancestor->parentWidget()) {
        if (auto *split = qobject_cast<LMSplitView *>(ancestor)) {
            if (pane)
                *pane = const_cast<QWidget *>(child);
            return split;
        }
    }
    return nullptr;
}

qsizetype LMResizableTitleView::indexInEnclosedSplitView() const
{
    QWidget *pane = nullptr;
    LMSplitView *split = enclosedSplitView(&pane, this);
    return split ? split->subviews().indexOf(pane) : -1;
}

int LMResizableTitleView::resizerMode() const
{
    // 1. Only inside a split view.
    QWidget *pane = nullptr;
    LMSplitView *split = enclosedSplitView(&pane, this);
    if (!split)
        return NoResizer;
    const QList<QWidget *> panes = split->subviews();
    const qsizetype index = panes.indexOf(pane);
    // The direct child need not be among the listed panes; past this check the list is known to be
    // non-empty, which first() and last() need.
    if (index < 0)
        return NoResizer;
    const qsizetype count = panes.size();
    const bool collapsed = split->isSubviewCollapsed(pane);
    const bool firstCollapsed = split->isSubviewCollapsed(panes.first());
    // 2. The first pane.
    if (index == 0)
        return collapsed ? NoResizer : RightResizer;
    // 3. The last pane.
    if (index == count - 1) {
        // With two panes showing, the first pane's right handle already serves the divider between
        // them.
        if (count == 2 && !firstCollapsed)
            return NoResizer;
        return collapsed ? NoResizer : LeftResizer;
    }
    // 4. A pane between.
    const bool lastCollapsed = split->isSubviewCollapsed(panes.last());
    // An inner pane offers a handle only towards an end pane that is collapsed, whose own header
    // offers none. With three panes and the first collapsed, the middle one gets the left handle;
    // with both ends collapsed it gets both.
    return (firstCollapsed ? LeftResizer : NoResizer) | (lastCollapsed ? RightResizer : NoResizer);
}

QSize LMResizableTitleView::handleSize() const
{
    const QImage image = LMChromeImages::image(kHandleImage);
    return image.isNull() ? kFallbackHandleSize : image.size();
}

QSize LMResizableTitleView::infoSize() const
{
    const QImage image = LMChromeImages::image(kInfoImage);
    return image.isNull() ? kFallbackInfoSize : image.size();
}

// The left handle comes before the right one; resizerModeForPoint relies on this order.
QList<QRect> LMResizableTitleView::resizerRects() const
{
    const int mode = resizerMode();
    const QSize size = handleSize();
    QList<QRect> rects;
    if (mode & LeftResizer)
        rects.append(QRect(QPoint(0, 0), size));
    if (mode & RightResizer)
        rects.append(QRect(QPoint(width() - size.width(), 0), size));
    return rects;
}

// setLeft keeps the right edge and setWidth the left one, so each step trims one side. At width
// 200 with two 14-pixel handles and a 14-pixel information button, the title starts at 14 and is
// 158 wide.
QRect LMResizableTitleView::titleRect() const
{
    QRect area = rect();
    const int mode = resizerMode();
    const int handleWidth = handleSize().width();
    if (mode & LeftResizer)
        area.setLeft(area.left() + handleWidth);
    if (mode & RightResizer)
        area.setWidth(area.width() - handleWidth);
    const QRect info = infoRect();
    if (info.width() > 0)
        area.setWidth(area.width() - info.width());
    return area;
}

// An empty rectangle means there is no button; the callers test its width, and a width above 0
// also tells them that a delegate is set.
QRect LMResizableTitleView::infoRect() const
{
    if (!m_delegate || !m_delegate->willShowProductInfo())
        return {};
    const QSize size = infoSize();
    return QRect(width() - size.width() - kInfoInset, height() / 2 - size.height() / 2, size.width(),
                 size.height());
}

int LMResizableTitleView::resizerModeForPoint(const QPoint &point) const
{
    const int mode = resizerMode();
    const QList<QRect> rects = resizerRects();
    if (rects.isEmpty())
        return NoResizer;
    // With a single handle, first() and last() are the same rectangle, so the mode bits decide
    // which side it stands for.
    if ((mode & LeftResizer) && rects.first().contains(point))
        return LeftResizer;
    if ((mode & RightResizer) && rects.last().contains(point))
        return RightResizer;
    return NoResizer;
}

void LMResizableTitleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The header goes first, since the handles and the button are painted over it.
    drawHeader(painter);
    const QImage handle = LMChromeImages::image(kHandleImage);
    for (const QRect &rect : resizerRects()) {
        if (handle.isNull())
            drawFallbackHandle(painter, rect);
        else
            LMChromeImages::draw(painter, handle, rect);
    }
    const QRect info = infoRect();
    if (info.width() > 0) {
        const QImage image = LMChromeImages::image(kInfoImage);
        if (image.isNull())
            drawFallbackInfo(painter, info);
        else
            LMChromeImages::draw(painter, image, info);
    }
}

void LMResizableTitleView::mousePressEvent(QMouseEvent *event)
{
    m_pressMode = NoResizer;
    m_dragDivider = -1;
    const QPoint point = event->position().toPoint();
    // 1. The information button.
    const QRect info = infoRect();
    // Tested before the handles, so the button wins where it overlaps the right one. It acts on
    // the press and leaves m_pressMode cleared, so moving on afterwards drags nothing.
    if (event->button() == Qt::LeftButton && info.width() > 0 && info.contains(point)) {
        m_delegate->showProductInfo(this);
        return;
    }
    // 2. Elsewhere than on a handle the press is an ordinary one.
    const int mode = resizerModeForPoint(point);
    if (mode == NoResizer || event->button() != Qt::LeftButton) {
        LMTitleView::mousePressEvent(event);
        return;
    }
    // 4. A press on a handle drags its divider once the mouse moves.
    m_pressMode = mode;
    // The divider is looked up only at the first move, so a plain click changes nothing.
    m_pressPoint = point;
}

void LMResizableTitleView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // No drag is under way here, so the move only updates the cursor.
    if (!(event->buttons() & Qt::LeftButton) || m_pressMode == NoResizer) {
        if (resizerModeForPoint(point) != NoResizer)
            setCursor(Qt::SplitHCursor);
        else
            unsetCursor();
        return;
    }
    // 3. The split view and the pane whose divider moves.
    QWidget *pane = nullptr;
    LMSplitView *split = enclosedSplitView(&pane, this);
    if (!split)
        return;
    if (m_dragDivider < 0) {
        const qsizetype index = split->subviews().indexOf(pane);
        // Divider n lies between panes n and n + 1: for pane 2 the right handle moves divider 2
        // and the left one divider 1.
        m_dragDivider = int(m_pressMode == RightResizer ? index : index - 1);
        const QRect divider = split->dividerRect(m_dragDivider);
        // Without such a divider the drag is given up until the next press.
        if (divider.isNull()) {
            m_pressMode = NoResizer;
            m_dragDivider = -1;
            return;
        }
        m_dragStart = split->isVertical() ? divider.x() : divider.y();
    }
    const QPoint delta = point - m_pressPoint;
    // The position is reckoned from the start of the drag, not added up from move to move. For the
    // first pane's right handle, a divider at 200 pressed at 195 and dragged to 215 goes to 220.
    split->setPositionOfDivider(m_dragStart + (split->isVertical() ? delta.x() : delta.y()), m_dragDivider);
}

void LMResizableTitleView::mouseReleaseEvent(QMouseEvent *event)
{
    // A press and release without a drag does nothing.
    m_pressMode = NoResizer;
    m_dragDivider = -1;
    LMTitleView::mouseReleaseEvent(event);
}

void LMResizableTitleView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt delivers the second press of a double click here instead of to mousePressEvent, so the
    // drag state is cleared here too.
    m_pressMode = NoResizer;
    m_dragDivider = -1;
    const int mode = resizerModeForPoint(event->position().toPoint());
    if (mode == NoResizer || event->button() != Qt::LeftButton) {
        LMTitleView::mouseDoubleClickEvent(event);
        return;
    }
    toggleForDoubleClick(mode);
}

void LMResizableTitleView::toggleForDoubleClick(int mode)
{
    // 5. Choose the pane that collapses or expands.
    QWidget *pane = nullptr;
    LMSplitView *split = enclosedSplitView(&pane, this);
    if (!split)
        return;
    const QList<QWidget *> panes = split->subviews();
    const qsizetype index = panes.indexOf(pane);
    QWidget *target = nullptr;
    // The first pane's handle toggles the pane itself.
    if (mode == RightResizer && index == 0) {
        target = pane;
    } else if (index == panes.size() - 1 && mode == LeftResizer) {
        // In a pair, the last pane's handle brings back a collapsed first pane; otherwise it
        // toggles its own pane.
        target = panes.size() == 2 && split->isSubviewCollapsed(panes.first()) ? panes.first() : pane;
    } else if (index > 0 && index < panes.size() - 1) {
        // An inner pane toggles its neighbour on the handle's side; with three panes that is the
        // collapsed end pane for which the handle is shown.
        target = mode == LeftResizer ? panes.at(index - 1) : mode == RightResizer ? panes.at(index + 1) : nullptr;
    }
    if (target)
        split->toggleView(target, true);
}
