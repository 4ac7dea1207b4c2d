/*
 * Draws one cell from its description map: a title at the bottom and a framed picture fitted into
 * a square above it. drawWithFrame takes the inset off the frame, measures the title in the
 * painter's font and hands the same rectangle and height to both area methods; they must match, or
 * title and picture overlap.
 */
#include "editors/BRBookElementCell.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include "helpers/LMFileFormats.h"

namespace {

const QString kCellTitleKey = QStringLiteral("title");
const QString kCellImageKey = QStringLiteral("image");
// The content starts this far below the cell's top.
constexpr qreal kCellTopInset = 20;

// Bundled pictures of a few kilobytes, read once a run.
QImage bundledElementImage(const QString &storedPath)
{
    // Shared by the cells and keyed by the stored path. A picture that fails to load is kept as a
    // null image too, so it is not tried again.
    static QHash<QString, QImage> images;
    const auto found = images.constFind(storedPath);
    if (found != images.cend())
        return *found;
    const QImage image(LMFileFormats::pathForImageWithPath(storedPath));
    images.insert(storedPath, image);
    return image;
}

} // namespace

BRBookElementCell::BRBookElementCell(const QVariantMap &representedObject)
    : m_object(representedObject)
{
}

QString BRBookElementCell::title() const
{
    return m_object.value(kCellTitleKey).toString();
}

QImage BRBookElementCell::image() const
{
    const QString path = m_object.value(kCellImageKey).toString();
    return path.isEmpty() ? QImage() : bundledElementImage(path);
}

QRectF BRBookElementCell::titleAreaForCellFrame(const QRectF &contentFrame, qreal titleHeight) const
{
    // With content 100 high and a title of 16, the title runs from 77 to 93.
    return {contentFrame.x(), contentFrame.y() + contentFrame.height() - titleHeight - 7, contentFrame.width(),
            titleHeight};
}

QRectF BRBookElementCell::drawAreaForCellFrame(const QRectF &contentFrame, qreal titleHeight) const
{
    // In the same example 76 remain, ending 1 above the title. A cell 90 wide gets a square of 76
    // starting 7 from the left; one 60 wide gets a square of 60 starting 8 down.
    const qreal available = contentFrame.height() - titleHeight - 8;
    const qreal side = std::min(available, contentFrame.width());
    return {contentFrame.x() + std::abs(contentFrame.width() - side) / 2,
            contentFrame.y() + std::abs(available - side) / 2, side, side};
}

void BRBookElementCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool focused) const
{
    const QPalette palette = QApplication::palette();
    if (m_highlighted)
        painter.fillRect(frame, palette.color(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    const QRectF content(frame.x(), frame.y() + kCellTopInset, frame.width(), frame.height() - kCellTopInset);
    const QFontMetricsF metrics(painter.font());
    const qreal titleHeight = metrics.height();
    painter.setPen(palette.color(QPalette::WindowText));
    painter.drawText(titleAreaForCellFrame(content, titleHeight), Qt::AlignCenter, title());
    const QImage picture = image();
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0)
        return;
    const QRectF area = drawAreaForCellFrame(content, titleHeight);
    // One unit on each side is kept for the line around the picture.
    const qreal room = area.width() - 2;
    QSizeF fitted(room * picture.width() / picture.height(), room);
    // With room 74, a 200 by 100 picture first comes out 148 by 74, too wide, and is refitted to
    // 74 by 37.
    if (fitted.width() > room)
        fitted = QSizeF(room, room * picture.height() / picture.width());
    QRectF place(QPointF(0, 0), fitted);
    place.moveCenter(area.adjusted(1, 1, -1, -1).center());
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawRect(place.adjusted(-1, -1, 1, 1));
    painter.drawImage(place, picture);
}
