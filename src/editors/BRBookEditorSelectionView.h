#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class BRLayoutsViewDelegate;
class QDrag;
class QMimeData;
class QScrollArea;

// One row of thumbnails in a QScrollArea with one selected cell, a context
// menu from its delegate and drags of a cell's index under the strip's type.
// Thumbnails are scaled to the image height once, when added; cells set with
// a source get theirs when first drawn. Main thread.
class BRBookEditorSelectionView : public QWidget
{
    Q_OBJECT
public:
    // Cells are this much wider than their thumbnail, and this high for hits.
    static constexpr qreal CellPadding = 10;
    static constexpr qreal CellHitHeight = 103;
    // One wheel step moves the visible part this far.
    static constexpr int WheelStep = 103;
    // Thumbnails are scaled to this height unless told otherwise.
    static constexpr qreal DefaultImageHeight = 83;
    static inline const QString SelectedIndexKey = QStringLiteral("selectedIndex");

    explicit BRBookEditorSelectionView(QWidget *parent = nullptr);

    void setDelegate(BRLayoutsViewDelegate *delegate) { m_delegate = delegate; } // not owned
    BRLayoutsViewDelegate *delegate() const { return m_delegate; }
    // Empty: cells cannot be dragged.
    void setTypeName(const QString &name) { m_typeName = name; }
    QString typeName() const { return m_typeName; }

    // Lays the row out in the scroll area: its height, at least its width,
    // and one line of scrolling the first cell's width.
    void resize();
    int indexOfSelectedCell() const { return m_selectedCell; }
    // Outside the cells selects cell 0; redraws.
    void setIndexOfSelectedCell(int index);
    void setImageHeight(qreal height) { m_imageHeight = height; }
    qreal imageHeight() const { return m_imageHeight; }
    qreal cellHeight() const { return m_cellHeight; }
    int xCount() const { return m_xCount; }
    // A null image keeps a blank cell, so that cells stay parallel to the list shown.
    void addImage(const QImage &image);
    // Cells of these thumbnail sizes (an empty one: a blank cell), each
    // thumbnail asked of source when its cell is drawn or dragged. Replaces
    // the cells.
    using ImageSource = std::function<QImage(int index)>;
    void setImages(const QList<QSize> &sizes, ImageSource source);
    void removeAllImages();
    // The cell's thumbnail at the strip's image height.
    QImage imageAtIndex(int index) const;
    int imagesCount() const { return int(m_sizes.size()); }

    QSizeF sizeForCellAtIndex(int index) const;
    QRectF rectForCellAtIndex(int index) const;
    // -1 when no cell is there.
    int indexOfCellAtPoint(QPointF point) const;
    // The drag data of a cell and its image; null when nothing can be dragged. Caller owns it.
    virtual QMimeData *prepareDragOfCellAtIndex(int index, QImage *dragImage) const;

    // Selection moves and scrolling, as the keys do them.
    void moveLeft();
    void moveRight();
    void moveToBeginningOfDocument();
    void moveToEndOfDocument();
    void scrollPageDown();
    void scrollPageUp();

    // Runs the side panel's drags (strips and matrix); QDrag::exec by
    // default, tests replace it. Null restores the default.
    using DragRunner = std::function<void(QDrag &drag)>;
    static void setDragRunner(DragRunner runner);
    // A copy drag of the data from source, the image centred on the pointer. Takes the data.
    static void runDrag(QObject *source, QMimeData *data, const QImage &image);
    static QImage dimmedDragImage(const QImage &thumbnail);

signals:
    void dragStarted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    QScrollArea *scrollArea() const;
    void scrollCellToVisible(int index);
    void showContextMenu(QPoint globalPosition);
    void applySelected();

private:
    BRLayoutsViewDelegate *m_delegate = nullptr;
    // Each cell's thumbnail size; the thumbnails added (each scaled to its
    // cell when first asked for), or the source of them.
    QList<QSize> m_sizes;
    mutable QList<QImage> m_images;
    ImageSource m_source;
    QString m_typeName;
    int m_xCount = 0;
    qreal m_cellHeight = CellHitHeight;
    qreal m_imageHeight = DefaultImageHeight;
    int m_selectedCell = -1;
    QPoint m_pressPoint;
    bool m_dragArmed = false;
};
