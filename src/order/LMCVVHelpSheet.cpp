/*
 * Shows a fixed help text under a bold title in a small window-modal dialog, which its OK button
 * closes.
 */
#include "order/LMCVVHelpSheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "order/LMOrderPage.h"

LMCVVHelpSheet::LMCVVHelpSheet(QWidget *parent) : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(LMOrderPage::localized(QStringLiteral("Card Verification Value")));
    auto *layout = new QVBoxLayout(this);
    QLabel *title = LMOrderPage::plainLabel(this, LMOrderPage::localized(QStringLiteral("Card Verification Value")));
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
    QLabel *text = LMOrderPage::plainLabel(this, LMOrderPage::localized(QStringLiteral("CVV help text")));
    text->setWordWrap(true);
    // A wrapping label can be squeezed narrow and tall; the minimum keeps the lines at a readable
    // length.
    text->setMinimumWidth(360);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(LMOrderPage::localized(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
    // The AcceptRole of the button is what makes the box emit accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addWidget(buttons);
}
