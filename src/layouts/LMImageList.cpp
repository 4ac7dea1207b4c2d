/*
 * Paints a row of pictures and turns clicks into a cell index for the delegate. Pictures are
 * scaled once, when added; resize then derives the cell width from the widest one and the height
 * from the viewport, and painting, hit testing and wheel steps share those values. It also filters
 * the viewport's events, so a later change of the viewport's size lays the row out again.
 */
#include "layouts/LMImageList.h"

#include <algorithm>
#include <cmath>

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "chrome/LMChromeImages.h"

namespace {
constexpr qreal kImageListCellPadding = 15;
const QString kImageListBackground = QStringLiteral("photobook_advanced_bg");
} // namespace

LMImageList::LMImageList(QWidget *parent)
    : QWidget(parent)
{
    // Qt no longer clears the widget before painting, so paintEvent must cover the whole dirty
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Right clicks then arrive in mousePressEvent, which opens the menu.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

QScrollArea *LMImageList::scrollArea() const
{
    // QScrollArea puts its widget inside its viewport, so the area is the grandparent. Outside a
    // scroll area the result is null.
    QWidget *viewport = parentWidget();
    return viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
}

void LMImageList::addImage(const QImage &image)
{
    if (image.isNull() || image.height() <= 0) {
        // A null picture still takes a cell, which keeps the indexes in step with the caller's
        // list; paintEvent leaves its picture out.
        m_images.append(image);
    } else {
        // At height 80 a 400 x 300 picture becomes 107 wide. A 1 x 1000 picture would round to 0,
        // so the width is held at 1 or more.
        const int width = std::max(1, int(std::lround(image.width() * m_imageHeight / image.height())));
        m_images.append(image.size() == QSize(width, int(m_imageHeight))
                            ? image
                            : image.scaled(width, int(m_imageHeight), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    m_xCount = int(m_images.size());
    resize();
    update();
}

void LMImageList::setImages(const QList<QImage> &images)
{
    m_images.clear();
    // The old index would point into the new list.
    m_selectedCell = -1;
    for (const QImage &image : images)
        addImage(image);
    m_xCount = int(m_images.size());
    // Needed for an empty list, where addImage and its layout step did not run.
    resize();
    update();
}

void LMImageList::resize()
{
    m_xCount = int(m_images.size());
    m_yCount = 1;
    QScrollArea *area = scrollArea();
    const QSize viewport = area ? area->viewport()->size() : (parentWidget() ? parentWidget()->size() : size());
    m_cellHeight = viewport.height();
    // The widest picture sets the cell, so that pictures of another shape
    // than the first never overlap their neighbours.
    if (!m_images.isEmpty()) {
        int widest = 0;
        for (const QImage &image : std::as_const(m_images))
            widest = std::max(widest, image.width());
        // With a widest picture of 107 the cell is 122 wide. An empty list keeps the last width.
        m_cellWidth = widest + kImageListCellPadding;
    }
    if (area) {
        area->horizontalScrollBar()->setSingleStep(int(m_cellWidth));
        // Runs on each layout, but Qt keeps a single entry per filter object, so events do not
        // arrive twice.
        area->viewport()->installEventFilter(this);
    }
    // Three cells of 122 make 366, yet in a viewport 500 wide the strip is 500, so the background
    // fills it.
    const int width = int(std::max(m_xCount * m_cellWidth, qreal(viewport.width())));
    // This class's resize() hides the one of QWidget, hence the qualified call.
    if (QWidget::size() != QSize(width, viewport.height()))
        QWidget::resize(width, viewport.height());
}

bool LMImageList::eventFilter(QObject *watched, QEvent *event)
{
    // The viewport's size is the strip's height and least width.
    if (event->type() == QEvent::Resize && watched == parentWidget())
        resize();
    // The event is passed on, not consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

int LMImageList::cellAt(QPointF point) const
{
    if (m_cellWidth <= 0 || m_cellHeight <= 0)
        return -1;
    // With cells 122 wide, x = 250 gives column 2. With one row the second term is 0 for points
    // inside the strip.
    return int(std::trunc(point.x() / m_cellWidth)) + int(std::trunc(point.y() / m_cellHeight)) * m_xCount;
}

void LMImageList::selectCellAt(QPointF point)
{
    m_selectedCell = cellAt(point);
    update();
}

void LMImageList::mousePressEvent(QMouseEvent *event)
{
    // Selecting comes first, so the menu and the delegate can already read the clicked cell.
    selectCellAt(event->position());
    if (event->button() == Qt::RightButton || event->modifiers().testFlag(Qt::ControlModifier)) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton && m_delegate)
        m_delegate->imageListChangedSelection(this, false);
}

void LMImageList::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a normal press before the double click, so the delegate hears of the first click
    // with false and then of this one with true.
    selectCellAt(event->position());
    if (event->button() == Qt::LeftButton && m_delegate)
        m_delegate->imageListChangedSelection(this, true);
}

void LMImageList::showContextMenu(QPoint globalPosition)
{
    if (!m_delegate)
        return;
    // popup() returns at once, so the delegate's menu has to live on after this call.
    if (QMenu *menu = m_delegate->imageListWillDisplayContextMenu(this))
        menu->popup(globalPosition);
}

void LMImageList::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The axis with the larger movement decides, so a plain vertical wheel also scrolls the row.
    const int value = std::abs(delta.y()) > std::abs(delta.x()) ? delta.y() : delta.x();
    QScrollArea *area = scrollArea();
    if (!area || value == 0) {
        event->ignore();
        return;
    }
    QScrollBar *bar = area->horizontalScrollBar();
    // One event moves one cell, however large the delta; positive values go left, and the scroll
    // bar stops at its ends.
    bar->setValue(bar->value() + (value < 0 ? int(m_cellWidth) : -int(m_cellWidth)));
    event->accept();
}

void LMImageList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRectF dirty = event->rect();
    const QImage background = LMChromeImages::image(kImageListBackground);
    if (background.isNull())
        painter.fillRect(dirty, palette().color(QPalette::Window));
    else
        LMChromeImages::draw(painter, background, dirty);
    for (int index = 0; index < m_images.size(); ++index) {
        const QRectF cell(index * m_cellWidth, 0, m_cellWidth, m_cellHeight);
        if (!cell.intersects(dirty))
            continue;
        if (index == m_selectedCell)
            painter.fillRect(cell, palette().color(QPalette::Highlight));
        const QImage &image = m_images.at(index);
        if (image.isNull())
            continue;
        // Centres the picture: one 107 wide in a cell of 122 starts 7.5 from the cell's left edge.
        const QPointF origin(cell.center().x() - image.width() / 2.0, cell.center().y() - image.height() / 2.0);
        painter.drawImage(origin, image);
    }
}
