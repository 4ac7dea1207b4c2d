/*
 * Paints a header bar in layers: background first, then the title's shadow, then the title. The
 * background comes from the edition's image or, when that is missing, from a drawn gradient with a
 * bottom line. Setting the title only schedules a repaint, and the text is cut to the current
 * width each time it is painted.
 */
#include "chrome/LMTitleView.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"

namespace {
const QString kHeaderImage = QStringLiteral("titlebg");
constexpr int kHeaderHeight = 20;
constexpr qreal kTitlePointSize = 12;
} // namespace

LMTitleView::LMTitleView(QWidget *parent)
    : QWidget(parent)
{
}

void LMTitleView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

QString LMTitleView::identifier() const
{
    // The title doubles as the identifier, so setTitle() changes both unless a subclass overrides
    // this.
    return m_title;
}

QRect LMTitleView::titleRect() const
{
    return rect();
}

QSize LMTitleView::sizeHint() const
{
    return QSize(200, kHeaderHeight);
}

void LMTitleView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawHeader(painter);
}

void LMTitleView::drawHeader(QPainter &painter) const
{
    // 1.-2. One column of the header image stretched over the bounds.
    const QImage background = LMChromeImages::image(kHeaderImage);
    if (!background.isNull()) {
        // The source is one pixel wide and at most 20 high; an image 12 pixels high gives all its
        // 12 rows.
        painter.drawImage(QRectF(rect()), background,
                          QRectF(0, 0, 1.0, std::min<qreal>(kHeaderHeight, background.height())));
    } else {
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, QColor(0xf4, 0xf5, 0xf7));
        gradient.setColorAt(1, QColor(0xd9, 0xdc, 0xe1));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(0xa9, 0xad, 0xb4));
        painter.drawLine(0, height() - 1, width(), height() - 1);
    }
    // 3. The title, grey with a white shadow, centred and cut in the middle.
    if (m_title.isEmpty())
        return;
    const QFont font = LMChromeFont::systemFont(kTitlePointSize, true);
    painter.setFont(font);
    const QRect area = titleRect().translated(0, 1);
    const QString text = QFontMetrics(font).elidedText(m_title, Qt::ElideMiddle, area.width());
    // The shadow lies one pixel right and down and is drawn first, so that the title covers it.
    painter.setPen(QColor(255, 255, 255, 220));
    painter.drawText(area.translated(1, 1), Qt::AlignCenter, text);
    painter.setPen(QColor(0x55, 0x58, 0x5e));
    painter.drawText(area, Qt::AlignCenter, text);
}
