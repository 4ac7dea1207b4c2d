/*
 * Shows a row of thumbnails and turns mouse and keys into a selection, a drag or a call to the
 * delegate. m_sizes decides how many cells there are and where they lie, while the pixels come
 * from m_images or from m_source, never from both. Set the image height before filling the strip,
 * since cell sizes are computed on filling, and call resize() afterwards so that the widget is
 * wide enough to scroll. Painting, hit testing and scrolling each add up the cell widths from the
 * left, so they agree on positions.
 */
#include "editors/BRBookEditorSelectionView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "designview/BRDPasteboard.h"
#include "editors/BRLayoutsViewDelegate.h"

namespace {

// One runner for the whole program, created on first use; an empty one makes runDrag call
// QDrag::exec.
BRBookEditorSelectionView::DragRunner &stripDragRunner()
{
    static BRBookEditorSelectionView::DragRunner runner;
    return runner;
}

// Cells of size-less layouts: blank and square, so that the cells stay parallel to the list.
QSize blankCellSize(qreal height)
{
    // At least one pixel, because a QImage of size zero is null and could not be painted on.
    const int side = std::max(1, int(std::lround(height)));
    return {side, side};
}

// A thumbnail of that size brought to the strip's height: as wide in
// proportion, or blank and square when it has no size.
QSize cellImageSize(QSize size, qreal height)
{
    if (size.isEmpty())
        return blankCellSize(height);
    // A 400 by 300 thumbnail at height 83 becomes 111 by 83, from 110.67 rounded. A very narrow
    // one keeps a width of 1.
    return {std::max(1, int(std::lround(size.width() * height / size.height()))), int(std::lround(height))};
}

// A thumbnail drawn into its cell of that size.
QImage atCellSize(const QImage &image, QSize size)
{
    // The proportions are already in size, apart from rounding, so the aspect ratio is ignored to
    // hit it exactly.
    return image.size() == size ? image : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage blankCellImage(qreal height)
{
    QImage image(blankCellSize(height), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels until it is filled.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

BRBookEditorSelectionView::BRBookEditorSelectionView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void BRBookEditorSelectionView::setDragRunner(DragRunner runner)
{
    stripDragRunner() = std::move(runner);
}

QScrollArea *BRBookEditorSelectionView::scrollArea() const
{
    // QScrollArea puts its widget inside a viewport, so the area is the grandparent. Null when the
    // strip stands elsewhere, which the callers check.
    QWidget *viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

void BRBookEditorSelectionView::resize()
{
    const QWidget *holder = parentWidget();
    const QSize room = holder ? holder->size() : size();
    m_cellHeight = room.height();
    // A snapshot: xCount() keeps this number until the next resize(), while imagesCount() follows
    // the cells at once.
    m_xCount = imagesCount();
    qreal total = 0;
    for (int index = 0; index < m_xCount; ++index)
        total += sizeForCellAtIndex(index).width();
    // Three cells of 121 need 363: in a holder 300 wide the strip becomes 363 and scrolls, in one
    // 500 wide it stays at 500. The base class is named because this class's resize() hides
    // QWidget's.
    QWidget::resize(std::max(room.width(), int(std::ceil(total))), room.height());
    if (QScrollArea *area = scrollArea())
        area->horizontalScrollBar()->setSingleStep(m_xCount > 0 ? int(sizeForCellAtIndex(0).width()) : 0);
    update();
}

void BRBookEditorSelectionView::setIndexOfSelectedCell(int index)
{
    m_selectedCell = (index < 0 || index >= imagesCount()) ? 0 : index;
    update();
}

void BRBookEditorSelectionView::addImage(const QImage &image)
{
    // Added thumbnails follow only their own kind.
    if (m_source) {
        // setImages left m_images empty, so clearing the sizes makes both lists start again at the
        // same index.
        m_sizes.clear();
        m_source = nullptr;
    }
    // Brought to the strip's height when its cell is first drawn: a strip
    // shows a dozen cells, and a book's load fills strips the customer may
    // never open.
    m_images.append(image.isNull() ? blankCellImage(m_imageHeight) : image);
    // A null image has an empty size, which gives the same blank square as the image stored above.
    m_sizes.append(cellImageSize(image.size(), m_imageHeight));
}

// The source is kept and called until the cells are replaced or removed, so whatever it captures
// must live that long. It must be callable when there are sizes, because without one imageAtIndex
// reads m_images, which is emptied here. A later setImageHeight does not change these cells.
void BRBookEditorSelectionView::setImages(const QList<QSize> &sizes, ImageSource source)
{
    m_images.clear();
    m_sizes.clear();
    for (const QSize &size : sizes)
        m_sizes.append(cellImageSize(size, m_imageHeight));
    m_source = std::move(source);
    update();
}

void BRBookEditorSelectionView::removeAllImages()
{
    m_images.clear();
    m_sizes.clear();
    m_source = nullptr;
    update();
}

QImage BRBookEditorSelectionView::imageAtIndex(int index) const
{
    if (index < 0 || index >= imagesCount())
        return {};
    const QSize size = m_sizes.at(index);
    if (!m_source) {
        // The scaled thumbnail replaces the one added, so the scaling is done once per cell and
        // the larger picture is released from the list. This is why m_images is mutable.
        QImage &added = m_images[index];
        added = atCellSize(added, size);
        return added;
    }
    // Asked again on each call, as nothing is kept here; a source that is slow to answer slows
    // each repaint.
    const QImage image = m_source(index);
    return image.isNull() ? blankCellImage(size.height()) : atCellSize(image, size);
}

QSizeF BRBookEditorSelectionView::sizeForCellAtIndex(int index) const
{
    // No cell there: no room, rather than Qt's invalid size, which sums to a negative width.
    if (index < 0 || index >= imagesCount())
        return QSizeF(0, 0);
    // The height is the fixed hit height, not m_cellHeight, which painting uses.
    return {m_sizes.at(index).width() + CellPadding, CellHitHeight};
}

QRectF BRBookEditorSelectionView::rectForCellAtIndex(int index) const
{
    // The index just past the last cell is allowed and gives an empty rectangle at the end of the
    // row.
    if (index < 0 || index > imagesCount())
        return {};
    qreal x = 0;
    for (int before = 0; before < index; ++before)
        x += sizeForCellAtIndex(before).width();
    return {QPointF(x, 0), sizeForCellAtIndex(index)};
}

int BRBookEditorSelectionView::indexOfCellAtPoint(QPointF point) const
{
    qreal x = 0;
    for (int index = 0; index < imagesCount(); ++index) {
        const QSizeF cell = sizeForCellAtIndex(index);
        // QRectF counts its edges as inside, so a point on the border of two cells belongs to the
        // left one, which is tested first.
        if (QRectF(QPointF(x, 0), cell).contains(point))
            return index;
        x += cell.width();
    }
    return -1;
}

QImage BRBookEditorSelectionView::dimmedDragImage(const QImage &thumbnail)
{
    QImage image(thumbnail.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.6);
    painter.drawImage(0, 0, thumbnail);
    return image;
}

QMimeData *BRBookEditorSelectionView::prepareDragOfCellAtIndex(int index, QImage *dragImage) const
{
    // The type name is what a drop target recognises, so without one there is no drag. The data
    // carries the index alone, which means something only together with the list the strip was
    // filled from.
    if (m_typeName.isEmpty() || index < 0 || index >= imagesCount())
        return nullptr;
    if (dragImage)
        *dragImage = dimmedDragImage(imageAtIndex(index));
    auto *data = new QMimeData;
    designpasteboard::setPropertyList(*data, m_typeName, QVariantMap{{SelectedIndexKey, index}});
    return data;
}

void BRBookEditorSelectionView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (!isEnabled())
        painter.fillRect(event->rect(), QColor::fromRgbF(0.8, 0.8, 0.8, 0.5));
    const bool focused = hasFocus() && window()->isActiveWindow();
    // The highlight turns to the inactive colour when the keyboard is elsewhere, hence the updates
    // in the focus handlers.
    const QColor selected = palette().color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    // Only the cells in the area drawn: a strip's thumbnails may be drawn only when shown.
    const QRectF area = event->rect();
    qreal x = 0;
    // Cells left of the area only add their width and the loop ends past its right edge, so
    // imageAtIndex scales or fetches just what is being drawn.
    for (int index = 0; index < imagesCount() && x <= area.right(); ++index) {
        const QSize size = m_sizes.at(index);
        const qreal width = size.width() + CellPadding;
        if (x + width >= area.left()) {
            if (index == m_selectedCell)
                painter.fillRect(QRectF(x, 0, width, m_cellHeight), selected);
            // Half the padding goes on each side: a picture 83 high in a cell 103 high is drawn 5
            // from the cell's left and 10 from its top.
            painter.drawImage(QPointF(x + CellPadding / 2, (m_cellHeight - size.height()) / 2), imageAtIndex(index));
        }
        x += width;
    }
}

void BRBookEditorSelectionView::mousePressEvent(QMouseEvent *event)
{
    // A press beside the cells leaves -1, no selection. The cell is selected before the menu is
    // requested, so the delegate sees the one that was clicked.
    m_selectedCell = indexOfCellAtPoint(event->position());
    update();
    const bool menu = event->button() == Qt::RightButton
        || (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
    if (menu) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    m_pressPoint = event->position().toPoint();
    m_dragArmed = event->button() == Qt::LeftButton;
}

void BRBookEditorSelectionView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_selectedCell = indexOfCellAtPoint(event->position());
    update();
    if (m_selectedCell >= 0)
        applySelected();
}

void BRBookEditorSelectionView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed before the drag runs, so that one press starts at most one drag even if more moves
    // arrive meanwhile.
    m_dragArmed = false;
    QImage image;
    QMimeData *data = prepareDragOfCellAtIndex(indexOfCellAtPoint(event->position()), &image);
    if (data) {
        // Sent first, because QDrag::exec returns only when the drag has ended.
        emit dragStarted();
        runDrag(this, data, image);
    }
    update();
}

void BRBookEditorSelectionView::runDrag(QObject *source, QMimeData *data, const QImage &image)
{
    auto *drag = new QDrag(source);
    // The drag owns the data from here on, and deletes it when it is deleted itself.
    drag->setMimeData(data);
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(QPoint(image.width() / 2, image.height() / 2));
    }
    if (stripDragRunner())
        stripDragRunner()(*drag);
    else
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    // Deleted from the event loop, not at once, as the drag may still be in use when exec returns.
    drag->deleteLater();
}

void BRBookEditorSelectionView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The stronger axis wins, so a plain vertical wheel also scrolls the row sideways. Only the
    // sign counts below: a delta of -120 takes the bar from 200 to 303, and so does one of -15.
    const int amount = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    QScrollArea *area = scrollArea();
    if (!area || amount == 0) {
        // Ignored, so that the event goes on to the parent widget.
        event->ignore();
        return;
    }
    QScrollBar *bar = area->horizontalScrollBar();
    bar->setValue(bar->value() + (amount < 0 ? WheelStep : -WheelStep));
    event->accept();
}

void BRBookEditorSelectionView::scrollCellToVisible(int index)
{
    if (QScrollArea *area = scrollArea()) {
        const QRectF cell = rectForCellAtIndex(index);
        // The cell's centre with half its width as margin brings the whole cell into view, not
        // just its middle.
        area->ensureVisible(int(cell.center().x()), int(cell.center().y()), int(cell.width() / 2), 0);
    }
    update();
}

void BRBookEditorSelectionView::moveLeft()
{
    // Does nothing at the first cell or with no selection.
    if (m_selectedCell >= 1) {
        --m_selectedCell;
        scrollCellToVisible(m_selectedCell);
    }
}

void BRBookEditorSelectionView::moveRight()
{
    // From no selection (-1) this goes to cell 0; in an empty strip the test fails.
    if (m_selectedCell < imagesCount() - 1) {
        ++m_selectedCell;
        scrollCellToVisible(m_selectedCell);
    }
}

void BRBookEditorSelectionView::moveToBeginningOfDocument()
{
    if (QScrollArea *area = scrollArea())
        area->horizontalScrollBar()->setValue(0);
}

void BRBookEditorSelectionView::moveToEndOfDocument()
{
    if (QScrollArea *area = scrollArea())
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
}

void BRBookEditorSelectionView::scrollPageDown()
{
    if (QScrollArea *area = scrollArea())
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + area->viewport()->width());
}

