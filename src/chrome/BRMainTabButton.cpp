/*
 * Paints one tab in layers: a picture for the current state, or a drawn gradient tab when that
 * picture is null, then the title as a shadow with the coloured text over it. The setters defined
 * here store a value and schedule a repaint, and paintEvent reads the fields afresh, so they may
 * be called in any order. The painting replaces the base class's entirely.
 */
#include "chrome/BRMainTabButton.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "helpers/LMConfiguration.h"
#include "helpers/LMFileFormats.h"
#include "chrome/LMChromeFont.h"
#include "chrome/LMChromeImages.h"
#include "platform/Format.h"

namespace {
const QString kNormalImage = QStringLiteral("%@.png");
const QString kActiveImage = QStringLiteral("%@_down.png");
} // namespace

BRMainTabButton::BRMainTabButton(QWidget *parent)
    : LMButton(parent)
{
    // MomentaryChange makes the base class turn checkable off, so the selected look rests on
    // m_active alone and a click does not toggle it.
    setButtonType(MomentaryChange);
    setBordered(false);
}

void BRMainTabButton::setBold(bool bold)
{
    m_bold = bold;
    update();
}

void BRMainTabButton::setFontSize(int size)
{
    m_fontSize = size;
    update();
}

void BRMainTabButton::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void BRMainTabButton::setActive(bool active)
{
    m_active = active;
    update();
}

QString BRMainTabButton::currentImageFileName() const
{
    // An image name of "photo" gives "photo_down.png" while active and "photo.png" otherwise.
    return platform::format(m_active ? kActiveImage : kNormalImage, m_imageName);
}

QFont BRMainTabButton::labelFont() const
{
    return LMChromeFont::systemFont(m_fontSize > 0 ? m_fontSize : DefaultFontSize, m_bold);
}

void BRMainTabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 1.-2. The tab image for the state, stretched over the bounds.
    const QImage image = LMChromeImages::imageAtPath(LMFileFormats::pathForImageWithPath(currentImageFileName()));
    if (image.isNull())
        drawFallbackTab(painter);
    else
        LMChromeImages::draw(painter, image, rect());
    // 3. Nothing more without a label.
    if (m_hideLabel)
        return;
    // 4. A tab without a colour gets grey on a white shadow, and keeps it.
    QColor shadow = QColor::fromRgbF(0.833, 0.833, 0.833);
    if (!m_color.isValid()) {
        m_color = Qt::gray;
        shadow = Qt::white;
    }
    // 5.-6. The translated title in the tab's font.
    const QFont labelFont = this->labelFont();
    const QString title = LMConfiguration::shared()->localizedString(text());
    const QFontMetrics metrics(labelFont);
    // Two pixels less than the widget, the same width as the text area below: a tab 80 wide leaves
    // 78 for the title, and a longer one loses its middle.
    const QString shown = metrics.elidedText(title, Qt::ElideMiddle, width() - 2);
    // 7. One point in, moved down by the offset, as high as the text.
    const QRectF area(1.0, 1.0 + m_offsetPoint.y(), width() - 2.0, metrics.height());
    painter.setFont(labelFont);
    painter.setPen(shadow);
    // The shadow goes first, 1.1 right and down, so that the coloured text covers all but its
    // edge.
    painter.drawText(area.translated(1.1, 1.1), Qt::AlignHCenter | Qt::AlignTop, shown);
    painter.setPen(m_color);
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, shown);
}

void BRMainTabButton::drawFallbackTab(QPainter &painter) const
{
    // The insets keep the outline inside the widget: an 80 x 40 tab gets a 77 x 36 shape.
    const QRectF area = QRectF(rect()).adjusted(1.5, 2.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(area, 6, 6);
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    if (m_active) {
        fill.setColorAt(0, QColor(0xfa, 0xfb, 0xfd));
        fill.setColorAt(1, QColor(0xe6, 0xea, 0xf0));
    } else {
        fill.setColorAt(0, QColor(0xec, 0xee, 0xf1));
        fill.setColorAt(1, QColor(0xd6, 0xda, 0xe0));
    }
    painter.fillPath(path, fill);
    painter.setPen(QColor(0x8b, 0x91, 0x9b));
    painter.drawPath(path);
}
