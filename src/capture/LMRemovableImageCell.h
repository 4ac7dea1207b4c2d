#pragma once

#include <QStyledItemDelegate>

// The shot list's cell: the thumbnail with a remove badge in its top right
// corner. A press on the badge asks for the row's removal.
class LMRemovableImageCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr double BadgeDiameter = 16.0;
    static constexpr double BadgeInset = 6.0;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The badge's circle in a cell: 16 points across, 6 points in from its right and top edges.
    static QRectF badgeRect(const QRectF &cell);
    static void drawBadge(QPainter *painter, const QRectF &badge);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    // The badge of index's row was pressed; the receiver removes on the next pass of the event loop.
    void removeRequested(const QModelIndex &index);

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