void BRBookEditorSelectionView::scrollPageUp()
{
    if (QScrollArea *area = scrollArea())
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() - area->viewport()->width());
}

void BRBookEditorSelectionView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Right:
        moveRight();
        break;
    // Ctrl+Left and Ctrl+Right page the book, so Home and End take the
    // place of the jumps to the strip's ends.
    case Qt::Key_Home:
        moveToBeginningOfDocument();
        break;
    case Qt::Key_End:
        moveToEndOfDocument();
        break;
    case Qt::Key_PageDown:
        scrollPageDown();
        break;
    case Qt::Key_PageUp:
        scrollPageUp();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        applySelected();
        break;
    default:
        // The base class ignores the key, which lets the parent widgets have it.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void BRBookEditorSelectionView::applySelected()
{
    // The index is not checked: after a click beside the cells it is -1, and in an empty strip it
    // can be 0. The delegate has to test it.
    if (m_delegate)
        m_delegate->layoutsViewChangedSelectionWithDoubleClick(this);
}

void BRBookEditorSelectionView::showContextMenu(QPoint globalPosition)
{
    QMenu *menu = m_delegate ? m_delegate->layoutsViewWillDisplayContextMenu(this) : nullptr;
    // popup() returns at once, so the menu must outlive this call; the strip does not delete it.
    if (menu)
        menu->popup(globalPosition);
}

void BRBookEditorSelectionView::focusInEvent(QFocusEvent *event)
{
    // Gives the arrow keys a cell to start from.
    if (m_selectedCell < 0 || m_selectedCell >= imagesCount())
        m_selectedCell = 0;
    update();
    QWidget::focusInEvent(event);
}

void BRBookEditorSelectionView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
