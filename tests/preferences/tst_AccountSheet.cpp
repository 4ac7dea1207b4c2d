/*
 * Drives a real PreferenceController and its account sheet against a scripted lab and scripted
 * alerts. A typical test activates a small edition, opens the sheet, fills its fields and saves,
 * then compares the lab's recorded calls, the alerts and the delegate's reports. Lab exchanges run
 * on pool threads, so waitForProtocolWork() has to stand between an action that starts one and the
 * checks on its outcome. Whatever shapes the opening of the sheet, such as countries, errors or
 * the login method, is set beforehand.
 */
#include <QtTest>
#include <QThreadPool>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

#include "helpers/ScriptedAlertPresenter.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"

#include "PrefsEdition.h"
#include "PrefsTestHost.h"
#include "ScriptedProtocol.h"

namespace {
// Records how the account sheet ended.
struct RecordingDelegate : PreferenceControllerDelegate
{
    // One entry for each time the controller calls back. A refused or failed save reports too, so
    // an entry with success false does not mean that the sheet has closed.
    struct Report
    {
        bool success;
        QString login, password;
    };
    void preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool success, const QString &login,
                                                       const QString &password) override
    {
        reports << Report{success, login, password};
    }
    QList<Report> reports;
};
} // namespace

// The customer account sheet: the checks before an account goes to the lab,
// its country and subdivision lists, creating and editing an account, and
// filling it from the customer's own address card.
class tst_AccountSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void checks_data();
    void checks();
    void saveRegistersOffTheMainThread();
    void coarseCheckRefusesShortLogin();
    void labErrorKeepsTheSheetOpen();
    void sessionErrorOpensNoSheet();
    void registerPageInsteadOfSheet();
    void oneCountryIsPreselectedWithItsSubdivisions();
    void severalCountriesPreselectNothing();
    void subdivisionsFollowTheChosenCountry();
    void sheetAskedForWhileTheLabIsBusyOpensAfterwards();
    void controllerGoneDuringTheExchange();
    void editAccount();
    void editAccountPageAsksFirst();
    void countriesNamedInTheInterfaceLanguage_data();
    void countriesNamedInTheInterfaceLanguage();
    void unknownLoginMethodOpensNothing();
    void ownAddressCard();
    void openSheetKeepsAnUnrememberedLogin();
    void ownAddressCardInEditModeKeepsLockedFields();
    void screenshot();

private:
    PreferenceController *openCreateSheet(const QVariantMap &bundleKeys = {});
    void fillValidGermanAccount();
    QLineEdit *field(const QString &name) const;
    void chooseCountry(const QString &code);
    QStringList alertTitles();

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PrefsEdition> m_edition;
    std::unique_ptr<PreferenceController> m_controller;
    std::unique_ptr<ScriptedProtocol> m_protocol;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    // The controller is given the addresses of the host and the delegate. Both are plain members
    // that init() assigns anew in place, so their addresses stay the same for all tests.
    PrefsTestHost m_host;
    RecordingDelegate m_delegate;
    QList<QUrl> m_openedUrls;
};

// Runs before each test and each data row, so every one starts with a fresh lab, no alerts and no
// reports. The edition and the controller are left to the test, because their set-up is often what
// it is about.
void tst_AccountSheet::init()
{
    m_home = std::make_unique<TemporaryHome>();
    // Credentials are kept in memory, so that a test neither reads nor changes those of the
    // machine it runs on.
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_protocol = std::make_unique<ScriptedProtocol>();
    // Two countries, so that none is preselected, and listed with the United States first, so that
    // the order in the sheet cannot simply be the lab's.
    m_protocol->countries = {ScriptedProtocol::country("US", "United States", "en_US"),
                             ScriptedProtocol::country("DE", "Germany", "de_DE")};
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    m_host = PrefsTestHost();
    m_delegate = RecordingDelegate();
    m_openedUrls.clear();
}

// Takes things down in the reverse order of use. The controller goes first, as it was handed raw
// pointers to the lab and the host. The lab itself is replaced by the next init(), when the pool
// has no more work for it.
void tst_AccountSheet::cleanup()
{
    m_controller.reset();
    // An exchange the controller left runs on to its end with the lab and settings of this test.
    QThreadPool::globalInstance()->waitForDone();
    m_alerts.reset();
    m_edition.reset();
    // The settings store is forgotten while the temporary home still stands, and the next test
    // cannot see its values.
    BRPreferences::resetForTests();
    m_home.reset();
}

// Opens the sheet for a new account and returns when the lab has answered. The edition is
// activated before the controller is made, so that the controller starts under these bundle keys.
// Tests script the lab and the login method before calling this, as the exchange is over on
// return.
PreferenceController *tst_AccountSheet::openCreateSheet(const QVariantMap &bundleKeys)
{
    m_edition = std::make_unique<PrefsEdition>(bundleKeys);
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    // Replaced before the sheet is asked for, because an edition with a register page opens that
    // page at once; the address is noted instead of starting a browser.
    m_controller->setUrlOpener([this](const QUrl &url) { m_openedUrls << url; });
    m_controller->runCreateAccountSheetForWindow(m_controller->window(), &m_delegate);
    m_controller->waitForProtocolWork();
    return m_controller.get();
}

