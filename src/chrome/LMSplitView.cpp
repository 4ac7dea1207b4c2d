/*
 * Lays out child widgets side by side or stacked with dividers between them, and changes their
 * lengths by dragging, toggling, hiding or direct resizing. The panes' geometry is itself the
 * layout state: adjustSubviews() reads the current lengths, scales them to the available space and
 * places the panes from zero, so operations write new frames first and run that pass afterwards.
 * Resizes of two panes go through resizeView(); an immediate resize and an animation that runs to
 * its end both finish in animationDidEnd(). m_savedFrames holds the last layout made outside an
 * animation, so an interrupted one can be rolled back.
 */
#include "chrome/LMSplitView.h"

#include <QChildEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMSplitViewAnimation.h"
#include "platform/NotificationCenter.h"

namespace {
const QString kSplitterBackground = QStringLiteral("ui_splitter_bg");
constexpr int kThinDivider = 1;
} // namespace

void LMSplitViewDelegate::splitViewClickedDividerDouble(LMSplitView *, bool) {}

// resizeEvent() leaves the layout to the delegate when there is one, so an override has to call
// adjustSubviews() or place the panes itself.
void LMSplitViewDelegate::splitViewResizeSubviewsWithOldSize(LMSplitView *splitView, const QSize &)
{
    splitView->adjustSubviews();
}

int LMSplitViewDelegate::splitViewConstrainMinCoordinate(LMSplitView *, int proposedMinimum, int)
{
    return proposedMinimum;
}

int LMSplitViewDelegate::splitViewConstrainMaxCoordinate(LMSplitView *, int proposedMaximum, int)
{
    return proposedMaximum;
}

int LMSplitViewDelegate::splitViewConstrainSplitPosition(LMSplitView *, int proposedPosition, int)
{
    return proposedPosition;
}

LMSplitView::LMSplitView(QWidget *parent)
    : QWidget(parent)
    , m_sharedBackground(LMChromeImages::image(kSplitterBackground))
{
    // Without tracking, move events arrive only while a button is held, and the resize cursor
    // could not follow the pointer over a handle.
    setMouseTracking(true);
}

LMSplitView::~LMSplitView()
{
    // No reset here: the animation is stopped and detached, but panes are not laid out again in a
    // view that is going away.
    releaseAnimationAndReset(false);
}

// The layout pass reads lengths along the new axis, so the old proportions are lost. Two panes
// side by side in a view 300 high are both 300 high; stacked with the standard divider of 9 they
// share 291 as 146 and 145.
void LMSplitView::setVertical(bool vertical)
{
    m_vertical = vertical;
    adjustSubviews();
    update();
}

void LMSplitView::addSubview(QWidget *view)
{
    if (!view || m_panes.contains(view))
        return;
    view->setParent(this);
    m_panes.append(view);
    // setParent() hides a widget whose parent changes, so the pane has to be shown explicitly.
    view->show();
    // Panes keep their lengths when added, so a caller can set up the layout
    // pane by pane; the next resize scales them to fit.
    int position = 0;
    const int thickness = dividerThickness();
    for (QWidget *pane : std::as_const(m_panes)) {
        // With a thickness of 1, lengths of 100 and 50 put the panes at 0 and 101.
        const int length = std::max(0, lengthOf(pane->geometry()));
        pane->setGeometry(m_vertical ? QRect(position, 0, length, height()) : QRect(0, position, width(), length));
        position += length + thickness;
    }
    if (!isAnimating())
        saveFrames();
    update();
}

QWidget *LMSplitView::firstSubview() const
{
    return m_panes.isEmpty() ? nullptr : m_panes.first();
}

QWidget *LMSplitView::lastSubview() const
{
    return m_panes.isEmpty() ? nullptr : m_panes.last();
}

QWidget *LMSplitView::nextToLastSubview() const
{
    return m_panes.size() < 2 ? nullptr : m_panes.at(m_panes.size() - 2);
}

void LMSplitView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void LMSplitView::setImage(const QImage &image)
{
    m_dividerImage = image;
    // The image can change the divider thickness, and with it the space left for the panes.
    adjustSubviews();
    update();
}

void LMSplitView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void LMSplitView::setSplitEnabled(bool enabled)
{
    m_enabled = enabled;
    adjustSubviews();
    update();
}

