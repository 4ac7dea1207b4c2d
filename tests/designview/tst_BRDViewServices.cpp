#include "DropTestSupport.h"

#include "designview/BRDViewServices.h"

using namespace designviewtest;
using namespace droptest;
using namespace renderertest;

namespace {

// The screen's side of a design view: answers alerts from a script, shows
// information in a panel of its own and hands out the pooled pictures,
// noting every path it was asked for.
class FakeScreenServices : public BRDViewServices
{
public:
    FakeScreenServices()
    {
        // The panel's own registration would make it the shared one; this one is the screen's.
        LMInfoPanel::registerPanel(nullptr);
    }
    LMAlertButton runAlert(const LMAlert &alert) override
    {
        alerts << alert;
        return answers.isEmpty() ? LMAlertButton::Default : answers.takeFirst();
    }
    LMInfoPanel *infoPanel() override { return &panel; }
    std::shared_ptr<BRImage> imageForPath(const QString &path) override
    {
        asked << path;
        return BRImagePool::pool()->imageForPath(path);
    }
    LMImageUseTracker &imageUseTracker() override
    {
        ++trackerUses;
        return *LMImageUseTracker::sharedTracker();
    }

    QList<LMAlert> alerts;
    QList<LMAlertButton> answers;
    RecordingPanel panel;
    QStringList asked;
    int trackerUses = 0;
};

const QRectF kFrame(20, 20, 60, 60);

} // namespace

// A design view handed the services of its screen asks them, and never the
// program's shared presenter, panel or pool, for what it shows the customer.
class tst_BRDViewServices : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_home = std::make_unique<TemporaryHome>(); }
    void cleanupTestCase() { QVERIFY(stopPictureLoading()); }
    void init();
    void cleanup();
    void removalIsConfirmedByTheScreen();
    void informationOpensInTheScreensPanel();
    void withoutServicesTheSharedOnesAnswer();

private:
    std::unique_ptr<TemporaryHome> m_home;
    QTemporaryDir m_pictures;
    QString m_red;
    std::unique_ptr<ScriptedAlertPresenter> m_sharedAlerts;
};

void tst_BRDViewServices::init()
{
    m_red = pooledPicture(m_pictures.path(), QStringLiteral("red.png"), solidPicture({400, 300}, Qt::red));
    QVERIFY(!m_red.isEmpty());
    m_sharedAlerts = std::make_unique<ScriptedAlertPresenter>();
    LMImageUseTracker::resetForTests();
}

void tst_BRDViewServices::cleanup()
{
    m_sharedAlerts.reset();
    BRImagePool::pool()->removeAllImagesForTests();
}

void tst_BRDViewServices::removalIsConfirmedByTheScreen()
{
    ViewHarness harness(coverSpread(frameXml(kFrame)));
    FakeScreenServices screen;
    harness.view->setServices(&screen);
    harness.delegate.product = BRProduct::create();
    const BRDElementPtr frame = framesOf(harness.view->rootElement()).first();
    fill(*harness.view, frame, m_red);
    QCOMPARE(screen.trackerUses, 1);
    QCOMPARE(useCount(*harness.view, m_red), 1);
    harness.view->selectElement(frame);
    // The screen's Cancel keeps the frame.
    screen.answers = {LMAlertButton::Alternate};
    harness.key(Qt::Key_Delete);
    QCOMPARE(screen.alerts.size(), 1);
    QCOMPARE(screen.alerts.first().title, QStringLiteral("Confirm Removal"));
    QCOMPARE(framesOf(harness.view->rootElement()).size(), 1);
    // Its Delete removes it, and the picture's use is counted down where it was counted up.
    harness.key(Qt::Key_Delete);
    QCOMPARE(screen.alerts.size(), 2);
    QVERIFY(framesOf(harness.view->rootElement()).isEmpty());
    QCOMPARE(screen.trackerUses, 2);
    QCOMPARE(useCount(*harness.view, m_red), 0);
    QVERIFY(m_sharedAlerts->alerts.isEmpty());
}

void tst_BRDViewServices::informationOpensInTheScreensPanel()
{
    ViewHarness harness(coverSpread(frameXml(kFrame, m_red)));
    FakeScreenServices screen;
    RecordingPanel shared;
    harness.view->setServices(&screen);
    harness.view->selectElement(framesOf(harness.view->rootElement()).first());
    harness.view->toggleInformation();
    QVERIFY(screen.panel.visible);
    QCOMPARE(screen.panel.shown, QList<QStringList>{{m_red}});
    QCOMPARE(screen.panel.placedAt.size(), 1);
    QVERIFY(screen.asked.contains(m_red));
    harness.view->toggleInformation();
    QVERIFY(!screen.panel.visible);
    QVERIFY(shared.shown.isEmpty());
    QVERIFY(shared.placedAt.isEmpty());
}

void tst_BRDViewServices::withoutServicesTheSharedOnesAnswer()
{
    ViewHarness harness(coverSpread(frameXml(kFrame, m_red)));
    FakeScreenServices screen;
    harness.view->setServices(&screen);
    // Taking them back leaves the view with the program's own, not with none.
    harness.view->setServices(nullptr);
    QCOMPARE(harness.view->services(), BRDViewServices::shared());
    RecordingPanel shared;
    harness.view->selectElement(framesOf(harness.view->rootElement()).first());
    harness.view->toggleInformation();
    QCOMPARE(shared.shown, QList<QStringList>{{m_red}});
    QVERIFY(screen.panel.shown.isEmpty());
}

QTEST_MAIN(tst_BRDViewServices)
#include "tst_BRDViewServices.moc"