// Looks up an input of the current sheet by a short name. The table is built anew at each call, so
// it cannot hold widgets of an earlier controller. An unknown name gives a null pointer, which the
// callers use without a test.
QLineEdit *tst_AccountSheet::field(const QString &name) const
{
    LMAccountSheet *sheet = m_controller->accountSheet();
    const QHash<QString, QLineEdit *> fields{
        {"login", sheet->login},         {"email", sheet->email},       {"password", sheet->password},
        {"confirm", sheet->passwordConfirm}, {"company", sheet->company}, {"firstname", sheet->firstname},
        {"lastname", sheet->lastname},   {"street", sheet->street},     {"zip", sheet->zip},
        {"city", sheet->city},           {"state", sheet->state},       {"phone", sheet->phonenumber}};
    return fields.value(name);
}

// Chooses a country as the customer would and waits for its subdivisions. A code the pop-up does
// not list makes findData() return -1, which clears the choice.
void tst_AccountSheet::chooseCountry(const QString &code)
{
    QComboBox *countries = m_controller->accountSheet()->countries;
    countries->setCurrentIndex(countries->findData(code));
    // QComboBox sends activated() only for a choice by the user, not for setCurrentIndex(), so it
    // is sent by hand.
    emit countries->activated(countries->currentIndex());
    m_controller->waitForProtocolWork();
}

// Fills in a set of values that passes the checks for log-in by e-mail. The fields for e-mail,
// company and state stay empty; a test that logs in by user name has to add the e-mail address
// itself.
void tst_AccountSheet::fillValidGermanAccount()
{
    const QList<QPair<QString, QString>> values{
        {"login", "anna@example.org"}, {"password", "secret1"}, {"confirm", "secret1"}, {"firstname", "Anna"},
        {"lastname", "Berger"},        {"street", "Hauptstr. 5"}, {"zip", "10115"},     {"city", "Berlin"},
        {"phone", "030 1234567"}};
    for (const auto &[name, text] : values)
        field(name)->setText(text);
    // The country decides which address rules apply, and a test that replaces it with the United
    // States must also replace this phone number, whose space the rule there refuses.
    chooseCountry("DE");
}

// Titles in the order the alerts were shown; an empty list means that nothing was said.
QStringList tst_AccountSheet::alertTitles()
{
    QStringList titles;
    for (const LMAlert &alert : std::as_const(m_alerts->alerts))
        titles << alert.title;
    return titles;
}

// Each row takes the valid German account, applies its changes and names the one alert expected.
// Rows with two faults fix the order of the checks: empty fields, differing passwords, country,
// address rules, length limits.
void tst_AccountSheet::checks_data()
{
    QTest::addColumn<QVariantMap>("bundleKeys");
    QTest::addColumn<QString>("loginMethod");
    QTest::addColumn<QVariantMap>("changes"); // field name -> text; "country" -> code
    QTest::addColumn<QString>("title");       // empty: the sheet may be saved

    const QString byEmail = PreferenceControllerHost::LoginMethodPerEMailAddress;
    const QString byName = PreferenceControllerHost::LoginMethodPerUsername;
    const QVariantMap limits{{"min_loginname_length", 6}, {"max_loginname_length", 20},
                             {"min_password_length", 6}, {"max_password_length", 8}};
    QTest::newRow("valid") << limits << byEmail << QVariantMap() << "";
    // With log-in by e-mail the address already stands in the login field, so the separate field
    // may be empty.
    QTest::newRow("e-mail field not needed for log-in by e-mail") << QVariantMap() << byEmail << QVariantMap{{"email", ""}}
                                                                  << "";
    QTest::newRow("e-mail field needed for log-in by user name")
        << QVariantMap() << byName << QVariantMap{{"email", ""}} << "Fill out all fields";
    QTest::newRow("empty city") << QVariantMap() << byEmail << QVariantMap{{"city", ""}} << "Fill out all fields";
    QTest::newRow("empty field comes before the mismatch")
        << QVariantMap() << byEmail << QVariantMap{{"zip", ""}, {"confirm", "other"}} << "Fill out all fields";
    QTest::newRow("passwords differ") << QVariantMap() << byEmail << QVariantMap{{"confirm", "secret2"}}
                                      << "msgCheckPasswordTitle";
    QTest::newRow("mismatch comes before the country")
        << QVariantMap() << byEmail << QVariantMap{{"confirm", "secret2"}, {"country", ""}} << "msgCheckPasswordTitle";
    QTest::newRow("no country") << QVariantMap() << byEmail << QVariantMap{{"country", ""}} << "Choose a country";
    // As long as the valid 10115, so the length alone could not refuse it; the letter at the end
    // does.
    QTest::newRow("zip breaks the bracketed rule")
        << QVariantMap() << byEmail << QVariantMap{{"zip", "1011a"}} << "Correct red values";
    QTest::newRow("phone breaks the rule with a bare digit class")
        << QVariantMap() << byEmail << QVariantMap{{"phone", "030 12ab"}} << "Correct red values";
    // Both values differ from the German ones: a zip of five digits, a hyphen and four more, and a
    // phone number without spaces.
    QTest::newRow("bare digit classes accept a valid zip")
        << QVariantMap() << byEmail << QVariantMap{{"country", "US"}, {"zip", "12207-1234"}, {"phone", "5185550123"}}
        << "";
    // The zip is valid, so only the spaces in the phone number can cause the refusal. The German
    // number has a space as well and passes under its own rule.
    QTest::newRow("NUMERIC phone rule") << QVariantMap() << byEmail
                                        << QVariantMap{{"country", "US"}, {"zip", "12207"}, {"phone", "518 555 0123"}}
                                        << "Correct red values";
    // Two faults at once: a zip of four digits and a login of 5 characters where 6 are needed. The
    // red values are reported first.
    QTest::newRow("rules come before the length limits")
        << limits << byEmail << QVariantMap{{"zip", "1011"}, {"login", "a@b.c"}} << "Correct red values";
    // 29 characters against a maximum of 20.
    QTest::newRow("login too long") << limits << byEmail << QVariantMap{{"login", "anna.maria.berger@example.org"}}
                                    << "Login name too long";
    QTest::newRow("login too short") << limits << byEmail << QVariantMap{{"login", "a@b.c"}} << "Login name too short";
    // 9 characters against a maximum of 8. Both password fields change together, or the mismatch
    // would be reported instead.
    QTest::newRow("password too long") << limits << byEmail
                                       << QVariantMap{{"password", "secret123"}, {"confirm", "secret123"}}
                                       << "Password too long";
    QTest::newRow("password too short") << limits << byEmail << QVariantMap{{"password", "sec"}, {"confirm", "sec"}}
                                        << "Password too short";
    // A zero counts as no limit both as a number and as the text \"0\"; the password of 22
    // characters is therefore accepted.
    QTest::newRow("zero limits are no limits")
        << QVariantMap{{"min_loginname_length", 0}, {"max_password_length", "0"}} << byEmail
        << QVariantMap{{"password", "a much longer password"}, {"confirm", "a much longer password"}} << "";
}

