// The demo edition talking DODI to the fake lab, as a new user tries it:
// prices from the lab's lists, registering and logging in on the account
// sheet, a new password through the security question, and the update of
// changed prices. Sheets and alerts are grabbed into the build folder's
// "screenshots" folder for a look.
#include <QtTest>
#include <QRandomGenerator>
#include <QThreadPool>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "helpers/LMConfiguration.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/PreferenceController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/http/LMHTTPExchange.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "core/LMLocale.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "preferences/PrefsTestHost.h"

#include "GrabbingPresenter.h"

namespace {

// Keeps the success flag of each callback in the order they arrive and drops the two strings.
// Comparing the whole list with {true} therefore proves two things at once: the sheet ended
// successfully, and it reported its end exactly once.
struct RecordingDelegate : PreferenceControllerDelegate
{
    void preferencesControllerDidEndCreateAccountSheet(PreferenceController *, bool success, const QString &,
                                                       const QString &) override
    {
        results << success;
    }
    QList<bool> results;
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one
// protocol, one lab name and one set of preferences. priceUpdate() stands last because it switches
// the lab to changed prices and leaves the switch on, while catalogueHasTheLabsPrices() needs the
// original ones.
class tst_DemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void catalogueHasTheLabsPrices();
    void booksGoOutWithTheEditionsLanguage();
    void registerAndLogIn();
    void newPasswordThroughTheSecurityQuestion();
    void unchangedAccountKeepsTheSalutation_data();
    void unchangedAccountKeepsTheSalutation();
    void priceUpdate();

private:
    void save(QWidget *widget, const QString &name);
    std::unique_ptr<PreferenceController> controller();

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    // Borrowed from the shared LMProtocolController, so it must not be used once cleanupTestCase()
    // has reset that controller.
    DODIProtocol *m_protocol = nullptr;
    PrefsTestHost m_host;
    QString m_folder;
    QString m_name;
};

void tst_DemoLab::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    // An unset variable gives an empty path, which does not exist, so the run stops here. After a
    // failure in initTestCase() Qt Test runs none of the test functions.
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    // The folder lies beside the bundle: for a bundle at /build/Demo the pictures go to
    // /build/screenshots.
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    LMHTTPExchange::initialize();

    // The application's start-up: the edition's protocol, then the catalogue with its lab data.
    LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind kind) -> std::unique_ptr<TMSProtocol> {
        // Only the DODI kind gets a protocol. An edition configured for another kind would get
        // null, and the cast below would then fail the check with a clear message.
        if (kind == LMProtocolController::ProtocolKind::DODI)
            return std::make_unique<DODIProtocol>();
        return nullptr;
    });
    m_protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(m_protocol, "the demo edition talks DODI");
    // Loaded while the core still has the edition's own address, which the next line checks. The
    // move to the fake lab has to come after that comparison.
    LMProductModel::sharedModel()->loadProtocol();
    QCOMPARE(m_protocol->controllerURL(), QStringLiteral("https://localhost:47631/dodi2.0/controller"));
    // This run's lab is the fake lab of the tests, under a name of its own.
    m_name = FakeLab::uniqueName(QStringLiteral("demolab"));
    // From here on the core's requests go to the fake lab under m_name, the same key the tests use
    // to read back its records and set its switches.
    m_protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_name));
}

void tst_DemoLab::cleanupTestCase()
{
    // The presenter goes first and the temporary home last, so the models, the controller and the
    // preferences are reset while the home still exists. Clearing the factory keeps a later
    // controller from being built with this test's lambda.
    m_alerts.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_DemoLab::cleanup()
{
    // Runs after every test function and every data row. Waiting without a time limit keeps
    // background work of one test from reaching into the next.
    QThreadPool::globalInstance()->waitForDone();
}

void tst_DemoLab::save(QWidget *widget, const QString &name)
{
    // Handles pending layout and paint events first, so the grab shows the sheet's current state.
    // A failed QVERIFY here leaves only this helper: the test is marked as failed, but its caller
    // carries on.
    QCoreApplication::processEvents();
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/demolab-") + name + QStringLiteral(".png")));
}

std::unique_ptr<PreferenceController> tst_DemoLab::controller()
{
    // Each test gets a fresh controller, which the caller owns, on the one host window and the one
    // protocol that all tests share.
    auto result = std::make_unique<PreferenceController>(&m_host);
    result->awakeFromNib(m_protocol);
    return result;
}

void tst_DemoLab::catalogueHasTheLabsPrices()
{
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    // A missing product or one without lab data gives -1, which matches none of the expected
    // prices, so the comparison fails instead of the test crashing on a null pointer.
    const auto price = [&](const QString &path) {
        const BRProductPtr product = root->childForProductIDPath(path);
        return product && product->protocolData() ? product->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1) : -1.0f;
    };
    QCOMPARE(price("Prints.10x15.glossy"), 0.19f);
    QCOMPARE(price("Poster.A2"), 14.99f);
    QCOMPARE(price("Calendars.DeskCalendar.April"), 14.95f);
    QCOMPARE(price("PhotoBooks.Softcover.A4Landscape96"), 54.99f);
    QCOMPARE(price("PhotoCards.FoldedCard.Set10"), 19.9f);
    QCOMPARE(root->childForProductIDPath("Prints.10x15")->protocolData()->numberOfPrices(), 3);
}

