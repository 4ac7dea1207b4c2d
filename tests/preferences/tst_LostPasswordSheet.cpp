/*
 * Drives the controller through a request for a new password against a scripted lab, and checks
 * the lab calls, the sheet, the alerts and the opened addresses. start() builds an edition, stores
 * a login and runs the flow until the first exchange has ended; the tests then fill in the sheet
 * and call requestNewPassword(). The exchanges run off the main thread, so waitForProtocolWork()
 * has to stand between such a call and the checks on it. The lab's answers are scripted in
 * m_protocol before the step that asks for them.
 */
#include <QtTest>
#include <QThreadPool>

#include <QLabel>
#include <QLineEdit>
#include <QUrlQuery>
#include <QPushButton>

#include <memory>

#include "helpers/ScriptedAlertPresenter.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/CredentialStore.h"
#include "support/TestSupport.h"

#include "PrefsEdition.h"
#include "PrefsTestHost.h"
#include "ScriptedProtocol.h"

// Asking the lab for a new password: the lab's own page, the security
// question sheet and the request without a question, with the lab's answers.
class tst_LostPasswordSheet : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordPage_data();
    void passwordPage();
    void questionSheetSucceeds();
    void wrongAnswerClosesTheSheet();
    void networkErrorKeepsTheSheet();
    void questionErrorOpensNoSheet();
    void labWithoutQuestions();

private:
    PreferenceController *start(const QVariantMap &bundleKeys = {});
    QStringList alertTitles() const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PrefsEdition> m_edition;
    std::unique_ptr<PreferenceController> m_controller;
    // The controller gets this as a raw pointer. cleanup() leaves it alone, and init() replaces it
    // only once the controller is gone and the thread pool has finished its work.
    std::unique_ptr<ScriptedProtocol> m_protocol;
    std::unique_ptr<ScriptedAlertPresenter> m_alerts;
    PrefsTestHost m_host;
    QList<QUrl> m_openedUrls;
};

void tst_LostPasswordSheet::init()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_protocol = std::make_unique<ScriptedProtocol>();
    m_alerts = std::make_unique<ScriptedAlertPresenter>();
    m_openedUrls.clear();
}

// The controller goes first because it works with what is taken down after it. The settings are
// reset while their home folder is still there, and the folder goes last.
void tst_LostPasswordSheet::cleanup()
{
    m_controller.reset();
    // An exchange the controller left runs on to its end with the lab and settings of this test.
    QThreadPool::globalInstance()->waitForDone();
    m_alerts.reset();
    m_edition.reset();
    BRPreferences::resetForTests();
    m_home.reset();
}

// Returns with the first exchange finished: the question sheet is up, an alert has been recorded
// or, for a lab without questions, the request is already made. The login has to be stored before
// the run, as the flow takes the account from the settings. m_controller keeps ownership of the
// result.
PreferenceController *tst_LostPasswordSheet::start(const QVariantMap &bundleKeys)
{
    m_edition = std::make_unique<PrefsEdition>(bundleKeys);
    m_edition->activate();
    BRPreferences::preferences()->setValue(QString("anna@example.org"), BRPrefsEmail);
    BRPreferences::preferences()->setValue(QString("secret1"), BRPrefsPassword);
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->setUrlOpener([this](const QUrl &url) { m_openedUrls << url; });
    m_controller->runLostMyPasswordSheetForWindow(m_controller->window());
    m_controller->waitForProtocolWork();
    return m_controller.get();
}

QStringList tst_LostPasswordSheet::alertTitles() const
{
    QStringList titles;
    for (const LMAlert &alert : std::as_const(m_alerts->alerts))
        titles << alert.title;
    return titles;
}

