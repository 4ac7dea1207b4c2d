#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

class LMImageList;
class QMenu;

class LMImageListDelegate
{
public:
    virtual ~LMImageListDelegate() = default;
    // A click chose a cell; doubleClick when it was the second click.
    virtual void imageListChangedSelection(LMImageList *, bool) {}
    // The menu for a right click or Ctrl+click on the selected cell; may be null. Not owned by the strip.
    virtual QMenu *imageListWillDisplayContextMenu(LMImageList *) { return nullptr; }
};

// One row of thumbnails, all scaled to one height, in a QScrollArea whose
// viewport gives the strip its height and least width; a scroll step is one
// cell. Sizes in points. Main thread only.
class LMImageList : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QList<QImage> images READ images WRITE setImages)
public:
    explicit LMImageList(QWidget *parent = nullptr);

    void setDelegate(LMImageListDelegate *delegate) { m_delegate = delegate; }
    LMImageListDelegate *delegate() const { return m_delegate; }

    // Scales the image to the image height, keeping its aspect ratio.
    void addImage(const QImage &image);
    // Replaces every image and drops the selection.
    void setImages(const QList<QImage> &images);
    QList<QImage> images() const { return m_images; }
    QString typeName() const { return m_typeName; }
    void setTypeName(const QString &name) { m_typeName = name; }
    // -1 for none.
    int indexOfSelectedCell() const { return m_selectedCell; }
    qreal cellWidth() const { return m_cellWidth; }
    qreal cellHeight() const { return m_cellHeight; }
    qreal imageHeight() const { return m_imageHeight; }
    // Lays the row out in the scroll area's viewport.
    void resize();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cellAt(QPointF point) const;
    void selectCellAt(QPointF point);
    void showContextMenu(QPoint globalPosition);
    class QScrollArea *scrollArea() const;

    LMImageListDelegate *m_delegate = nullptr;
    QList<QImage> m_images;
    QString m_typeName;
    int m_xCount = 0;
    int m_yCount = 0;
    qreal m_cellWidth = 110;
    qreal m_cellHeight = 110;
    qreal m_imageHeight = 80;
    int m_selectedCell = -1;
};
