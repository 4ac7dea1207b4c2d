/*
 * Runs two timers: a repeating one that saves and a single-shot one that leads to the question.
 * The end of a book load clears both and starts at most one of them, while a changed setting
 * restarts only the repeating one. Each tick checks again that a book is open and nothing else
 * runs, since much can change during the wait. The answer to the question is written to the
 * preferences and then acted on directly.
 */
#include "editors/LMBookAutoSave.h"

#include <QApplication>
#include <QTimer>

#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "editors/LMBookAutoSaveHost.h"
#include "editors/LMBookAutoSaveSheet.h"
#include "editors/LMBookSaveJob.h"
#include "helpers/LMLog.h"
#include "platform/NotificationCenter.h"

LMBookAutoSave::LMBookAutoSave(LMBookAutoSaveHost *host, QObject *parent) : QObject(parent), m_host(host)
{
    NotificationCenter::defaultCenter()->addObserver(this, BRPreferences::ChangedNotification,
                                                     [this](const Notification &notification) {
        observeValueForKeyPath(notification.userInfo.value(BRPreferences::ChangedKeyKey).toString());
    });
}

LMBookAutoSave::~LMBookAutoSave()
{
    // The observer's lambda holds this object, so it has to go before the object does.
    NotificationCenter::defaultCenter()->removeObserver(this);
    releaseAutoSaveTimer();
}

void LMBookAutoSave::BR_setAutoSaveTimer()
{
    // Stopping first means that a switched-off setting or an interval of 0 leaves no old timer
    // running, and that repeated calls never add a second one. The wait for the question is left
    // alone.
    stopTimer();
    BRPreferences *preferences = BRPreferences::preferences();
    if (!preferences->keyValue(BRPrefsAutoSaveEnabled).toBool())
        return;
    const int minutes = preferences->keyValue(BRPrefsAutoSaveInterval).toInt();
    if (minutes <= 0)
        return;
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("autoSaveTimer"));
    // With the usual minute, an interval of 5 gives 300000 milliseconds.
    m_timer->setInterval(m_minute * minutes);
    connect(m_timer, &QTimer::timeout, this, &LMBookAutoSave::autosaveTimerFired);
    m_timer->start();
}

void LMBookAutoSave::BR_setAutoSaveTimerDelayedWithGUI()
{
    releaseAutoSaveTimer();
    BRPreferences *preferences = BRPreferences::preferences();
    // With autosave on but an interval of 0, neither timer runs. The question waits at least one
    // minute, so an interval of 0 still leads to it.
    if (preferences->keyValue(BRPrefsAutoSaveEnabled).toBool())
        BR_setAutoSaveTimer();
    else if (!preferences->keyValue(AskedKey).toBool())
        startQuestionTimer(m_minute * std::max(preferences->keyValue(BRPrefsAutoSaveInterval).toInt(), 1));
}

void LMBookAutoSave::releaseAutoSaveTimer()
{
    delete m_questionTimer.data();
    m_questionTimer = nullptr;
    stopTimer();
}

void LMBookAutoSave::stopTimer()
{
    if (!m_timer)
        return;
    m_timer->stop();
    delete m_timer.data();
    m_timer = nullptr;
}

void LMBookAutoSave::startQuestionTimer(std::chrono::milliseconds delay)
{
    // A wait already under way is replaced, so the question cannot come up twice.
    delete m_questionTimer.data();
    m_questionTimer = new QTimer(this);
    m_questionTimer->setObjectName(QStringLiteral("autoSaveQuestionTimer"));
    m_questionTimer->setSingleShot(true);
    m_questionTimer->setInterval(delay);
    connect(m_questionTimer, &QTimer::timeout, this, &LMBookAutoSave::questionTimerFired);
    m_questionTimer->start();
}

void LMBookAutoSave::questionTimerFired()
{
    // Switched on in Preferences meanwhile, or the editor left: nothing to ask.
    BRPreferences *preferences = BRPreferences::preferences();
    // Returning here ends the wait for good; the next book load starts another if the question is
    // still open.
    if (!m_host->hasBook() || preferences->keyValue(BRPrefsAutoSaveEnabled).toBool()
        || preferences->keyValue(AskedKey).toBool())
        return;
    // A question in the middle of a dialog, a drag or a save would cut into it: a minute later.
    if (somethingElseRuns()) {
        startQuestionTimer(m_minute);
        return;
    }
    setAutosaveTimerFired();
}

void LMBookAutoSave::autosaveTimerFired()
{
    LMLogDebug("autosave timer fired");
    if (!m_host->hasBook())
        return;
    // Needs no wait of its own, unlike the question, because the repeating timer comes round
    // again.
    if (somethingElseRuns()) {
        LMLogDebug("autosave waits for the next tick: another action runs");
        return;
    }
    m_host->saveBook();
}

// Qt timers fire inside nested event loops too: a save there would cut into a
// dialog, a drag or another save.
bool LMBookAutoSave::somethingElseRuns() const
{
    // A held mouse button stands for a drag, so even a plain press puts the tick off.
    return LMBookSaveJob::isSaving() || m_host->isBusy() || QApplication::activeModalWidget()
        || QApplication::mouseButtons() != Qt::NoButton;
}

void LMBookAutoSave::setAutosaveTimerFired()
{
    LMLogDebug("asking whether to save the photo book automatically");
    // exec below runs an event loop of its own, in which a second call could arrive while the
    // question is still up.
    if (m_sheet)
        return;
    const int minutes = BRPreferences::preferences()->keyValue(BRPrefsAutoSaveInterval).toInt();
    LMBookAutoSaveSheet sheet(std::max(minutes, 1), m_host->window());
    sheet.setWindowModality(Qt::ApplicationModal);
    // Either button just closes the sheet; the answer is read from clickedTag and not from the
    // dialog's result.
    connect(&sheet, &LMBookAutoSaveSheet::buttonClicked, &sheet, &QDialog::accept);
    m_sheet = &sheet;
    // Runs inside the loop that exec starts, so the signal goes out once the sheet is up. The
    // pointer is tested in case it has closed by then.
    QTimer::singleShot(0, this, [this] {
        if (m_sheet)
            emit autoSaveSheetShown(m_sheet);
    });
    sheet.exec();
    m_sheet = nullptr;
    autosaveSheetButtonClicked(sheet.clickedTag());
}

void LMBookAutoSave::autosaveSheetButtonClicked(int tag)
{
    const bool on = tag > 0;
    // Stored for a no as well, which is what keeps the question from returning.
    BRPreferences::preferences()->setValue(true, AskedKey);
    BRPreferences::preferences()->setValue(on, BRPrefsAutoSaveEnabled);
    if (!on) {
        releaseAutoSaveTimer();
        return;
    }
    // Restarting is harmless if the changed setting has already started the timer. The save
    // follows at once because the first tick is a whole interval away.
    BR_setAutoSaveTimer();
    if (m_host->hasBook())
        m_host->saveBook();
}

void LMBookAutoSave::observeValueForKeyPath(const QString &keyPath)
{
    // An interval changed halfway starts from zero: going from 5 to 10 minutes after 4 puts the
    // next tick 10 minutes from now.
    if (!keyPath.isEmpty() && keyPath != BRPrefsAutoSaveEnabled && keyPath != BRPrefsAutoSaveInterval)
        return;
    LMLogDebug("autosave changed");
    BR_setAutoSaveTimer();
}
