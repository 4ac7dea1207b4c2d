#pragma once

#include <QList>
#include <QSizeF>
#include <QVariantMap>

#include "prints/BRPrintsImageView.h"

class QPainter;

// The page view of an index print: a prints grid on white whose thumbnails
// are a tenth of the page view's width, laid out as the grid lays out its
// cells, each picture drawn as its print from its 180-pixel preview. It
// draws one page into a painter (never on screen) and has no badges.
// Main thread only.
class LMIndexView : public BRPrintsImageView
{
    Q_OBJECT
public:
    explicit LMIndexView(QWidget *parent = nullptr);

    // The pictures of this page: the prints grid's records ("ImagePath",
    // "PrintInfo", "Cut", "Product").
    void setImages(const QList<QVariantMap> &records);
    // The page view's size; the thumbnails follow its width.
    void setPageSize(const QSizeF &size);
    QSizeF pageSize() const { return m_pageSize; }
    // The zoom does not apply: a tenth of the width.
    void setSizeByZoomValue(float zoom) override;

    float imageSize() const override { return m_thumbnailSize; }
    bool isMaxSize() const override { return false; }
    QRectF visibleRect() const override { return QRectF(QPointF(0, 0), m_pageSize); }
    // One cell as the grid lays it out for the page's width.
    QSizeF pageCellSize() const;
    // The pictures a page holds: at least one, so that a small page still ends.
    int picturesPerPage() const;
    // Draws the pictures set into (0, 0, page size) of a page cleared to white.
    void drawPage(QPainter &painter);

protected:
    std::shared_ptr<LMPrintImageViewCell> newPrintCell() const override;

private:
    QSizeF m_pageSize;
    float m_thumbnailSize = 0;
};
