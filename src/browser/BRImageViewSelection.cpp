// The grid towards the user: the selection, clicks and keys.
#include "browser/BRImageView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QMouseEvent>
#include <QScrollBar>

#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDataSource.h"
#include "browser/BRImageViewDelegate.h"
#include "chrome/LMChromeImages.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "platform/PropertyList.h"

namespace {

// One runner shared by all grids. While it is empty, mouseMoveEvent runs the drag itself.
BRImageView::DragRunner &gridDragRunner()
{
    static BRImageView::DragRunner runner;
    return runner;
}

// The count badge of a drag image, in the image's own upward coordinates:
// the edition's "countBadge" picture with its lower left corner at point, or
// without one a green disc (a capsule for wide counts) standing at point.x.
void drawCountBadge(QPainter &painter, const QImage &badgeImage, const QPointF &point, int count)
{
    QFont font;
    font.setBold(true);
    font.setPixelSize(10);
    const QString text = QString::number(count);
    const QFontMetricsF metrics(font);
    const qreal textWidth = metrics.horizontalAdvance(text);
    const qreal textHeight = metrics.height();
    const qreal imageHeight = painter.device()->height();
    painter.save();
    painter.setFont(font);
    if (!badgeImage.isNull()) {
        // Turns the upward y into the painter's downward one: in an image 52 high, a badge 20 high
        // at point.y 0 gets its top at 32.
        painter.drawImage(QPointF(point.x(), imageHeight - point.y() - badgeImage.height()), badgeImage);
        painter.setPen(Qt::white);
        const QRectF textBox(point.x() + badgeImage.width() / 2.0 - textWidth / 2,
                             imageHeight - point.y() - textHeight / 2 - textHeight, textWidth, textHeight);
        painter.drawText(textBox, Qt::AlignCenter, text);
        painter.restore();
        return;
    }
    const qreal height = 19;
    // Text up to 13 wide keeps the badge a circle of 19; text 20 wide stretches it to 26.
    const qreal width = std::max(height, textWidth + 6);
    // The two offsets cancel out, so the badge is centred on point.x.
    const qreal centreX = point.x() - 9.5 + height / 2;
    // Stays at least 1 above the lower edge, which leaves room for the outer half of the 2 wide
    // outline.
    const qreal bottom = imageHeight - std::max(point.y() - 9.5, 1.0);
    const QRectF badge(centreX - width / 2, bottom - height, width, height);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor::fromRgbF(0.29296875, 0.6171875, 0.03125));
    painter.drawRoundedRect(badge, 9.5, 9.5);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.restore();
}

// Only the left part of a header selects its group.
constexpr qreal kHeaderSelectWidth = 100;

} // namespace

// ---- Selection

std::vector<BRImageViewCell *> BRImageView::selectedCells()
{
    // Lists the cells in the order they were selected and leaves out indexes that yield no cell,
    // so the result can be shorter than the selection. It walks a copy, so a change to m_selection
    // during a cell lookup cannot invalidate the loop.
    std::vector<BRImageViewCell *> cells;
    cells.reserve(m_selection.size());
    const std::vector<int> indexes = m_selection;
    for (int index : indexes)
        if (BRImageViewCell *cell = cachedCellAtIndex(index, true))
            cells.push_back(cell);
    return cells;
}

// Needs a full scan because m_selection keeps the order of selecting, not of position.
int BRImageView::leftMostSelectedCellIndex() const
{
    return m_selection.empty() ? NotFound : *std::min_element(m_selection.begin(), m_selection.end());
}

int BRImageView::rightMostSelectedCellIndex() const
{
    return m_selection.empty() ? NotFound : *std::max_element(m_selection.begin(), m_selection.end());
}

// An empty selection gives a null rectangle; uniting with a null one returns the other operand, so
// the first cell needs no special case.
QRectF BRImageView::cellRectForSelection() const
{
    QRectF united;
    for (int index : m_selection)
        united = united.united(cellRectForCellAtIndex(index));
    return united;
}

void BRImageView::notifySelectionChanged()
{
    if (m_delegate)
        m_delegate->imageViewChangedSelection(this);
}