// Runs one row: opens the sheet, fills it, applies the changes and asks for the check aloud and
// then silently.
void tst_AccountSheet::checks()
{
    QFETCH(QVariantMap, bundleKeys);
    QFETCH(QString, loginMethod);
    QFETCH(QVariantMap, changes);
    QFETCH(QString, title);

    m_host.loginMethod = loginMethod;
    openCreateSheet(bundleKeys);
    fillValidGermanAccount();
    // Filled in for both login methods, so that only rows that empty it on purpose test the e-mail
    // field.
    field("email")->setText("anna@example.org");
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        if (it.key() == "country") {
            // An empty code stands for no choice. The index is set directly, as there is no
            // country whose subdivisions could be asked for.
            if (it.value().toString().isEmpty())
                m_controller->accountSheet()->countries->setCurrentIndex(-1);
            else
                chooseCountry(it.value().toString());
        } else {
            field(it.key())->setText(it.value().toString());
        }
    }
    // Drops anything said while the sheet was opened and filled, so that the comparison sees the
    // alerts of this check alone.
    m_alerts->alerts.clear();
    // With true the check explains a refusal in an alert; with false, as further down, it only
    // updates the flag.
    m_controller->updateAllowSavingUserAccount(true);
    QCOMPARE(m_controller->allowSavingUserAccount(), title.isEmpty());
    QCOMPARE(alertTitles(), title.isEmpty() ? QStringList() : QStringList{title});
    if (title == "Correct red values") {
        const bool zipRed = field("zip")->palette().color(QPalette::Text) == QColor(Qt::red);
        const bool phoneRed = field("phone")->palette().color(QPalette::Text) == QColor(Qt::red);
        QVERIFY(zipRed || phoneRed);
        // The zip should be red just in the rows that change it and keep Germany. In the row for
        // the NUMERIC rule the zip changes too, but 12207 is valid in the United States, so the
        // zip stays black and the phone number must be the red one.
        QCOMPARE(zipRed, changes.contains("zip") && changes.value("country").toString().isEmpty());
    }
    // Typing keeps the flag current without a word.
    m_alerts->alerts.clear();
    m_controller->updateAllowSavingUserAccount(false);
    QVERIFY(m_alerts->alerts.isEmpty());
}

// Follows a successful registration from the filled sheet to the data sent, the delegate's report
// and the stored login.
void tst_AccountSheet::saveRegistersOffTheMainThread()
{
    openCreateSheet();
    // A login that is not to be remembered is cleared when the window loses the focus, as
    // openSheetKeepsAnUnrememberedLogin() shows. The checks at the end need it to stay.
    BRPreferences::preferences()->setValue(true, BRPrefsRememberUser);
    QVERIFY(m_controller->accountSheet()->isVisible());
    fillValidGermanAccount();
    field("company")->setText("Berger Foto");
    m_controller->accountSheet()->acceptsNewsletter->setChecked(true);
    // Opening the sheet has already called the lab; without this the comparison below would also
    // find those calls.
    m_protocol->clearCalls();

    m_controller->saveAccount();
    m_controller->waitForProtocolWork();

    QCOMPARE(m_protocol->operations(), QStringList{"registerUser"});
    QVERIFY(!m_protocol->anyCallOnMainThread());
    const QVariantMap sent = m_protocol->lastCall("registerUser").argument.toMap();
    // For log-in by e-mail the login field is sent as the e-mail address, and no user name goes
    // along.
    QCOMPARE(sent.value(TMSUserEmail).toString(), QString("anna@example.org"));
    QCOMPARE(sent.value(TMSUserPassword).toString(), QString("secret1"));
    QVERIFY(!sent.contains(TMSUsername));
    QCOMPARE(sent.value("iso_country").toString(), QString("DE"));
    QCOMPARE(sent.value("country").toString(), QString("Germany"));
    QCOMPARE(sent.value("company_name").toString(), QString("Berger Foto"));
    QCOMPARE(sent.value("accepts_newsletter").toBool(), true);
    QCOMPARE(sent.value("state_province").toString(), QString(""));
    QCOMPARE(sent.value("salutation").toString(), QString(""));

    QVERIFY(!m_controller->accountSheet()->isVisible());
    QCOMPARE(m_delegate.reports.size(), 1);
    QVERIFY(m_delegate.reports.at(0).success);
    QCOMPARE(m_delegate.reports.at(0).login, QString("anna@example.org"));
    QCOMPARE(m_delegate.reports.at(0).password, QString("secret1"));
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsEmail).toString(), QString("anna@example.org"));
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsPassword).toString(), QString("secret1"));
    // After a success the controller lets go of the delegate, so a later sheet cannot report to it
    // by mistake.
    QVERIFY(m_controller->delegate() == nullptr);
}

