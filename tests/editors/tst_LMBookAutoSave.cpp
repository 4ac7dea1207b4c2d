// Autosave with a clock whose minute lasts a few milliseconds: when its timer
// runs, what a tick does, and the question whether to save automatically.
#include "documents/DocumentsTestSupport.h"

#include "core/BRPrefsKeys.h"
#include "editors/LMBookAutoSave.h"
#include "editors/LMBookAutoSaveHost.h"
#include "editors/LMBookAutoSaveSheet.h"
#include "helpers/LMLocalizedString.h"

#include <QLabel>
#include <QPushButton>

#include "support/UserInput.h"

using namespace documentstest;
using namespace std::chrono_literals;

namespace {

// The tests count in this unit: an interval of 15 minutes lasts 15 * 20 = 300 ms.
constexpr auto kMinute = 20ms;

// The editor: counts the save commands; while saving it may wait in a
// dialog of its own, as the save panel does.
class CountingEditor : public LMBookAutoSaveHost
{
public:
    bool hasBook() const override { return bookOpen; }
    bool isBusy() const override { return busy; }
    // With savePanelMinutes at 0 the save only counts. Otherwise it blocks in a nested event loop,
    // in which the autosave timer can go on firing.
    void saveBook() override
    {
        ++saves;
        if (!savePanelMinutes)
            return;
        QDialog panel(m_window.get());
        panel.setWindowModality(Qt::ApplicationModal);
        // With 5 minutes the panel closes itself after 100 ms, time for about five ticks of a one
        // minute timer. The panel is the context object, so the shot cannot reach it once it is
        // destroyed.
        QTimer::singleShot(kMinute * savePanelMinutes, &panel, &QDialog::accept);
        // Taken after this save has counted itself, so the difference below holds only saves begun
        // while the panel was open.
        const int before = saves;
        panel.exec();
        savesWhilePanelOpen << saves - before;
    }
    QWidget *window() const override { return m_window.get(); }

    bool bookOpen = true;
    bool busy = false;
    int savePanelMinutes = 0;
    int saves = 0;
    // One entry for each panel that has closed; 0 means that no tick saved during it.
    QList<int> savesWhilePanelOpen;
    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
};

// Writes the interval before the switch, so that the right interval already stands when autosave
// turns on. The tests rely on the autosave object following these preferences without a further
// call.
void setAutosave(bool on, int minutes)
{
    BRPreferences::preferences()->setValue(minutes, BRPrefsAutoSaveInterval);
    BRPreferences::preferences()->setValue(on, BRPrefsAutoSaveEnabled);
}

} // namespace

class tst_LMBookAutoSave : public QObject
{
    Q_OBJECT

private slots:
    // The autosave object gets a plain pointer to the editor, so the editor is made first. The
    // short minute is set before a test changes any setting and so before a timer starts.
    void init()
    {
        m_edition = std::make_unique<DemoEdition>();
        m_editor = std::make_unique<CountingEditor>();
        m_autoSave = std::make_unique<LMBookAutoSave>(m_editor.get());
        m_autoSave->setMinuteLength(kMinute);
    }
    // Takes down in the reverse order of init(), so that the autosave object never outlives the
    // editor it points to.
    void cleanup()
    {
        m_autoSave.reset();
        m_editor.reset();
        m_edition.reset();
    }

