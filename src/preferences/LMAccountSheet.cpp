/*
 * Lays out the customer form and converts between its controls and the lab's key-to-value map. The
 * filling methods use calls that emit neither textEdited nor activated, so those two signals mark
 * just the customer's own changes, which are collected by key. userData() weighs the form against
 * the lab's last data and those keys to decide what goes back. The country pop-up must be filled
 * before a country can be selected, and the state text must be set before its pop-up is built.
 * Requests and rule checks are left to whoever receives the signals.
 */
#include "preferences/LMAccountSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "core/LMCountryNames.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "model/protocol/TMSProtocol.h"

namespace {
QString tr_(const char *key)
{
    return LMLocalizedString(QString::fromUtf8(key));
}

QLineEdit *textField(QWidget *parent, bool secret = false)
{
    auto *field = new QLineEdit(parent);
    if (secret) {
        field->setEchoMode(QLineEdit::Password);
        // The hints also ask an on-screen keyboard not to predict or keep the text, which the echo
        // mode alone does not do.
        field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    }
    field->setMinimumWidth(240);
    return field;
}

QLabel *rowLabel(const char *key, QWidget *parent)
{
    auto *label = new QLabel(tr_(key), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}
} // namespace

LMAccountSheet::LMAccountSheet(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr_("Customer Account"));
    setWindowModality(Qt::WindowModal);

    salutation = new QComboBox(this);
    salutation->addItems({tr_("Mr."), tr_("Mrs.")});
    // Counted before any foreign salutation is added: selectSalutation() cuts the list back to
    // this length, here 2.
    m_ownSalutations = salutation->count();
    salutation->setPlaceholderText(tr_("Salutation"));
    login = textField(this);
    email = textField(this);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    password = textField(this, true);
    passwordConfirm = textField(this, true);
    company = textField(this);
    firstname = textField(this);
    lastname = textField(this);
    street = textField(this);
    zip = textField(this);
    city = textField(this);
    state = textField(this);
    stateButton = new QComboBox(this);
    stateButton->setPlaceholderText(tr_("Choose a state"));
    phonenumber = textField(this);
    countries = new QComboBox(this);
    countries->setPlaceholderText(tr_("Choose a country"));
    acceptsNewsletter = new QCheckBox(tr_("Send me the newsletter"), this);
    openAddressBook = new QPushButton(tr_("Fill In From a Contact File…"), this);

    // The image, the fields and their labels are children of the box, so hiding the box hides the
    // whole question.
    secBox = new QGroupBox(tr_("Security question"), this);
    secImage = new QLabel(secBox);
    secImage->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    secQuestion = textField(secBox);
    secAnswer = textField(secBox);
    auto *secForm = new QFormLayout;
    secForm->addRow(rowLabel("Question:", secBox), secQuestion);
    secForm->addRow(rowLabel("Answer:", secBox), secAnswer);
    auto *secLayout = new QHBoxLayout(secBox);
    secLayout->addWidget(secImage, 0, Qt::AlignTop);
    secLayout->addLayout(secForm);

    m_loginLabel = rowLabel("E-mail address:", this);
    m_emailLabel = rowLabel("E-mail address:", this);
    m_stateLabel = rowLabel("State:", this);
    auto *stateRow = new QHBoxLayout;
    stateRow->setContentsMargins(0, 0, 0, 0);
    stateRow->addWidget(state);
    stateRow->addWidget(stateButton);

    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(m_loginLabel, login);
    form->addRow(m_emailLabel, email);
    form->addRow(rowLabel("Password:", this), password);
    form->addRow(rowLabel("Confirm password:", this), passwordConfirm);
    form->addRow(rowLabel("Salutation:", this), salutation);
    form->addRow(rowLabel("First name:", this), firstname);
    form->addRow(rowLabel("Last name:", this), lastname);
    form->addRow(rowLabel("Company:", this), company);
    form->addRow(rowLabel("Street:", this), street);
    form->addRow(rowLabel("ZIP code:", this), zip);
    form->addRow(rowLabel("City:", this), city);
    form->addRow(rowLabel("Country:", this), countries);
    form->addRow(m_stateLabel, stateRow);
    form->addRow(rowLabel("Phone:", this), phonenumber);
    form->addRow(QString(), acceptsNewsletter);

    m_status = new QLabel(this);
    m_status->setTextFormat(Qt::PlainText);
    saveButton = new QPushButton(tr_("Save"), this);
    saveButton->setDefault(true);
    cancelButton = new QPushButton(tr_("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(openAddressBook);
    buttons->addWidget(m_status, 1);
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);

    // Everything but the bottom row lives in this widget, so setBusy() can lock the form with one
    // call; the buttons need calls of their own.
    m_content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(form);
    contentLayout->addWidget(secBox);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_content);
    layout->addLayout(buttons);

    connect(saveButton, &QPushButton::clicked, this, &LMAccountSheet::saveRequested);
    connect(cancelButton, &QPushButton::clicked, this, &LMAccountSheet::cancelRequested);
    connect(openAddressBook, &QPushButton::clicked, this, &LMAccountSheet::addressBookRequested);
    connect(countries, &QComboBox::activated, this, &LMAccountSheet::countryChosen);
    connect(stateButton, &QComboBox::activated, this, &LMAccountSheet::stateChosen);