// Shows that saving has a check of its own besides the configured limits.
void tst_AccountSheet::coarseCheckRefusesShortLogin()
{
    // With a minimum of 2 the login \"ab\" satisfies the edition's limit, so the refusal must come
    // from the check made on saving, before the lab is called.
    openCreateSheet({{"min_loginname_length", 2}});
    fillValidGermanAccount();
    field("login")->setText("ab");
    m_protocol->clearCalls();
    m_controller->saveAccount();
    m_controller->waitForProtocolWork();

    QCOMPARE(m_protocol->operations(), QStringList());
    QCOMPARE(alertTitles(), QStringList{"An error occured"});
    QCOMPARE(m_alerts->alerts.at(0).message, QString("Check entered data"));
    QVERIFY(m_controller->accountSheet()->isVisible());
    // The refusal is reported as a failure without a password, although the sheet stays open for
    // another try.
    QCOMPARE(m_delegate.reports.size(), 1);
    QVERIFY(!m_delegate.reports.at(0).success);
    QVERIFY(m_delegate.reports.at(0).password.isEmpty());
}

// An error from the lab ends the exchange but not the customer's work: the text of the error
// becomes the alert's title and the entries stay.
void tst_AccountSheet::labErrorKeepsTheSheetOpen()
{
    openCreateSheet();
    fillValidGermanAccount();
    m_protocol->errors.insert("registerUser", ScriptedProtocol::labError(17, "E-mail address already registered"));
    m_controller->saveAccount();
    m_controller->waitForProtocolWork();

    QCOMPARE(alertTitles(), QStringList{"E-mail address already registered"});
    QVERIFY(m_controller->accountSheet()->isVisible());
    // The button has to be usable again after the exchange, or the customer could not correct the
    // entry and save once more.
    QVERIFY(m_controller->accountSheet()->saveButton->isEnabled());
    QCOMPARE(m_delegate.reports.size(), 1);
    QVERIFY(!m_delegate.reports.at(0).success);
    // The login is stored only after the lab has accepted it.
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsEmail).toString(), QString());
}

void tst_AccountSheet::sessionErrorOpensNoSheet()
{
    // Scripted before the sheet is asked for, because openCreateSheet() runs the whole opening
    // exchange.
    m_protocol->errors.insert("createSession", ScriptedProtocol::labError(-1009));
    openCreateSheet();
    // The exchange stops at the first error, so the lab is not asked for its countries.
    QCOMPARE(m_protocol->operations(), QStringList{"createSession"});
    QVERIFY(!m_protocol->anyCallOnMainThread());
    QCOMPARE(alertTitles(), QStringList{"The lab could not be reached."});
    QVERIFY(!m_controller->accountSheet()->isVisible());
    QCOMPARE(m_delegate.reports.size(), 1);
    QVERIFY(!m_delegate.reports.at(0).success);
}

void tst_AccountSheet::registerPageInsteadOfSheet()
{
    // An edition that names a register page sends the customer there; the lab is not called and
    // the delegate hears nothing.
    openCreateSheet({{BRBundleURLregister, "https://lab.example.org/register"}});
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl("https://lab.example.org/register")});
    QCOMPARE(m_protocol->operations(), QStringList());
    QVERIFY(!m_controller->accountSheet()->isVisible());
    QVERIFY(m_delegate.reports.isEmpty());
}

void tst_AccountSheet::oneCountryIsPreselectedWithItsSubdivisions()
{
    m_protocol->countries = {ScriptedProtocol::country("US", "United States", "en_US")};
    // The lower-case code makes the orders differ: sorted by code \"ak\" would come last, after
    // \"CA\" and \"NY\", but sorted by title Alaska comes first.
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}, {"CA", "California"}, {"ak", "Alaska"}});
    openCreateSheet();
    LMAccountSheet *sheet = m_controller->accountSheet();
    QCOMPARE(sheet->countries->currentIndex(), 0);
    QCOMPARE(sheet->countries->currentText(), QString("United States"));
    // The text field and the pop-up take turns in the same role: the pop-up is shown when the lab
    // knows subdivisions, the text field otherwise.
    QVERIFY(sheet->state->isHidden());
    QVERIFY(!sheet->stateButton->isHidden());
    QStringList titles;
    for (int i = 0; i < sheet->stateButton->count(); ++i)
        titles << sheet->stateButton->itemText(i);
    QCOMPARE(titles, (QStringList{"Alaska", "California", "New York"}));
    // A single country is chosen for the customer, but a subdivision is not.
    QCOMPARE(sheet->stateButton->currentIndex(), -1);

    sheet->stateButton->setCurrentIndex(2);
    emit sheet->stateButton->activated(2);
    // The text field follows the pop-up even while hidden and holds the code, not the title.
    QCOMPARE(sheet->state->text(), QString("NY"));
}

