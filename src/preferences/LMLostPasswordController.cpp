/*
 * Gets the customer a new password, either through a web address from the bundle or by an exchange
 * with the lab. The exchange is split into jobs on m_work: one opens a session and may fetch the
 * security question, the next sends the request and closes the session. Protocol calls sit in the
 * job, while widgets and members are changed in the Finish it returns. m_passwordSessionOpen tells
 * the next step whether a session was left open between jobs, and m_passwordLogin keeps the
 * account the same throughout.
 */
#include "preferences/LMLostPasswordController.h"

#include <QPointer>
#include <QUrl>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMRunAlertPanel.h"
#include "model/protocol/TMSProtocol.h"
#include "model/protocol/TMSProtocolError.h"
#include "preferences/LMLostPasswordSheet.h"
#include "preferences/LMProtocolWork.h"
#include "preferences/PreferenceController.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/Error.h"

namespace {
// One alert: title, message, button (each looked up in the localized strings).
struct AlertTextsLostPasswordController
{
    QString title, message, button;
};
const AlertTextsLostPasswordController kIncorrectAnswer{
    QStringLiteral("Incorrect answer"),
    QStringLiteral("Your answer to the security question was not correct. A new password was not generated."),
    QStringLiteral("OK")};
const AlertTextsLostPasswordController kNewPassword{QStringLiteral("msgNewPasswordTitle"), QStringLiteral("msgNewPasswordMessage"),
                              QStringLiteral("msgNewPasswordOkButton")};
const QString kEMailPlaceholder = QStringLiteral("[EM]");

void runAlertLostPasswordController(const AlertTextsLostPasswordController &texts)
{
    LMRunAlertPanel(LMLocalizedString(texts.title), texts.message, LMLocalizedString(texts.button));
}

BRPreferences *prefsLostPasswordController()
{
    return BRPreferences::preferences();
}

} // namespace

// Parented to the controller, which deletes it; work is held as a plain pointer and must stay
// valid as long as jobs can be started.
LMLostPasswordController::LMLostPasswordController(PreferenceController *controller, LMProtocolWork *work)
    : QObject(controller), m_controller(controller), m_work(work)
{
}

void LMLostPasswordController::buildSheet(QWidget *window)
{
    m_window = window;
}

LMLostPasswordSheet *LMLostPasswordController::sheet() const
{
    // Made when first needed, as the account sheet is.
    if (!m_passwordSheet)
        const_cast<LMLostPasswordController *>(this)->makeSheet();
    return m_passwordSheet;
}

void LMLostPasswordController::makeSheet()
{
    // sheet() comes here once, so each signal is connected a single time and one press starts one
    // request.
    m_passwordSheet = new LMLostPasswordSheet(m_window);
    connect(m_passwordSheet, &LMLostPasswordSheet::requestRequested, this, &LMLostPasswordController::requestNewPassword);
    connect(m_passwordSheet, &LMLostPasswordSheet::cancelRequested, this, &LMLostPasswordController::cancelSecurityQuestion);
}

TMSProtocol *LMLostPasswordController::protocol() const
{
    return m_controller->protocol();
}

bool LMLostPasswordController::isBusy() const
{
    return m_controller->isBusy();
}

void LMLostPasswordController::runLostMyPasswordSheetForWindow(QWidget *parent)
{
    const QString login = prefsLostPasswordController()->keyValue(BRPrefsEmail).toString();
    // 1. The login goes into the address encoded, so it cannot change what the address says.
    if (prefsLostPasswordController()->hasBundleKey(BRBundleURLforgot)) {
        QString address = prefsLostPasswordController()->bundlekeyValue(BRBundleURLforgot).toString();
        const qsizetype at = address.indexOf(kEMailPlaceholder);
        // A login such as a+b&c goes in as a%2Bb%26c. Just the first placeholder is replaced, and
        // an address without one is opened as it stands.
        if (at >= 0)
            address.replace(at, kEMailPlaceholder.size(), QString::fromLatin1(QUrl::toPercentEncoding(login)));
        m_controller->openUrl(QUrl(address, QUrl::TolerantMode));
        return;
    }
    // 2. The request names the account by the login captured now, whatever
    // happens to the stored one while the sheet is open.
    m_passwordLogin = login;
    TMSProtocol *protocol = this->protocol();
    const bool withQuestion = protocol->supportsSecurityQuestion();
    // The parent may be destroyed while the job runs; the guarded pointer then turns null and the
    // controller's window takes its place.
    QPointer<QWidget> parentWindow = parent;
    m_work->run([this, protocol, login, withQuestion, parentWindow]() -> LMProtocolWork::Finish {
        Error error;
        protocol->createSession(&error);
        if (!error.isNull())
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        // 4. Without a question, ask for the password at once.
        if (!withQuestion)
            return [this] {
                // Set before the request starts, so startPasswordRequest() uses this session
                // instead of creating a second one.
                m_passwordSessionOpen = true;
                requestNewPasswordWithoutGUI();
            };
        // 3. Ask the lab for the security question.
        const QString question = protocol->securityQuestionForUser({{TMSUserEmail, login}}, &error);
        // The open flag is not set yet, so no later step would close this session; it has to be
        // closed here. The closing error is kept apart so that the panel shows why the question
        // failed.
        if (!error.isNull()) {
            Error ignored;
            protocol->closeSession(&ignored);
            return [error] { TMSProtocolErrors::displayErrorPanel(error); };
        }
        return [this, question, parentWindow] {
            m_passwordSessionOpen = true;
            LMLostPasswordSheet *sheet = this->sheet();
            sheet->resetForm();
            sheet->setQuestion(question);
            QWidget *parent = parentWindow ? parentWindow.data() : m_controller->window();
            // setParent() without flags would turn the dialog into an embedded child widget, so
            // its own flags are passed along. It also hides the sheet, which open() then shows.
            if (sheet->parentWidget() != parent)
                sheet->setParent(parent, sheet->windowFlags());
            sheet->open();
        };
    });
}