void tst_DemoLab::booksGoOutWithTheEditionsLanguage()
{
    // The interface runs in English here, yet the code is de_DE: the order's country code does not
    // follow the interface language.
    QCOMPARE(m_protocol->core().orderCountryCode(), QStringLiteral("de_DE"));
    // The fake lab's result codes have the edition's words; others show the lab's own.
    QCOMPARE(m_protocol->labError(12).localizedDescription(), QStringLiteral("There is no account with this e-mail address."));
    QCOMPARE(m_protocol->labError(77, QStringLiteral("coupon expired")).localizedDescription(),
             QStringLiteral("The lab answered: “coupon expired” (code 77)."));
}

void tst_DemoLab::registerAndLogIn()
{
    RecordingDelegate delegate;
    // Set before registering, because the second half of this test has no login step of its own:
    // editAccount() relies on the account stored by the first half.
    BRPreferences::preferences()->setValue(true, BRPrefsRememberUser);
    const auto prefs = controller();
    prefs->runCreateAccountSheetForWindow(prefs->window(), &delegate);
    prefs->waitForProtocolWork();
    LMAccountSheet *sheet = prefs->accountSheet();
    QVERIFY(sheet->isVisible());
    // The lab's countries.
    QCOMPARE(sheet->countries->count(), 3);
    const QList<QPair<QLineEdit *, QString>> values{
        {sheet->login, "ben@example.org"}, {sheet->password, "pear-3"}, {sheet->passwordConfirm, "pear-3"},
        {sheet->firstname, "Ben"},         {sheet->lastname, "Adler"},  {sheet->street, "Alsterufer 9"},
        {sheet->zip, "20354"},             {sheet->city, "Hamburg"},    {sheet->phonenumber, "040 987"}};
    for (const auto &[field, text] : values)
        field->setText(text);
    sheet->countries->setCurrentIndex(sheet->countries->findData("DE"));
    // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice. The
    // test emits it so that the sheet reacts as it would to a real selection.
    emit sheet->countries->activated(sheet->countries->currentIndex());
    prefs->waitForProtocolWork();
    save(sheet, "account-sheet-register");
    prefs->saveAccount();
    prefs->waitForProtocolWork();
    QCOMPARE(delegate.results, QList<bool>{true});
    // Has to be read before editAccount(), whose requests would replace the registration as the
    // lab's last record.
    QVERIFY(FakeLab::shared().lastRecord(m_name).value("body").toString().contains("<email>ben@example.org</email>"));

    // Logging in with the stored account fills the sheet from the lab.
    prefs->editAccount();
    prefs->waitForProtocolWork();
    QVERIFY(sheet->isVisible());
    // Polls for up to 30 seconds with the event loop running, since the fields may be filled a
    // little after the protocol work is done. Once the first name is there, the phone number can
    // be compared directly.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->firstname->text(), QString("Ben"), 30000);
    QCOMPARE(sheet->phonenumber->text(), QString("040 987"));
    save(sheet, "account-sheet-logged-in");
    prefs->cancelAccount();
}

void tst_DemoLab::newPasswordThroughTheSecurityQuestion()
{
    // Only the e-mail address is stored. No test here registers this account, so the fake lab has
    // to know it already, together with its security question.
    BRPreferences::preferences()->setValue(QString("anna@example.org"), BRPrefsEmail);
    const auto prefs = controller();
    prefs->runLostMyPasswordSheetForWindow(prefs->window());
    prefs->waitForProtocolWork();
    LMLostPasswordSheet *sheet = prefs->lostPasswordSheet();
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->questionLabel()->text(), QString("Name of your first pet?"));
    sheet->answerField()->setText("Bello");
    save(sheet, "lost-password");
    // Emptied right before the request, so the later check speaks only of alerts that the request
    // itself raised.
    m_alerts->alerts.clear();
    prefs->requestNewPassword();
    prefs->waitForProtocolWork();
    // The lab took the answer: the sheet says so in place of the question.
    QVERIFY(m_alerts->alerts.isEmpty());
    QVERIFY(sheet->isVisible());
    save(sheet, "new-password");
    const QVariantList records = FakeLab::shared().records(m_name);
    // Records are listed oldest first. With 8 of them, the answer must be at index 6 and the end
    // of the session at index 7, so another request in between or afterwards would break this
    // check.
    QVERIFY(records.at(records.size() - 2).toMap().value("body").toString().contains("<sec_answer>Bello</sec_answer>"));
    QVERIFY(records.last().toMap().value("body").toString().contains("endsession_request"));
}

