// The index page view: its cell layout and the drawing of one page.
#include "prints/LMIndexView.h"

#include <QPainter>

#include <cmath>

#include "images/BRImage.h"
#include "prints/LMPrintIndexImageViewCell.h"

namespace {
// The grid's room around each thumbnail.
constexpr float kIndexViewCellMargin = 20;
} // namespace

LMIndexView::LMIndexView(QWidget *parent) : BRPrintsImageView(parent)
{
    setBackgroundColorWhite(1.0f);
    setDisplaysImageCaptions(false);
    setDisplaysImageDates(false);
    setDisplaysImageRatings(false);
    setDisplaysImageKeywords(false);
    setDrawsShadows(false);
    setDrawsBordersAroundImages(false);
}

std::shared_ptr<LMPrintImageViewCell> LMIndexView::newPrintCell() const
{
    return std::make_shared<LMPrintIndexImageViewCell>();
}

void LMIndexView::setImages(const QList<QVariantMap> &records)
{
    removeAllImages();
    QVariantList list;
    QList<int> counts;
    for (const QVariantMap &record : records) {
        list.append(record);
        counts.append(1);
    }
    if (!list.isEmpty())
        addImagesWithAttributes(list, counts);
}

void LMIndexView::setPageSize(const QSizeF &size)
{
    m_pageSize = size;
    setSizeByZoomValue(1.0f);
}

void LMIndexView::setSizeByZoomValue(float)
{
    m_thumbnailSize = float(m_pageSize.width() / 10.0);
}

QSizeF LMIndexView::pageCellSize() const
{
    const float pitch = m_thumbnailSize + kIndexViewCellMargin;
    const float width = float(m_pageSize.width());
    if (pitch <= 0 || width <= 0)
        return {};
    const float perRow = std::max(1.0f, std::floor(width / pitch));
    return QSizeF(std::floor(width / perRow), std::ceil(pitch));
}

int LMIndexView::picturesPerPage() const
{
    const QSizeF cell = pageCellSize();
    if (cell.width() <= 0 || cell.height() <= 0)
        return 1;
    const double columns = std::floor(m_pageSize.width() / cell.width());
    const double rows = std::floor(m_pageSize.height() / cell.height());
    return std::max(1, int(columns * rows));
}

void LMIndexView::drawPage(QPainter &painter)
{
    // The page comes cleared to white: filling it again cost a pass over
    // every pixel of each page.
    // Smooth scaling but no antialiasing, as the prints grid draws its
    // cells: with antialiasing on, the scaled previews at fractional
    // positions made a page's drawing about ten times slower.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF cell = pageCellSize();
    const int columns = cell.width() > 0 ? std::max(1, int(m_pageSize.width() / cell.width())) : 1;
    // Every cell made, each with the preview it prints from.
    images();
    for (int index = 0; index < numberOfImages(); ++index) {
        BRImageViewCell *made = objectAtIndex(index);
        if (!made || !made->image())
            continue;
        made->setRepresentation(made->image()->midImage());
        if (made->representation().isNull())
            continue;
        const QRectF frame(QPointF((index % columns) * cell.width(), (index / columns) * cell.height()), cell);
        made->drawInFrame(painter, frame, *this);
    }
    painter.restore();
}
