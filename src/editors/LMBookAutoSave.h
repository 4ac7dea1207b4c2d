#pragma once

#include <QObject>
#include <QPointer>
#include "editors/LMBookAutoSaveSheet.h"
#include <QTimer>

#include <chrono>

class LMBookAutoSaveHost;



// Saves the book being edited every few minutes while the user setting
// "BRPrefsAutoSaveEnabled" is on, every "BRPrefsAutoSaveInterval" minutes,
// and follows changes of either setting at once. A tick that falls inside a
// loop of its own (a modal dialog or the save panel, the text sheet, a
// drag, a save) does nothing and waits for the next one, so that a save
// never starts in the middle of another action. Also asks the user whether
// to save automatically. Main thread.
class LMBookAutoSave : public QObject
{
    Q_OBJECT
public:
    // The host outlives this object.
    explicit LMBookAutoSave(LMBookAutoSaveHost *host, QObject *parent = nullptr);
    ~LMBookAutoSave() override;

    // Starts the repeating timer anew when autosave is on and its interval above 0.
    void BR_setAutoSaveTimer();
    // The end of a book load: the timer starts anew with the book.
    void BR_setAutoSaveTimerDelayedWithGUI();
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

    LMBookAutoSaveHost *m_host;
    QPointer<QTimer> m_timer;
    QPointer<LMBookAutoSaveSheet> m_sheet;
    std::chrono::milliseconds m_minute = std::chrono::minutes(1);
};
