#pragma once

#include <QSizeF>
#include <QStyledItemDelegate>

// The row cell of the cut-option sheet: a radio button (on for the
// selected row), the option's picture, its title in bold and its
// description below. Reads the option dictionary from the row's
// Qt::UserRole. Main thread only.
class LMPrintOptionsCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit LMPrintOptionsCell(QObject *parent = nullptr);

    QSizeF imageCellSize() const { return m_imageCellSize; }
    void setImageCellSize(const QSizeF &size) { m_imageCellSize = size; }
    QRectF imageViewFrameForCellFrame(const QRectF &frame) const;
    QPointF stringPointForCellFrame(const QRectF &frame) const;
    QRectF textRectForCellFrame(const QRectF &frame) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // The picture is as high as the row less 10 points; drawing sets it.
    mutable QSizeF m_imageCellSize{70, 50};
};
