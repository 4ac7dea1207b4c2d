// The main thread while the KORB demo edition's price update waits on a lab
// that takes each request and never answers (the fake lab's "silent"
// switch), the two ways the update starts:
//   launch - the update an edition asks for once the window is up;
//   menu   - the update the customer starts from the menu, its progress shown.
// Each waits for the exchange's low-speed time-out (set to one second, so
// some six seconds a wait). The tests of the same road judge the stall only
// against the wait (a busy machine cannot fail them); the absolute figures
// are this bench's. Rounds alternate the two; each prints the wait and the
// main thread's longest stall (the longest gap between a 5 ms timer's ticks).
// Goal: no stall over 100 ms. Exit status 2 when the goal is missed or a
// round measured nothing (the update did not start, did not end, or ended
// without the lab's connection alert).
// Usage: labstall [rounds]   (default 3; run it on idle cores, as
// `taskset -c 2,3 build-bench/bench/labstall`)

#include "BenchCheck.h"
#include "BenchHome.h"
#include "StallWatch.h"

#include "app/QuietServices.h"
#include "helpers/ScriptedAlertPresenter.h"

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "protocols/http/LMHTTPExchange.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr double kGoalMs = 100;
// Far beyond one time-out: a wait this long measured nothing.
constexpr int kEndLimitMs = 90000;

// Turns the event loop until done or the limit; false at the limit.
bool waitFor(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents with a time limit returns at once when nothing is
        // queued: a short sleep keeps this loop off the processor.
        QThread::msleep(1);
    }
    return true;
}

struct Wait
{
    double waitedMs = 0;
    double stallMs = 0;
};

// Starts the update in an event of its own, as the launch and the menu
// start it, and watches the main thread until the update has ended with the
// lab's connection alert.
Wait timedUpdate(AppController &controller, ScriptedAlertPresenter &alerts, const std::function<void()> &start)
{
    const qsizetype alertsBefore = alerts.alerts.size();
    Wait wait;
    {
        StallWatch watch;
        QElapsedTimer clock;
        clock.start();
        QMetaObject::invokeMethod(&controller, start, Qt::QueuedConnection);
        benchcheck::require(waitFor([&] { return controller.isPriceUpdateRunning(); }, 10000), "the update did not start");
        benchcheck::require(waitFor([&] { return !controller.isPriceUpdateRunning(); }, kEndLimitMs),
                            "the update still waits on the lab");
        wait.waitedMs = double(clock.nsecsElapsed()) / 1e6;
        wait.stallMs = watch.longestMs();
    }
    benchcheck::require(alerts.alerts.size() == alertsBefore + 1
                            && alerts.alerts.last().title == QLatin1String("No connection to the lab"),
                        "the update did not end with the lab's connection alert");
    benchcheck::requireTime(wait.stallMs, "no stall was measured");
    return wait;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchhome::useHomeIn(home);
    // The fixtures' helpers find the fake lab's script below the sources.
    qputenv("LUMARO_TEST_SOURCE_DIR", LUMARO_SOURCE_DIR "/tests");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : benchcheck::unlessSmoke(3, 1);
    // Beside the program: build-bench/bench/labstall, the editions in build-bench.
    if (qEnvironmentVariableIsEmpty("LUMARO_BUNDLE"))
        qputenv("LUMARO_BUNDLE", (QCoreApplication::applicationDirPath() + QStringLiteral("/../Lumaro")).toUtf8());
    benchcheck::require(FakeLab::shared().isRunning(), "the fake lab did not start");
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());

    // The KORB demo edition, its lab moved to the fake lab, asking for the
    // lab's shop model at start-up.
    const QString lab = FakeLab::uniqueName(QStringLiteral("labstall"));
    QTemporaryDir editions;
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(editions.path(), FakeLab::prefixed(FakeLab::shared().http(), lab), &why);
    benchcheck::require(!bundle.isEmpty(), qPrintable(why));
    const QString plist = bundle + QStringLiteral("/Contents/Resources/KORBEdition.plist");
    QByteArray keys = testsupport::readFile(plist);
    const QByteArray off = "<key>LMBundleKORBUpdateOnStartup</key>\n\t<false/>";
    benchcheck::require(keys.contains(off), "the KORB edition does not name its update at start-up");
    keys.replace(off, "<key>LMBundleKORBUpdateOnStartup</key>\n\t<true/>");
    benchcheck::require(QFile::remove(plist) && testsupport::writeFile(plist, keys), "cannot write the edition's keys");
    Bundle::setMainBundlePath(bundle);
    AppStartup::registerLabProtocols();
    // The shortest the settings allow: connecting 5 s, 1 s without a byte moving.
    LMHTTPExchange::setTimeouts(5, 1);
    benchcheck::require(FakeLab::shared().setSwitches(lab, {{QStringLiteral("silent"), true}}), "the lab did not take the switch");

    ScriptedAlertPresenter alerts;
    double worst = 0;
    std::printf("round  launch: waited    stall   menu: waited    stall\n");
    for (int round = 1; round <= rounds; ++round) {
        // Each round a program just started: the edition's settings, words and models read afresh.
        BRPreferences::resetForTests();
        LMLocale::resetForTests({QStringLiteral("English")});
        LMProtocolController::resetForTests();
        LMProductModel::resetForTests();
        AppScreens screens;
        screens.services = std::make_unique<QuietServices>();
        auto controller = std::make_unique<AppController>(std::move(screens));
        benchcheck::require(controller->awakeFromNib(), "the window did not come up");
        // The window's own deferred start-up work runs before the watch.
        waitFor([] { return false; }, 1000);
        const Wait launch = timedUpdate(*controller, alerts, [&controller] { controller->applicationDidFinishLaunching(); });
        // The price list's panel is built once a run: built before the watch.
        controller->showPrices();
        benchcheck::require(controller->pricesPanel(), "no price list");
        controller->pricesPanel()->hide();
        const Wait menu = timedUpdate(*controller, alerts, [&controller] { controller->doPriceUpdate(true); });
        controller.reset();
        std::printf("%5d  %11.0f ms %6.1f ms %11.0f ms %6.1f ms\n", round, launch.waitedMs, launch.stallMs, menu.waitedMs,
                    menu.stallMs);
        std::fflush(stdout);
        worst = std::max({worst, launch.stallMs, menu.stallMs});
    }
    FakeLab::shared().setSwitches(lab, {{QStringLiteral("silent"), QVariant()}});
    const bool met = worst <= kGoalMs;
    std::printf("longest main-thread stall while the update waits on a silent lab: %.1f ms (goal: at most %.0f ms) %s\n",
                worst, kGoalMs, met ? "met" : "MISSED");
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRPreferences::resetForTests();
    return benchcheck::goalStatus(met);
}
