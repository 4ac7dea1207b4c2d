#pragma once

#include <QObject>
#include <QString>

class Error;
class LMLostPasswordSheet;
class LMProtocolWork;
class PreferenceController;
class QWidget;
class TMSProtocol;

// The lost-password exchange with the lab: the account's security question
// in its sheet, or a new password asked for at once when the lab has no
// questions, or the firm's web page when the edition names one. Runs on the
// Preferences controller's protocol work. Main thread only.
class LMLostPasswordController : public QObject
{
    Q_OBJECT
public:
    // controller owns this controller, work and the window.
    LMLostPasswordController(PreferenceController *controller, LMProtocolWork *work);

    // The sheet belongs on the Preferences window; it is made when first asked for.
    void buildSheet(QWidget *window);
    LMLostPasswordSheet *sheet() const;
    void runLostMyPasswordSheetForWindow(QWidget *parent);
    void requestNewPassword();
    void requestNewPasswordWithoutGUI();
    void cancelSecurityQuestion();

private:
    void makeSheet();
    TMSProtocol *protocol() const;
    bool isBusy() const;
    void startPasswordRequest(bool withSheet);
    void finishPasswordRequest(const Error &error, bool withSheet);

    PreferenceController *m_controller;
    LMProtocolWork *m_work;
    QWidget *m_window = nullptr;
    LMLostPasswordSheet *m_passwordSheet = nullptr;
    QString m_passwordLogin;
    bool m_passwordSessionOpen = false;
};
