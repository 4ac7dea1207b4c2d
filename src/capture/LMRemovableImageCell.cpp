/*
 * Draws a thumbnail cell with a round remove badge and turns presses on that badge into a signal.
 * Painting and hit testing both take the circle from badgeRect(), so the clickable area matches
 * what is drawn.
 */
#include "capture/LMRemovableImageCell.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

QRectF LMRemovableImageCell::badgeRect(const QRectF &cell)
{
    // In a 120 by 90 cell at the origin the badge starts at x = 120 - 6 - 16 = 98 and y = 6.
    return QRectF(cell.right() - BadgeInset - BadgeDiameter, cell.top() + BadgeInset, BadgeDiameter, BadgeDiameter);
}

void LMRemovableImageCell::drawBadge(QPainter *painter, const QRectF &badge)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(190, 190, 190));
    painter->drawEllipse(badge);
    // The cross joins points 6 points in from the corners of a 16-point badge.
    const double inset = badge.width() * 6.0 / 16.0;
    // The pen scales with the badge: 2 points wide at a diameter of 16.
    QPen pen(Qt::white, badge.width() / 8.0, Qt::SolidLine, Qt::RoundCap);
    painter->setPen(pen);
    const QRectF cross = badge.adjusted(inset, inset, -inset, -inset);
    painter->drawLine(cross.topLeft(), cross.bottomRight());
    painter->drawLine(cross.topRight(), cross.bottomLeft());
    painter->restore();
}

void LMRemovableImageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    // Data that does not convert to an image gives a null one, and the row then shows just its
    // badge.
    const QImage thumbnail = index.data(Qt::DecorationRole).value<QImage>();
    if (!thumbnail.isNull()) {
        const QRect area = option.rect.adjusted(4, 4, -4, -4);
        // A 160 by 120 thumbnail in a 112 by 82 area is limited by height and becomes 109 by 82,
        // then is centred.
        const QSize shown = thumbnail.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QRect target(area.left() + (area.width() - shown.width()) / 2,
                           area.top() + (area.height() - shown.height()) / 2, shown.width(), shown.height());
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, thumbnail);
    }
    painter->restore();
    drawBadge(painter, badgeRect(option.rect));
}

QSize LMRemovableImageCell::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(120, 90);
}

bool LMRemovableImageCell::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    // Qt reports the second of two quick presses as a double-click, so both types are needed for
    // fast repeated removal.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        QPainterPath circle;
        // The test uses the circle, so the corners of its bounding square do not remove anything.
        circle.addEllipse(badgeRect(option.rect));
        if (mouse->button() == Qt::LeftButton && circle.contains(mouse->position())) {
            emit removeRequested(index);
            // Consuming the event keeps the base delegate from handling the same press.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
