/*
 * Lays out and paints one row that pairs a font name with a pop-up of replacement fonts. The name
 * and label are painted by hand, while the pop-up is a child widget placed on each resize. All
 * positions are worked out from the right edge: the pop-up first, then the label beside it, then
 * the name in what is left. A choice in the pop-up goes to the controller, which reads the row's
 * name and index back from the cell.
 */
#include "chrome/LMFontMappingCell.h"

#include <QFontMetrics>
#include <QPainter>

#include "helpers/LMConfiguration.h"
#include "chrome/LMChromeFont.h"
#include "chrome/LMFontSheetController.h"
#include "chrome/LMPopUpButton.h"

namespace {
constexpr int kPopUpInset = 2;
constexpr int kLabelGap = 20;
constexpr int kNameIndent = 20;
constexpr qreal kTextSize = 12;
} // namespace

LMFontMappingCell::LMFontMappingCell(QWidget *parent)
    : QWidget(parent)
    , m_popup(new LMPopUpButton(this))
{
    // The activated signal comes from the user's choice only, so refilling the menu in code does
    // not reach the controller.
    connect(m_popup, &QComboBox::activated, this, [this] {
        if (m_controller)
            m_controller->changeSurrogate(this);
    });
}

void LMFontMappingCell::setController(LMFontSheetController *controller)
{
    m_controller = controller;
    fillMenu();
}

void LMFontMappingCell::fillMenu()
{
    // Items keep the order of availableFonts(), because changeSurrogate() uses the pop-up's index
    // to look up the font in that list.
    m_popup->clear();
    for (const QVariant &entry : LMFontSheetController::availableFonts())
        m_popup->addItem(entry.toMap().value(QString::fromLatin1(LMFontSheetController::NameKey)).toString());
}

void LMFontMappingCell::setName(const QString &name)
{
    m_name = name;
    update();
}

void LMFontMappingCell::setObjectValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        setName(value.toString());
}

QRect LMFontMappingCell::popupFrame() const
{
    // In a row 560 wide and 36 high this gives x = 560 - 2 - 200 = 358 and y = 18 - 12 = 6.
    return QRect(width() - kPopUpInset - PopUpWidth, height() / 2 - PopUpHeight / 2, PopUpWidth, PopUpHeight);
}

QRect LMFontMappingCell::labelRect() const
{
    const QFontMetrics metrics(LMChromeFont::systemFont(kTextSize, true));
    const QString label = LMConfiguration::shared()->localizedString(QString::fromLatin1(ReplaceWithKey));
    const int labelWidth = metrics.horizontalAdvance(label);
    const QRect popup = popupFrame();
    return QRect(popup.x() - kLabelGap - labelWidth, popup.center().y() - metrics.height() / 2, labelWidth,
                 metrics.height());
}

QRect LMFontMappingCell::nameRect() const
{
    const QFontMetrics metrics(LMChromeFont::systemFont(kTextSize, true));
    // In a narrow row the right edge stops at the indent, so the width falls to 0 and never below.
    const int right = std::max(kNameIndent, labelRect().x() - 8);
    return QRect(kNameIndent, height() / 2 - metrics.height() / 2, right - kNameIndent, metrics.height());
}

void LMFontMappingCell::resizeEvent(QResizeEvent *)
{
    m_popup->setGeometry(popupFrame());
}

void LMFontMappingCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont font = LMChromeFont::systemFont(kTextSize, true);
    painter.setFont(font);
    const QString label = LMConfiguration::shared()->localizedString(QString::fromLatin1(ReplaceWithKey));
    painter.setPen(Qt::darkGray);
    painter.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, label);
    painter.setPen(Qt::black);
    const QRect nameArea = nameRect();
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_name, Qt::ElideMiddle, nameArea.width()));
}