    // What the customer changes (never what the lab or a card filled in).
    const QList<QPair<QLineEdit *, QString>> fieldKeys{
        {company, CompanyNameKey}, {firstname, FirstnameKey}, {lastname, LastnameKey}, {street, StreetKey},
        {zip, ZipKey},             {city, CityKey},           {state, StateProvinceKey}, {phonenumber, PhoneNumberKey},
        {secQuestion, SecQuestionKey}, {secAnswer, SecAnswerKey}, {email, TMSUserEmail}};
    // textEdited, unlike textChanged, is not emitted by setText(). The key is copied into the
    // closure because the list is gone when the constructor returns.
    for (const auto &[field, key] : fieldKeys)
        connect(field, &QLineEdit::textEdited, this, [this, key = key] { touch(key); });
    connect(salutation, &QComboBox::activated, this, [this] { touch(SalutationKey); });
    connect(countries, &QComboBox::activated, this, [this] {
        touch(IsoCountryKey);
        touch(CountryKey);
    });
    connect(stateButton, &QComboBox::activated, this, [this] { touch(StateProvinceKey); });
}

void LMAccountSheet::selectSalutation(const QString &text)
{
    // A salutation added for an earlier account goes.
    while (salutation->count() > m_ownSalutations)
        salutation->removeItem(salutation->count() - 1);
    if (text.isEmpty()) {
        salutation->setCurrentIndex(-1);
        return;
    }
    // With the two own entries "Mr." and "Mrs.", a lab value "Frau" is not found, goes in at index
    // 2 and is selected; the next call cuts it off again.
    int index = salutation->findText(text, Qt::MatchExactly);
    if (index < 0) {
        salutation->addItem(text);
        index = salutation->count() - 1;
    }
    salutation->setCurrentIndex(index);
}

void LMAccountSheet::setLoginLabels(const QString &loginLabel, bool separateEmail)
{
    m_loginLabel->setText(loginLabel);
    m_emailLabel->setVisible(separateEmail);
    email->setVisible(separateEmail);
}

void LMAccountSheet::setBusy(bool busy, const QString &status)
{
    // A request already sent cannot be taken back: nothing changes until it answers.
    m_content->setEnabled(!busy);
    openAddressBook->setEnabled(!busy);
    saveButton->setEnabled(!busy);
    cancelButton->setEnabled(!busy);
    m_status->setText(status);
}

// clearForm() and the controller's colour reset and typing checks all walk this list, so a new
// text field has to be added here to take part in them.
QList<QLineEdit *> LMAccountSheet::textFields() const
{
    return {login, email, password, passwordConfirm, company, firstname, lastname, street,
            zip, city, state, phonenumber, secQuestion, secAnswer};
}

// QDialog calls this on Escape and on closing the window. The base method is not called, so the
// sheet stays open until done() is called; that allows a cancel to be ignored during a request.
void LMAccountSheet::reject()
{
    emit cancelRequested();
}

void LMAccountSheet::clearForm()
{
    for (QLineEdit *field : textFields())
        field->clear();
    selectSalutation(QString());
    // If the lab's old data stayed, userData() would put values of an earlier account into the
    // empty fields of a new one.
    m_labUserData.clear();
    m_touchedKeys.clear();
    acceptsNewsletter->setChecked(false);
    // A single country is chosen at once; with none or several on offer, nothing is selected.
    countries->setCurrentIndex(countries->count() == 1 ? 0 : -1);
}

bool LMAccountSheet::hasRequiredFields(bool withEmail) const
{
    QList<const QLineEdit *> required{login, password, passwordConfirm, firstname, lastname, street, zip, city};
    if (withEmail)
        required << email;
    return std::none_of(required.cbegin(), required.cend(), [](const QLineEdit *field) { return field->text().isEmpty(); });
}

