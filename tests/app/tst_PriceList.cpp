// Help -> Price List on both demo editions, as a customer opens it from the
// main window: the lab's prices with their level tables and fees, in English
// and German, grabbed into the build folder's "screenshots" folder; and an
// alert, not an empty panel, when the page cannot be written.
#include <QtTest>

#include <QAction>
#include <QDir>
#include <QTextBrowser>

#include <memory>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "chrome/LMHTMLPanel.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMFileFormats.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/BRShoppingCart.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "QuietServices.h"

// Each data row starts the whole application on one demo edition in one language, triggers the
// showPrices command and searches the plain text of the panel for expected fragments. start() must
// run first in a test, because it creates the controller that everything else reads. Preferences,
// locale, product model and protocol controller are shared by the whole process, so start() and
// cleanup() both reset them; otherwise one edition's state would reach the next row. The copied
// KORB bundle and the screenshots folder are prepared once and serve all rows.
class tst_PriceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void priceListOfTheDemoEditions_data();
    void priceListOfTheDemoEditions();
    void unwritablePageGivesAnAlert();

private:
    void start(const QString &edition, const QString &language);
    QString plainText() const;

    // Declared before the controller, so that even plain destruction removes the controller first
    // and the home after it.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    QTemporaryDir m_dir;
    QString m_korbBundle;
    QString m_folder;
};

void tst_PriceList::initTestCase()
{
    // Checked first, because the KORB copy below is made with the address of the running lab.
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    QString why;
    // The unique name gives the copy its own prefix at the lab. An empty path means that the copy
    // failed, and then the reason is in why.
    m_korbBundle = testsupport::copyKORBDemoEdition(
        m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), FakeLab::uniqueName(QStringLiteral("pricelist"))), &why);
    QVERIFY2(!m_korbBundle.isEmpty(), qPrintable(why));
    // The folder lies beside the bundle: /build/Demo gives /build/screenshots.
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
}

// Runs after each data row, also after one that failed halfway.
void tst_PriceList::cleanup()
{
    // The controller goes before the shared objects are reset, so it is never left running on a
    // model or cart that was replaced under it.
    m_controller.reset();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_PriceList::start(const QString &edition, const QString &language)
{
    m_home = std::make_unique<TemporaryHome>();
    // Comes before the resets, so that what they read again belongs to the chosen edition. Any
    // name other than "korb" selects the bundle from the environment.
    Bundle::setMainBundlePath(edition == QStringLiteral("korb") ? m_korbBundle : qEnvironmentVariable("LUMARO_BUNDLE"));
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    AppStartup::registerLabProtocols();
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
    m_controller->mainWindow()->show();
}

// Needs the panel to exist, so call it only after the command was triggered and the panel checked.
// Plain text leaves the markup out of the comparison.
QString tst_PriceList::plainText() const
{
    return m_controller->pricesPanel()->browser()->toPlainText();
}

// Each text is searched for on its own, so the order within a list does not matter.
void tst_PriceList::priceListOfTheDemoEditions_data()
{
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");
    // The lab's prices: the DODI lists' level tables and mail fee, the KORB
    // shop model's prices and levels (its demo model charges no fee for mail).
    QTest::newRow("DODI English") << "dodi" << "English" << QStringList{"Prints", "Price", "from 100", "Shipping by mail", "3.95 €"};
    // The amount keeps its decimal point in German too: 3.95 €, as in the English row.
    QTest::newRow("DODI German") << "dodi" << "de" << QStringList{"Abzüge", "Preis", "ab 100", "Versand per Post", "3.95 €"};
    QTest::newRow("KORB English") << "korb" << "English" << QStringList{"Prints", "Price", "0.19 €", "9.90 €"};
    QTest::newRow("KORB German") << "korb" << "de" << QStringList{"Abzüge", "Preis", "0.19 €", "9.90 €"};
}

void tst_PriceList::priceListOfTheDemoEditions()
{
    QFETCH(QString, edition);
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    start(edition, language);
    QAction *command = m_controller->menuItem(QStringLiteral("showPrices"));
    QVERIFY(command && command->isEnabled());
    command->trigger();
    LMHTMLPanel *panel = m_controller->pricesPanel();
    QVERIFY(panel && panel->isVisible());
    const QString text = plainText();
    for (const QString &expected : texts)
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" not in:\n") + text));
    // No raw key and no placeholder reach the customer.
    QVERIFY2(!text.contains(u'{'), qPrintable(text));
    panel->resize(640, 720);
    // Lets the new size reach the layout before the panel is grabbed.
    QCoreApplication::processEvents();
    // The name is built from the row, for example pricelist-korb-de.png, so no row overwrites the
    // picture of another.
    QVERIFY(panel->grab().save(m_folder + QStringLiteral("/pricelist-") + edition + u'-' + language + QStringLiteral(".png")));
    panel->hide();
}

void tst_PriceList::unwritablePageGivesAnAlert()
{
    start(QStringLiteral("dodi"), QStringLiteral("English"));
    ScriptedAlertPresenter alerts;
    // A folder where the page belongs.
    const QString page = LMFileFormats::cachesDirectory() + QStringLiteral("/Prices.html");
    // mkpath creates Prices.html itself as a folder, with a folder in it. A folder cannot be
    // opened for writing as a file, and a filled one cannot be removed like an empty one.
    QVERIFY(QDir().mkpath(page + QStringLiteral("/inside")));
    m_controller->menuItem(QStringLiteral("showPrices"))->trigger();
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, QStringLiteral("The price list could not be shown."));
    QVERIFY2(alerts.alerts.first().message.contains(page), qPrintable(alerts.alerts.first().message));
    // Both outcomes count: a panel that was never made and one that was made but stays hidden.
    QVERIFY(!m_controller->pricesPanel() || !m_controller->pricesPanel()->isVisible());
}

QTEST_MAIN(tst_PriceList)
#include "tst_PriceList.moc"