// Clears the cells' own marks, m_selectedFlags and m_selection together, since the three describe
// the same selection. It sends no notification; callers do that once their whole change is done.
void BRImageView::unselectAllCells()
{
    for (int index : m_selection) {
        if (BRImageViewCell *cell = objectAtIndex(index))
            cell->setSelected(false);
        // The flags may cover fewer cells than when the index was selected.
        if (std::size_t(index) < m_selectedFlags.size())
            m_selectedFlags[std::size_t(index)] = false;
    }
    m_selection.clear();
}

// Adds one index and returns false when there is no cell for it. Like unselectAllCells it neither
// notifies nor repaints, so it can run in loops.
bool BRImageView::selectCellAtIndex(int index)
{
    BRImageViewCell *cell = cachedCellAtIndex(index, true);
    if (!cell)
        return false;
    cell->setSelected(true);
    // The flag keeps m_selection free of duplicates and leaves an index selected earlier at its
    // old place, which matters because clickOnPicture extends from the last entry. The write needs
    // m_selectedFlags to reach this index.
    if (!isSelectedIndex(index)) {
        m_selectedFlags[std::size_t(index)] = true;
        m_selection.push_back(index);
    }
    return true;
}

void BRImageView::selectAll()
{
    // Cells not made yet are selected by index and take the flag when made:
    // making a hundred thousand cells at once would stall the user.
    const int count = int(selectableCellCount());
    m_selection.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        if (BRImageViewCell *cell = objectAtIndex(i))
            cell->setSelected(true);
        if (!m_selectedFlags[std::size_t(i)]) {
            m_selectedFlags[std::size_t(i)] = true;
            m_selection.push_back(i);
        }
    }
    notifySelectionChanged();
    viewport()->update();
}

// Takes a point in content coordinates and returns -1 when it hits nothing. On a header the index
// is the group's first cell. Without a hit in the layouter hitGroup is not written, so callers set
// it to false beforehand.
int BRImageView::cellIndexUnderPoint(const QPointF &point, bool *onImage, bool *hitGroup)
{
    if (onImage)
        *onImage = false;
    const int index = m_layouter ? m_layouter->drawRangeAtPoint(point, hitGroup) : -1;
    if (index < 0 || unsigned(index) >= m_imageCount) {
        LMLogDebug("Error no cell at %f/%f", point.x(), point.y());
        return -1;
    }
    if (onImage) {
        const BRImageViewCell *cell = objectAtIndex(index);
        *onImage = cell && cell->imageFrame().contains(point);
    }
    return index;
}

// ---- Mouse

void BRImageView::mousePressEvent(QMouseEvent *event)
{
    // Event positions are relative to the viewport, rows to the content: a press at y 50 with the
    // view scrolled to 300 is at 350.
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    m_mouseStartPoint = p;
    m_mouseCurrentPoint = p;
    m_prevSelection.clear();
    // Copied before anything below can clear the selection; dragRubberBandTo adds these cells back
    // while the band moves.
    if (modifiers & Qt::ShiftModifier)
        m_prevSelection = m_selection;
    bool onImage = false;
    bool header = false;
    const int index = cellIndexUnderPoint(p, &onImage, &header);
    // A miss includes the space around a picture inside its own cell. Control keeps the selection,
    // so a rubber band may follow without a click having cleared it first.
    if (index < 0 || (!header && !onImage)) {
        if (!(modifiers & Qt::ControlModifier)) {
            unselectAllCells();
            notifySelectionChanged();
            viewport()->update();
        }
        return;
    }
    if (header) {
        // The rest of the header swallows the press and leaves the selection as it was.
        if (p.x() > kHeaderSelectWidth)
            return;
        // The index is the group's first cell here, so the group covers index up to index + count
        // - 1. Shift adds the group to the selection instead of replacing it.
        const unsigned count = m_dataSource->numberOfCellsInGroupAtIndex(unsigned(index), this);
        if (!(modifiers & Qt::ShiftModifier))
            unselectAllCells();
        for (int i = index; i < index + int(count); ++i)
            selectCellAtIndex(i);
        notifySelectionChanged();
        viewport()->update();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // The cell gets the press before the selection does; when it handles it, nothing is
        // selected or deselected.
        BRImageViewCell *cell = cachedCellAtIndex(index, true);
        if (cell && cell->trackMouse(event, cell->contentFrame(), *this))
            return;
        // Being inside the rectangle is not enough: the indicator must also be one that is drawn
        // for this image, otherwise the press selects the picture.
        if (showsQualityIndicator() && qualityIndicatorRectAtIndex(index).contains(p)
            && willDrawQualityIndicatorForImage(cell ? cell->image().get() : nullptr)) {
            if (m_delegate)
                m_delegate->imageViewClickedQualityIndicator(this, index);
            return;
        }
    }
    // Buttons other than the left one come straight here, so they select pictures too.
    clickOnPicture(index, modifiers);
}

