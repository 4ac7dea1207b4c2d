/*
 * Draws a title as one centred line on white. The drawing is static, so the widget's paintEvent
 * and a page painted off screen share it, and font size and shortening both follow from the bounds
 * given.
 */
#include "prints/LMIndexTitleView.h"

#include <QFontMetricsF>
#include <QPainter>

#include "chrome/LMChromeFont.h"

void LMIndexTitleView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

namespace {
// The font fills the band but for its golden-section margin.
QFont indexTitleFont(const QRectF &bounds)
{
    QFont font = LMChromeFont::systemFont(12);
    // A band 200 high gives 200 - 118.98, so 81 pixels; the minimum of 1 keeps the size valid for
    // a very flat band.
    font.setPixelSize(std::max(1, int(bounds.height() - bounds.height() / 1.681)));
    return font;
}
} // namespace

QString LMIndexTitleView::titleLine(const QString &title, const QRectF &bounds)
{
    // Measured with the same font drawTitle sets, or the shortened line would not match the width.
    const QFontMetricsF metrics(indexTitleFont(bounds));
    QString line = title;
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return metrics.elidedText(line, Qt::ElideMiddle, bounds.width());
}

void LMIndexTitleView::drawTitle(QPainter &painter, const QRectF &bounds, const QString &title)
{
    painter.save();
    painter.fillRect(bounds, Qt::white);
    painter.setFont(indexTitleFont(bounds));
    painter.setPen(Qt::black);
    painter.drawText(bounds, Qt::AlignCenter | Qt::TextSingleLine, titleLine(title, bounds));
    painter.restore();
}

void LMIndexTitleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawTitle(painter, rect(), m_title);
}