void tst_LostPasswordSheet::passwordPage_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QByteArray>("opened");
    QTest::newRow("login in the first place only")
        << "https://lab.example.org/pw?user=[EM]&again=[EM]" << "anna@example.org"
        << QByteArray("https://lab.example.org/pw?user=anna%40example.org&again=[EM]");
    // Each reserved character of the login is escaped: + becomes %2B, & becomes %26, = becomes
    // %3D, # becomes %23 and the space %20. Left as it is, the & would begin a parameter named
    // admin and the # would turn the rest into a fragment.
    QTest::newRow("login cannot add parameters")
        << "https://lab.example.org/pw?user=[EM]" << "a+b&admin=1#x y"
        << QByteArray("https://lab.example.org/pw?user=a%2Bb%26admin%3D1%23x%20y");
    QTest::newRow("no placeholder") << "https://lab.example.org/forgot" << "anna@example.org"
                                    << QByteArray("https://lab.example.org/forgot");
    QTest::newRow("no stored login") << "https://lab.example.org/pw?user=[EM]" << ""
                                     << QByteArray("https://lab.example.org/pw?user=");
}

// Does its own setup because start() stores a fixed login, while each row here brings one. An
// address under BRBundleURLforgot sends the controller to that page instead of to the lab.
void tst_LostPasswordSheet::passwordPage()
{
    QFETCH(QString, address);
    QFETCH(QString, login);
    QFETCH(QByteArray, opened);
    m_edition = std::make_unique<PrefsEdition>(QVariantMap{{BRBundleURLforgot, address}});
    m_edition->activate();
    BRPreferences::preferences()->setValue(login, BRPrefsEmail);
    m_controller = std::make_unique<PreferenceController>(&m_host);
    m_controller->awakeFromNib(m_protocol.get());
    m_controller->setUrlOpener([this](const QUrl &url) { m_openedUrls << url; });
    m_controller->runLostMyPasswordSheetForWindow(m_controller->window());

    QCOMPARE(m_openedUrls.size(), 1);
    QCOMPARE(m_openedUrls.at(0).toEncoded(), opened);
    if (address.contains("[EM]"))
        QCOMPARE(QUrlQuery(m_openedUrls.at(0)).queryItemValue("user", QUrl::FullyDecoded), login);
    QCOMPARE(m_protocol->operations(), QStringList());
    QVERIFY(!m_controller->lostPasswordSheet()->isVisible());
}

void tst_LostPasswordSheet::questionSheetSucceeds()
{
    m_protocol->question = "<b>Name of your first pet?</b>";
    start();
    // The session is still open at this point. The answer goes out over the same one, so the full
    // list further down has a single createSession and ends with closeSession.
    QCOMPARE(m_protocol->operations(), (QStringList{"createSession", "securityQuestionForUser"}));
    QCOMPARE(m_protocol->lastCall("securityQuestionForUser").argument.toMap().value(TMSUserEmail).toString(), QString("anna@example.org"));
    LMLostPasswordSheet *sheet = m_controller->lostPasswordSheet();
    QVERIFY(sheet->isVisible());
    QCOMPARE(sheet->questionLabel()->text(), QString("<b>Name of your first pet?</b>"));
    // A QLabel left on its automatic format would render the markup in this question; the lab's
    // text has to appear exactly as it was sent.
    QCOMPARE(sheet->questionLabel()->textFormat(), Qt::PlainText);
    const QDir folder(QCoreApplication::applicationDirPath() + "/../screenshots");
    QVERIFY(folder.mkpath("."));
    QVERIFY(sheet->grab().toImage().save(folder.filePath("lost-password-sheet.png")));

    // The stored login may go meanwhile; the request still names the account.
    BRPreferences::preferences()->setValue(QString(), BRPrefsEmail);
    sheet->answerField()->setText("Rex");
    m_controller->requestNewPassword();
    m_controller->waitForProtocolWork();

    QCOMPARE(m_protocol->operations(),
             (QStringList{"createSession", "securityQuestionForUser", "requestNewPasswordForUser", "closeSession"}));
    const ScriptedProtocol::Call request = m_protocol->lastCall("requestNewPasswordForUser");
    // Comparing the whole map also proves that nothing but the login is sent along in it, such as
    // the stored password. The login dates from the time of the question, since the setting is
    // empty by now.
    QCOMPARE(request.argument.toMap(), (QVariantMap{{TMSUserEmail, "anna@example.org"}}));
    QCOMPARE(request.secondArgument.toString(), QString("Rex"));
    QVERIFY(!m_protocol->anyCallOnMainThread());
    QVERIFY(alertTitles().isEmpty());
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->showsSuccess());
    m_controller->cancelSecurityQuestion();
    QVERIFY(!sheet->isVisible());
}

