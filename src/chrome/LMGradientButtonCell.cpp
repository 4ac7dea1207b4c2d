/*
 * Draws a button in two passes: a bezel from three image slices, then the title and picture over
 * it. drawBezel() settles whether the button looks pressed and passes its images to
 * drawGradientBezel(), which places them with sliceRects() or paints a gradient when there are
 * none. drawInterior() centres its content in the same bounds, without regard to the slices.
 */
#include "chrome/LMGradientButtonCell.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"

QList<QRect> LMGradientButtonCell::sliceRects(const QRect &bounds, const QSize &left, const QSize &middle,
                                              const QSize &right, bool pressed)
{
    // 3. One point higher when pressed.
    const int x = bounds.x();
    const int y = bounds.y() - (pressed ? 1 : 0);
    const int width = bounds.width();
    // 4. Ends at their own size, the middle stretched between them.
    const QRect leftRect = left.isEmpty() ? QRect() : QRect(QPoint(x, y), left);
    // With bounds 100 wide at x 0, a left end of 6 and a right end of 8, the right slice starts at
    // 92 and the middle covers 86 pixels from x 6.
    const QRect rightRect = right.isEmpty() ? QRect() : QRect(QPoint(x + width - right.width(), y), right);
    const int middleWidth = width - (left.isEmpty() ? 0 : left.width()) - (right.isEmpty() ? 0 : right.width());
    // When the ends fill the width or overlap, the middle is left out. Heights come from the
    // images, not from the bounds.
    const QRect middleRect = middle.isEmpty() || middleWidth <= 0
        ? QRect()
        : QRect(x + (left.isEmpty() ? 0 : left.width()), y, middleWidth, middle.height());
    // The order left, middle, right matters, as drawGradientBezel() picks the slices by index.
    return {leftRect, middleRect, rightRect};
}

void LMGradientButtonCell::drawGradientBezel(QPainter &painter, const QRect &bounds, const QImage &left,
                                             const QImage &middle, const QImage &right, bool pressed)
{
    // One image is enough to avoid this fallback; the slices without an image then stay blank.
    if (left.isNull() && middle.isNull() && right.isNull()) {
        // No edition images: a plain rounded bezel in the same spirit.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel outline on pixels, so it stays sharp and
        // inside the bounds.
        const QRectF area = QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(area.topLeft(), area.bottomLeft());
        // Pressed swaps the two stops, turning the gradient over just as the images are turned
        // over.
        fill.setColorAt(pressed ? 1 : 0, QColor(0xfb, 0xfb, 0xfc));
        fill.setColorAt(pressed ? 0 : 1, QColor(0xd5, 0xd9, 0xdf));
        QPainterPath path;
        path.addRoundedRect(area, 4, 4);
        painter.fillPath(path, fill);
        painter.setPen(QColor(0x8f, 0x95, 0x9e));
        painter.drawPath(path);
        painter.restore();
        return;
    }
    // 2. Pressed shows the images upside down; 5. a missing end draws nothing.
    const QList<QRect> rects = sliceRects(bounds, left.size(), middle.size(), right.size(), pressed);
    LMChromeImages::draw(painter, left, rects.at(0), pressed);
    LMChromeImages::draw(painter, middle, rects.at(1), pressed);
    LMChromeImages::draw(painter, right, rects.at(2), pressed);
}

void LMGradientButtonCell::drawBezel(QPainter &painter, const QRect &bounds, bool highlighted, bool hasMenu) const
{
    drawGradientBezel(painter, bounds, m_leftImage, m_middleImage, m_rightImage,
                      looksPressed(highlighted, hasMenu));
}

QFont LMGradientButtonCell::titleFont() const
{
    // The title is bold unless the regular font was asked for.
    return LMChromeFont::systemFont(TitlePointSize, !m_useRegularFont);
}

QColor LMGradientButtonCell::titleColor(bool enabled)
{
    return enabled ? QColor(Qt::black) : QColor(Qt::gray);
}

void LMGradientButtonCell::drawInterior(QPainter &painter, const QRect &bounds, const QString &title,
                                        const QImage &image, bool highlighted, bool enabled) const
{
    if (!title.isEmpty()) {
        const QFont font = titleFont();
        const QFontMetrics metrics(font);
        // Leaves 8 pixels free in total; a longer title loses its middle, so its start and end
        // stay readable.
        const QString shown = metrics.elidedText(title, Qt::ElideMiddle, bounds.width() - 8);
        const int textWidth = metrics.horizontalAdvance(shown);
        painter.save();
        painter.setFont(font);
        painter.setPen(titleColor(enabled));
        // Centred in both directions: a text 41 wide in bounds 100 wide at x 0 starts at 29.5.
        const QPointF origin(bounds.x() + (bounds.width() - textWidth) / 2.0,
                             bounds.y() + (bounds.height() - metrics.height()) / 2.0);
        // drawText() clips to this rectangle, so it is one pixel wider than the measured text.
        painter.drawText(QRectF(origin, QSizeF(textWidth + 1, metrics.height())), Qt::AlignLeft | Qt::AlignTop,
                         shown);
        painter.restore();
    }
    if (!image.isNull()) {
        QRect imageRect(QPoint(), image.size());
        imageRect.moveCenter(bounds.center());
        // The picture moves up and left by one pixel while highlighted; the title stays in place.
        // This follows highlighted alone, whereas the bezel also takes the menu into account.
        if (highlighted)
            imageRect.translate(-1, -1);
        // A disabled button shows its picture at half opacity, to match the grey title.
        LMChromeImages::draw(painter, image, imageRect, false, enabled ? 1.0 : 0.5);
    }
}
