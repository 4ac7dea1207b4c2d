/*
 * Shows the postal address form and converts between its widgets and LMAddressRules::Address.
 * address() reads the form, and setAddressFields writes the text fields back without touching the
 * country or the state list. showStates switches the state row between free text and a list, and
 * address() reports that switch as stateListed. showWrongField turns a verdict of LMAddressRules
 * into a message and a focused field.
 */
#include "order/LMAddressPage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

LMAddressPage::LMAddressPage(QWidget *parent)
    : LMOrderPage(QStringLiteral("Shipping Address"), QStringLiteral("Shipping Address Text"), parent)
{
    QFormLayout *form = addForm();
    // Creates one labelled text field and adds it as the next form row, so the order of the calls
    // below is the order on the page.
    const auto field = [&](const QString &key) {
        auto *edit = new QLineEdit(this);
        form->addRow(localized(key), edit);
        return edit;
    };
    m_company = field(QStringLiteral("Company:"));
    m_firstname = field(QStringLiteral("First name:"));
    m_lastname = field(QStringLiteral("Last name:"));
    m_street = field(QStringLiteral("Street:"));
    m_zip = field(QStringLiteral("Postal code:"));
    m_city = field(QStringLiteral("City:"));
    m_country = new QComboBox(this);
    form->addRow(localized(QStringLiteral("Country:")), m_country);

    // Text field and list share one form row under one label; showStates hides one and shows the
    // other.
    auto *stateRow = new QWidget(this);
    auto *stateLayout = new QHBoxLayout(stateRow);
    stateLayout->setContentsMargins(0, 0, 0, 0);
    m_state = new QLineEdit(stateRow);
    m_statePopUp = new QComboBox(stateRow);
    m_statePopUp->setPlaceholderText(localized(QStringLiteral("Choose a state")));
    m_statePopUp->hide();
    stateLayout->addWidget(m_state);
    stateLayout->addWidget(m_statePopUp, 1);
    m_stateLabel = new QLabel(localized(QStringLiteral("State:")), this);
    form->addRow(m_stateLabel, stateRow);

    m_addressBook = new QPushButton(localized(QStringLiteral("From a Contact File…")), this);
    auto *row = new QHBoxLayout;
    row->addWidget(m_addressBook);
    row->addStretch(1);
    content()->addLayout(row);
    m_error = addFieldMessage();
    content()->addStretch(1);
}

void LMAddressPage::showWrongField(LMAddressRules::Field field)
{
    using F = LMAddressRules::Field;
    QWidget *widget = nullptr;
    switch (field) {
    case F::Firstname:
        widget = m_firstname;
        break;
    case F::Lastname:
        widget = m_lastname;
        break;
    // A missing and a refused street lead to the same field; the message tells them apart, and the
    // postal code works alike.
    case F::Street:
    case F::StreetInvalid:
        widget = m_street;
        break;
    case F::Zip:
    case F::ZipInvalid:
        widget = m_zip;
        break;
    case F::City:
        widget = m_city;
        break;
    case F::Country:
        widget = m_country;
        break;
    case F::State:
        // LMAddressRules reports State for a listed state, so the list is the widget on show here.
        widget = m_statePopUp;
        break;
    case F::None:
        break;
    }
    m_error->setText(field == F::None ? QString() : localized(LMAddressRules::messageKeyForField(field)));
    if (widget)
        widget->setFocus(Qt::OtherFocusReason);
}

void LMAddressPage::showStates(const QVariantMap &subdivisions)
{
    m_statePopUp->clear();
    if (subdivisions.isEmpty()) {
        m_statePopUp->hide();
        m_state->show();
        return;
    }
    QStringList codes = subdivisions.keys();
    std::sort(codes.begin(), codes.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    // The name is what the customer sees, the code is the item's data: for NY with the name New
    // York, selectStateCode finds the item by NY.
    for (const QString &code : codes)
        m_statePopUp->addItem(subdivisions.value(code).toString(), code);
    m_state->hide();
    m_statePopUp->show();
}

bool LMAddressPage::showsStateList() const
{
    // isHidden tells whether the list itself was hidden; isVisible would also be false while the
    // whole page is not on screen.
    return !m_statePopUp->isHidden();
}

bool LMAddressPage::selectCountryTitled(const QString &title)
{
    const int index = m_country->findText(title, Qt::MatchExactly);
    if (index >= 0)
        m_country->setCurrentIndex(index);
    return index >= 0;
}

bool LMAddressPage::selectCountryCode(const QString &code)
{
    const int index = m_country->findData(code);
    if (index >= 0)
        m_country->setCurrentIndex(index);
    return index >= 0;
}

bool LMAddressPage::selectStateCode(const QString &code)
{
    // An empty code is not looked up, and an unknown one leaves the choice as it was.
    const int index = code.isEmpty() ? -1 : m_statePopUp->findData(code);
    if (index >= 0)
        m_statePopUp->setCurrentIndex(index);
    return index >= 0;
}

void LMAddressPage::clearStateChoice()
{
    // Index -1 brings up the placeholder, and address() then leaves stateTitle empty.
    m_statePopUp->setCurrentIndex(-1);
}

LMAddressRules::Address LMAddressPage::address() const
{
    LMAddressRules::Address a;
    a.company = m_company->text();
    a.firstname = m_firstname->text();
    a.lastname = m_lastname->text();
    a.street = m_street->text();
    a.zip = m_zip->text();
    a.city = m_city->text();
    a.state = m_state->text();
    a.stateListed = showsStateList();
    if (a.stateListed && m_statePopUp->currentIndex() >= 0)
        a.stateTitle = m_statePopUp->currentText();
    a.countryTitle = m_country->currentText();
    // With no country selected the data is an invalid variant, which becomes an empty code.
    a.countryCode = m_country->currentData().toString();
    return a;
}

void LMAddressPage::setAddressFields(const LMAddressRules::Address &a)
{
    m_company->setText(a.company);
    m_firstname->setText(a.firstname);
    m_lastname->setText(a.lastname);
    m_street->setText(a.street);
    m_zip->setText(a.zip);
    m_city->setText(a.city);
    m_state->setText(a.state);
}
