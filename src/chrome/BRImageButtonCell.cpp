/*
 * Draws a list row with a picture at the left, text in the middle and a button at the right, and
 * handles the mouse on picture and button. Painting and hit testing share the same frame methods,
 * so a change in layout moves both together. One delegate serves many rows, so the pressed button
 * is described by a highlight flag plus the tracked index. A press on the button starts the
 * tracking, moves update the highlight, and the release ends it and may run the action.
 */
#include "chrome/BRImageButtonCell.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"

namespace {
const QString kButtonImage = QStringLiteral("ui_list_open");
const QSizeF kInitialImageCellSize(80, 50);
const QSizeF kInitialButtonCellSize(70, 60);
const QSizeF kFallbackButtonSize(20, 20);

void drawFallbackButton(QPainter &painter, const QRectF &frame, bool highlighted)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlighted ? QColor(0x3b, 0x6e, 0xb4) : QColor(0x5b, 0x8f, 0xd6));
    // Inset by one point so the smoothed edge stays inside the button's frame.
    painter.drawEllipse(frame.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = frame.center();
    // A chevron pointing right, 4 points wide and 8 high, around the centre.
    painter.drawPolyline(QPolygonF({c + QPointF(-2, -4), c + QPointF(2, 0), c + QPointF(-2, 4)}));
    painter.restore();
}
} // namespace

QSizeF BRImageButtonCell::ButtonSubCell::cellSize() const
{
    // The button is as large as its image, so replacing the image also changes the clickable area
    // and the room left for text.
    return image.isNull() ? kFallbackButtonSize : QSizeF(image.size());
}

void BRImageButtonCell::ButtonSubCell::performClick(const QModelIndex &index) const
{
    if (action)
        action(index);
}

BRImageButtonCell::BRImageButtonCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
    BR_initSubCells();
}

BRImageButtonCell::~BRImageButtonCell() = default;

void BRImageButtonCell::BR_initSubCells()
{
    // Existing sub-cells are left alone, so a repeated call does not reset their image, action or
    // size.
    if (!m_imageCell) {
        m_imageCell = std::make_unique<ImageSubCell>();
        m_imageCellSize = kInitialImageCellSize;
    }
    if (!m_buttonCell) {
        m_buttonCell = std::make_unique<ButtonSubCell>();
        m_buttonCell->image = LMChromeImages::image(kButtonImage);
        m_buttonCellSize = kInitialButtonCellSize;
    }
}

BRImageButtonCell *BRImageButtonCell::clone(QObject *parent) const
{
    auto *copy = new BRImageButtonCell(parent);
    // The constructor has already created the copy's sub-cells, so they can be filled without a
    // null check. The highlight and the tracked index are not copied: a clone starts with no
    // button held.
    copy->m_imageCell->image = m_imageCell->image;
    copy->m_buttonCell->action = m_buttonCell->action;
    copy->m_buttonCell->image = m_buttonCell->image;
    copy->m_imageCellSize = m_imageCellSize;
    copy->m_buttonCellSize = m_buttonCellSize;
    return copy;
}

// Centres the picture area vertically: an area 50 high in a row at y 100 with height 60 starts at
// y 105.
QRectF BRImageButtonCell::imageViewFrameForCellFrame(const QRectF &frame) const
{
    // The left margin is measured from the list's own origin, not the cell's.
    return QRectF(marginRect().x(), frame.y() + (frame.height() - m_imageCellSize.height()) / 2,
                  m_imageCellSize.width(), m_imageCellSize.height());
}

QRectF BRImageButtonCell::buttonFrameForCellFrame(const QRectF &frame) const
{
    const QSizeF size = m_buttonCell->cellSize();
    // The margin rectangle is read as separate margins, not as an area; its width is the gap at
    // the right. With a width of 10, a 20-wide button in a 300-wide row at x 0 starts at 270.
    return QRectF(frame.x() + frame.width() - marginRect().width() - size.width(),
                  frame.y() + (frame.height() - size.height()) / 2, size.width(), size.height());
}

QPointF BRImageButtonCell::stringPointForCellFrame(const QRectF &frame) const
{
    const QRectF margins = marginRect();
    // The text begins half the right margin's width after the picture area, whatever the size of
    // the picture drawn there.
    return QPointF(frame.x() + margins.x() + m_imageCellSize.width() + margins.width() / 2,
                   frame.y() + margins.y());
}

QRectF BRImageButtonCell::stringRectForCellFrame(const QRectF &frame, const QRectF &buttonFrame) const
{
    const QPointF point = stringPointForCellFrame(frame);
    return QRectF(point, QSizeF(frame.width() - point.x() - buttonFrame.width(), frame.height()));
}

