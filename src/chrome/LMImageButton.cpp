/*
 * Draws an image button whose clickable area follows its picture. imageExtent works out the
 * horizontal span for both hitButton and paintEvent, so a change to the alignment moves the
 * picture and its click area together.
 */
#include "chrome/LMImageButton.h"

#include <QPainter>

#include "chrome/LMChromeImages.h"

LMImageButton::LMImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

void LMImageButton::setImage(const QImage &image)
{
    m_image = image;
    updateGeometry();
    update();
}

void LMImageButton::setAlternateImage(const QImage &image)
{
    m_alternateImage = image;
    // No updateGeometry here, as the size hint depends on the normal image alone.
    update();
}

void LMImageButton::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

std::pair<qreal, qreal> LMImageButton::imageExtent() const
{
    const qreal frameX = 0;
    const qreal frameWidth = width();
    if (m_image.isNull())
        return {frameX, frameWidth};
    const qreal imageWidth = m_image.width();
    if (m_alignment & Qt::AlignLeft)
        return {frameX, imageWidth};
    if (m_alignment & Qt::AlignRight)
        return {frameX + frameWidth - imageWidth, imageWidth};
    // For a button 100 wide and an image 40 wide this gives 50 - 20 = 30, so the image covers 30
    // to 70.
    return {frameX + frameWidth / 2 - imageWidth / 2, imageWidth};
}

bool LMImageButton::hitButton(const QPoint &pos) const
{
    const auto [start, extent] = imageExtent();
    // Both ends are exclusive: with an extent of 30 to 70, x from 31 to 69 hits.
    return pos.x() > start && pos.x() < start + extent && rect().contains(pos);
}

QSize LMImageButton::sizeHint() const
{
    return m_image.isNull() ? QSize(20, 20) : m_image.size();
}

void LMImageButton::paintEvent(QPaintEvent *)
{
    const QImage &shown = isDown() && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (shown.isNull())
        return;
    QPainter painter(this);
    const auto [start, extent] = imageExtent();
    // The width is the normal image's even while the alternate is shown, so an alternate of
    // another width is fitted to it; the height is the shown image's own.
    const QRectF target(start, (height() - shown.height()) / 2.0, extent, shown.height());
    LMChromeImages::draw(painter, shown, target);
    if (isDown() && m_alternateImage.isNull()) {
        // Without an alternate image a press darkens the image itself.
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(target, QColor(0, 0, 0, 60));
    }
}
