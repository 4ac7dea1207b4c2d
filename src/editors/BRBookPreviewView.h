#pragma once

#include "designer/BRDPageElement.h"
#include "editors/BRDBookViewCommon.h"

// The full-screen preview's page: one page of a book drawn large with its
// binding images and a drop shadow (the front cover, an inner page or spread,
// or the back cover), through the same page drawing as the Quick Look PDF.
// Nothing in it can be edited. Main thread.
class BRBookPreviewView : public BRDBookViewCommon
{
    Q_OBJECT
public:
    enum PageType { FrontCover = 0, BackCover = 1, InnerPage = 2 };

    explicit BRBookPreviewView(QWidget *parent = nullptr);

    // Space between the view's edges and the page, in points on each side.
    QSizeF offset() const { return m_offset; }
    void setOffset(QSizeF offset) { m_offset = offset; }
    bool isOpaque() const { return m_isOpaque; }
    void setIsOpaque(bool opaque);
    int pageType() const { return m_pageType; }
    void setPageType(int type) { m_pageType = type; }
    BRDPageElementPtr page() const { return m_page; }
    // A different page becomes the shown design.
    void setPage(const BRDPageElementPtr &page);

    QString viewType() const override { return QStringLiteral("BookPreview"); }
    int previewPageType() const override { return m_pageType; }
    std::shared_ptr<BRProduct> selectedProduct() const { return nullptr; }

    // A preview is looked at, not edited.
    void mouseDown(QMouseEvent *) override {}
    void mouseUp(QMouseEvent *) override {}
    void drawRect(QPainter &painter, const QRectF &dirtyRect) override;
    // The rendered image's page part in rect, offset and turned by angle degrees.
    void drawRenderedImage(QPainter &painter, const QImage &image, const QRectF &rect, QSizeF offset, float angle);
    QRectF BR_pageDefRectForInnerPage() const;
    // The front (page type 0) or back part of the cover as the renderer last drew it.
    static QRectF pageDefRectForPartOfCoverPage(const BRDElement &page, const BRBook &book, const BRRenderer &renderer,
                                                int pageType);

private:
    void configurePainter(class BRBookPagePainter &painter) const;

    int m_pageType = InnerPage;
    BRDPageElementPtr m_page;
    QSizeF m_offset{50, 30};
    bool m_isOpaque = false;
};