// The keys come in case-sensitive order, with "CH" before "at"; sorting turns that into "at",
// "CH". Stable sorting keeps codes that differ only in case in the map's order.
QStringList LMAccountSheet::sortedCodes(const QVariantMap &map)
{
    QStringList codes = map.keys();
    std::stable_sort(codes.begin(), codes.end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return codes;
}

void LMAccountSheet::showCountries(const QVariantMap &countryList, const QHash<QString, QString> &localeIDs)
{
    // Kept so that selectCountryByTitle() can find a country by the lab's name when the pop-up
    // shows a translated one.
    m_labCountryNames = countryList;
    countries->clear();
    const QString language =
        LMCountryNames::languageOfLocalization(LMConfiguration::shared()->currentLocalization());
    // The visible title depends on the language, so the code goes along as item data;
    // chosenCountryCode() reads that.
    for (const QString &code : sortedCodes(countryList))
        countries->addItem(
            LMCountryNames::titleForCountry(code, localeIDs.value(code), countryList.value(code).toString(), language),
            code);
}

QString LMAccountSheet::chosenCountryCode() const
{
    return countries->currentIndex() < 0 ? QString() : countries->currentData().toString();
}

void LMAccountSheet::selectCountryByTitle(const QString &title)
{
    int index = countries->findText(title, Qt::MatchExactly);
    // If the lab says "Germany" and the pop-up shows "Deutschland", the text search fails, the
    // name leads to its code, and the code finds the item. An empty title skips this second
    // search.
    if (index < 0 && !title.isEmpty())
        index = countries->findData(m_labCountryNames.key(title));
    countries->setCurrentIndex(index);
}

void LMAccountSheet::showSubdivisions(const QVariantMap &subdivisions)
{
    stateButton->clear();
    const bool hasSubdivisions = !subdivisions.isEmpty();
    // The text field stays the holder of the value even while hidden: userData() reads only this
    // field, and the pop-up merely offers codes for it.
    state->setHidden(hasSubdivisions);
    stateButton->setHidden(!hasSubdivisions);
    for (const QString &code : sortedCodes(subdivisions))
        stateButton->addItem(subdivisions.value(code).toString(), code);
    // Preselects the entry whose code equals the state text, for example "BY"; without a match the
    // pop-up shows its placeholder. The text itself is left alone.
    stateButton->setCurrentIndex(stateButton->findData(state->text()));
}

void LMAccountSheet::takeChosenState()
{
    state->setText(stateButton->currentIndex() < 0 ? QString() : stateButton->currentData().toString());
}

void LMAccountSheet::fillFromUserData(const QVariantMap &userData, const QString &countryTitle)
{
    const auto text = [&userData](const QString &key) { return userData.value(key).toString(); };
    m_labUserData = userData;
    // userData() may fall back on this entry when no country is selected, so it holds the name the
    // caller passed, not the one in the lab's data.
    m_labUserData.insert(CountryKey, countryTitle);
    m_touchedKeys.clear();
    selectSalutation(text(SalutationKey));
    selectCountryByTitle(countryTitle);
    firstname->setText(text(FirstnameKey));
    lastname->setText(text(LastnameKey));
    company->setText(text(CompanyNameKey));
    street->setText(text(StreetKey));
    phonenumber->setText(text(PhoneNumberKey));
    zip->setText(text(ZipKey));
    city->setText(text(CityKey));
    state->setText(text(StateProvinceKey));
    secQuestion->setText(text(SecQuestionKey));
    secAnswer->setText(text(SecAnswerKey));
    // The value may arrive as text or as a boolean. QVariant::toBool() takes any text other than
    // an empty one, "0" and "false" as true, so with it "no" would tick the box.
    const QVariant newsletter = userData.value(AcceptsNewsletterKey);
    acceptsNewsletter->setChecked(newsletter.typeId() == QMetaType::QString ? extensions::boolValue(newsletter.toString())
                                                                             : newsletter.toBool());
}

// Reads the controls first, then fills gaps from the lab's last data. After the lab sent a ZIP
// code of "8000", an empty field stays empty if the customer emptied it and goes back as "8000"
// otherwise.
QVariantMap LMAccountSheet::userData(const QVariantMap &countryList, bool loginIsEmail, bool loginIsUsername) const
{
    // The lab takes its own name of the country, whatever language the pop-up shows.
    const QString isoCountry = chosenCountryCode();
    const QString countryTitle = countryList.value(isoCountry).toString();
    QVariantMap data{
        {SalutationKey, salutation->currentIndex() < 0 ? QString() : salutation->currentText()},
        {TMSUserEmail, loginIsEmail ? login->text() : email->text()},
        {TMSUserPassword, password->text()},
        {FirstnameKey, firstname->text()},
        {LastnameKey, lastname->text()},
        {StreetKey, street->text()},
        {PhoneNumberKey, phonenumber->text()},
        {ZipKey, zip->text()},
        {CityKey, city->text()},
        {StateProvinceKey, state->text()},
        {CompanyNameKey, company->text()},
        {SecQuestionKey, secQuestion->text()},
        {SecAnswerKey, secAnswer->text()},
        {AcceptsNewsletterKey, acceptsNewsletter->isChecked()},
        {IsoCountryKey, isoCountry},
        {CountryKey, countryTitle},
    };
    if (loginIsUsername)
        data.insert(TMSUsername, login->text());
    // The lab keeps what the customer did not change, whatever the form could show.
    for (const QString &key : {SalutationKey, FirstnameKey, LastnameKey, StreetKey, PhoneNumberKey, ZipKey, CityKey,
                               StateProvinceKey, CompanyNameKey, SecQuestionKey, SecAnswerKey, IsoCountryKey, CountryKey}) {
        const QString lab = m_labUserData.value(key).toString();
        if (data.value(key).toString().isEmpty() && !lab.isEmpty() && !m_touchedKeys.contains(key))
            data.insert(key, lab);
    }
    // The e-mail is left out of the loop above because, when it is the login, it comes from the
    // login field and has no fallback.
    if (!loginIsEmail && email->text().isEmpty() && !m_touchedKeys.contains(TMSUserEmail))
        data.insert(TMSUserEmail, m_labUserData.value(TMSUserEmail).toString());
    return data;
}