    void timerFollowsTheSettings_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("intervalMs"); // 0: no timer
        QTest::newRow("off") << false << 15 << 0;
        // Being switched on is not enough: an interval of 0 or below must give no timer at all,
        // since a QTimer with interval 0 would fire on every pass of the event loop.
        QTest::newRow("on, 0 minutes") << true << 0 << 0;
        QTest::newRow("on, below 0") << true << -2 << 0;
        QTest::newRow("on, 1 minute") << true << 1 << int(kMinute.count());
        QTest::newRow("on, 15 minutes") << true << 15 << int(kMinute.count()) * 15;
    }
    void timerFollowsTheSettings()
    {
        QFETCH(bool, on);
        QFETCH(int, minutes);
        QFETCH(int, intervalMs);
        setAutosave(on, minutes);
        // timer() is null whenever autosave is not running, so its presence alone tells the state.
        QCOMPARE(m_autoSave->timer() != nullptr, intervalMs > 0);
        if (intervalMs) {
            QVERIFY(m_autoSave->timer()->isActive());
            QCOMPARE(m_autoSave->timer()->interval(), intervalMs);
        }
        // The end of a book load starts it anew, by the same settings.
        m_autoSave->BR_setAutoSaveTimerDelayedWithGUI();
        QCOMPARE(m_autoSave->timer() != nullptr, intervalMs > 0);
    }

    void switchingOffStopsTheTimerAtOnce()
    {
        setAutosave(true, 1);
        QVERIFY(m_autoSave->timer());
        BRPreferences::preferences()->setValue(false, BRPrefsAutoSaveEnabled);
        QVERIFY(!m_autoSave->timer());
        const int saves = m_editor->saves;
        // Runs the event loop for five intervals, 100 ms, so that a timer still alive somewhere
        // would have the chance to save.
        QTest::qWait(int(kMinute.count()) * 5);
        QCOMPARE(m_editor->saves, saves);
    }

    void otherSettingsLeaveTheTimer()
    {
        setAutosave(true, 1);
        QTimer *timer = m_autoSave->timer();
        BRPreferences::preferences()->setValue(true, BRPrefsImageViewBackgroundColorWhite);
        // The same pointer shows that the timer was not replaced: an unrelated preference must not
        // start the wait for the next save over again.
        QCOMPARE(m_autoSave->timer(), timer);
        // Releasing drops the timer although the setting is still on.
        m_autoSave->releaseAutoSaveTimer();
        QVERIFY(!m_autoSave->timer());
    }

    // A book never saved: the save command opens the save panel at each tick.
    void everyTickSaves()
    {
        setAutosave(true, 1);
        // Three saves show that the timer repeats. They are due after about 60 ms; the long limit
        // only allows for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->saves >= 3, 10000);
    }

    // The setting changed while no book is open: the timer runs, its ticks do nothing.
    void withoutBookTicksDoNothing()
    {
        m_editor->bookOpen = false;
        setAutosave(true, 1);
        QVERIFY(m_autoSave->timer());
        QTest::qWait(int(kMinute.count()) * 6);
        QCOMPARE(m_editor->saves, 0);
    }

    // While the save panel (or any other loop of its own) is open, ticks wait.
    void ticksInsideAnotherLoopWait_data()
    {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("savePanelMinutes");
        QTest::newRow("the save panel open for five minutes") << false << 5;
        QTest::newRow("the editor busy") << true << 0;
    }
    void ticksInsideAnotherLoopWait()
    {
        QFETCH(bool, busy);
        QFETCH(int, savePanelMinutes);
        m_editor->busy = busy;
        m_editor->savePanelMinutes = savePanelMinutes;
        setAutosave(true, 1);
        if (busy) {
            QTest::qWait(int(kMinute.count()) * 6);
            QCOMPARE(m_editor->saves, 0);
            return;
        }
        // Each tick opens the panel; the ticks while it is open do not save again.
        QTRY_VERIFY_WITH_TIMEOUT(m_editor->savesWhilePanelOpen.size() >= 2, 10000);
        QCOMPARE(m_editor->savesWhilePanelOpen.first(), 0);
        QCOMPARE(m_editor->savesWhilePanelOpen.at(1), 0);
    }

    void theQuestion_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<bool>("bookOpen");
        QTest::newRow("autosave, with a book: saved at once") << true << true;
        QTest::newRow("autosave, no book") << true << false;
        QTest::newRow("no autosave") << false << true;
    }
    void theQuestion()
    {
        QFETCH(bool, use);
        QFETCH(bool, bookOpen);
        m_editor->bookOpen = bookOpen;
        // Starts from the opposite of the answer, so the preference and the timer checked below
        // can only be right if the click changed them.
        setAutosave(!use, 15);
        // Looked at while shown, checked once it is gone: a failed check must not leave it open.
        bool shown = false;
        Qt::WindowModality modality = Qt::NonModal;
        bool active = false;
        QList<int> tags;
        QStringList texts;
        // Runs while the question is open. The click at its end closes the sheet, and
        // setAutosaveTimerFired() returns only after that, so the values collected here can be
        // checked right behind the call.
        connect(m_autoSave.get(), &LMBookAutoSave::autoSaveSheetShown, this, [&, use](LMBookAutoSaveSheet *sheet) {
            shown = true;
            modality = sheet->windowModality();
            active = QApplication::activeModalWidget() == sheet;
            tags << sheet->useButton()->property("tag").toInt() << sheet->notNowButton()->property("tag").toInt();
            texts << sheet->useButton()->text() << sheet->notNowButton()->text();
            for (const QLabel *label : sheet->findChildren<QLabel *>())
                texts << label->text();
            QTest::mouseClick(use ? sheet->useButton() : sheet->notNowButton(), Qt::LeftButton);
        });
        m_autoSave->setAutosaveTimerFired();
        QVERIFY(shown);
        QCOMPARE(modality, Qt::ApplicationModal);
        QVERIFY(active);
        // The sign of the tag tells the answers apart: above 0 for using autosave, 0 or below for
        // declining.
        QVERIFY(tags.at(0) > 0);
        QVERIFY(tags.at(1) <= 0);
        // Every word in the edition's language, never a raw key.
        for (const QString &text : std::as_const(texts))
            QVERIFY2(!text.startsWith(QLatin1String("autosaveQuestion")), qPrintable(text));
        // The question names the interval from the preferences, here 15 minutes.
        QVERIFY(texts.join(u' ').contains(QLatin1String("15")));
        QVERIFY(!m_autoSave->autoSaveSheet());
        QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsAutoSaveEnabled).toBool(), use);
        QCOMPARE(m_autoSave->timer() != nullptr, use);
        // The new timer's first tick is 300 ms away, so this one save comes from the answer
        // itself. Without a book the answer still turns autosave on but saves nothing.
        QCOMPARE(m_editor->saves, use && bookOpen ? 1 : 0);
    }

    // Nothing else shows the question: a book worked on for one interval with
    // autosave off asks it, once, and a customer's click answers it for good.
    void theQuestionComesAfterAnInterval_data()
    {
        QTest::addColumn<bool>("autosaveOn");
        QTest::addColumn<bool>("answeredBefore");
        QTest::addColumn<bool>("busyAtFirst");
        QTest::addColumn<bool>("use");
        QTest::addColumn<bool>("asked");
        QTest::newRow("never answered: Save Automatically") << false << false << false << true << true;
        QTest::newRow("never answered: Don't") << false << false << false << false << true;
        QTest::newRow("never answered, the editor busy when it is due") << false << false << true << true << true;
        QTest::newRow("answered before") << false << true << false << false << false;
        QTest::newRow("autosave already on") << true << false << false << false << false;
    }
    // Starts the wait as the end of a book load does, answers the question with a click when it
    // appears, then checks that the answer was stored and that a second load does not ask again.
    void theQuestionComesAfterAnInterval()
    {
        QFETCH(bool, autosaveOn);
        QFETCH(bool, answeredBefore);
        QFETCH(bool, busyAtFirst);
        QFETCH(bool, use);
        QFETCH(bool, asked);
        // Three minutes are 60 ms here, the least time that must pass before the question.
        setAutosave(autosaveOn, 3);
        BRPreferences::preferences()->setValue(answeredBefore, LMBookAutoSave::AskedKey);
        m_editor->m_window->resize(400, 300);
        m_editor->m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor->m_window.get()));
        m_editor->busy = busyAtFirst;
        int shown = 0;
        connect(m_autoSave.get(), &LMBookAutoSave::autoSaveSheetShown, this, [&, use](LMBookAutoSaveSheet *sheet) {
            ++shown;
            // A sheet that cannot be seen or clicked is rejected, because nobody else would close
            // it.
            if (!QTest::qWaitForWindowExposed(sheet))
                return sheet->reject();
            QString why;
            if (!testsupport::userClick(use ? sheet->useButton() : sheet->notNowButton(), QPoint(-1, -1), &why)) {
                qWarning("%s", qPrintable(why));
                sheet->reject();
            }
        });
        // Started before the call, so the measured time cannot come out shorter than the real
        // wait.
        QElapsedTimer clock;
        clock.start();
        // The end of a book load.
        m_autoSave->BR_setAutoSaveTimerDelayedWithGUI();
        if (busyAtFirst) {
            // 120 ms is twice the interval: the question falls due while the editor is busy and
            // must be put off, not lost, since it is expected once busy ends.
            QTest::qWait(int(kMinute.count()) * 6);
            QCOMPARE(shown, 0);
            m_editor->busy = false;
        }
        if (!asked) {
            // If the question was answered before or autosave is on, the wait does not even begin.
            QVERIFY(!m_autoSave->questionTimer());
            QTest::qWait(int(kMinute.count()) * 6);
            QCOMPARE(shown, 0);
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 10000);
        QVERIFY(clock.elapsed() >= kMinute.count() * 3);
        QTRY_VERIFY(!m_autoSave->autoSaveSheet());
        QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsAutoSaveEnabled).toBool(), use);
        QVERIFY(BRPreferences::preferences()->keyValue(LMBookAutoSave::AskedKey).toBool());
        // Not exactly one: after a yes the autosave timer runs, and its ticks may add saves while
        // the event loop turns.
        QCOMPARE(m_editor->saves > 0, use);
        // Answered: the next book asks no more.
        m_autoSave->BR_setAutoSaveTimerDelayedWithGUI();
        QVERIFY(!m_autoSave->questionTimer());
        QTest::qWait(int(kMinute.count()) * 6);
        QCOMPARE(shown, 1);
    }

    // Leaving the editor ends the wait for the question.
    void leavingTheEditorEndsTheWait()
    {
        setAutosave(false, 2);
        BRPreferences::preferences()->setValue(false, LMBookAutoSave::AskedKey);
        m_autoSave->BR_setAutoSaveTimerDelayedWithGUI();
        // The wait for the question has a timer of its own, apart from timer(), and
        // releaseAutoSaveTimer() has to end this one too.
        QVERIFY(m_autoSave->questionTimer());
        m_autoSave->releaseAutoSaveTimer();
        QVERIFY(!m_autoSave->questionTimer());
    }

private:
    // Members are destroyed in reverse order, so even without cleanup() the autosave object goes
    // first and the edition last.
    std::unique_ptr<DemoEdition> m_edition;
    std::unique_ptr<CountingEditor> m_editor;
    std::unique_ptr<LMBookAutoSave> m_autoSave;
};

QTEST_MAIN(tst_LMBookAutoSave)

#include "tst_LMBookAutoSave.moc"