void BRImageView::clickOnPicture(int index, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier) {
        if (!m_selection.empty()) {
            // The range starts at the index added last, not at the lowest one. With 7 and then 3
            // selected, a shift click on 5 adds 4 and 5 and keeps 7.
            const int last = m_selection.back();
            for (int i = std::min(last, index); i <= std::max(last, index); ++i)
                selectCellAtIndex(i);
            notifySelectionChanged();
        }
    } else if (modifiers & Qt::ControlModifier) {
        if (isSelectedIndex(index)) {
            // Taken out quietly: the mouse-up refreshes what shows the selection.
            m_selectedFlags[std::size_t(index)] = false;
            // Relies on the flags and m_selection agreeing: a flagged index missing from the list
            // would make this erase the end iterator, which is undefined.
            m_selection.erase(std::find(m_selection.begin(), m_selection.end(), index));
            if (BRImageViewCell *cell = objectAtIndex(index))
                cell->setSelected(false);
        } else {
            selectCellAtIndex(index);
            notifySelectionChanged();
        }
    } else if (!isSelectedIndex(index)) {
        // A selected picture keeps the selection: a drag may follow.
        unselectAllCells();
        selectCellAtIndex(index);
        notifySelectionChanged();
    }
    viewport()->update();
}

void BRImageView::mouseReleaseEvent(QMouseEvent *)
{
    // A double click whose press did not become a drag. What it opens may
    // take this grid away.
    if (const int doubleClicked = std::exchange(m_pendingDoubleClick, -1); doubleClicked >= 0 && m_delegate) {
        // Turns null if the delegate's action deletes this grid; every member access below would
        // then touch freed memory.
        const QPointer<BRImageView> self(this);
        m_delegate->imageViewDoubleClickedIndex(this, doubleClicked);
        if (!self)
            return;
    }
    // The band changes the selection silently while it moves, so the delegate hears of it once,
    // here.
    if (m_isDraggingSelectionRect) {
        m_isDraggingSelectionRect = false;
        m_autoscrollTimer->stop();
        notifySelectionChanged();
        viewport()->update();
    }
    // Runs after each release that leaves the grid alive, which also covers the control click that
    // removed a picture without notifying.
    selectionDidChange();
}

void BRImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    const bool moved = (p - m_mouseStartPoint).manhattanLength() >= QApplication::startDragDistance();
    // The second press of a double click that moves on is a drag, and only
    // a drag: the pictures go where they are dropped, not also onto the
    // format the double click would lay them on.
    if (moved)
        m_pendingDoubleClick = -1;
    bool onImage = false;
    // Tested where the press landed, not where the pointer is now, so the start decides between
    // dragging pictures and drawing a band.
    const int index = cellIndexUnderPoint(m_mouseStartPoint, &onImage, nullptr);
    // A band already under way stays a band. On a picture, movement below the drag distance
    // returns early, so a shaky click starts neither.
    if (index >= 0 && onImage && !m_isDraggingSelectionRect && allowsDrag() && !m_selection.empty()) {
        if (!moved)
            return;
        QDrag drag(this);
        QMimeData *payload = dragPayload();
        const int count = int(selectedPaths(true).size());
        // The drag takes ownership of the payload.
        drag.setMimeData(payload);
        const QImage image = dragImage(index, count);
        drag.setPixmap(QPixmap::fromImage(image));
        drag.setHotSpot(QPoint(image.width() / 2, image.height() / 2));
        if (const DragRunner &runner = gridDragRunner())
            runner(drag);
        else
            drag.exec(Qt::CopyAction);
        return;
    }
    // Reached when the press missed the pictures, when dragging is not allowed or when nothing is
    // selected. The timer started below runs until the release stops it.
    dragRubberBandTo(p);
    if (!m_autoscrollTimer->isActive())
        m_autoscrollTimer->start();
}

