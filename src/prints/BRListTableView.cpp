/*
 * Turns key, mouse and drag input on a list into one of two results: a posted notification that a
 * row is to be opened, or a call to the delegate that takes pictures. A drag is judged in stages:
 * by its data on entering, by its position while moving, and by the delegate's answer on the drop.
 * The drop hands over no position, so the row selected during the last move is what marks the
 * target. Painting runs in layers, with the selection below the rows and the lines and footer
 * above them.
 */
#include "prints/BRListTableView.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "chrome/LMChromeFont.h"
#include "platform/NotificationCenter.h"

BRListTableView::BRListTableView(QWidget *parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    // QListView then takes one row's size hint for all rows, so the delegate must give every row
    // the same height.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
    viewport()->setAcceptDrops(true);
}

void BRListTableView::handleEnter()
{
    // Posted whether or not a row is selected; a listener has to look up the row itself.
    NotificationCenter::defaultCenter()->post(DoubleClickNotification);
}

bool BRListTableView::paste()
{
    return m_delegate && m_delegate->listTableViewReceivedPaste(this);
}

bool BRListTableView::carriesPictures(const QMimeData *data)
{
    if (!data)
        return false;
    if (data->hasFormat(PasteboardType))
        return true;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            return true;
    }
    return false;
}

QColor BRListTableView::highlightColorForView(const QWidget *view)
{
    if (!view)
        return QPalette().color(QPalette::Inactive, QPalette::Highlight);
    const bool active = view->window()->isActiveWindow() && view->hasFocus();
    return view->palette().color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
}

void BRListTableView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Paste)) {
        paste();
        // The key counts as handled even when the delegate declines the paste.
        return;
    }
    // The keypad's Enter is Key_Enter and stays the table's own.
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Space:
    case Qt::Key_Return:
        handleEnter();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void BRListTableView::mouseDoubleClickEvent(QMouseEvent *)
{
    // The base class is not called, so QListView's own doubleClicked signal does not fire.
    handleEnter();
}

void BRListTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // A source that offers only a move is refused, since the pictures are copied.
    if ((event->possibleActions() & Qt::CopyAction) && carriesPictures(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BRListTableView::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // Over the empty area no row may look like the target, so the selection goes and the drop
        // is refused there.
        clearSelection();
        event->ignore();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void BRListTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void BRListTableView::dropEvent(QDropEvent *event)
{
    if (m_delegate && m_delegate->listTableViewReceivedDrag(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void BRListTableView::paintEvent(QPaintEvent *event)
{
    {
        // This painter must end before QListView opens its own on the same viewport, hence the
        // inner block.
        QPainter painter(viewport());
        drawSelection(painter, event->rect());
    }
    QListView::paintEvent(event);
    QPainter painter(viewport());
    drawGridLines(painter, event->rect());
    drawFooter(painter);
}

void BRListTableView::drawSelection(QPainter &painter, const QRect &clip) const
{
    if (!selectionModel())
        return;
    const QColor color = highlightColorForView(this);
    for (const QModelIndex &index : selectionModel()->selectedIndexes()) {
        const QRect row = visualRect(index);
        if (row.intersects(clip))
            painter.fillRect(QRect(0, row.y(), viewport()->width(), row.height()), color);
    }
}

void BRListTableView::drawGridLines(QPainter &painter, const QRect &clip) const
{
    if (!model())
        return;
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    const int rows = model()->rowCount(rootIndex());
    for (int row = 0; row < rows; ++row) {
        const QRect rect = visualRect(model()->index(row, 0, rootIndex()));
        if (rect.bottom() < clip.top() || rect.top() > clip.bottom())
            continue;
        // The half point centres the 1-wide pen on a pixel row: a row at y 0 and 44 high has
        // bottom 43, and the line at 43.5 fills its last pixel row.
        painter.drawLine(QPointF(0, rect.bottom() + 0.5), QPointF(viewport()->width(), rect.bottom() + 0.5));
    }
}

void BRListTableView::drawFooter(QPainter &painter) const
{
    const QRect visible = viewport()->rect();
    if (!m_footerImage.isNull()) {
        // QRect's bottom is inclusive, hence the 1. In a viewport 400 high with a footer text, the
        // image ends at 350, and one 120 high starts at 230.
        const int bottom = visible.bottom() + 1 - (m_footerText.isEmpty() ? 0 : FooterBand);
        const QPoint origin(visible.x() + (visible.width() - m_footerImage.width()) / 2, bottom - m_footerImage.height());
        painter.drawImage(origin, m_footerImage);
    }
    if (!m_footerText.isEmpty()) {
        painter.setPen(Qt::black);
        painter.setFont(LMChromeFont::systemFont(10));
        const QRect band(visible.x() + 10, visible.bottom() + 1 - FooterBand, visible.width() - 20, FooterBand);
        painter.drawText(band, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_footerText);
    }
}