void LMLostPasswordController::requestNewPassword()
{
    if (isBusy())
        return;
    startPasswordRequest(true);
}

void LMLostPasswordController::requestNewPasswordWithoutGUI()
{
    startPasswordRequest(false);
}

void LMLostPasswordController::startPasswordRequest(bool withSheet)
{
    TMSProtocol *protocol = this->protocol();
    const QString login = m_passwordLogin;
    // Read before the job starts, so the job itself touches no widget. sheet() makes the sheet if
    // there is none, which covers the way without a question, where it is not opened.
    const QString answer = this->sheet()->answer();
    // False on the first try, which continues the session left open by the question. That try
    // closes it, so a second press finds the flag false and creates its own.
    const bool needSession = !m_passwordSessionOpen;
    this->sheet()->setBusy(true, LMLocalizedString(QStringLiteral("Contacting the lab…")));
    m_work->run([this, protocol, login, answer, needSession, withSheet]() -> LMProtocolWork::Finish {
        // 1. A try after a failed one needs a session again.
        Error error;
        if (needSession)
            protocol->createSession(&error);
        // If the session could not be created, the request is skipped and that same error reaches
        // finishPasswordRequest().
        if (error.isNull())
            protocol->requestNewPasswordForUser({{TMSUserEmail, login}}, answer, &error);
        // 5. Close the session.
        Error ignored;
        // Runs after success and failure alike; a separate error object keeps the request's result
        // from being overwritten.
        protocol->closeSession(&ignored);
        return [this, error, withSheet] {
            // Cleared before finishPasswordRequest(), which may call cancelSecurityQuestion();
            // with the flag still set, that would start a job to close the session again.
            m_passwordSessionOpen = false;
            this->sheet()->setBusy(false);
            finishPasswordRequest(error, withSheet);
        };
    });
}

// Tells the customer how the request ended. The wrong answer is tested first because it arrives in
// the same error object and would otherwise get the general error panel.
void LMLostPasswordController::finishPasswordRequest(const Error &error, bool withSheet)
{
    // 2. Say when the answer was wrong.
    if (error.code() == PreferenceController::WrongSecurityAnswerCode) {
        runAlertLostPasswordController(kIncorrectAnswer);
        if (withSheet)
            cancelSecurityQuestion();
        return;
    }
    // 3. Show any other failure.
    if (!error.isNull()) {
        TMSProtocolErrors::displayErrorPanel(error);
        // The sheet is left open here, so the customer can press again with the answer still at
        // hand.
        return;
    }
    // 4. Say that a new password is on its way.
    if (withSheet)
        this->sheet()->showSuccess();
    else
        runAlertLostPasswordController(kNewPassword);
}

// Closes the sheet and ends a session still waiting for an answer. While a job is running the call
// does nothing, since that job may be using the session.
void LMLostPasswordController::cancelSecurityQuestion()
{
    if (isBusy())
        return;
    this->sheet()->done(QDialog::Rejected);
    if (m_passwordSessionOpen) {
        // Cleared before the job is started, so a second cancel does not ask for the same session
        // to be closed twice.
        m_passwordSessionOpen = false;
        TMSProtocol *protocol = this->protocol();
        m_work->run([protocol]() -> LMProtocolWork::Finish {
            Error ignored;
            protocol->closeSession(&ignored);
            // An empty Finish: the sheet is already closed and a failure to close the session is
            // not reported.
            return {};
        });
    }
}