// Normalised because the band may be pulled up or left: from (200, 300) to (50, 100) it becomes x
// 50, y 100, 150 wide and 200 high.
QRectF BRImageView::selectionRect() const
{
    if (!m_isDraggingSelectionRect)
        return {};
    return QRectF(m_mouseStartPoint, m_mouseCurrentPoint).normalized();
}

void BRImageView::dragRubberBandTo(const QPointF &point)
{
    m_isDraggingSelectionRect = true;
    // Width is limited by the viewport and height by the whole content, as the grid scrolls only
    // vertically here and the band may reach beyond the visible part.
    const QPointF clamped(std::clamp(point.x(), 0.0, qreal(viewport()->width())),
                          std::clamp(point.y(), 0.0, qreal(m_frameHeight)));
    // Hit testing the rows is skipped while the clamped point stays the same, for instance when
    // the pointer moves on outside the content.
    if (clamped != m_mouseCurrentPoint) {
        m_mouseCurrentPoint = clamped;
        updateSelectionForRect(selectionRect());
    }
    // A shift-drag adds to what was selected before.
    for (int index : m_prevSelection)
        selectCellAtIndex(index);
    viewport()->update();
}

void BRImageView::autoscroll()
{
    // Asks for the cursor directly, since a pointer resting outside the view sends no move events.
    const QPoint local = viewport()->mapFromGlobal(QCursor::pos());
    const QRectF visible = visibleRect();
    if (local.y() < 0)
        setContentOffset(float(visible.y() + local.y()));
    else if (local.y() > viewport()->height())
        setContentOffset(float(visible.y() + local.y() - viewport()->height()));
    else
        return;
    // visibleRect is read again because the scroll above changed it; the earlier copy would put
    // the band's end at the old offset.
    dragRubberBandTo(QPointF(local) + QPointF(0, visibleRect().y()));
}

void BRImageView::updateSelectionForRect(const QRectF &rect)
{
    // Starts from nothing on each change, so pictures drop out again when the band shrinks.
    unselectAllCells();
    // Nothing when the band starts off every row.
    if (!m_layouter || m_layouter->drawRangeAtPoint(rect.topLeft(), nullptr) < 0)
        return;
    // Walk the rows the band spans, so that part-filled rows and group
    // boundaries cost nothing extra.
    for (const auto &range : m_layouter->drawRangesForRect(rect, 0)) {
        // The ranges include a neighbouring row on either side, so the image frame test below
        // makes the actual choice. They live in the layouter, and another range query or layout
        // inside this loop would invalidate them.
        for (int i = range.first; i < range.first + range.length && i < int(m_imageCount); ++i) {
            const BRImageViewCell *cell = cachedCellAtIndex(i, true);
            if (cell && cell->imageFrame().intersects(rect))
                selectCellAtIndex(i);
        }
    }
    m_needsCells = true;
}

// ---- Drag and copy

QStringList BRImageView::selectedPaths(bool forDrag)
{
    QStringList paths;
    if (forDrag) {
        // These images are used without a null check, so selectedImages must not yield null
        // entries; the branch below skips missing images itself.
        for (const auto &image : selectedImages())
            paths << image->path();
        return paths;
    }
    // Paths follow the order of selecting; the copy guards the loop against changes to m_selection
    // during the image lookup.
    const std::vector<int> indexes = m_selection;
    for (int index : indexes)
        if (const auto image = imageAtIndex(index))
            paths << image->path();
    return paths;
}

namespace {

// Stores the paths as one XML property list under the grid's own type. The caller receives an
// object without an owner and has to pass it on, as the drag and the clipboard do.
QMimeData *pathPayload(const QStringList &paths)
{
    auto *data = new QMimeData;
    data->setData(BRImageView::PasteboardType, PropertyList::toXml(QVariant(paths)));
    return data;
}

} // namespace