void tst_DemoLab::unchangedAccountKeepsTheSalutation_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("salutation");
    // Two languages times six salutations make twelve rows, with names such as "de, Mr.". The
    // pairs include salutations foreign to the screen's language.
    for (const char *language : {"English", "de"})
        for (const char *salutation : {"Mr.", "Mrs.", "Herr", "Frau", "Ms.", "Dr."})
            QTest::addRow("%s, %s", language, salutation) << QString::fromLatin1(language) << QString::fromUtf8(salutation);
}

// The lab's salutation, in the screen's language or not, is shown and goes
// back unchanged when the customer saves the account without touching it.
void tst_DemoLab::unchangedAccountKeepsTheSalutation()
{
    QFETCH(QString, language);
    QFETCH(QString, salutation);
    LMLocale::resetForTests({language});
    // The rows share one lab name, so each registers an address of its own. The address also
    // identifies the row's record at the end.
    const QString email = QStringLiteral("salutation-%1@example.org").arg(QString::number(QRandomGenerator::global()->generate()));
    Error error;
    // Registers through the protocol, not the sheet, so the salutation reaches the lab exactly as
    // the row gives it. The session is closed again before the preferences controller starts its
    // own work.
    m_protocol->createSession(&error);
    QVERIFY(error.isNull());
    m_protocol->registerUser({{TMSUserEmail, email}, {TMSUserPassword, "pear-3"}, {"salutation", salutation},
                              {"firstname", "Ute"}, {"lastname", "Adler"}, {"street", "Alsterufer 9"}, {"zip", "20354"},
                              {"city", "Hamburg"}, {"iso_country", "DE"}, {"phoneNumber", "040 987"}},
                             &error);
    QVERIFY2(error.isNull(), qPrintable(QString::number(error.code())));
    m_protocol->closeSession(&error);
    BRPreferences::preferences()->setValue(true, BRPrefsRememberUser);
    BRPreferences::preferences()->setValue(email, BRPrefsEmail);
    BRPreferences::preferences()->setValue(QStringLiteral("pear-3"), BRPrefsPassword);

    const auto prefs = controller();
    prefs->editAccount();
    prefs->waitForProtocolWork();
    LMAccountSheet *sheet = prefs->accountSheet();
    QTRY_COMPARE_WITH_TIMEOUT(sheet->firstname->text(), QString("Ute"), 30000);
    QCOMPARE(sheet->salutation->currentText(), salutation);
    if (salutation == QLatin1String("Frau"))
        save(sheet, QStringLiteral("account-salutation-") + language);
    m_alerts->alerts.clear();
    prefs->saveAccount();
    prefs->waitForProtocolWork();
    // The message may be evaluated even when the check passes, so first() is guarded against an
    // empty list.
    QVERIFY2(m_alerts->alerts.isEmpty(), qPrintable(m_alerts->alerts.isEmpty() ? QString() : m_alerts->alerts.first().title));
    QString change;
    // Goes through all records without stopping, because earlier rows left their changes under the
    // same lab name. The last match is the newest one, and the e-mail check below confirms that it
    // belongs to this row. With no match the text stays empty and the check fails.
    for (const QVariant &record : FakeLab::shared().records(m_name))
        if (record.toMap().value("body").toString().contains("userchange_request"))
            change = record.toMap().value("body").toString();
    QVERIFY2(change.contains(QStringLiteral("<salutation>%1</salutation>").arg(salutation)), qPrintable(change));
    QVERIFY(change.contains(QStringLiteral("<email>%1</email>").arg(email)));
    LMLocale::resetForTests({QStringLiteral("English")});
}

void tst_DemoLab::priceUpdate()
{
    QVERIFY(FakeLab::shared().setSwitches(m_name, {{"dodi_price_change", true}}));
    m_alerts->alerts.clear();
    // The name is set for this one update and cleared straight after, so it does not carry over to
    // other alerts.
    m_alerts->name = "demolab-price-update";
    QVERIFY(LMProtocolController::sharedController()->updateProtocolData());
    m_alerts->name.clear();
    QCOMPARE(m_alerts->alerts.size(), 1);
    const LMProtocolController::UpdateTexts texts = LMProtocolController::standardUpdateTexts();
    // The expected title is looked up from the controller's own standard texts, so rewording it
    // does not break the test.
    QCOMPARE(m_alerts->alerts.first().title, LMConfiguration::shared()->localizedString(texts.priceUpdateTitle));
}

QTEST_MAIN(tst_DemoLab)
#include "tst_DemoLab.moc"