// Zero applies only to a disabled view that has a parent; a disabled top-level view keeps its
// dividers. With a handle image, side-by-side panes are separated by the image's width, but
// stacked panes by the height of the shared background. The layout, hit testing and the choice
// between immediate and delayed dragging all depend on this value.
int LMSplitView::dividerThickness() const
{
    if (parentWidget() && !m_enabled)
        return 0;
    if (m_dividerImage.isNull())
        return m_vertical ? kThinDivider : StandardDividerThickness;
    return m_vertical ? m_dividerImage.width() : m_sharedBackground.height();
}

// A divider starts where the pane before it ends, so the result is right only after the panes were
// placed. The edge is x + width because QRect::right() is one less: a pane at 0 with width 100 has
// its divider at 100. An index without a pane on both sides gives an empty rectangle.
QRect LMSplitView::dividerRect(int index) const
{
    if (index < 0 || index + 1 >= m_panes.size())
        return {};
    const QRect pane = m_panes.at(index)->geometry();
    const int thickness = dividerThickness();
    if (m_vertical)
        return QRect(pane.x() + pane.width(), 0, thickness, height());
    return QRect(0, pane.y() + pane.height(), width(), thickness);
}

// With both a handle image and a fill colour, the resize cursor is limited to a handle-sized area
// in the middle of the divider; otherwise the whole divider shows it.
QRect LMSplitView::cursorRectForDivider(const QRect &rect) const
{
    if (m_dividerImage.isNull() || !m_backgroundColor.isValid())
        return rect;
    QRect handle(QPoint(), m_dividerImage.size());
    handle.moveCenter(rect.center());
    return handle;
}

// Finds a divider by exclusion: the point is inside the view but in no pane. With a handle image
// and a fill colour, the point must also lie within the handle's extent across the split axis,
// centred on the view. In a side-by-side view 300 high, a handle 20 high has its top at 140, and
// the strict comparisons accept rows 141 to 159.
bool LMSplitView::clickedDivider(const QPoint &point) const
{
    if (!m_dividerImage.isNull() && m_backgroundColor.isValid()) {
        QRect handle(QPoint(), m_dividerImage.size());
        handle.moveCenter(rect().center());
        if (m_vertical && !(point.y() > handle.top() && point.y() < handle.top() + handle.height()))
            return false;
        if (!m_vertical && !(point.x() > handle.left() && point.x() < handle.left() + handle.width()))
            return false;
    }
    for (QWidget *pane : m_panes)
        if (pane->geometry().contains(point))
            return false;
    return rect().contains(point);
}

// Compares only the coordinate along the split axis. A divider of zero thickness still matches at
// one position.
int LMSplitView::dividerIndexAt(const QPoint &point) const
{
    for (int i = 0; i + 1 < m_panes.size(); ++i) {
        const QRect divider = dividerRect(i);
        const int along = m_vertical ? point.x() : point.y();
        const int start = m_vertical ? divider.x() : divider.y();
        if (along >= start && along < start + std::max(1, lengthOf(divider)))
            return i;
    }
    return -1;
}

// Moves length between the two neighbouring panes and keeps their sum, so other panes are not
// rescaled when the layout already fills the view. With panes of 100 and 200 and a divider of 1,
// position 150 gives 150 and 150 with the second pane at 151, while position 400 is clamped to 300
// and 0. The delegate's limits are not asked here; a drag applies them beforehand in
// constrainedDragPosition().
void LMSplitView::setPositionOfDivider(int position, int index)
{
    if (index < 0 || index + 1 >= m_panes.size())
        return;
    // A running animation is rolled back first, so the frames read below belong to a settled
    // layout.
    releaseAnimationAndReset(true);
    QWidget *before = m_panes.at(index);
    QWidget *after = m_panes.at(index + 1);
    QRect first = before->geometry();
    QRect second = after->geometry();
    const int combined = lengthOf(first) + lengthOf(second);
    const int start = m_vertical ? first.x() : first.y();
    const int firstLength = std::clamp(position - start, 0, combined);
    const int thickness = dividerThickness();
    if (m_vertical) {
        first.setWidth(firstLength);
        second = QRect(first.x() + firstLength + thickness, second.y(), combined - firstLength, second.height());
    } else {
        first.setHeight(firstLength);
        second = QRect(second.x(), first.y() + firstLength + thickness, second.width(), combined - firstLength);
    }
    before->setGeometry(first);
    after->setGeometry(second);
    adjustSubviews();
    update();
    emit didResizeSubviews();
}

