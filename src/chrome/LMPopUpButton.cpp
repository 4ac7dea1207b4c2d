/*
 * Paints a combo box as a bezel of three images with the current item's title or icon on top. The
 * geometry builds up in steps: the right image's width sets the image rectangle, that sets the
 * title rectangle, and the width hint is worked out from what the title rectangle leaves over.
 * Painting and sizing therefore stay in step as long as both go through these helpers.
 */
#include "chrome/LMPopUpButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "chrome/LMGradientButtonCell.h"

namespace {
constexpr int kTitleInset = 10;
constexpr int kFallbackArrowWidth = 20;
constexpr int kHeight = 22;
} // namespace

LMPopUpButton::LMPopUpButton(QWidget *parent)
    : QComboBox(parent)
{
    setFont(LMChromeFont::systemFont(12));
    setEditable(false);
}

QImage LMPopUpButton::leftImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_select_left"));
}

QImage LMPopUpButton::middleImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_select_middle"));
}

QImage LMPopUpButton::rightImage() const
{
    return LMChromeImages::image(QStringLiteral("ui_select_right"));
}

// Fits the image by height, keeps its proportions and centres it across. A 64 x 32 image in a 60 x
// 19 rectangle at (5, 3) becomes 26 x 13 at (22, 4). An empty size returns early, since the height
// is a divisor.
QRectF LMPopUpButton::interiorImageRect(const QRect &imageRect, const QSize &imageSize)
{
    if (imageSize.isEmpty())
        return {};
    const qreal height = imageRect.height() - 6.0;
    const qreal width = height * imageSize.width() / imageSize.height();
    return QRectF(imageRect.x() + (imageRect.width() - width) / 2, imageRect.y() + 1.0, width, height);
}

QRect LMPopUpButton::imageRectForBounds() const
{
    const QImage right = rightImage();
    const int arrowWidth = right.isNull() ? kFallbackArrowWidth : right.width();
    return rect().adjusted(kTitleInset / 2, 3, -arrowWidth, 0);
}

QSize LMPopUpButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 60;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    const QImage middle = middleImage();
    // The first width reckons with the fallback arrow; widthForWholeTitles uses the real right
    // image and wins when that is wide enough. For a widest title of 70, a 30-point arrow gives
    // 115 against 108.
    return QSize(std::max(widest + kTitleInset + kFallbackArrowWidth + 8, widthForWholeTitles()),
                 middle.isNull() ? kHeight : middle.height());
}

// The widget's current width cancels out, because the title rectangle is a fixed amount narrower:
// 34 with the fallback arrow, so a widest title of 70 needs 105.
int LMPopUpButton::widthForWholeTitles() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    // What the title rectangle leaves beside the title, and a point to round up.
    return widest + (width() - titleRect().width()) + 1;
}

// Undoes the image rectangle's top inset of 3, so that the title is centred over the full height.
QRect LMPopUpButton::titleRect() const
{
    return imageRectForBounds().adjusted(kTitleInset / 2, -3, -4, 0);
}

QSize LMPopUpButton::minimumSizeHint() const
{
    return QSize(60, sizeHint().height());
}

void LMPopUpButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QImage left = leftImage();
    const QImage middle = middleImage();
    const QImage right = rightImage();
    LMGradientButtonCell::drawGradientBezel(painter, rect(), left, middle, right, false);
    if (right.isNull()) {
        // Without images, draw the up and down arrows ourselves.
        const QPointF centre(width() - kFallbackArrowWidth / 2.0, height() / 2.0);
        painter.setPen(QPen(QColor(0x44, 0x48, 0x4f), 1.4));
        painter.drawPolyline(QPolygonF({centre + QPointF(-3, -2), centre + QPointF(0, -5), centre + QPointF(3, -2)}));
        painter.drawPolyline(QPolygonF({centre + QPointF(-3, 2), centre + QPointF(0, 5), centre + QPointF(3, 2)}));
    }
    const qreal opacity = isEnabled() ? 1.0 : 0.5;
    const QIcon icon = itemIcon(currentIndex());
    const QString title = currentText();
    // A title takes precedence over an icon; the icon is drawn only for an item without text.
    // Disabled text gets its own grey, while a disabled icon is drawn at half opacity.
    if (!title.isEmpty() || icon.isNull()) {
        const QRect area = titleRect();
        painter.setPen(isEnabled() ? QColor(0x1e, 0x20, 0x24) : QColor(0x9a, 0x9d, 0xa3));
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(title, Qt::ElideRight, area.width()));
        return;
    }
    const QImage image = icon.pixmap(QSize(64, 64)).toImage();
    const QRectF target = interiorImageRect(imageRectForBounds(), image.size());
    LMChromeImages::draw(painter, image, target, false, opacity);
}
