#pragma once

#include <QImage>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

// The row cell of the product, prints, quality and picture-source lists: a
// picture on the left, text beside it and a small button on the right, each
// drawn by its own sub-cell. A click on the button or the picture fires the
// button's action; elsewhere the list handles the click. Kinds give their
// width and may move the frames. Main thread only.
class BRImageButtonCell : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Action = std::function<void(const QModelIndex &)>;

    struct ImageSubCell
    {
        QImage image;
    };
    struct ButtonSubCell
    {
        QImage image;
        bool highlighted = false;
        Action action;
        // The button's own size: its image's, or 20 x 20 without one.
        QSizeF cellSize() const;
        void performClick(const QModelIndex &index) const;
    };

    explicit BRImageButtonCell(QObject *parent = nullptr);
    ~BRImageButtonCell() override;

    ImageSubCell &imageCell() { return *m_imageCell; }
    ButtonSubCell &buttonCell() { return *m_buttonCell; }
    // A new cell with its own sub-cells: same picture, button action and sizes.
    virtual BRImageButtonCell *clone(QObject *parent = nullptr) const;

    QSizeF imageCellSize() const { return m_imageCellSize; }
    void setImageCellSize(const QSizeF &size) { m_imageCellSize = size; }
    QSizeF buttonCellSize() const { return m_buttonCellSize; }
    void setButtonCellSize(const QSizeF &size) { m_buttonCellSize = size; }

    // Left margin, text top offset, right margin, bottom (10, 12, 10, 10).
    static QRectF marginRect() { return QRectF(10, 12, 10, 10); }
    virtual QRectF imageViewFrameForCellFrame(const QRectF &frame) const;
    virtual QRectF buttonFrameForCellFrame(const QRectF &frame) const;
    virtual QRectF stringRectForCellFrame(const QRectF &frame, const QRectF &buttonFrame) const;
    virtual QPointF stringPointForCellFrame(const QRectF &frame) const;
    // The width the cell needs; every kind answers its own.
    virtual qreal determineNeededWidth() const;

    // As high as the picture plus the margins.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    // Creates each missing sub-cell; kinds extend it.
    virtual void BR_initSubCells();

private:
    std::unique_ptr<ImageSubCell> m_imageCell;
    std::unique_ptr<ButtonSubCell> m_buttonCell;
    QSizeF m_imageCellSize;
    QSizeF m_buttonCellSize;
    QPersistentModelIndex m_trackedIndex;
};