// Judged by the current length, not by a record, so a pane dragged down to zero counts as
// collapsed too.
bool LMSplitView::isSubviewCollapsed(const QWidget *view) const
{
    if (!view)
        return false;
    return lengthOf(view->geometry()) <= 0;
}

qsizetype LMSplitView::indexOfCollapsableView(const QWidget *view) const
{
    for (qsizetype i = 0; i < m_collapsedFrames.size(); ++i)
        if (m_collapsedFrames.at(i).target == view)
            return i;
    return -1;
}

QRect LMSplitView::rectForCollapsableView(const QWidget *view) const
{
    const qsizetype index = indexOfCollapsableView(view);
    return index < 0 ? QRect() : m_collapsedFrames.at(index).frame;
}

void LMSplitView::toggleView(QWidget *view, bool animate)
{
    // 1. Only one animation at a time, and only panes with a neighbour.
    if (isAnimating() || !m_panes.contains(view) || m_panes.size() < 2)
        return;
    // 2. The neighbour that gives or takes the width.
    const qsizetype index = m_panes.indexOf(view);
    // The first pane trades width with the one after it, the others with the one before them.
    QWidget *neighbour = index == 0 ? m_panes.at(1) : m_panes.at(index - 1);
    QRect viewFrame = view->geometry();
    QRect neighbourFrame = neighbour->geometry();
    const QVariantMap userInfo{{QString::fromLatin1(SubviewKey), QVariant::fromValue<QObject *>(view)}};
    if (!isSubviewCollapsed(view)) {
        // 3. Remember the expanded frame, then collapse.
        const qsizetype record = indexOfCollapsableView(view);
        if (record < 0)
            m_collapsedFrames.append({view, viewFrame});
        else
            m_collapsedFrames[record].frame = viewFrame;
        // At this point the record holds the expanded frame and the panes have not moved yet.
        NotificationCenter::defaultCenter()->post(QString::fromLatin1(WillCollapseNotification), this, userInfo);
        // The sum of both widths is kept, so in a filled side-by-side view the layout pass has
        // nothing to rescale: 150 and 249 become 0 and 399, and expanding later gives 150 and 249
        // again.
        neighbourFrame.setWidth(neighbourFrame.width() + viewFrame.width());
        viewFrame.setWidth(0);
    } else {
        // 4. Expand to the remembered width.
        const int remembered = rectForCollapsableView(view).width();
        const int width = remembered > 0 ? remembered : DefaultExpandedWidth;
        neighbourFrame.setWidth(neighbourFrame.width() - width);
        viewFrame.setWidth(width);
        NotificationCenter::defaultCenter()->post(QString::fromLatin1(WillExpandNotification), this, userInfo);
    }
    // 5. Origins and heights stay; the layout pass places the panes again.
    resizeView(view, viewFrame, neighbour, neighbourFrame, animate);
}

// The left size goes to the next-to-last pane and the right size to the last one. If the last pane
// already has the requested width, nothing happens, even when the left width differs. The layout
// pass may still scale the result when the lengths do not add up to the available space.
void LMSplitView::resizeForLeftRightSide(const QSize &left, const QSize &right, bool animate)
{
    releaseAnimationAndReset(true);
    QWidget *last = lastSubview();
    QWidget *nextToLast = nextToLastSubview();
    if (!last || !nextToLast)
        return;
    const int rightWidth = qRound(qreal(right.width()));
    QRect lastFrame = last->geometry();
    if (lastFrame.width() == rightWidth)
        return;
    // Keeps the right edge in place: a pane at 300 with width 100 that grows to 150 moves to 250
    // and still ends at 400.
    lastFrame.moveLeft(lastFrame.x() + lastFrame.width() - rightWidth);
    lastFrame.setWidth(rightWidth);
    QRect nextFrame = nextToLast->geometry();
    nextFrame.setWidth(left.width());
    resizeView(nextToLast, nextFrame, last, lastFrame, animate);
}

