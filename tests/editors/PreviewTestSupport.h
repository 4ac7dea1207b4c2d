/*
 * Lets a test run the book preview without waiting for real time and hold back its picture
 * loading. ManualClock replaces the shared clock and runs delayed calls inside advance, on the
 * thread that calls it, while PreloadGate stops the preload worker and PreviewEndRecorder collects
 * the indexes of ended previews. All three install themselves when built and withdraw when
 * destroyed, so they have to exist before the activity they should catch.
 */
#pragma once

#include "EditorsTestSupport.h"

#include "chrome/BRBackgroundView.h"
#include "editors/BRBookPreview.h"
#include "editors/BRBookPreviewContentView.h"
#include "editors/BRBookPreviewView.h"
#include "editors/BRFullscreenWindow.h"
#include "editors/BRPreviewClock.h"
#include "platform/NotificationCenter.h"

#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>

#include <condition_variable>
#include <map>
#include <mutex>

namespace previewtest {

// A clock that stands still until the test advances it; calls fall due in order.
class ManualClock : public BRPreviewClock
{
public:
    ManualClock() { setSharedForTests(this); }
    ~ManualClock() override { setSharedForTests(nullptr); }

    qint64 msecsSinceStart() const override { return m_now; }
    int callAfter(int ms, QObject *context, std::function<void()> action) override
    {
        // The key is the due time and then a rising number, so two calls due at 100 run in the
        // order they were made. The number alone is handed out, which is why cancel searches the
        // whole map.
        m_calls.emplace(std::pair(m_now + ms, ++m_last), Call{QPointer<QObject>(context), std::move(action)});
        return m_last;
    }
    void cancel(int call) override
    {
        std::erase_if(m_calls, [call](const auto &entry) { return entry.first.second == call; });
    }
    void advance(qint64 ms)
    {
        const qint64 end = m_now + ms;
        while (!m_calls.empty() && m_calls.begin()->first.first <= end) {
            // The call leaves the map before it runs, so its action may add or cancel calls. Time
            // moves to each due moment in turn: advancing by 100 from 0, a call at 40 that asks
            // for another after 30 has it run at 70, and the clock ends at 100.
            auto entry = m_calls.extract(m_calls.begin());
            m_now = entry.key().first;
            // An action whose context has been destroyed, or was null from the start, is dropped.
            if (entry.mapped().context)
                entry.mapped().action();
        }
        m_now = end;
    }

private:
    struct Call
    {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    qint64 m_now = 0;
    int m_last = 0;
    std::map<std::pair<qint64, int>, Call> m_calls;
};

// Holds the preload worker before each picture until the test opens it.
class PreloadGate
{
public:
    PreloadGate()
    {
        BRBookPreview::setPreloadGateForTests([this](int index) {
            std::unique_lock lock(m_mutex);
            // One is added so that the first picture, index 0, also counts as waiting.
            m_waiting = index + 1;
            m_condition.notify_all();
            m_condition.wait(lock, [this] { return m_open; });
        });
    }
    ~PreloadGate()
    {
        // Opening comes first, so a worker asleep at the gate is let go. The gate does not close
        // again, and the remaining pictures pass without a stop.
        open();
        BRBookPreview::setPreloadGateForTests(nullptr);
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_condition.notify_all();
    }
    // Whether the worker waits at the gate.
    bool waitForWorker()
    {
        std::unique_lock lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::seconds(10), [this] { return m_waiting > 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_condition;
    int m_waiting = 0;
    bool m_open = false;
};

// Every "bookPreviewDidEndNotification", by the index it carries.
class PreviewEndRecorder : public QObject
{
public:
    PreviewEndRecorder()
    {
        NotificationCenter::defaultCenter()->addObserver(this, BRBookPreview::DidEndNotification,
                                                         [this](const Notification &note) {
                                                             indexes << note.userInfo.value(BRBookPreview::PageIndexKey).toInt();
                                                         });
    }
    ~PreviewEndRecorder() override { NotificationCenter::defaultCenter()->removeObserver(this); }
    QList<int> indexes;
};

// Photo sizes that the preview shows small or large on any test screen.
inline void setPhotoSides(const BRBook &book, double millimetres)
{
    // Frames without a picture keep their size.
    for (const BRDPhotoElementPtr &photo : book.photoBookElement()->allPhotoElements())
        if (!photo->imagePath().isEmpty())
            photo->setSize(QSizeF(millimetres, millimetres));
}

// The preparing panel's Stop button.
inline QPushButton *stopButton(QProgressDialog *panel)
{
    // A null panel gives null, so a test can ask before the panel exists.
    return panel ? panel->findChild<QPushButton *>() : nullptr;
}

} // namespace previewtest
