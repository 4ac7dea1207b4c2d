// The price update of the KORB demo edition against a lab that takes each
// request and never answers: the window stays responsive while the update
// waits for its time-outs, the update ends with the lab's connection alert,
// and a program that ends meanwhile neither hangs nor crashes. Responsive is
// judged against the wait itself (reliability::WaitWatch), so that a busy
// machine cannot fail it; bench/labstall holds the stall's absolute goal.
#include "ReliabilitySupport.h"

#include "app/QuietServices.h"

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "chrome/LMHTMLPanel.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMStatusViewController.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "protocols/http/LMHTTPExchange.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include <QScopeGuard>
#include <QProgressDialog>
#include <QtTest>

namespace {

const QString Family = QStringLiteral("silent server");
// The shortest the settings allow: each unanswered exchange ends some six seconds after it went quiet.
constexpr int LowSpeedSeconds = 1;
constexpr int ConnectSeconds = 5;
constexpr int EndLimitMs = 90000;

// Records the alerts, answering each with its default button.
class RecordingAlerts : public LMAlertPresenter
{
public:
    RecordingAlerts() { LMAlertPresenter::setShared(this); }
    ~RecordingAlerts() override { LMAlertPresenter::setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        titles << alert.title;
        return LMAlertButton::Default;
    }
    QStringList titles;
};

} // namespace

class tst_PriceUpdateStall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void windowStaysResponsiveWhileTheLabIsSilent();
    void quittingWhileTheLabIsSilent();
    void startUpWithTheShopModelFromTheLab();

private:
    int sessionRequests() const;

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_lab;
};

void tst_PriceUpdateStall::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    // The assembled KORB edition, its lab moved to this test's part of the fake lab.
    m_lab = FakeLab::uniqueName(QStringLiteral("silent-price-update"));
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));

    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    AppStartup::registerLabProtocols();
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    QVERIFY(m_controller->awakeFromNib());
    // Lowered through the user's settings once the edition is up.
    BRPreferences::preferences()->setValue(ConnectSeconds, LMHTTPExchange::ConnectTimeoutSettingKey);
    BRPreferences::preferences()->setValue(LowSpeedSeconds, LMHTTPExchange::LowSpeedTimeoutSettingKey);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), true}}));
}

void tst_PriceUpdateStall::cleanupTestCase()
{
    FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("silent"), QVariant()}});
    m_controller.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
}

int tst_PriceUpdateStall::sessionRequests() const
{
    int count = 0;
    for (const QVariant &record : FakeLab::shared().records(m_lab))
        count += record.toMap().value(QStringLiteral("body")).toString().contains(QStringLiteral("startSession"));
    return count;
}

