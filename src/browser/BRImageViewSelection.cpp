// The grid towards the user: the selection, clicks and keys.
#include "browser/BRImageView.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewDataSource.h"
#include "browser/BRImageViewDelegate.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"

namespace {

// Only the left part of a header selects its group.
constexpr qreal kHeaderSelectWidth = 100;

} // namespace

// ---- Selection

std::vector<BRImageViewCell *> BRImageView::selectedCells() const
{
    std::vector<BRImageViewCell *> cells;
    cells.reserve(m_selection.size());
    for (int index : m_selection)
        if (BRImageViewCell *cell = objectAtIndex(index))
            cells.push_back(cell);
    return cells;
}

int BRImageView::leftMostSelectedCellIndex() const
{
    return m_selection.empty() ? NotFound : *std::min_element(m_selection.begin(), m_selection.end());
}

int BRImageView::rightMostSelectedCellIndex() const
{
    return m_selection.empty() ? NotFound : *std::max_element(m_selection.begin(), m_selection.end());
}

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

void BRImageView::unselectAllCells()
{
    for (int index : m_selection)
        if (BRImageViewCell *cell = objectAtIndex(index))
            cell->setSelected(false);
    m_selection.clear();
    m_selectedSet.clear();
}

bool BRImageView::selectCellAtIndex(int index)
{
    BRImageViewCell *cell = cachedCellAtIndex(index, true);
    if (!cell)
        return false;
    cell->setSelected(true);
    if (m_selectedSet.insert(index).second)
        m_selection.push_back(index);
    return true;
}

void BRImageView::selectAll()
{
    for (int i = 0; i < int(m_imageCount); ++i)
        selectCellAtIndex(i);
    notifySelectionChanged();
    viewport()->update();
}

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
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    bool onImage = false;
    bool header = false;
    const int index = cellIndexUnderPoint(p, &onImage, &header);
    if (index < 0 || (!header && !onImage)) {
        if (!(modifiers & Qt::ControlModifier)) {
            unselectAllCells();
            notifySelectionChanged();
            viewport()->update();
        }
        return;
    }
    if (header) {
        if (p.x() > kHeaderSelectWidth)
            return;
        const unsigned count = m_dataSource->numberOfCellsInGroupAtIndex(unsigned(index), this);
        if (!(modifiers & Qt::ShiftModifier))
            unselectAllCells();
        for (int i = index; i < index + int(count); ++i)
            selectCellAtIndex(i);
        notifySelectionChanged();
        viewport()->update();
        return;
    }
    clickOnPicture(index, modifiers);
}

void BRImageView::clickOnPicture(int index, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & Qt::ShiftModifier) {
        if (!m_selection.empty()) {
            const int last = m_selection.back();
            for (int i = std::min(last, index); i <= std::max(last, index); ++i)
                selectCellAtIndex(i);
            notifySelectionChanged();
        }
    } else if (modifiers & Qt::ControlModifier) {
        if (isSelectedIndex(index)) {
            // Taken out quietly: the mouse-up refreshes what shows the selection.
            m_selectedSet.erase(index);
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
    selectionDidChange();
}

void BRImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPointF p = event->position() + QPointF(0, visibleRect().y());
    bool onImage = false;
    bool header = false;
    const int index = cellIndexUnderPoint(p, &onImage, &header);
    if (index >= 0 && onImage && !header && m_delegate)
        m_delegate->imageViewDoubleClickedIndex(this, index);
    else
        mousePressEvent(event);
}

// ---- Keys

void BRImageView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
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
    if (!m_selection.empty() && m_delegate)
        m_delegate->imageViewDoubleClickedIndex(this, 0);
}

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

int BRImageView::rowStep() const
{
    return std::max(1, int(std::floor(viewport()->width() / (20 + m_imageSize))));
}

void BRImageView::selectLeft(bool modify)
{
    const int left = leftMostSelectedCellIndex();
    if (m_selection.empty() || left == 0)
        return;
    if (!modify)
        unselectAllCells();
    selectCellAtIndex(left - 1);
    notifySelectionChanged();
    viewport()->update();
    scrollCellAtIndexToVisible(left - 1);
    selectionDidChange();
}

void BRImageView::selectRight(bool modify)
{
    const int right = rightMostSelectedCellIndex();
    if (m_selection.empty() || right >= int(m_imageCount) - 1)
        return;
    if (!modify)
        unselectAllCells();
    selectCellAtIndex(right + 1);
    notifySelectionChanged();
    viewport()->update();
    scrollCellAtIndexToVisible(right + 1);
    selectionDidChange();
}

void BRImageView::selectDown(bool modify)
{
    const int k = rowStep();
    int last = 0;
    if (m_selection.empty()) {
        if (m_imageCount == 0)
            return;
        selectCellAtIndex(0);
    } else {
        const int right = rightMostSelectedCellIndex();
        if (right >= int(m_imageCount) - k)
            return;
        if (modify) {
            for (int i = right + 1; i <= right + k; ++i)
                selectCellAtIndex(i);
        } else {
            unselectAllCells();
            selectCellAtIndex(right + k);
        }
        last = right + k;
    }
    notifySelectionChanged();
    viewport()->update();
    scrollCellAtIndexToVisible(last);
    selectionDidChange();
}

void BRImageView::selectUp(bool modify)
{
    const int k = rowStep();
    int last = 0;
    if (m_selection.empty()) {
        if (m_imageCount == 0)
            return;
        last = int(m_imageCount) - 1;
        selectCellAtIndex(last);
    } else {
        const int left = leftMostSelectedCellIndex();
        if (left < k)
            return;
        if (modify) {
            for (int i = left - 1; i >= left - k; --i)
                selectCellAtIndex(i);
        } else {
            unselectAllCells();
            selectCellAtIndex(left - k);
        }
        last = left - k;
    }
    notifySelectionChanged();
    viewport()->update();
    scrollCellAtIndexToVisible(last);
    selectionDidChange();
}

// ---- Scrolling and zoom by key

void BRImageView::scrollPageDown()
{
    setContentOffset(float(visibleRect().y() + visibleRect().height()));
}

void BRImageView::scrollPageUp()
{
    setContentOffset(float(visibleRect().y() - visibleRect().height()));
}

void BRImageView::moveToBeginningOfDocument()
{
    setContentOffset(0);
}

void BRImageView::moveToEndOfDocument()
{
    setContentOffset(float(m_frameHeight - visibleRect().height()));
}

void BRImageView::zoomIn()
{
    setZoomValue(m_zoomValue + 1);
    repaint();
}

void BRImageView::zoomOut()
{
    setZoomValue(m_zoomValue - 1);
    repaint();
}