// Applies to all grids at once; an empty function brings back the normal drag.
void BRImageView::setDragRunner(DragRunner runner)
{
    gridDragRunner() = std::move(runner);
}

QMimeData *BRImageView::dragPayload()
{
    return pathPayload(selectedPaths(true));
}

// The picture under the press supplies the preview, whatever else is selected. A missing or
// unloadable one is replaced by a grey 70 by 52 image.
QImage BRImageView::dragImage(int startIndex, int pathCount)
{
    const std::shared_ptr<BRImage> image = imageAtIndex(startIndex);
    QImage preview = image ? image->synchron_loadSmallImage() : QImage();
    if (preview.isNull())
        preview = QImage(70, 52, QImage::Format_ARGB32_Premultiplied), preview.fill(Qt::gray);
    QImage faded(preview.size(), QImage::Format_ARGB32_Premultiplied);
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(0.6);
    painter.drawImage(0, 0, preview);
    // Back to full opacity, otherwise the badge would be faded like the picture.
    painter.setOpacity(1);
    // A single path gets no badge. In an image 70 wide the badge is placed at x 45, on the lower
    // edge.
    if (pathCount > 1)
        drawCountBadge(painter, LMChromeImages::image(QStringLiteral("countBadge")), QPointF(faded.width() - 25, 0),
                       pathCount);
    return faded;
}

void BRImageView::copy()
{
    // The clipboard takes ownership of the payload.
    QApplication::clipboard()->setMimeData(pathPayload(selectedPaths(false)));
}

void BRImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    bool onImage = false;
    bool header = false;
    const int index = cellIndexUnderPoint(p, &onImage, &header);
    if (index >= 0 && onImage && !header && m_delegate) {
        // Acted on at the release: the press may yet become a drag.
        m_mouseStartPoint = p;
        // mouseMoveEvent measures from these points to tell whether the second press has become a
        // drag.
        m_mouseCurrentPoint = p;
        m_pendingDoubleClick = index;
    } else {
        // Qt sends this event in place of the second press, so outside a picture it is handled as
        // a press; quick clicks on a header would otherwise be lost.
        mousePressEvent(event);
    }
}

// ---- Keys

void BRImageView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Gives the arrow keys a starting cell when the grid is entered with nothing selected. An
    // existing selection is kept and not announced again.
    if (m_selection.empty() && m_imageCount > 0 && selectCellAtIndex(0)) {
        notifySelectionChanged();
        selectionDidChange();
    }
    viewport()->update();
}

void BRImageView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void BRImageView::insertNewline()
{
    // Without a selection the key does nothing.
    if (!m_selection.empty() && m_delegate)
        m_delegate->imageViewDoubleClickedIndex(this, 0);
}

// Handles the keys pressed with Control and reports whether one was used; keyPressEvent ignores
// the event on false so that a parent can have it.
bool BRImageView::handleShortcut(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomIn();
        return true;
    case Qt::Key_Minus:
        zoomOut();
        return true;
    case Qt::Key_C:
        copy();
        return true;
    case Qt::Key_A:
        selectAll();
        return true;
    case Qt::Key_J:
        scrollCellAtIndexToVisible(leftMostSelectedCellIndex());
        return true;
    case Qt::Key_Up:
        moveToBeginningOfDocument();
        return true;
    case Qt::Key_Down:
        moveToEndOfDocument();
        return true;
    default:
        return false;
    }
}

void BRImageView::keyPressEvent(QKeyEvent *event)
{
    const bool modify = event->modifiers() & Qt::ShiftModifier;
    // Checked first because the vertical arrows have two meanings: with Control they scroll to the
    // ends, without it they move the selection.
    if (event->modifiers() & Qt::ControlModifier) {
        if (!handleShortcut(event))
            event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left:
        selectLeft(modify);
        break;
    case Qt::Key_Right:
        selectRight(modify);
        break;
    case Qt::Key_Up:
        selectUp(modify);
        break;
    case Qt::Key_Down:
        selectDown(modify);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        insertNewline();
        break;
    case Qt::Key_PageDown:
        scrollPageDown();
        break;
    case Qt::Key_PageUp:
        scrollPageUp();
        break;
    default:
        // Not ours: it travels on to the parents.
        event->ignore();
    }
}