void tst_AccountSheet::severalCountriesPreselectNothing()
{
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}});
    openCreateSheet();
    LMAccountSheet *sheet = m_controller->accountSheet();
    QCOMPARE(sheet->countries->count(), 2);
    // Germany comes first although the lab listed the United States first.
    QCOMPARE(sheet->countries->itemData(0).toString(), QString("DE"));
    QCOMPARE(sheet->countries->currentIndex(), -1);
    // Without a country there are no subdivisions to choose from.
    QVERIFY(!sheet->state->isHidden());
    QVERIFY(sheet->stateButton->isHidden());
    fillValidGermanAccount();
    sheet->countries->setCurrentIndex(-1);
    // No wait is needed before looking at the alert, as this check is made before any work for the
    // lab starts.
    m_controller->saveAccount();
    QCOMPARE(alertTitles(), QStringList{"Choose a country"});
}

void tst_AccountSheet::subdivisionsFollowTheChosenCountry()
{
    // \"CA\" is used twice, as the country Canada and as the subdivision California, so mixing up
    // the two kinds of code would show.
    m_protocol->countries << ScriptedProtocol::country("CA", "Canada", "en_CA");
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}, {"CA", "California"}});
    m_protocol->subdivisions.insert("CA", {{"ON", "Ontario"}, {"QC", "Quebec"}});
    openCreateSheet();
    LMAccountSheet *sheet = m_controller->accountSheet();
    // Germany has no subdivisions in the script, so the lab answers with nullopt and the text
    // field stays.
    fillValidGermanAccount();
    QVERIFY(sheet->stateButton->isHidden());

    chooseCountry("US");
    QVERIFY(!sheet->stateButton->isHidden());
    QVERIFY(sheet->state->isHidden());
    QCOMPARE(sheet->stateButton->itemData(1).toString(), QString("NY"));
    sheet->stateButton->setCurrentIndex(1);
    emit sheet->stateButton->activated(1);
    QCOMPARE(sheet->state->text(), QString("NY"));
    QVERIFY(!m_protocol->anyCallOnMainThread());

    // A new country replaces the list and clears the code \"NY\" chosen for the previous one.
    chooseCountry("CA");
    QCOMPARE(sheet->stateButton->itemText(0), QString("Ontario"));
    QCOMPARE(sheet->stateButton->currentIndex(), -1);
    QCOMPARE(sheet->state->text(), QString());

    chooseCountry("DE");
    QVERIFY(sheet->stateButton->isHidden());
    QVERIFY(!sheet->state->isHidden());
    QCOMPARE(sheet->state->text(), QString());

    // Back to a country already asked for: no second question to the lab.
    m_protocol->clearCalls();
    // The subdivisions are kept per country, so a country already looked up fills the pop-up
    // without the lab.
    chooseCountry("US");
    QCOMPARE(m_protocol->operations(), QStringList());
    QCOMPARE(sheet->stateButton->count(), 2);

    // The German number has a space, which the phone rule for the United States refuses. The zip
    // 10115 passes there as it stands.
    field("phone")->setText("5185550123");
    m_controller->saveAccount();
    m_controller->waitForProtocolWork();
    QCOMPARE(alertTitles(), QStringList());
    const QVariantMap sent = m_protocol->lastCall("registerUser").argument.toMap();
    QCOMPARE(sent.value("iso_country").toString(), QString("US"));
    // \"NY\" was chosen on the first visit to the United States and must not come back with the
    // country.
    QCOMPARE(sent.value("state_province").toString(), QString());
}

// A request for the sheet that arrives while the session is still being closed is kept and carried
// out afterwards, not lost or run in between.
void tst_AccountSheet::sheetAskedForWhileTheLabIsBusyOpensAfterwards()
{
    m_edition = std::make_unique<PrefsEdition>();
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->showPreferences();
    m_controller->window()->close(); // closes the session off the main thread
    QWidget wizard;
    m_controller->runCreateAccountSheetForWindow(&wizard, &m_delegate);
    m_controller->waitForProtocolWork();
    // Only the first two calls matter here: the old session is closed before the new one begins.
    // The calls for the lists come after them.
    QCOMPARE(m_protocol->operations().mid(0, 2), (QStringList{"closeSession", "createSession"}));
    // The sheet belongs to the window it was asked for, not to the Preferences window, and is
    // still a window of its own.
    QVERIFY(m_controller->accountSheet()->parentWidget() == &wizard);
    QVERIFY(m_controller->accountSheet()->isWindow());
    m_controller->cancelAccount();
    QCOMPARE(m_delegate.reports.size(), 1);
}

// Destroys the controller in the middle of a registration. The lab still gets its call, but
// nothing may reach the delegate afterwards.
void tst_AccountSheet::controllerGoneDuringTheExchange()
{
    openCreateSheet();
    fillValidGermanAccount();
    // Leaves no earlier lab work pending, so the registration is the only exchange under way when
    // the controller goes.
    m_controller->waitForProtocolWork();
    m_controller->saveAccount();
    // The exchange goes on on the pool without anyone waiting for it; its
    // finishing step is dropped with the controller.
    m_controller.reset();
    // Waits up to a minute; false would mean that the exchange did not end in that time.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    // Gives a finishing step that was posted to the main thread the chance to run, so that the
    // empty report list below proves something.
    QCoreApplication::processEvents();
    QCOMPARE(m_protocol->operations().last(), QString("registerUser"));
    QVERIFY(m_delegate.reports.isEmpty());
}

