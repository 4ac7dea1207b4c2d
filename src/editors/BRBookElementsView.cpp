/*
 * Shows the kinds of new element in one row and hands the chosen one on, either as drag data or
 * through the delegate. Both ways build their data in elementDataForColumn, so a description
 * lacking a needed key is refused alike. Selection is held twice, in m_selectedColumn and in each
 * cell's highlight, and selectCell changes the two together. A press remembers its point and arms
 * the drag, which a later move starts.
 */
#include "editors/BRBookElementsView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>

#include "chrome/LMFontSheetController.h"
#include "designview/BRDPasteboard.h"
#include "editors/BRBookEditorSelectionView.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"

namespace {

const QString kElementKey = QStringLiteral("element");
const QString kElementSizeKey = QStringLiteral("elementSize");
const QString kDragImageKey = QStringLiteral("dragImage");

// A new text starts in the edition's first photo book font: the text model's
// own default need not be one of them, and the customer would be asked to
// replace a font they never chose each time they add a text.
QString firstPhotobookFontName()
{
    // Empty when there are no fonts or the first has no name; the caller then adds no font at all.
    const QVariantList fonts = LMFontSheetController::availableFonts();
    return fonts.isEmpty() ? QString()
                           : fonts.first().toMap().value(QString::fromLatin1(LMFontSheetController::NameKey)).toString();
}

} // namespace

BRBookElementsView::BRBookElementsView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(500, CellHeight);
}

void BRBookElementsView::setElements(const QVariantList &descriptions)
{
    m_cells.clear();
    for (const QVariant &description : descriptions)
        m_cells.append(BRBookElementCell(description.toMap()));
    // The new cells start without highlight, so the column has to be reset with them.
    m_selectedColumn = -1;
    update();
}

void BRBookElementsView::selectCell(int column)
{
    // An invalid column leaves the selection as it was, which lets focusInEvent ask for cell 0
    // even when there are no cells.
    if (column < 0 || column >= numberOfColumns())
        return;
    // Walks the whole row so that the previously selected cell loses its highlight.
    for (int index = 0; index < m_cells.size(); ++index)
        m_cells[index].setHighlighted(index == column);
    m_selectedColumn = column;
    update();
}

int BRBookElementsView::columnAtPoint(QPointF point) const
{
    // Negative positions are refused before the division, because int() cuts -0.5 to 0 and would
    // hit the first column.
    if (point.x() < 0 || point.y() < 0 || point.y() >= CellHeight)
        return -1;
    const int column = int(point.x()) / CellWidth;
    return column < numberOfColumns() ? column : -1;
}

QVariantMap BRBookElementsView::elementDataForColumn(int column) const
{
    // Reached with -1 as well, when Return is pressed with nothing selected; the empty map tells
    // the callers to do nothing.
    if (column < 0 || column >= numberOfColumns() || m_cells.at(column).representedObject().isEmpty()) {
        LMLogWarn("Could not determine, which new element should be placed..");
        return {};
    }
    const QVariantMap object = m_cells.at(column).representedObject();
    if (!object.contains(kElementKey)) {
        LMLogWarn("elementClassName not found in representedObject of dragged cell. There must be a dictionary key "
                  "\"element\"");
        return {};
    }
    if (!object.contains(kElementSizeKey)) {
        LMLogWarn("elementSizeString not found in representedObject of dragged cell. There must be a dictionary key "
                  "\"elementSize\"");
        return {};
    }
    QVariantMap data{{designpasteboard::ElementClassNameKey, object.value(kElementKey)},
                     {designpasteboard::ElementSizeKey, object.value(kElementSizeKey)}};
    // Only texts carry a font name. Without a font the key is left out, not set to an empty name.
    if (object.value(kElementKey).toString() == designpasteboard::TextElementClass)
        if (const QString font = firstPhotobookFontName(); !font.isEmpty())
            data.insert(designpasteboard::FriendlyNameKey, font);
    return data;
}

