#pragma once

#include <QImage>
#include <QWidget>

class BRListTableViewDelegate;

// The framed picture of the selected product above the product table: the
// edition's "product_board" behind it and the "gra_arrow" mark in the
// corner. Dropped picture paths go to the list controller. Main thread only.
class BRProductImageView : public QWidget
{
    Q_OBJECT
public:
    explicit BRProductImageView(QWidget *parent = nullptr);

    // Not owned: the list controller that receives drops.
    void setProductDisplay(BRListTableViewDelegate *display) { m_productDisplay = display; }
    void setImage(const QImage &image);
    QImage image() const { return m_image; }
    // Accepts picture paths ("BRPasterboardType") and nothing else.
    void setupDrag();

    // The image fitted into rect, enlarged as well as reduced; centred or at
    // rect's origin.
    static QRectF targetRectForImage(const QSizeF &imageSize, const QRectF &rect, bool centered);
    // Where the picture is drawn: the bounds inset by 10 and moved 7 up.
    QRectF pictureRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool takesDrag(const QDropEvent *event) const;

    BRListTableViewDelegate *m_productDisplay = nullptr;
    QImage m_image;
    bool m_dragRegistered = false;
};