// Editing logs in with the stored login, fetches the saved data, fills the sheet with it and sends
// it back as an update instead of a registration.
void tst_AccountSheet::editAccount()
{
    m_edition = std::make_unique<PrefsEdition>(QVariantMap{{BRBundleDisableEmailAfterRegistration, true}});
    m_edition->activate();
    m_host.loginMethod = PreferenceControllerHost::LoginMethodPerUsername;
    // With log-in by user name this setting holds the user name, in spite of its key.
    BRPreferences::preferences()->setValue(QString("annab"), BRPrefsEmail);
    BRPreferences::preferences()->setValue(QString("secret1"), BRPrefsPassword);
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}, {"CA", "California"}});
    // What the lab has on file. The country and the subdivision are codes, which the sheet has to
    // match with the entries of its pop-ups.
    m_protocol->user = QVariantMap{
        {"salutation", "Mrs."}, {"firstname", "Anna"},         {"lastname", "Berger"}, {"company_name", "Berger Foto"},
        {"street", "12 Main Street"}, {"phoneNumber", "5185550123"}, {"zip", "12207"}, {"city", "Albany"},
        {"state_province", "NY"}, {"sec_question", "Pet?"}, {"sec_answer", "Rex"}, {"accepts_newsletter", true},
        {"iso_country", "US"}, {TMSUserEmail, "anna@example.org"}};
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->editAccount();
    m_controller->waitForProtocolWork();

    // The stored login is sent as the user name here, not as the e-mail address.
    QCOMPARE(m_protocol->lastCall("loginUser").argument.toMap(),
             (QVariantMap{{TMSUsername, "annab"}, {TMSUserPassword, "secret1"}}));
    QVERIFY(!m_protocol->anyCallOnMainThread());
    LMAccountSheet *sheet = m_controller->accountSheet();
    QVERIFY(sheet->isVisible());
    QVERIFY(m_controller->isUpdateMode());
    QCOMPARE(sheet->countries->currentText(), QString("United States"));
    QCOMPARE(sheet->salutation->currentText(), QString("Mrs."));
    // The saved subdivision can be selected only when the list for its country has arrived.
    QCOMPARE(sheet->stateButton->currentData().toString(), QString("NY"));
    QCOMPARE(sheet->login->text(), QString("annab"));
    QCOMPARE(sheet->email->text(), QString("anna@example.org"));
    // The stored password fills both fields, so an unchanged account passes the check for
    // differing passwords.
    QCOMPARE(sheet->passwordConfirm->text(), QString("secret1"));
    QVERIFY(sheet->acceptsNewsletter->isChecked());
    // In this edition the login and the e-mail address are locked once the account exists.
    QVERIFY(!sheet->login->isEnabled());
    QVERIFY(!sheet->email->isEnabled());
    QVERIFY(!m_controller->canEditEmailAddress());

    m_controller->saveAccount();
    m_controller->waitForProtocolWork();
    QCOMPARE(alertTitles(), QStringList());
    const QVariantMap sent = m_protocol->lastCall("updateUserData").argument.toMap();
    // Locked fields are still sent, so the update carries the complete account.
    QCOMPARE(sent.value(TMSUsername).toString(), QString("annab"));
    QCOMPARE(sent.value(TMSUserEmail).toString(), QString("anna@example.org"));
    QCOMPARE(sent.value("state_province").toString(), QString("NY"));
    QVERIFY(!sheet->isVisible());
}

// An edition with an update page asks before it leaves for the browser, and in neither case does
// it call the lab.
void tst_AccountSheet::editAccountPageAsksFirst()
{
    m_edition = std::make_unique<PrefsEdition>(QVariantMap{{BRBundleURLupdate, "https://lab.example.org/me"}});
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->setUrlOpener([this](const QUrl &url) { m_openedUrls << url; });

    // Scripted for the first question only: Alternate is the Cancel button, so the page must stay
    // closed.
    m_alerts->answers = {LMAlertButton::Alternate};
    m_controller->editAccount();
    QCOMPARE(alertTitles(), QStringList{"Open update page"});
    QCOMPARE(m_alerts->alerts.at(0).defaultButton, QString("Ok"));
    QCOMPARE(m_alerts->alerts.at(0).alternateButton, QString("Cancel"));
    QVERIFY(m_openedUrls.isEmpty());

    m_controller->editAccount();
    QCOMPARE(m_openedUrls, QList<QUrl>{QUrl("https://lab.example.org/me")});
    QCOMPARE(m_protocol->operations(), QStringList());
}

// The first column names the bundle's localisation folder, the second the language code for
// LMLocale; the other two are the titles expected in the pop-up.
void tst_AccountSheet::countriesNamedInTheInterfaceLanguage_data()
{
    QTest::addColumn<QString>("localization");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("germany");
    QTest::addColumn<QString>("switzerland");
    QTest::newRow("English") << "English" << "en" << "Germany" << "Switzerland";
    QTest::newRow("German") << "German" << "de" << "Deutschland" << "Schweiz";
}