void LMSplitView::resizeForTop(const QSize &top, bool animate)
{
    releaseAnimationAndReset(true);
    QWidget *first = firstSubview();
    QWidget *last = lastSubview();
    if (!first || !last || first == last)
        return;
    QRect firstFrame = first->geometry();
    if (firstFrame.height() == top.height())
        return;
    const int gained = top.height() - firstFrame.height();
    firstFrame.setHeight(top.height());
    QRect lastFrame = last->geometry();
    // setTop() keeps the bottom edge, so the last pane gives up what the first gains: when the
    // first grows from 100 to 130, the last starts 30 lower and is 30 shorter.
    lastFrame.setTop(lastFrame.top() + gained);
    resizeView(first, firstFrame, last, lastFrame, animate);
}

// The end frames should come from a settled layout, because a rollback in here moves the panes but
// does not change the frames passed in. That is why the callers release an animation, or refuse to
// run during one, before they read any geometry.
void LMSplitView::resizeView(QWidget *view1, const QRect &frame1, QWidget *view2, const QRect &frame2,
                             bool animate)
{
    // 1. Never start from a half-animated layout.
    releaseAnimationAndReset(true);
    if (animate) {
        // 2. Animated: the step handler lays the panes out as they move.
        m_animation = new LMSplitViewAnimation(
            this, {{view1, view1->geometry(), frame1}, {view2, view2->geometry(), frame2}});
        m_animation->start();
        return;
    }
    // 3. At once.
    view1->setGeometry(frame1);
    view2->setGeometry(frame2);
    // Shares the end of the animated path: layout pass, repaint and didResizeSubviews(). The
    // delegate then has the last word on the layout; it gets the current size as the old one,
    // since the view itself did not change.
    animationDidEnd();
    if (m_delegate)
        m_delegate->splitViewResizeSubviewsWithOldSize(this, size());
}

bool LMSplitView::isAnimating() const
{
    return m_animation && m_animation->isAnimating();
}

// Stops and discards the animation. With reset, one that was still running is undone rather than
// completed: the panes return to the layout saved before it began. A time line that has finished
// no longer counts as running, so its end layout is kept.
void LMSplitView::releaseAnimationAndReset(bool reset)
{
    if (!m_animation)
        return;
    LMSplitViewAnimation *animation = m_animation;
    // Cleared before the reset so that isAnimating() is false and the adjustSubviews() below saves
    // the restored frames.
    m_animation = nullptr;
    // Has to be read before stop(), after which it would be false.
    const bool wasRunning = animation->isAnimating();
    animation->stop();
    // The animation may be the sender of the call that got us here.
    animation->deleteLater();
    if (reset && wasRunning) {
        for (const PaneRecord &record : std::as_const(m_savedFrames))
            if (record.target)
                record.target->setGeometry(record.frame);
        // The view may have changed size since the frames were saved, so they are scaled to fit.
        adjustSubviews();
    }
}

QList<LMSplitView::PaneRecord> LMSplitView::currentFrames() const
{
    QList<PaneRecord> frames;
    frames.reserve(m_panes.size());
    for (QWidget *pane : m_panes)
        frames.append({pane, pane->geometry()});
    return frames;
}

void LMSplitView::saveFrames()
{
    m_savedFrames = currentFrames();
}

int LMSplitView::lengthOf(const QRect &frame) const
{
    return m_vertical ? frame.width() : frame.height();
}

// Each pane ends at its rounded share of the running total, and its length is the difference from
// the previous end, so rounding errors do not add up. In a view 200 wide with a divider of 1,
// panes of 100 and 200 share 199: the ends are 66 and 199, the lengths 66 and 133. A collapsed
// pane stays at zero as long as another pane has a length.
void LMSplitView::adjustSubviews()
{
    const qsizetype count = m_panes.size();
    if (count > 0) {
        const int thickness = dividerThickness();
        const int available = std::max(0, (m_vertical ? width() : height()) - thickness * int(count - 1));
        // 64-bit sums, because the running length is multiplied by the available space below.
        qint64 total = 0;
        for (QWidget *pane : m_panes)
            total += std::max(0, lengthOf(pane->geometry()));
        // Proportional sizes, rounded on the running sum so that they fill exactly.
        qint64 running = 0;
        int previousEnd = 0;
        int position = 0;
        for (qsizetype i = 0; i < count; ++i) {
            QWidget *pane = m_panes.at(i);
            // If all lengths are zero there is no proportion to keep, and each pane counts as one
            // equal share: three panes in 300 get 100 each.
            running += total > 0 ? std::max(0, lengthOf(pane->geometry())) : 1;
            const qint64 divisor = total > 0 ? total : count;
            const int end = int((running * available + divisor / 2) / divisor);
            const int length = end - previousEnd;
            previousEnd = end;
            pane->setGeometry(m_vertical ? QRect(position, 0, length, height())
                                         : QRect(0, position, width(), length));
            position += length + thickness;
        }
    }
    // During an animation the saved frames must stay those from before it, as a rollback restores
    // them.
    if (!isAnimating())
        saveFrames();
}

