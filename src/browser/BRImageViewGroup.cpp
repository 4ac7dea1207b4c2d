/*
 * Draws the header above a group of pictures: a line, an optional thumbnail, the name and the
 * count below it, read from the group's dictionary. drawInFrame resets the used rectangle, which
 * the thumbnail step and drawTextInFrame then enlarge, so the text step relies on running after
 * that reset. In measure-only mode the sizes are worked out alike and the thumbnail and texts are
 * not painted, but the background and the line still are, so a painter is needed there too.
 */
#include "browser/BRImageViewGroup.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "helpers/LMLocalizedString.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"

namespace {

const QString kNameKey = QStringLiteral("name");
const QString kCountKey = QStringLiteral("count");
const QString kDrawImageKey = QStringLiteral("drawImage");
const QString kImagePathKeyImageViewGroup = QStringLiteral("ImagePath");

} // namespace

QFont BRImageViewGroupHost::groupFont() const
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

QFont BRImageViewGroupHost::smallGroupFont() const
{
    QFont font;
    font.setPixelSize(9);
    return font;
}

// Follows groupFont, so a host that overrides the font moves the count line as well.
float BRImageViewGroupHost::groupHeight() const
{
    const QFontMetricsF metrics(groupFont());
    return float(metrics.ascent() + metrics.descent() + 4);
}

bool BRImageViewGroup::drawsThumbnail() const
{
    return m_group.value(kDrawImageKey).toBool();
}

void BRImageViewGroup::drawInFrame(QPainter &painter, const QRectF &frame, const BRImageViewGroupHost &view)
{
    // The grid always has a background colour; the event details bar keeps its gradient.
    if (view.backgroundColor().isValid())
        painter.fillRect(frame, view.backgroundColor());
    painter.save();
    // Without antialiasing the one-pixel line stays crisp instead of spreading over two rows.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(view.borderColor(), 1));
    painter.drawLine(QPointF(frame.x(), frame.y() + 4), QPointF(frame.right(), frame.y() + 4));
    painter.restore();
    // Reset before the early return, so a header without a group reports an empty size and not
    // that of the last drawing.
    m_usedRect = QRectF(frame.topLeft(), QSizeF());
    if (m_group.isEmpty())
        return;
    const qreal t = 4;
    m_usedRect.moveTo(frame.x(), frame.y() + 2 + t);
    QRectF text = frame;
    if (drawsThumbnail()) {
        if (!m_measureOnly)
            drawThumbnailInFrame(painter, QRectF(frame.x() + kThumbnailLeft, frame.y() + 2 + t, kThumbnailSide,
                                                 kThumbnailSide));
        // From 0 this gives 47 + 32 + 2 + 4 = 85. The texts then raise the width by maximum rather
        // than adding to it: a title 100 wide makes it 145.
        m_usedRect.setWidth(m_usedRect.width() + 47 + kThumbnailSide + 2 + t);
        // The thumbnail ends at 12 + 32 = 44 and the shifted title starts at 35 + 10 = 45, so they
        // do not overlap.
        text.adjust(kThumbnailShift, 0, 0, 0);
    }
    drawTextInFrame(painter, text, view);
}

void BRImageViewGroup::drawTextInFrame(QPainter &painter, const QRectF &frame, const BRImageViewGroupHost &view)
{
    if (m_group.isEmpty())
        return;
    const qreal titleTop = 7;
    const qreal countTop = 5;
    const QString title = m_group.value(kNameKey).toString();
    const QFontMetricsF titleMetrics(view.groupFont());
    const QSizeF titleSize(titleMetrics.horizontalAdvance(title), titleMetrics.height());
    painter.setPen(view.borderColor());
    if (!m_measureOnly) {
        painter.setFont(view.groupFont());
        painter.drawText(QRectF(QPointF(frame.x() + kTitleLeft, frame.y() + titleTop), titleSize), title);
    }
    m_usedRect.setWidth(std::max(m_usedRect.width(), titleSize.width() + 45));
    m_usedRect.setHeight(std::max(m_usedRect.height(), titleTop + titleSize.height()));

    const QString count = countText(m_group.value(kCountKey).toInt());
    const QFontMetricsF countMetrics(view.smallGroupFont());
    const QSizeF countSize(countMetrics.horizontalAdvance(count), countMetrics.height());
    if (!m_measureOnly) {
        painter.setFont(view.smallGroupFont());
        painter.drawText(QRectF(QPointF(frame.x() + kCountLeft, frame.y() + view.groupHeight() + countTop), countSize),
                         count);
    }
    m_usedRect.setWidth(std::max(m_usedRect.width(), countSize.width() + 12));
    m_usedRect.setHeight(std::max(m_usedRect.height(), countTop + view.groupHeight() + 35 + countSize.height()));
}

void BRImageViewGroup::drawThumbnailInFrame(QPainter &painter, const QRectF &square)
{
    const auto image = BRImagePool::pool()->addImageAtPath(m_group.value(kImagePathKeyImageViewGroup).toString());
    if (!image)
        return;
    // A small preview, loaded now: headers are few and drawn once each.
    const QImage preview = image->synchron_loadSmallImage();
    if (preview.isNull())
        return;
    const qreal w = preview.width();
    const qreal h = preview.height();
    // Scaling by the shorter side makes the preview cover the square; the rest is cropped evenly
    // at both ends. For 160 x 120 and a side of 32, overX is 40 source pixels, 20 from each side,
    // leaving 120 x 120.
    const qreal scale = square.width() / std::min(w, h);
    QRectF source(0, 0, w, h);
    const qreal overX = (w * scale - square.width()) / scale;
    const qreal overY = (h * scale - square.height()) / scale;
    // Less than a hundredth of a drawn pixel is rounding and is not cropped.
    if (overX > 0.01 / scale)
        source.adjust(overX / 2, 0, -overX / 2, 0);
    if (overY > 0.01 / scale)
        source.adjust(0, overY / 2, 0, -overY / 2);
    QPainterPath clip;
    // The clip lies 3 inside the square, so 26 of its 32 pixels show each way, with rounded
    // corners.
    clip.addRoundedRect(square.adjusted(3, 3, -3, -3), 6, 6);
    painter.save();
    painter.setClipPath(clip);
    painter.drawImage(square, preview, source);
    painter.restore();
}

QString BRImageViewGroup::countText(int count)
{
    // Only exactly 1 takes the singular; 0, also the result of a missing count, takes the plural.
    return LMLocalizedString(count == 1 ? QStringLiteral("%d image") : QStringLiteral("%d images"), count);
}