// The lab names its countries in its own language; the pop-up names them in
// the customer's, and the lab still gets its own name back.
void tst_AccountSheet::countriesNamedInTheInterfaceLanguage()
{
    QFETCH(QString, localization);
    QFETCH(QString, language);
    QFETCH(QString, germany);
    QFETCH(QString, switzerland);
    m_edition = std::make_unique<PrefsEdition>();
    testsupport::writeFile(m_edition->resources() + "/German.lproj/Localizable.strings", "\"Lumaro\" = \"Lumaro\";\n");
    m_edition->activate();
    // activate() has just chosen English, so both settings are replaced after it and before the
    // controller is made.
    Bundle::main().setPreferredLocalizations({localization});
    LMLocale::resetForTests({language});
    m_host.loginMethod = PreferenceControllerHost::LoginMethodPerUsername;
    BRPreferences::preferences()->setValue(QString("annab"), BRPrefsEmail);
    BRPreferences::preferences()->setValue(QString("secret1"), BRPrefsPassword);
    // The lab's names are German in both rows, so in the English row the shown title and the lab's
    // name differ.
    m_protocol->countries = {ScriptedProtocol::country("DE", "Deutschland", "de_DE"),
                             ScriptedProtocol::country("CH", "Schweiz", "de_CH")};
    // The country on file is named \"Schweiz\", which the English pop-up does not show, so only
    // its code can lead to the entry.
    m_protocol->user = QVariantMap{{"firstname", "Anna"},  {"lastname", "Berger"},   {"street", "Hauptstr. 5"},
                                   {"zip", "10115"},       {"city", "Berlin"},       {"phoneNumber", "030 1234567"},
                                   {"iso_country", "CH"},  {"country", "Schweiz"},   {TMSUserEmail, "anna@example.org"}};
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->editAccount();
    m_controller->waitForProtocolWork();

    LMAccountSheet *sheet = m_controller->accountSheet();
    QVERIFY(sheet->isVisible());
    QComboBox *countries = sheet->countries;
    QCOMPARE(countries->itemText(countries->findData("DE")), germany);
    QCOMPARE(countries->itemText(countries->findData("CH")), switzerland);
    // The saved country is found although the lab names it otherwise.
    QCOMPARE(countries->currentData().toString(), QString("CH"));

    // A title is found as shown and as the lab names it.
    sheet->selectCountryByTitle(germany);
    QCOMPARE(countries->currentData().toString(), QString("DE"));
    // In the English row the pop-up shows \"Switzerland\"; this title is found through the lab's
    // own name.
    sheet->selectCountryByTitle("Schweiz");
    QCOMPARE(countries->currentData().toString(), QString("CH"));
    // A title that is not found clears the choice instead of leaving the previous country
    // selected.
    sheet->selectCountryByTitle("Atlantis");
    QCOMPARE(countries->currentIndex(), -1);

    chooseCountry("DE");
    m_controller->saveAccount();
    m_controller->waitForProtocolWork();
    QCOMPARE(alertTitles(), QStringList());
    const QVariantMap sent = m_protocol->lastCall("updateUserData").argument.toMap();
    QCOMPARE(sent.value("iso_country").toString(), QString("DE"));
    // The customer may have chosen \"Germany\" in the pop-up, yet the lab gets the name it gave
    // out itself.
    QCOMPARE(sent.value("country").toString(), QString("Deutschland"));
}

// A login method the controller does not know stops editing before anything starts; the test looks
// at isBusy() directly, without waiting.
void tst_AccountSheet::unknownLoginMethodOpensNothing()
{
    m_host.loginMethod = "LoginMethodPerCarrierPigeon";
    m_edition = std::make_unique<PrefsEdition>();
    m_edition->activate();
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->editAccount();
    QVERIFY(!m_controller->isBusy());
    QCOMPARE(m_protocol->operations(), QStringList());
    QVERIFY(!m_controller->accountSheet()->isVisible());
}

// Takes over an address card, then checks that a cancelled choice and an unusable file both leave
// the sheet as it was.
void tst_AccountSheet::ownAddressCard()
{
    m_host.loginMethod = PreferenceControllerHost::LoginMethodPerUsername;
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}, {"CA", "California"}});
    openCreateSheet();
    QString chooserParent;
    // Notes the class of the parent window, to show that the file chooser opens over the account
    // sheet and not over the Preferences window.
    m_controller->setCardFileChooser([&chooserParent](QWidget *parent) {
        chooserParent = parent ? parent->metaObject()->className() : QString();
        return testsupport::fixturePath("preferences/own-card.vcf");
    });
    m_controller->selectUserFromAddressBook();
    // The card sets a country, whose subdivisions have to come from the lab before the state can
    // be selected.
    m_controller->waitForProtocolWork();

    LMAccountSheet *sheet = m_controller->accountSheet();
    QCOMPARE(chooserParent, QString("LMAccountSheet"));
    // The card's e-mail address goes into the login field even for log-in by user name.
    QCOMPARE(sheet->login->text(), QString("anna.berger@example.org"));
    QCOMPARE(sheet->email->text(), QString("anna.berger@example.org"));
    QCOMPARE(sheet->salutation->currentText(), QString("Mrs."));
    QCOMPARE(sheet->lastname->text(), QString("Berger"));
    QCOMPARE(sheet->company->text(), QString("Berger Foto"));
    QCOMPARE(sheet->zip->text(), QString("12207"));
    QCOMPARE(sheet->countries->currentText(), QString("United States"));
    // The text field holds the code and the pop-up shows its title, as after a choice by hand.
    QCOMPARE(sheet->state->text(), QString("NY"));
    QCOMPARE(sheet->stateButton->currentText(), QString("New York"));

    // No file chosen: nothing changes.
    m_controller->setCardFileChooser([](QWidget *) { return QString(); });
    // A value that is not on the card, so that any refilling of the sheet would show.
    sheet->lastname->setText("Kept");
    m_controller->selectUserFromAddressBook();
    QCOMPARE(sheet->lastname->text(), QString("Kept"));
    // A file that is no card: said so.
    QTemporaryDir dir;
    // The file exists and can be read; only its content is wrong, which sets this case apart from
    // no file at all.
    testsupport::writeFile(dir.filePath("x.vcf"), "not a card");
    m_controller->setCardFileChooser([&dir](QWidget *) { return dir.filePath("x.vcf"); });
    m_controller->selectUserFromAddressBook();
    QCOMPARE(alertTitles(), QStringList{"No address card"});
    QCOMPARE(sheet->lastname->text(), QString("Kept"));
}