// Reached from the time line's finished signal and directly from resizeView(), where there is no
// animation to release.
void LMSplitView::animationDidEnd()
{
    if (m_animation) {
        // Done before the release, which clears m_animation and with it the access to the records.
        for (const LMSplitViewAnimation::Record &record : m_animation->records())
            if (record.target)
                record.target->setVisible(true);
    }
    releaseAnimationAndReset(true);
    adjustSubviews();
    update();
    emit didResizeSubviews();
}

bool LMSplitView::isHiddenView(const QWidget *view) const
{
    for (const HiddenRecord &record : m_hiddenViews)
        if (record.view == view)
            return record.hidden;
    return false;
}

void LMSplitView::hideView(QWidget *view)
{
    // 1. Once is enough.
    if (!view || isHiddenView(view) || !m_panes.contains(view))
        return;
    // 2. The pane after the hidden one takes its place.
    QList<HiddenRecord> records;
    int freed = 0;
    for (int i = 0; i < m_panes.size(); ++i) {
        QWidget *pane = m_panes.at(i);
        const bool isTarget = pane == view;
        // The frame is recorded before this loop changes it, so showView() can bring back the
        // layout from before the hiding.
        records.append({pane, isTarget, i, pane->geometry()});
        if (isTarget) {
            // The next pane's leading edge moves back over the hidden pane and one divider while
            // its far edge stays. If a pane of 100 at 0 is hidden with a divider of 1, the pane at
            // 101 moves to 0. When the last pane is hidden, no pane follows, and the layout pass
            // spreads the space over the rest.
            freed += lengthOf(pane->geometry()) + dividerThickness();
        } else if (freed > 0) {
            QRect frame = pane->geometry();
            if (m_vertical)
                frame.setLeft(frame.left() - freed);
            else
                frame.setTop(frame.top() - freed);
            pane->setGeometry(frame);
            freed = 0;
        }
    }
    // 3. The hidden pane stays our child, out of the panes, until shown again.
    m_hiddenViews = records;
    m_panes.removeOne(view);
    view->hide();
    adjustSubviews();
    update();
}

void LMSplitView::showView(QWidget *view)
{
    // 1. Only the hidden pane comes back.
    if (!isHiddenView(view))
        return;
    // 2. Every pane returns to its frame from before the hiding.
    for (HiddenRecord &record : m_hiddenViews) {
        if (!record.view)
            continue;
        record.view->setGeometry(record.frame);
        if (record.view == view) {
            record.hidden = false;
            m_panes.append(view);
            view->show();
        }
    }
    // 3. Back into the former order.
    auto indexOf = [this](QWidget *pane) {
        for (const HiddenRecord &record : std::as_const(m_hiddenViews))
            if (record.view == pane)
                return record.index;
        return -1;
    };
    // The returning pane was appended at the end, so the recorded indices restore its place:
    // hiding B in A, B, C leaves A, C, and the list A, C, B with indices 0, 2, 1 becomes A, B, C.
    std::stable_sort(m_panes.begin(), m_panes.end(), [&](QWidget *a, QWidget *b) {
        const int ia = indexOf(a);
        const int ib = indexOf(b);
        return ia >= 0 && ib >= 0 && ia < ib;
    });
    // The restored frames fit the view's size at the time of hiding; this pass scales them to the
    // current one.
    adjustSubviews();
    update();
}

