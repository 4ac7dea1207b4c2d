/*
 * Builds the payment page: a selector on top, a stack with one form per kind of payment, and one
 * message line shared by all forms. The page holds and reads out what is typed, while the checks
 * and message keys come from LMPaymentRules. Nothing in this code fills the payment and card type
 * lists or switches the stack; callers do that through the accessors. The year list is empty until
 * setExpiryYears is called.
 */
#include "order/LMPaymentPage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// Appends a page to the stack and returns its form, whose parent widget is that page. The order of
// the calls fixes the stack index, which has to match LMPaymentRules::SubPage: card 0, bank 1,
// invoice 2, external 3, at the store 4. A new form belongs at the end, or the existing numbers
// shift.
QFormLayout *paymentPageForm(QStackedWidget *tabs)
{
    auto *page = new QWidget(tabs);
    auto *form = new QFormLayout(page);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    tabs->addWidget(page);
    return form;
}

} // namespace

LMPaymentPage::LMPaymentPage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Payment"), QStringLiteral("Choose how you want to pay."), parent)
{
    QFormLayout *form = addForm();
    m_selector = new QComboBox(this);
    form->addRow(localized(QStringLiteral("Payment method:")), m_selector);
    m_tabs = new QStackedWidget(this);
    content()->addWidget(m_tabs);

    // Card
    QFormLayout *card = paymentPageForm(m_tabs);
    QWidget *cardPage = card->parentWidget();
    m_ccSelector = new QComboBox(cardPage);
    m_holder = new QLineEdit(cardPage);
    m_number = new QLineEdit(cardPage);
    m_month = new QComboBox(cardPage);
    // Two digits each, "01" to "12", in calendar order, so an item's index is its month less one;
    // resetExpiry relies on that.
    for (int month = 1; month <= 12; ++month)
        m_month->addItem(QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')));
    m_year = new QComboBox(cardPage);
    auto *expiry = new QHBoxLayout;
    expiry->addWidget(m_month);
    expiry->addWidget(m_year);
    expiry->addStretch(1);
    m_cvv = new QLineEdit(cardPage);
    m_cvv->setEchoMode(QLineEdit::Password);
    m_cvv->setMaxLength(4);
    m_cvvInfo = new QPushButton(QStringLiteral("?"), cardPage);
    m_cvvInfo->setToolTip(localized(QStringLiteral("Card Verification Value")));
    auto *cvvRow = new QHBoxLayout;
    cvvRow->addWidget(m_cvv);
    cvvRow->addWidget(m_cvvInfo);
    cvvRow->addStretch(1);
    card->addRow(localized(QStringLiteral("Card type:")), m_ccSelector);
    card->addRow(localized(QStringLiteral("Card holder:")), m_holder);
    card->addRow(localized(QStringLiteral("Card number:")), m_number);
    card->addRow(localized(QStringLiteral("Expiry date:")), expiry);
    card->addRow(localized(QStringLiteral("Verification value:")), cvvRow);

    // Bank account
    QFormLayout *bank = paymentPageForm(m_tabs);
    QWidget *bankPage = bank->parentWidget();
    m_debitHolder = new QLineEdit(bankPage);
    m_debitNumber = new QLineEdit(bankPage);
    m_bankCode = new QLineEdit(bankPage);
    m_bankName = new QLineEdit(bankPage);
    bank->addRow(localized(QStringLiteral("Account holder:")), m_debitHolder);
    bank->addRow(localized(QStringLiteral("Account number:")), m_debitNumber);
    bank->addRow(localized(QStringLiteral("Bank code:")), m_bankCode);
    bank->addRow(localized(QStringLiteral("Bank name:")), m_bankName);

    // Invoice
    QFormLayout *invoice = paymentPageForm(m_tabs);
    QLabel *invoiceText = plainLabel(invoice->parentWidget(), localized(QStringLiteral("Invoice Text")));
    invoiceText->setWordWrap(true);
    invoice->addRow(invoiceText);

    // A payment form in the browser
    QFormLayout *external = paymentPageForm(m_tabs);
    QLabel *externalText = plainLabel(external->parentWidget(), localized(QStringLiteral("External Payment Text")));
    externalText->setWordWrap(true);
    m_openBrowser = new QPushButton(localized(QStringLiteral("Open Payment Form")), external->parentWidget());
    external->addRow(externalText);
    external->addRow(m_openBrowser);

    // Paid at the store: nothing to type, nothing sent.
    QFormLayout *atStore = paymentPageForm(m_tabs);
    QLabel *atStoreText = plainLabel(atStore->parentWidget(), localized(QStringLiteral("Paid At The Store Text")));
    atStoreText->setWordWrap(true);
    atStore->addRow(atStoreText);

    // Added below the stack and not inside a form, so one label serves whichever sub-page is
    // showing.
    m_error = addFieldMessage();
    content()->addStretch(1);
}

// Without a selection the item data would convert to 0, which is a payment code of its own, hence
// the separate -1.
int LMPaymentPage::selectedTag() const
{
    return m_selector->currentIndex() < 0 ? -1 : m_selector->currentData().toInt();
}

// The fields are returned unchecked and untrimmed; month and year are the texts of their lists,
// such as "03". The brand is passed in because the list shows a card type's title, not necessarily
// its brand.
LMPaymentRules::Card LMPaymentPage::card(const QString &brand) const
{
    return {brand, m_holder->text(), m_number->text(), m_month->currentText(), m_year->currentText(), m_cvv->text()};
}

LMPaymentRules::Bank LMPaymentPage::bank() const
{
    return {m_debitHolder->text(), m_debitNumber->text(), m_bankCode->text(), m_bankName->text()};
}

// Replacing the list loses the selection, so the expiry is set anew and the month goes back to the
// current one as well.
void LMPaymentPage::setExpiryYears(const QStringList &years)
{
    m_year->clear();
    m_year->addItems(years);
    resetExpiry();
}

// In July the month index becomes 6, the item "07". The first year is taken as the earliest; an
// empty year list gets index -1, no selection.
void LMPaymentPage::resetExpiry()
{
    // The earliest date a card may still carry, rather than one long past.
    m_month->setCurrentIndex(QDate::currentDate().month() - 1);
    m_year->setCurrentIndex(m_year->count() > 0 ? 0 : -1);
}

// Also puts the expiry back, since it is part of the card data. The chosen payment type, the card
// type and the message line stay as they are.
void LMPaymentPage::clearSecrets()
{
    for (QLineEdit *field : {m_number, m_holder, m_cvv, m_debitHolder, m_debitNumber, m_bankCode, m_bankName})
        field->clear();
    resetExpiry();
}

// Each field leads to one widget: a wrong expiry date focuses the month, and a wrong account
// number focuses the number although its message names the holder too. Field::None leaves the
// widget null, so the message is emptied and the focus stays where it is.
void LMPaymentPage::showWrongField(LMPaymentRules::Field field)
{
    using F = LMPaymentRules::Field;
    QWidget *widget = nullptr;
    switch (field) {
    case F::CardHolder:
        widget = m_holder;
        break;
    case F::CardNumber:
        widget = m_number;
        break;
    case F::CardExpiry:
        widget = m_month;
        break;
    case F::CardCVV:
        widget = m_cvv;
        break;
    case F::AccountNumber:
        widget = m_debitNumber;
        break;
    case F::BankCode:
        widget = m_bankCode;
        break;
    case F::None:
        break;
    }
    m_error->setText(field == F::None ? QString() : localized(LMPaymentRules::messageKeyForField(field)));
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}