// Code 80 ends the attempt: the alert has the program's own wording in place of the lab's "Wrong
// answer", and the sheet closes. In networkErrorKeepsTheSheet() another code leaves it open.
void tst_LostPasswordSheet::wrongAnswerClosesTheSheet()
{
    start();
    m_protocol->errors.insert("requestNewPasswordForUser", ScriptedProtocol::labError(80, "Wrong answer"));
    m_controller->lostPasswordSheet()->answerField()->setText("Rax");
    m_controller->requestNewPassword();
    m_controller->waitForProtocolWork();

    QCOMPARE(alertTitles(), QStringList{"Incorrect answer"});
    QCOMPARE(m_alerts->alerts.at(0).message,
             QString("Your answer to the security question was not correct. A new password was not generated."));
    QVERIFY(!m_controller->lostPasswordSheet()->isVisible());
}

void tst_LostPasswordSheet::networkErrorKeepsTheSheet()
{
    start();
    LMLostPasswordSheet *sheet = m_controller->lostPasswordSheet();
    m_protocol->errors.insert("requestNewPasswordForUser", ScriptedProtocol::labError(-1009));
    sheet->answerField()->setText("Rex");
    m_controller->requestNewPassword();
    m_controller->waitForProtocolWork();

    QCOMPARE(alertTitles(), QStringList{"The lab could not be reached."});
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->showsSuccess());
    QVERIFY(sheet->requestButton()->isEnabled());
    QCOMPARE(sheet->answerField()->text(), QString("Rex"));

    // Another try opens a new session, as the failed one closed its own.
    m_protocol->errors.clear();
    m_protocol->clearCalls();
    m_controller->requestNewPassword();
    m_controller->waitForProtocolWork();
    // There is no securityQuestionForUser here: the sheet still shows its question, so only the
    // request is repeated.
    QCOMPARE(m_protocol->operations(), (QStringList{"createSession", "requestNewPasswordForUser", "closeSession"}));
    QVERIFY(sheet->showsSuccess());
}

// With an error in place of a question, the lab's text becomes the alert title. The sheet object
// exists even so, which is why its visibility can be asked for.
void tst_LostPasswordSheet::questionErrorOpensNoSheet()
{
    m_protocol->errors.insert("securityQuestionForUser", ScriptedProtocol::labError(12, "Unknown account"));
    start();
    QCOMPARE(alertTitles(), QStringList{"Unknown account"});
    QVERIFY(!m_controller->lostPasswordSheet()->isVisible());
}

// A lab without questions gets the request straight away, with no sheet in between, and the
// confirmation comes as an alert.
void tst_LostPasswordSheet::labWithoutQuestions()
{
    m_protocol->securityQuestion = false;
    start();
    QCOMPARE(m_protocol->operations(), (QStringList{"createSession", "requestNewPasswordForUser", "closeSession"}));
    QCOMPARE(m_protocol->lastCall("requestNewPasswordForUser").argument.toMap().value(TMSUserEmail).toString(), QString("anna@example.org"));
    QVERIFY(!m_protocol->anyCallOnMainThread());
    QVERIFY(!m_controller->lostPasswordSheet()->isVisible());
    QCOMPARE(alertTitles(), QStringList{"msgNewPasswordTitle"});
    QCOMPARE(m_alerts->alerts.at(0).message, QString("msgNewPasswordMessage"));
    QCOMPARE(m_alerts->alerts.at(0).defaultButton, QString("msgNewPasswordOkButton"));
}

QTEST_MAIN(tst_LostPasswordSheet)
#include "tst_LostPasswordSheet.moc"
