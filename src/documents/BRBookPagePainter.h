#pragma once

#include "designer/BRDElement.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class BRBook;
class BRRenderer;
class LMBindingImageView;
class QPainter;

// Draws one page of a book the way the book previews show it: the page (or
// spread) rendered at the cover's scale, cut to its page rectangle or, for
// the cover, to its front or back part, with a drop shadow. The preview
// widgets and the Quick Look PDF wrap it. The thread that owns the renderer.
class BRBookPagePainter
{
public:
    enum PageType { FrontCover = 0, BackCover = 1, WholePage = 2 };

    explicit BRBookPagePainter(BRRenderer &renderer) : m_renderer(renderer) {}

    void setBook(const BRBook *book) { m_book = book; }
    void setPage(const BRDElementPtr &page) { m_page = page; }
    void setPageType(int type) { m_pageType = type; }
    // Space left free around the page on each side.
    void setOffset(QSizeF offset) { m_offset = offset; }
    // An invalid colour draws no background.
    void setBackgroundColor(const QColor &color) { m_background = color; }
    void setDrawsShadow(bool on) { m_drawsShadow = on; }
    // The view the binding images of a whole page are looked up for (the
    // inside of the cover board, the cover's overlay); none draws the board white.
    void setBindingView(const LMBindingImageView *view) { m_bindingView = view; }
    // A folder to write each drawing's rendered image, page crop and part
    // into, as "crop0.tiff" to "crop2.tiff", for diagnosis; empty writes none.
    void setCropDumpFolder(const QString &folder) { m_cropDumpFolder = folder; }

    // Draws into rect of the painter (the view's bounds).
    void paint(QPainter &painter, const QRectF &rect);
    // Draws the rendered image's page part within rect, offset and turned by
    // angle degrees; a whole page lies on the inside of the cover board.
    void drawRenderedImage(QPainter &painter, const QImage &image, const QRectF &rect, QSizeF offset, float angle);

    // The element the inside of the cover board is laid out on: the cover
    // without its wings, else the cover page (or, with preferPrintIfLarger,
    // its printed side when that is taller); none, logged, without a cover.
    static BRDElementPtr insideCoverBindingTargetForBook(const BRBook &book, bool preferPrintIfLarger);

private:
    QRectF innerPageRect(const QRectF &bounds) const;
    QRectF partRect(const QRectF &bounds) const;
    QRectF insideCoverRect(const QRectF &rect) const;
    QRectF overlayCoverRect(const QRectF &rect) const;
    void drawInsideCover(QPainter &painter, const QRectF &board);
    void drawOverlayCover(QPainter &painter, const QRectF &rect);

    BRRenderer &m_renderer;
    const BRBook *m_book = nullptr;
    BRDElementPtr m_page;
    int m_pageType = WholePage;
    QSizeF m_offset;
    QColor m_background;
    bool m_drawsShadow = true;
    const LMBindingImageView *m_bindingView = nullptr;
    QString m_cropDumpFolder;
};
