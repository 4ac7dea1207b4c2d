/*
 * Paints a page row as a picture and a title, both centred across the row. paint() takes text and
 * image from the model and hands them to drawWithFrame(), which sets the picture's square,
 * measures the title and asks the two frame methods where each goes.
 */
#include "editors/LMPageCell.h"

#include <QFontMetricsF>
#include <QPainter>

#include "chrome/LMChromeFont.h"

namespace {
constexpr int kDefaultRowHeight = 100;
} // namespace

LMPageCell::LMPageCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSizeF LMPageCell::titleSize() const
{
    const QFontMetricsF metrics(LMChromeFont::systemFont(TitleFontSize));
    return QSizeF(metrics.horizontalAdvance(m_title), metrics.height());
}

// Picture and title count as one block centred in the row's height: in a row 100 high, an 80 × 60
// picture with a title 14 high starts at (100 - 60 - 14) / 2 = 13.
QRectF LMPageCell::imageViewFrameForCellFrame(const QRectF &cellFrame, QSizeF titleSize) const
{
    const double x = cellFrame.x() + (cellFrame.width() - m_imageCellSize.width()) / 2.0;
    const double y = cellFrame.y() + (cellFrame.height() - m_imageCellSize.height() - titleSize.height()) / 2.0;
    return QRectF(QPointF(x, y), m_imageCellSize);
}

QRectF LMPageCell::stringRectForCellFrame(const QRectF &cellFrame, QSizeF titleSize) const
{
    const double x = cellFrame.x() + (cellFrame.width() - titleSize.width()) / 2.0;
    const double y = cellFrame.y() + cellFrame.height() - titleSize.height() - BottomMargin;
    return QRectF(QPointF(x, y), titleSize);
}

void LMPageCell::drawWithFrame(QPainter &painter, const QRectF &cellFrame, const QImage &image, bool highlighted)
{
    // 1. A square picture over the title.
    const double side = cellFrame.height() - BottomMargin;
    // Must be set before imageViewFrameForCellFrame(), which reads it; a size given through
    // setImageCellSize() is overwritten here.
    m_imageCellSize = QSizeF(side, side);
    // 2. The title's size.
    const QSizeF textSize = titleSize();
    // 3. The picture keeps its proportions inside the square.
    const QRectF imageRect = imageViewFrameForCellFrame(cellFrame, textSize);
    if (!image.isNull()) {
        QSizeF fitted = image.size().toSizeF();
        // In a 95 × 95 square an 80 × 60 thumbnail grows to 95 × 71.25, and the next line centres
        // it.
        fitted.scale(imageRect.size(), Qt::KeepAspectRatio);
        const QRectF target(imageRect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawImage(target, image);
    }
    // 4. The title.
    painter.save();
    painter.setFont(LMChromeFont::systemFont(TitleFontSize));
    painter.setPen(highlighted ? Qt::white : Qt::black);
    painter.drawText(stringRectForCellFrame(cellFrame, textSize), Qt::AlignCenter, m_title);
    painter.restore();
}

// drawWithFrame() changes the cell's size field, which this const method may not do, so a
// temporary cell draws the row.
void LMPageCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool highlighted = option.state & QStyle::State_Selected;
    if (highlighted)
        painter->fillRect(option.rect, option.palette.highlight());
    // Each row draws with its own title; the shared cell only lends its geometry.
    LMPageCell row;
    row.setTitle(index.data(Qt::DisplayRole).toString());
    row.drawWithFrame(*painter, QRectF(option.rect), index.data(Qt::DecorationRole).value<QImage>(), highlighted);
}

// The height is the same for every row, as the list's uniform item sizes require.
QSize LMPageCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), kDefaultRowHeight);
}