// A login that is not to be remembered is cleared when the Preferences window loses the focus, but
// not while the account sheet is the reason.
void tst_AccountSheet::openSheetKeepsAnUnrememberedLogin()
{
    openCreateSheet();
    // The setting for remembering the user is not switched on here, unlike in
    // saveRegistersOffTheMainThread().
    BRPreferences::preferences()->setValue(QString("anna@example.org"), BRPrefsEmail);
    // The sheet takes the focus from the Preferences window, which stays in use.
    m_controller->windowDidResignKey();
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsEmail).toString(), QString("anna@example.org"));
    m_controller->cancelAccount();
    // The same call as before, now without an open sheet, clears the login; so it was the sheet
    // that kept it the first time.
    m_controller->windowDidResignKey();
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsEmail).toString(), QString());
    QCOMPARE(m_delegate.reports.size(), 1);
    QVERIFY(!m_delegate.reports.at(0).success);
}

// The card may fill in an existing account, but not the fields this edition locks after
// registration.
void tst_AccountSheet::ownAddressCardInEditModeKeepsLockedFields()
{
    m_edition = std::make_unique<PrefsEdition>(QVariantMap{{BRBundleDisableEmailAfterRegistration, true}});
    m_edition->activate();
    m_host.loginMethod = PreferenceControllerHost::LoginMethodPerUsername;
    m_protocol->user = QVariantMap{{"iso_country", "DE"}, {TMSUserEmail, "old@example.org"}};
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->setCardFileChooser([](QWidget *) { return testsupport::fixturePath("preferences/own-card.vcf"); });
    m_controller->editAccount();
    m_controller->waitForProtocolWork();
    m_controller->selectUserFromAddressBook();
    m_controller->waitForProtocolWork();

    LMAccountSheet *sheet = m_controller->accountSheet();
    QCOMPARE(sheet->email->text(), QString("old@example.org"));
    // Filling in the card must not unlock the fields either.
    QVERIFY(!sheet->login->isEnabled());
    QVERIFY(!sheet->email->isEnabled());
}

// Saves a picture of the filled sheet for people to look at; the checks only make sure that it
// opens, can be saved as an image and closes.
void tst_AccountSheet::screenshot()
{
    // Uses the bundle named by the environment variable instead of a PrefsEdition, so the steps of
    // activate() are repeated here by hand and in the same order.
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("en")});
    m_protocol->subdivisions.insert("US", {{"NY", "New York"}, {"CA", "California"}});
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->showPreferences();
    m_controller->runCreateAccountSheetForWindow(m_controller->window(), &m_delegate);
    m_controller->waitForProtocolWork();
    LMAccountSheet *sheet = m_controller->accountSheet();
    QVERIFY(sheet->isVisible());
    // The zip has only four digits on purpose, so that the picture also shows a value marked as
    // wrong.
    const QList<QPair<QLineEdit *, QString>> values{
        {sheet->login, "anna.berger@example.org"}, {sheet->password, "secret1"}, {sheet->passwordConfirm, "secret1"},
        {sheet->firstname, "Anna"}, {sheet->lastname, "Berger"}, {sheet->street, "12 Main Street"},
        {sheet->zip, "1220"}, {sheet->city, "Albany"}, {sheet->phonenumber, "5185550123"}};
    for (const auto &[edit, text] : values)
        edit->setText(text);
    sheet->salutation->setCurrentIndex(1);
    QComboBox *countries = sheet->countries;
    countries->setCurrentIndex(countries->findData("US"));
    emit countries->activated(countries->currentIndex());
    m_controller->waitForProtocolWork();
    // The list of subdivisions has arrived by now; searched any earlier, \"NY\" would not be
    // found.
    sheet->stateButton->setCurrentIndex(sheet->stateButton->findData("NY"));
    emit sheet->stateButton->activated(sheet->stateButton->currentIndex());
    m_controller->updateAllowSavingUserAccount(false); // the zip turns red
    // Lets pending layout and repaint events through before the sheet is drawn into the image.
    QCoreApplication::processEvents();

    const QDir folder(QCoreApplication::applicationDirPath() + "/../screenshots");
    // Creates the folder itself, with any missing parents, since saving an image does not create
    // folders. It lies beside the folder of the test program.
    QVERIFY(folder.mkpath("."));
    QVERIFY(sheet->grab().toImage().save(folder.filePath("account-sheet.png")));
    m_controller->cancelAccount();
    QVERIFY(!sheet->isVisible());
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(tst_AccountSheet)
#include "tst_AccountSheet.moc"