QMimeData *BRBookElementsView::dragDataForColumn(int column, QImage *dragImage) const
{
    const QVariantMap data = elementDataForColumn(column);
    if (data.isEmpty())
        return nullptr;
    const QVariantMap object = m_cells.at(column).representedObject();
    // Needed for dragging only: an element without this key can still be added by double click or
    // key.
    if (!object.contains(kDragImageKey)) {
        LMLogWarn("dragImage not found in representedObject of dragged cell. There must be a dictionary key "
                  "\"dragImage\"");
        return nullptr;
    }
    if (dragImage) {
        const QImage picture(LMFileFormats::pathForImageWithPath(object.value(kDragImageKey).toString()));
        // The drag image has the element's own size, and the picture is stretched to it whatever
        // its proportions. A size that cannot be read counts as 60 by 60.
        const QSizeF size = designpasteboard::sizeFromString(object.value(kElementSizeKey)).value_or(QSizeF(60, 60));
        QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.6);
        painter.drawImage(QRectF(QPointF(0, 0), size), picture);
        *dragImage = image;
    }
    // The caller owns this, and mouseMoveEvent passes it on to runDrag.
    auto *mime = new QMimeData;
    designpasteboard::setPropertyList(*mime, designpasteboard::ElementType, data);
    return mime;
}

void BRBookElementsView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool focused = hasFocus() && window()->isActiveWindow();
    for (int column = 0; column < m_cells.size(); ++column)
        m_cells.at(column).drawWithFrame(painter, QRectF(column * CellWidth, 0, CellWidth, CellHeight), focused);
}

void BRBookElementsView::mousePressEvent(QMouseEvent *event)
{
    // Kept even when no cell was hit, as the drag distance and the dragged column are both
    // measured from here.
    m_mouseStartPoint = event->position();
    const int column = columnAtPoint(m_mouseStartPoint);
    if (column >= 0)
        selectCell(column);
    // Any button selects, but only the left one on a cell arms a drag. A press beside the cells
    // keeps the selection.
    m_dragArmed = event->button() == Qt::LeftButton && column >= 0;
}

void BRBookElementsView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const int column = columnAtPoint(event->position());
    if (event->button() != Qt::LeftButton || column < 0)
        return;
    // Selected first, because chooseSelected reads m_selectedColumn.
    selectCell(column);
    chooseSelected();
}

void BRBookElementsView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragArmed || !(event->buttons() & Qt::LeftButton)
        || (event->position() - m_mouseStartPoint).manhattanLength() < QApplication::startDragDistance())
        return;
    // Disarmed even if no data comes out below, so a cell that cannot be dragged logs its warning
    // once per press, not on each move.
    m_dragArmed = false;
    // The cell where the mouse went down, wherever the pointer is now.
    QImage image;
    QMimeData *data = dragDataForColumn(columnAtPoint(m_mouseStartPoint), &image);
    if (!data)
        return;
    emit dragStarted();
    BRBookEditorSelectionView::runDrag(this, data, image);
    update();
}

void BRBookElementsView::chooseSelected()
{
    const QVariantMap data = elementDataForColumn(m_selectedColumn);
    // Incomplete descriptions end here with the warning already logged, so the delegate gets only
    // maps that hold a class and a size.
    if (!data.isEmpty() && m_delegate)
        m_delegate->bookElementsViewDoubleClicked(data);
}

void BRBookElementsView::moveLeft()
{
    if (m_selectedColumn >= 1)
        selectCell(m_selectedColumn - 1);
}

void BRBookElementsView::moveRight()
{
    // With nothing selected, -1 leads to column 0; at the last column nothing happens.
    if (m_selectedColumn < numberOfColumns() - 1)
        selectCell(m_selectedColumn + 1);
}

void BRBookElementsView::moveUp()
{
    // One row: there is no row above.
}

void BRBookElementsView::moveDown()
{
    // With a single row, down goes on to the next cell.
    moveRight();
}

void BRBookElementsView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        moveLeft();
        break;
    case Qt::Key_Right:
        moveRight();
        break;
    case Qt::Key_Up:
        // Does nothing, but the key still counts as handled and does not reach the parent.
        moveUp();
        break;
    case Qt::Key_Down:
        moveDown();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        chooseSelected();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void BRBookElementsView::focusInEvent(QFocusEvent *event)
{
    // Only when nothing is selected, so coming back to the matrix keeps the earlier choice.
    if (m_selectedColumn < 0)
        selectCell(0);
    update();
    QWidget::focusInEvent(event);
}

void BRBookElementsView::focusOutEvent(QFocusEvent *event)
{
    // The highlight colour depends on the focus, so the cells are drawn again.
    update();
    QWidget::focusOutEvent(event);
}
