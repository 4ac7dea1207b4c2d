#include <QtTest>

#include <QDir>
#include <QDirIterator>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMAlertPanel.h"
#include "helpers/LMAlertPresenter.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "protocols/korb/KORBProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "QuietServices.h"

namespace {

// Shows each alert as the application would, grabs it, and answers its default button.
class GrabbingPresenter : public LMAlertPresenter
{
public:
    explicit GrabbingPresenter(QString folder) : m_folder(std::move(folder)) { LMAlertPresenter::setShared(this); }
    ~GrabbingPresenter() override { LMAlertPresenter::setShared(nullptr); }

    LMAlertButton run(const LMAlert &alert) override
    {
        shown.append(alert);
        LMAlertPanel panel(alert);
        panel.show();
        QCoreApplication::processEvents();
        panel.grab().save(m_folder + QStringLiteral("/korb-demo-alert-%1.png").arg(shown.size()));
        return LMAlertButton::Default;
    }

    QList<LMAlert> shown;

private:
    QString m_folder;
};

bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

} // namespace

// The KORB demo edition as built, against the fake lab: its catalogue gets
// the lab's prices, and the price update tells what changed.
class tst_KORBDemoEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void catalogueHasTheLabsPrices();
    void priceUpdateDialog();

private:
    float price(const QString &path) const;
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_lab;
    QString m_folder;
};

void tst_KORBDemoEdition::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    // The assembled edition, its lab moved to this test's own part of the fake lab.
    const QString built = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/LumaroKORB");
    QVERIFY2(QFileInfo::exists(built + QStringLiteral("/Contents/Resources/korb_xchg.xml")), qPrintable(built));
    const QString bundle = m_dir.path() + QStringLiteral("/LumaroKORB");
    QVERIFY(QDir().mkpath(bundle + QStringLiteral("/Contents")));
    QVERIFY(QFile::copy(built + QStringLiteral("/Contents/Info.plist"), bundle + QStringLiteral("/Contents/Info.plist")));
    QVERIFY(copyFolder(built + QStringLiteral("/Contents/Resources"), bundle + QStringLiteral("/Contents/Resources")));
    const QString xchg = bundle + QStringLiteral("/Contents/Resources/korb_xchg.xml");
    m_lab = FakeLab::uniqueName(QStringLiteral("korbdemo"));
    QByteArray configuration = testsupport::readFile(xchg);
    configuration.replace("http://127.0.0.1:47180", FakeLab::prefixed(FakeLab::shared().http(), m_lab).toUtf8());
    QFile::remove(xchg);
    QVERIFY(testsupport::writeFile(xchg, configuration));

    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    LMLocale::resetForTests({QStringLiteral("English")});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    AppStartup::registerLabProtocols();
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
}

void tst_KORBDemoEdition::cleanupTestCase()
{
    m_controller.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
}

float tst_KORBDemoEdition::price(const QString &path) const
{
    const BRProductPtr product = LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(path);
    return product && product->protocolData() ? product->protocolData()->defaultPriceForExclusivlyOrderedProductOfQuantity(1)
                                              : -1.0f;
}

void tst_KORBDemoEdition::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QTest::qWait(400); // the split view's and the bar's animations
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/korb-demo-") + name + QStringLiteral(".png")));
}

void tst_KORBDemoEdition::catalogueHasTheLabsPrices()
{
    auto *protocol = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(protocol);
    QCOMPARE(protocol->currentPriceModel(), QStringLiteral("default"));
    // The shipped shop model, with no lab asked at start-up.
    QVERIFY(QFileInfo::exists(protocol->cacheFilePath()));
    QCOMPARE(FakeLab::shared().records(m_lab).size(), 0);
    QCOMPARE(price(QStringLiteral("Prints.9x13")), 0.19f);
    QCOMPARE(price(QStringLiteral("Poster.A3")), 9.9f);
    // Only what the lab sells stays in the catalogue.
    QStringList groups;
    for (const BRProductPtr &group : LMProductModel::sharedModel()->categories())
        groups << group->productID();
    QCOMPARE(groups, (QStringList{"Prints", "Poster"}));
    save(m_controller->mainWindow(), QStringLiteral("prints"));
}

void tst_KORBDemoEdition::priceUpdateDialog()
{
    GrabbingPresenter presenter(m_folder);
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("korb_price"), 25}}));
    m_controller->doPriceUpdate(true);
    QCOMPARE(presenter.shown.size(), 1);
    QCOMPARE(presenter.shown.first().title, QStringLiteral("New prices apply to some of the products"));
    QCOMPARE(price(QStringLiteral("Prints.9x13")), 0.25f);
    // Nothing new: the user who asked hears so.
    m_controller->doPriceUpdate(true);
    QCOMPARE(presenter.shown.size(), 2);
    QCOMPARE(presenter.shown.last().title, QStringLiteral("Update result"));
}

QTEST_MAIN(tst_KORBDemoEdition)
#include "tst_KORBDemoEdition.moc"