qreal BRImageButtonCell::determineNeededWidth() const
{
    qWarning().noquote() << "Subclasses need to override";
    return 0;
}

QSize BRImageButtonCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // The height follows the picture area, not the text: 50 with a margin height of 5 gives 60.
    // Longer text does not make the row taller.
    return QSize(base.width(), qRound(m_imageCellSize.height() + 2 * marginRect().height()));
}

void BRImageButtonCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The list's own background and selection.
    QStyleOptionViewItem background = option;
    // This fills in text and icon from the model; they are removed again so that the style paints
    // just the background and selection, and nothing is drawn twice.
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : nullptr;
    if (style)
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QRectF frame = option.rect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Picture: the row's decoration, else the picture cell's image, fitted into its area.
    QImage picture = m_imageCell->image;
    const QVariant decoration = index.data(Qt::DecorationRole);
    // A null image or pixmap in the model does not count, so the sub-cell's own image remains the
    // fallback.
    if (decoration.canConvert<QImage>() && !decoration.value<QImage>().isNull())
        picture = decoration.value<QImage>();
    else if (decoration.canConvert<QPixmap>() && !decoration.value<QPixmap>().isNull())
        picture = decoration.value<QPixmap>().toImage();
    const QRectF pictureFrame = imageViewFrameForCellFrame(frame);
    if (!picture.isNull()) {
        // A 200 by 100 picture in the 80 by 50 area becomes 80 by 40, with 5 points free above and
        // below.
        QSizeF fitted = QSizeF(picture.size()).scaled(pictureFrame.size(), Qt::KeepAspectRatio);
        QRectF target(QPointF(), fitted);
        target.moveCenter(pictureFrame.center());
        LMChromeImages::draw(*painter, picture, target);
    }
    // Button.
    const QRectF buttonFrame = buttonFrameForCellFrame(frame);
    // The flag is shared by all rows; comparing the index keeps the other rows' buttons from
    // lighting up.
    const bool highlighted = m_buttonCell->highlighted && m_trackedIndex == index;
    if (m_buttonCell->image.isNull())
        drawFallbackButton(*painter, buttonFrame, highlighted);
    else
        LMChromeImages::draw(*painter, m_buttonCell->image, buttonFrame, false, highlighted ? 0.6 : 1.0);
    // Text.
    const QRectF textFrame = stringRectForCellFrame(frame, buttonFrame);
    const bool selected = option.state & QStyle::State_Selected;
    painter->setFont(LMChromeFont::systemFont(12));
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    // The right margin is taken off here because stringRectForCellFrame() subtracts just the
    // button's width.
    painter->drawText(textFrame.adjusted(0, 0, -marginRect().width(), 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

bool BRImageButtonCell::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                    const QModelIndex &index)
{
    const auto type = event->type();
    // Other events are declined without asking the base class, so its check box handling does not
    // take part.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    // 1. Where the mouse is, in the list's coordinates.
    const QPointF point = mouse->position();
    const QRectF frame = option.rect;
    const QRectF buttonFrame = buttonFrameForCellFrame(frame);
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // 2. The button tracks the mouse until it is released.
        if (buttonFrame.contains(point)) {
            // A press on the button only arms it and the action waits for the release, whereas a
            // press on the picture acts at once.
            m_buttonCell->highlighted = true;
            m_trackedIndex = index;
            return true;
        }
        // 3. Outside the picture the list handles the click.
        if (!imageViewFrameForCellFrame(frame).contains(point))
            return false;
        // 4. On the picture: the button's click.
        m_buttonCell->performClick(index);
        return true;
    }
    // Moves and releases that did not begin with a press on a button are left to the list.
    if (!m_trackedIndex.isValid())
        return false;
    if (type == QEvent::MouseMove) {
        // Leaving the button clears the highlight but keeps the tracking, so moving back onto it
        // lights it up again.
        m_buttonCell->highlighted = buttonFrame.contains(point) && m_trackedIndex == index;
        return true;
    }
    // Releasing over another row's button fails the index comparison, so dragging from one button
    // to another runs no action.
    const bool inside = m_trackedIndex == index && buttonFrame.contains(point);
    // Copied because the tracked index is reset before the click. The action runs last, so if it
    // changes the list or causes a repaint, no button is still marked as held.
    const QModelIndex tracked = m_trackedIndex;
    m_buttonCell->highlighted = false;
    m_trackedIndex = QPersistentModelIndex();
    if (inside)
        m_buttonCell->performClick(tracked);
    return true;
}
