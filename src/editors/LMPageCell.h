#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

// Draws one row of a page list: the page's picture as a square of the row's
// height less 5, centred, and the page's title under it, 5 points above the
// row's bottom. The list's model gives the picture as its decoration and the
// title as its display text. Main thread only.
class LMPageCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr double TitleFontSize = 11;
    static constexpr double BottomMargin = 5;

    explicit LMPageCell(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QSizeF imageCellSize() const { return m_imageCellSize; }
    void setImageCellSize(QSizeF size) { m_imageCellSize = size; }
    // Rows have no cell of their own beside this one.
    QStyledItemDelegate *imageCell() const { return nullptr; }

    // Where the picture goes in a row of frame cellFrame, given the title's size.
    QRectF imageViewFrameForCellFrame(const QRectF &cellFrame, QSizeF titleSize) const;
    QRectF stringRectForCellFrame(const QRectF &cellFrame, QSizeF titleSize) const;
    // The size the title takes in the cell's font.
    QSizeF titleSize() const;
    // Draws the row; highlighted rows write their title in white.
    void drawWithFrame(QPainter &painter, const QRectF &cellFrame, const QImage &image, bool highlighted);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QString m_title;
    QSizeF m_imageCellSize{80, 60};
};