// Common end of the arrow key moves, called after the selection is complete, so that listeners
// never see it half changed. The shown index is the cell the move arrived at.
void BRImageView::finishKeyMove(int shown)
{
    notifySelectionChanged();
    viewport()->update();
    scrollCellAtIndexToVisible(shown);
    selectionDidChange();
}

int BRImageView::rowStep() const
{
    // The same pitch as in the layouter, where the 20 is kCellMargin, so the two must change
    // together. A viewport 500 wide with image size 100 gives steps of 4.
    return std::max(1, int(std::floor(viewport()->width() / (20 + m_imageSize))));
}

void BRImageView::selectLeft(bool modify)
{
    // Read before the selection is cleared. From 4 and 6 the key leaves just 3, or with modify 3,
    // 4 and 6.
    const int left = leftMostSelectedCellIndex();
    if (m_selection.empty() || left == 0)
        return;
    if (!modify)
        unselectAllCells();
    selectCellAtIndex(left - 1);
    finishKeyMove(left - 1);
}

void BRImageView::selectRight(bool modify)
{
    // Moves from the highest selected index and stops at the last selectable cell.
    const int right = rightMostSelectedCellIndex();
    if (m_selection.empty() || right >= int(selectableCellCount()) - 1)
        return;
    if (!modify)
        unselectAllCells();
    selectCellAtIndex(right + 1);
    finishKeyMove(right + 1);
}

void BRImageView::selectDown(bool modify)
{
    const int k = rowStep();
    int last = 0;
    if (m_selection.empty()) {
        if (selectableCellCount() == 0)
            return;
        selectCellAtIndex(0);
    } else {
        const int right = rightMostSelectedCellIndex();
        // Stays put when a full step would pass the end: with steps of 4 and 12 cells, index 9
        // cannot move, while with 14 cells it reaches 13.
        if (right >= int(selectableCellCount()) - k)
            return;
        if (modify) {
            // Selects all cells passed on the way, not just the one a row below: 10 to 13 when
            // starting from 9.
            for (int i = right + 1; i <= right + k; ++i)
                selectCellAtIndex(i);
        } else {
            unselectAllCells();
            selectCellAtIndex(right + k);
        }
        last = right + k;
    }
    finishKeyMove(last);
}

void BRImageView::selectUp(bool modify)
{
    const int k = rowStep();
    int last = 0;
    if (m_selection.empty()) {
        if (selectableCellCount() == 0)
            return;
        // Going up with nothing selected starts at the last cell, as going down starts at the
        // first.
        last = int(selectableCellCount()) - 1;
        selectCellAtIndex(last);
    } else {
        const int left = leftMostSelectedCellIndex();
        if (left < k)
            return;
        if (modify) {
            // Runs downwards so that the uppermost cell is added last, and a shift click
            // afterwards extends from there.
            for (int i = left - 1; i >= left - k; --i)
                selectCellAtIndex(i);
        } else {
            unselectAllCells();
            selectCellAtIndex(left - k);
        }
        last = left - k;
    }
    finishKeyMove(last);
}

// ---- Scrolling and zoom by key

void BRImageView::scrollPageDown()
{
    setContentOffset(float(visibleRect().y() + visibleRect().height()));
}

void BRImageView::scrollPageUp()
{
    // Near the top this asks for a negative offset, for example 300 - 600 = -300; keeping it in
    // range is left to setContentOffset.
    setContentOffset(float(visibleRect().y() - visibleRect().height()));
}

void BRImageView::moveToBeginningOfDocument()
{
    setContentOffset(0);
}

void BRImageView::moveToEndOfDocument()
{
    // Puts the end of the content at the lower edge of the view; content shorter than the view
    // gives a negative value here.
    setContentOffset(float(m_frameHeight - visibleRect().height()));
}

void BRImageView::zoomIn()
{
    setZoomValue(m_zoomValue + 1);
    // Paints at once, whereas update would wait for the event loop.
    repaint();
}

void BRImageView::zoomOut()
{
    setZoomValue(m_zoomValue - 1);
    repaint();
}
