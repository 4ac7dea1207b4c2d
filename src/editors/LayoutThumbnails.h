#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <memory>
#include <vector>

class BRBook;
class BRDElement;
class BRProduct;
class BRRenderer;
class LazyArray;

// The thumbnails of a package's layouts, drawn when first asked for. A strip
// shows a few of a package's thousands of layouts at a time; all of them drawn
// up front kept some fifty kilobytes of memory each, most of it never shown.
// The cells' sizes are known at once. At most KeptCount thumbnails are kept:
// one asked for after it was dropped is drawn again, into the memory of the
// one asked for longest ago (of the same size, when there is one). One thread at a time: the loading thread makes
// it, then hands it to the main thread.
class LayoutThumbnails
{
public:
    static constexpr int KeptCount = 32;

    // Reads every layout and its box: each is ThumbnailRenderHeight high and as
    // wide as the book's cover page in proportion (a single layout: half of it).
    LayoutThumbnails(LazyArray *layouts, std::shared_ptr<BRProduct> product, const BRBook &book, qreal height);
    ~LayoutThumbnails();
    LayoutThumbnails(const LayoutThumbnails &) = delete;
    LayoutThumbnails &operator=(const LayoutThumbnails &) = delete;

    int count() const { return int(m_cells.size()); }
    // Empty for a layout without size.
    QSize pixelSizeAt(int index) const;
    // Null for a layout without size or an index outside the list. Drawn
    // anew when it was dropped; the strip draws it and lets it go.
    QImage imageAt(int index);
    // Draws the first thumbnails now, before the strip shows them.
    void prepare(int first);

private:
    struct Cell
    {
        std::shared_ptr<BRDElement> layout;
        QSizeF box;
        QSize pixels;
        int kept = -1;
    };
    struct Kept
    {
        QImage image;
        int cell = -1;
        quint64 lastUse = 0;
    };
    // A blank image of the cell's size: the oldest kept one's memory when it
    // has that size and nothing else holds it, else new.
    QImage &slotFor(int cell);

    std::vector<Cell> m_cells;
    std::vector<Kept> m_kept;
    quint64 m_uses = 0;
    std::shared_ptr<BRProduct> m_product;
    std::unique_ptr<BRRenderer> m_renderer;
};
