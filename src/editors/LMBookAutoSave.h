#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>

#include "editors/LMBookAutoSaveSheet.h"

class LMBookAutoSaveHost;

// Saves the book being edited every few minutes while the user setting
// "BRPrefsAutoSaveEnabled" is on, every "BRPrefsAutoSaveInterval" minutes,
// and follows changes of either setting at once. A tick that falls inside a
// loop of its own (a modal dialog or the save panel, the text sheet, a
// drag, a save) does nothing and waits for the next one, so that a save
// never starts in the middle of another action. Also asks the user whether
// to save automatically: once, after a book has been worked on for one
// interval with autosave off, and never again once answered (the answer can
// be changed in Preferences). Main thread.
class LMBookAutoSave : public QObject
{
    Q_OBJECT
public:
    // The user setting that the customer answered the question (registered default: no).
    static inline const QString AskedKey = QStringLiteral("BRPrefsAutoSaveAsked");

    // The host outlives this object.
    explicit LMBookAutoSave(LMBookAutoSaveHost *host, QObject *parent = nullptr);
    ~LMBookAutoSave() override;

    // Starts the repeating timer anew when autosave is on and its interval above 0.
    void BR_setAutoSaveTimer();
    // The end of a book load: the timer starts anew with the book, and so
    // does the wait for the question while it was never answered.
    void BR_setAutoSaveTimerDelayedWithGUI();
    // Stops the timer and the wait for the question.
    void releaseAutoSaveTimer();
    // A tick: the plain save command, unless no book is open or something else runs.
    void autosaveTimerFired();
    // Asks whether to save automatically (application-modal) and follows the answer.
    void setAutosaveTimerFired();
    // tag above 0: autosave on, saving at once; else off.
    void autosaveSheetButtonClicked(int tag);
    // A user setting changed (an empty key: all were read anew).
    void observeValueForKeyPath(const QString &keyPath);

    // The running timer, null when none runs.
    QTimer *timer() const { return m_timer; }
    // The wait for the question, null when none runs.
    QTimer *questionTimer() const { return m_questionTimer; }
    // How long a minute of the interval lasts; tests make it short.
    void setMinuteLength(std::chrono::milliseconds length) { m_minute = length; }
    std::chrono::milliseconds minuteLength() const { return m_minute; }
    // The question while it is shown, else null.
    LMBookAutoSaveSheet *autoSaveSheet() const { return m_sheet; }

signals:
    // The question was shown (tests answer it).
    void autoSaveSheetShown(LMBookAutoSaveSheet *sheet);

private:
    bool somethingElseRuns() const;
    void stopTimer();
    void startQuestionTimer(std::chrono::milliseconds delay);
    void questionTimerFired();

    LMBookAutoSaveHost *m_host;
    QPointer<QTimer> m_timer;
    QPointer<QTimer> m_questionTimer;
    QPointer<LMBookAutoSaveSheet> m_sheet;
    std::chrono::milliseconds m_minute = std::chrono::minutes(1);
};