void LMSplitView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    for (int i = 0; i + 1 < m_panes.size(); ++i) {
        const QRect divider = dividerRect(i);
        if (!divider.isEmpty())
            drawDividerInRect(painter, divider);
    }
}

// Paints from back to front. A title ends the drawing, so a titled divider gets neither the
// hairline nor, when it has no handle image, the standard look. The title is shortened to the
// handle's width if there is a handle, otherwise to the divider's.
void LMSplitView::drawDividerInRect(QPainter &painter, const QRect &rect) const
{
    // 1. Fill colour.
    if (m_backgroundColor.isValid())
        painter.fillRect(rect, m_backgroundColor);
    // 2. Background and handle images.
    QRect handle;
    if (!m_dividerImage.isNull()) {
        if (!m_backgroundColor.isValid()) {
            if (!m_sharedBackground.isNull())
                LMChromeImages::draw(painter, m_sharedBackground, rect);
            else
                drawStandardDivider(painter, rect);
        }
        // Centres the handle with integer halves: in a divider at 100 with width 9, a handle 5
        // wide starts at 100 + 4 - 2 = 102.
        handle = QRect(rect.x() + rect.width() / 2 - m_dividerImage.width() / 2,
                       rect.y() + rect.height() / 2 - m_dividerImage.height() / 2,
                       m_dividerImage.width(), m_dividerImage.height());
        LMChromeImages::draw(painter, m_dividerImage, handle);
    }
    // 3. Title.
    if (!m_title.isEmpty()) {
        const QRect textRect = handle.isNull() ? rect : handle;
        const QFont font = LMChromeFont::systemFont(10);
        painter.setFont(font);
        painter.setPen(Qt::white);
        const QString text = QFontMetrics(font).elidedText(m_title, Qt::ElideMiddle, textRect.width());
        painter.drawText(textRect, Qt::AlignCenter, text);
        return;
    }
    // 4. A hairline, or the standard divider.
    if (dividerThickness() <= kThinDivider) {
        painter.save();
        QColor line(Qt::gray);
        line.setAlphaF(0.5);
        painter.setPen(QPen(line, 1.0));
        // The line runs through the middle of the pixel: a divider at 100 with width 1 is drawn at
        // 100.5.
        if (m_vertical)
            painter.drawLine(QPointF(rect.x() + rect.width() / 2.0, rect.top()),
                             QPointF(rect.x() + rect.width() / 2.0, rect.top() + rect.height()));
        else
            painter.drawLine(QPointF(rect.left(), rect.y() + rect.height() / 2.0),
                             QPointF(rect.left() + rect.width(), rect.y() + rect.height() / 2.0));
        painter.restore();
    } else if (m_dividerImage.isNull()) {
        drawStandardDivider(painter, rect);
    }
}

void LMSplitView::drawStandardDivider(QPainter &painter, const QRect &rect) const
{
    // The gradient runs across the divider's thickness, so its direction follows the orientation.
    QLinearGradient gradient(rect.topLeft(), m_vertical ? rect.topRight() : rect.bottomLeft());
    gradient.setColorAt(0.0, QColor(0xf2, 0xf2, 0xf2));
    gradient.setColorAt(1.0, QColor(0xcf, 0xcf, 0xcf));
    painter.fillRect(rect, gradient);
    painter.save();
    painter.setPen(QColor(0xa8, 0xa8, 0xa8));
    if (m_vertical) {
        painter.drawLine(rect.topLeft(), rect.bottomLeft());
        painter.drawLine(rect.topRight(), rect.bottomRight());
    } else {
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    }
    // Switched on after the straight edge lines, for the round dot; restore() undoes it together
    // with the pen and brush.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x8c, 0x8c, 0x8c));
    // The diameter is 40 percent of the shorter side, so a divider 9 thick gets a dot of 3.6 with
    // a radius of 1.8.
    const qreal dot = std::min(rect.width(), rect.height()) * 0.4;
    painter.drawEllipse(QRectF(rect).center(), dot / 2, dot / 2);
    painter.restore();
}

void LMSplitView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_delegate)
        m_delegate->splitViewResizeSubviewsWithOldSize(this, event->oldSize());
    else
        adjustSubviews();
}