void tst_PriceUpdateStall::windowStaysResponsiveWhileTheLabIsSilent()
{
    reliability::Tally tally(Family);
    RecordingAlerts alerts;
    tally.injected();
    const int sessionsBefore = sessionRequests();
    // The price list's panel is built once a run: built here, the watch times the update.
    m_controller->showPrices();
    QVERIFY(m_controller->pricesPanel());
    m_controller->pricesPanel()->hide();
    // Watched from the start to the end, with the result told: a lab call
    // made on the main thread, at the start or later, falls within the watch.
    reliability::WaitWatch wait;
    // Started from the menu, in an event of its own, as the user starts it.
    QMetaObject::invokeMethod(m_controller.get(), [this] { m_controller->doPriceUpdate(true); }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isPriceUpdateRunning(), 10000);
    // The progress keeps the window from a second start; a second one does nothing.
    const QList<QProgressDialog *> progress = m_controller->mainWindow()->findChildren<QProgressDialog *>();
    QCOMPARE(progress.size(), 1);
    QVERIFY(progress.first()->isVisible());
    QCOMPARE(progress.first()->windowModality(), Qt::WindowModal);
    m_controller->doPriceUpdate(true);
    QCOMPARE(m_controller->mainWindow()->findChildren<QProgressDialog *>().size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(sessionRequests() > sessionsBefore, 20000);
    const bool ended = QTest::qWaitFor([&] { return !m_controller->isPriceUpdateRunning(); }, EndLimitMs);
    wait.stop();
    // What the window would have been frozen for had the update run on it.
    qInfo("the update on the silent lab: %s", qPrintable(wait.figures()));
    tally.stall(wait.longestStallMs());
    QVERIFY2(ended, "the price update still waits on the lab");
    // The lab's silence is told, the progress is gone, and the user still gets the price list.
    QCOMPARE(alerts.titles, QStringList{QStringLiteral("No connection to the lab")});
    QVERIFY(m_controller->mainWindow()->findChildren<QProgressDialog *>().isEmpty());
    QVERIFY(m_controller->pricesPanel() && m_controller->pricesPanel()->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(sessionRequests() - sessionsBefore, 1, 20000);
    QVERIFY2(wait.responsive(), qPrintable(QStringLiteral("the main thread was held: ") + wait.figures()));
    tally.survived();
}

void tst_PriceUpdateStall::quittingWhileTheLabIsSilent()
{
    reliability::Tally tally(Family);
    RecordingAlerts alerts;
    tally.injected();
    const int sessionsBefore = sessionRequests();
    m_controller->doPriceUpdate(true);
    QVERIFY(m_controller->isPriceUpdateRunning());
    // The lab has the request: the worker waits on it.
    QTRY_VERIFY_WITH_TIMEOUT(sessionRequests() > sessionsBefore, 20000);
    // The program ends the way main() ends it: the controller goes, joining
    // the worker, which hands its alert to this thread on its way out.
    m_controller.reset();
    QCOMPARE(alerts.titles, QStringList{QStringLiteral("No connection to the lab")});
    tally.survived();
}

// An edition that wants the lab's shop model at start-up, and a lab that
// says nothing: the window comes up with the last model kept, its status
// line tells of the price update, and the main thread waits on nothing.
void tst_PriceUpdateStall::startUpWithTheShopModelFromTheLab()
{
    reliability::Tally tally(Family);
    RecordingAlerts alerts;
    tally.injected();
    m_controller.reset();
    QTemporaryDir dir;
    QString why;
    const QString bundle = testsupport::copyKORBDemoEdition(dir.path(), FakeLab::prefixed(FakeLab::shared().http(), m_lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    const QString plist = bundle + QStringLiteral("/Contents/Resources/KORBEdition.plist");
    QByteArray keys = testsupport::readFile(plist);
    const QByteArray off = "<key>LMBundleKORBUpdateOnStartup</key>\n\t<false/>";
    QVERIFY(keys.contains(off));
    keys.replace(off, "<key>LMBundleKORBUpdateOnStartup</key>\n\t<true/>");
    QVERIFY(QFile::remove(plist) && testsupport::writeFile(plist, keys));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    // The settings are read afresh with the edition: the lowered time-outs are the exchange's own.
    LMHTTPExchange::setTimeouts(ConnectSeconds, LowSpeedSeconds);
    const auto restoreTimeouts = qScopeGuard([] { LMHTTPExchange::resetTimeouts(); });
    const int requestsBefore = FakeLab::shared().records(m_lab).size();

    // The window is built in one piece on the main thread: it asks the lab nothing.
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    QVERIFY(m_controller->awakeFromNib());
    QCOMPARE(FakeLab::shared().records(m_lab).size(), requestsBefore);
    // The window's own deferred start-up work (first layout, the grid's
    // reload) runs before the lab is waited on, so the watch times the wait.
    QTest::qWait(1000);
    // From launch completion on, the lab is asked on a worker while the window works.
    reliability::WaitWatch wait;
    QMetaObject::invokeMethod(m_controller.get(), [this] { m_controller->applicationDidFinishLaunching(); },
                              Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(m_controller->isPriceUpdateRunning(), 10000);
    QVERIFY(LMStatusViewController::sharedController()->spinner());
    QCOMPARE(LMStatusViewController::sharedController()->statusString(),
             QStringLiteral("Updating prices and products…"));
    const bool ended = QTest::qWaitFor([&] { return !m_controller->isPriceUpdateRunning(); }, EndLimitMs);
    wait.stop();
    qInfo("the launch's update on the silent lab: %s", qPrintable(wait.figures()));
    tally.stall(wait.longestStallMs());
    QVERIFY2(ended, "the price update still waits on the lab");
    QVERIFY(FakeLab::shared().records(m_lab).size() > requestsBefore);
    // The last model kept serves the catalogue, and the lab's silence is told.
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(root && root->childForProductIDPath(QStringLiteral("Prints.9x13")));
    QCOMPARE(alerts.titles, QStringList{QStringLiteral("No connection to the lab")});
    QVERIFY(m_controller->mainWindow()->findChildren<QProgressDialog *>().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!LMStatusViewController::sharedController()->spinner(), 10000);
    QVERIFY2(wait.responsive(), qPrintable(QStringLiteral("the main thread was held: ") + wait.figures()));
    m_controller.reset();
    tally.survived();
}

QTEST_MAIN(tst_PriceUpdateStall)
#include "tst_PriceUpdateStall.moc"
