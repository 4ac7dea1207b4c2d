#pragma once

#include <QtTest>

#include <QBoxLayout>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>

#include "chrome/LMGradientView.h"
#include "chrome/LMSplitView.h"
#include "documents/DocumentsTestSupport.h"
#include "editors/BookDisplay.h"
#include "editors/BookDisplayHost.h"
#include "editors/BookDisplayWindow.h"
#include "editors/BookSidePanel.h"
#include "helpers/ErrorObserver.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/product/BRProductBookAdapter.h"
#include "model/protocol/LMProductModel.h"

namespace bookdisplaytest {

// The main window as the book editor sees it: a split view with a centre
// pane and the page list's right pane, and every call the editor makes.
class FakeBookHost : public BookDisplayHost
{
public:
    FakeBookHost()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        split = new LMSplitView(&window);
        centre = pane(QStringLiteral("centre"), 700);
        right = pane(QStringLiteral("right"), 240);
        split->addSubview(centre);
        split->addSubview(right);
        layout->addWidget(split);
        window.resize(960, 640);
    }
    QWidget *mainCenterView() const override { return centre; }
    QWidget *mainRightView() const override { return right; }
    bool revertPhotoBookDesignerViews() override
    {
        // The call is recorded before the answer is chosen, so a refused revert shows up in the
        // list too.
        calls << QStringLiteral("revert");
        return revertSucceeds;
    }
    bool revertPhotoBookDesignerViewsToCart() override
    {
        calls << QStringLiteral("revert to cart");
        return revertSucceeds;
    }
    bool savePhotoBookWithError(Error *) override
    {
        calls << QStringLiteral("save");
        return true;
    }
    bool savePhotoBookAsWithError(Error *) override
    {
        // Answers false without filling in an error, unlike the plain save above, which answers
        // true.
        calls << QStringLiteral("save as");
        return false;
    }
    void presentBookError(const Error &error) override { errors << error; }

    QWidget window;
    LMSplitView *split = nullptr;
    QWidget *centre = nullptr;
    QWidget *right = nullptr;
    QStringList calls;
    QList<Error> errors;
    // Both reverts share this answer; false plays a main window that could not revert.
    bool revertSucceeds = true;

private:
    // The pane has no parent until the split view receives it. Its layout has no margins, so a
    // view the editor adds to it fills it to the edges.
    QWidget *pane(const QString &name, int width)
    {
        auto *view = new QWidget;
        view->setObjectName(name);
        auto *layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        view->resize(width, 600);
        return view;
    }
};

// A side panel that records its calls and can raise errors where it is asked.
class RecordingSidePanel : public BookSidePanel
{
public:
    void loadLayoutsForBook(const std::shared_ptr<BRBook> &) override
    {
        // A test that reads calls while this may still run on the loading thread has to hold the
        // same mutex.
        std::lock_guard lock(mutex);
        calls << QStringLiteral("layouts");
        if (errorWhileLoading)
            ErrorObserver::sharedObserver()->addError(Error::withTexts(QStringLiteral("Lumaro"), 1, QStringLiteral("worker")));
    }
    void loadDecoEffectsFromController(const std::shared_ptr<DecoInventoryController> &) override
    {
        calls << QStringLiteral("effects");
        // Codes start at 2 because the loading error uses 1: with errorsWhileFinishing at 2, the
        // codes are 2 and 3 and the texts "finish 0" and "finish 1", so each error can be told
        // apart.
        for (int i = 0; i < errorsWhileFinishing; ++i)
            ErrorObserver::sharedObserver()->addError(
                Error::withTexts(QStringLiteral("Lumaro"), 2 + i, QStringLiteral("finish %1").arg(i)));
    }
    void loadBackgroundsFromController(const std::shared_ptr<BackgroundInventoryController> &) override
    {
        calls << QStringLiteral("backgrounds");
    }
    void selectBackgroundsTab() override { calls << QStringLiteral("backgrounds tab"); }
    void selectEffectsTab() override { calls << QStringLiteral("effects tab"); }

    std::mutex mutex;
    QStringList calls;
    bool errorWhileLoading = false;
    int errorsWhileFinishing = 0;
};

// Holds the loading thread until released.
class LoadGate
{
public:
    // The hook runs on the loading thread and sleeps until m_open is set, giving up the mutex
    // meanwhile so that the test can get in. Once opened, the gate stays open, and later loads
    // pass straight through.
    LoadGate()
    {
        BookDisplay::setLoadGateForTests([this] {
            std::unique_lock lock(m_mutex);
            ++m_waiting;
            ++m_inside;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_inside;
            m_changed.notify_all();
        });
    }
    // A worker released at the end wakes up after the gate is gone unless the gate waits for it to leave.
    ~LoadGate()
    {
        // The order matters: release first, or a sleeping worker would never leave; then remove
        // the hook, which holds a pointer to this gate; then wait until m_inside is 0, because a
        // woken worker still uses the mutex and the counters.
        release();
        BookDisplay::setLoadGateForTests(nullptr);
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_inside == 0; });
    }
    bool waitForWorker()
    {
        std::unique_lock lock(m_mutex);
        // Gives up with false after 20 seconds instead of hanging the test. m_waiting is never
        // lowered, so this stays true once a worker has arrived, even if it has left since.
        return m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_waiting > 0; });
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    int m_inside = 0;
    bool m_open = false;
};

inline BRProductPtr softcover()
{
    return LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(documentstest::DemoProductPath);
}

// The demo edition, the book editor in the fake main window, scripted alerts.
class Fixture
{
public:
    Fixture()
    {
        display = std::make_unique<BookDisplay>();
        // The host and the side panel are set before awakeFromNib, so the editor already has both
        // when it sets itself up.
        display->setHost(&host);
        display->setSidePanel(&panel);
        display->awakeFromNib();
        host.window.show();
        QVERIFY2(QTest::qWaitForWindowExposed(&host.window), "the main window stand-in was not shown");
    }
    // The editor goes first, while the host and panel it was given pointers to still exist. The
    // edition is declared first among the members and so outlives all the others.
    ~Fixture() { display.reset(); }

    // Waits for the end of the load; the result of bookLoaded.
    bool waitForLoad(QSignalSpy &spy, int count = 1)
    {
        // The count covers all signals since the spy was made: after one load, a second needs
        // count 2, as 1 would be met at once by the first. False means either a timeout or a last
        // load that reported failure; on a timeout the spy's last entry is not read, since there
        // may be none.
        return QTest::qWaitFor([&] { return spy.count() >= count; }, 30000) && spy.last().first().toBool();
    }
    BookDisplayWindow &w() const { return display->views(); }

    documentstest::DemoEdition edition;
    ScriptedAlertPresenter alerts;
    FakeBookHost host;
    RecordingSidePanel panel;
    std::unique_ptr<BookDisplay> display;
};

} // namespace bookdisplaytest