void LMSplitView::beginDividerDrag(const QPoint &point)
{
    m_dragDivider = dividerIndexAt(point);
    if (m_dragDivider < 0)
        return;
    const QRect divider = dividerRect(m_dragDivider);
    // Keeps the grabbed spot under the pointer: a press at 104 on a divider at 100 gives 4, and
    // moving to 150 then puts the divider at 146.
    m_dragOffset = m_vertical ? point.x() - divider.x() : point.y() - divider.y();
}

void LMSplitView::mousePressEvent(QMouseEvent *event)
{
    m_clickPending = false;
    m_dragDivider = -1;
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // A thin divider is dragged from the press on and leaves m_clickPending false, so it does not
    // report clicks.
    if (dividerThickness() <= kThinDivider) {
        beginDividerDrag(point);
        return;
    }
    if (!clickedDivider(point))
        return;
    // Wait for the release (a click) or the first drag step.
    m_clickPending = true;
    m_pressPoint = point;
}

void LMSplitView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    if (!(event->buttons() & Qt::LeftButton)) {
        const int divider = dividerIndexAt(point);
        const bool overHandle = divider >= 0 && cursorRectForDivider(dividerRect(divider)).contains(point);
        if (overHandle)
            setCursor(m_vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
        else
            unsetCursor();
        return;
    }
    // The first move with the button held turns the waiting click into a drag. It starts from the
    // press point, so the offset does not include the distance already moved.
    if (m_clickPending) {
        m_clickPending = false;
        beginDividerDrag(m_pressPoint);
    }
    if (m_dragDivider >= 0)
        setPositionOfDivider(constrainedDragPosition((m_vertical ? point.x() : point.y()) - m_dragOffset, m_dragDivider),
                             m_dragDivider);
}

int LMSplitView::constrainedDragPosition(int proposed, int dividerIndex)
{
    if (!m_delegate || dividerIndex < 0 || dividerIndex + 1 >= m_panes.size())
        return proposed;
    // Without a delegate's word the divider may travel over both its panes.
    const QRect before = m_panes.at(dividerIndex)->geometry();
    const QRect after = m_panes.at(dividerIndex + 1)->geometry();
    const int start = m_vertical ? before.x() : before.y();
    const int end = (m_vertical ? after.x() : after.y()) + lengthOf(after);
    const int minimum = m_delegate->splitViewConstrainMinCoordinate(this, start, dividerIndex);
    const int maximum = m_delegate->splitViewConstrainMaxCoordinate(this, end, dividerIndex);
    // The snap comes before the limits, so a snapped position cannot leave them: with limits of
    // 100 and 300, a snap to 350 ends at 300. With a minimum of 100 and a maximum of 50 the result
    // is 100.
    const int snapped = m_delegate->splitViewConstrainSplitPosition(this, proposed, dividerIndex);
    // A maximum below the minimum leaves the minimum.
    return std::max(minimum, std::min(snapped, maximum));
}

void LMSplitView::mouseReleaseEvent(QMouseEvent *event)
{
    const QPoint point = event->position().toPoint();
    // A drag step clears m_clickPending, so a click needs a release without one, on the same row
    // as the press.
    const bool click = m_clickPending && point.y() == m_pressPoint.y();
    m_clickPending = false;
    m_dragDivider = -1;
    if (click)
        mouseUpOnDivider(point);
}

void LMSplitView::mouseUpOnDivider(const QPoint &point)
{
    // Tested again because the pointer may have left the divider before the release.
    if (clickedDivider(point) && m_delegate)
        m_delegate->splitViewClickedDividerDouble(this, false);
}

// QWidget's own handler would pass the event on to mousePressEvent().
void LMSplitView::mouseDoubleClickEvent(QMouseEvent *)
{
    // A second click is neither a click report nor the start of a drag.
    m_clickPending = false;
    m_dragDivider = -1;
}

void LMSplitView::childEvent(QChildEvent *event)
{
    // The child may be half destroyed already: compare addresses only.
    if (event->removed()) {
        const QObject *child = event->child();
        // m_panes holds plain pointers, so a pane that is deleted or given another parent has to
        // leave the list here. Other children, such as a released animation, match nothing. The
        // remaining panes keep their lengths until the next layout pass.
        m_panes.removeIf([child](QWidget *pane) { return static_cast<QObject *>(pane) == child; });
    }
    QWidget::childEvent(event);
}
