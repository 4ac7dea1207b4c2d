// The product list as a customer meets it on the demo edition, its prices
// brought up to date by the fake lab: the calendar button lists the
// calendars with their prices, a row's information button shows its
// description, Return opens the calendar editor, and the category buttons
// bring the list back. The main window and the information window are
// grabbed in English and German into the build folder's "screenshots".
#include <QtTest>

#include <QThreadPool>

#include "app/AppController.h"
#include "app/AppProductListDisplay.h"
#include "app/AppStartup.h"
#include "app/LMCategoryButtons.h"
#include "app/PlaceholderScreens.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMTextView.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMConfiguration.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "platform/Bundle.h"
#include "platform/CredentialStore.h"
#include "prints/BRProductCell.h"
#include "prints/LMProductInfoWindowController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"

#include "GrabbingPresenter.h"
#include "QuietServices.h"

class tst_ProductListDemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void calendarsFromTheCategoryButton_data();
    void calendarsFromTheCategoryButton();

private:
    void start(const QString &language);
    void clickCategory(const QString &name);
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<GrabbingPresenter> m_alerts;
    std::unique_ptr<AppController> m_controller;
    QString m_folder;
    QString m_lab;
};

void tst_ProductListDemoLab::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_lab = FakeLab::uniqueName(QStringLiteral("productlist"));
    QVERIFY(FakeLab::shared().setSwitches(m_lab, {{QStringLiteral("dodi_price_change"), true}}));
}

void tst_ProductListDemoLab::cleanup()
{
    LMProductInfoWindowController::sharedInfo()->window()->hide();
    m_controller.reset();
    m_alerts.reset();
    QThreadPool::globalInstance()->waitForDone();
    LMProductModel::resetForTests();
    LMProtocolController::resetForTests();
    LMProtocolController::setProtocolFactory(nullptr);
    BRShoppingCart::resetForTests();
    BRPreferences::resetForTests();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_ProductListDemoLab::start(const QString &language)
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    LMProtocolController::resetForTests();
    LMProductModel::resetForTests();
    AppStartup::registerLabProtocols();
    m_alerts = std::make_unique<GrabbingPresenter>(m_folder);
    AppScreens screens;
    screens.services = std::make_unique<QuietServices>();
    m_controller = std::make_unique<AppController>(std::move(screens));
    m_controller->mainWindow()->resize(1280, 800);
    QVERIFY(m_controller->awakeFromNib());
    m_controller->mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->mainWindow()));
}

void tst_ProductListDemoLab::clickCategory(const QString &name)
{
    const int index = m_controller->buttonIndexForName(name);
    for (LMButton *button : m_controller->buttonsView()->findChildren<LMButton *>()) {
        if (button->tag() == index && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            QCoreApplication::processEvents();
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no button for ") + name));
}

void tst_ProductListDemoLab::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    QTest::qWait(400); // the split view's animation
    QVERIFY(widget->grab().save(m_folder + QStringLiteral("/productlist-") + name + QStringLiteral(".png")));
}

void tst_ProductListDemoLab::calendarsFromTheCategoryButton_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_ProductListDemoLab::calendarsFromTheCategoryButton()
{
    QFETCH(QString, language);
    start(language);
    if (QTest::currentTestFailed())
        return;

    // The lab's new prices reach the catalogue.
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_lab));
    const int asked = int(FakeLab::shared().records(m_lab).size());
    m_controller->doPriceUpdate(true);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isPriceUpdateRunning(), 20000);
    QVERIFY(FakeLab::shared().records(m_lab).size() > asked);

    // The calendar button lists the wall and desk calendars with their prices.
    clickCategory(QStringLiteral("Calendars"));
    auto *list = dynamic_cast<AppProductListDisplay *>(m_controller->screens().productDisplay.get());
    QVERIFY(list);
    QVERIFY(!list->isHidden());
    QCOMPARE(list->displayMode(), int(ListDisplay::ListMode));
    QStringList ids;
    for (const BRProductPtr &row : list->productList())
        ids << row->productID();
    QCOMPARE(ids, (QStringList{"WallCalendar", "DeskCalendar"}));
    QCOMPARE(list->contentView()->parentWidget(), m_controller->mainRightView());
    auto *cell = qobject_cast<BRProductCell *>(list->tableView()->itemDelegate());
    QVERIFY(cell);
    for (const BRProductPtr &row : list->productList()) {
        cell->setObjectValue(QVariant::fromValue(row));
        BRProductPtr priced = row;
        while (!priced->protocolData() && !priced->children().isEmpty())
            priced = priced->children().first();
        const BRProtocolDataPtr data = priced->protocolData();
        QVERIFY(data && data->defaultPrice() > 0);
        const QString amount = cell->formatter().stringFromNumber(double(data->defaultPrice()));
        QVERIFY2(cell->priceString().value_or(QString()).endsWith(amount), qPrintable(*cell->priceString()));
    }
    save(m_controller->mainWindow(), language + QStringLiteral("-calendars"));

    // A row's information button shows its description.
    BRListTableView *table = list->tableView();
    const QRect firstRow = table->visualRect(table->model()->index(0, 0));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell->infoRectForCellFrame(firstRow).center().toPoint());
    LMProductInfoWindowController *info = LMProductInfoWindowController::sharedInfo();
    QVERIFY(info->window()->isVisible());
    const QString description = LMConfiguration::shared()->localizedString(
        QStringLiteral("A wall calendar with a title page and a page for every month, starting in January or July."));
    QCOMPARE(info->infoText()->toPlainText(), description);
    QCOMPARE(info->window()->windowTitle(), LMConfiguration::shared()->localizedString(QStringLiteral("{wall_calendar}")));
    save(info->window(), language + QStringLiteral("-information"));
    info->window()->hide();

    // Return opens the selected calendar in the calendar editor.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(m_controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(list->displayMode(), int(ListDisplay::DetailMode));
    QCOMPARE(list->detailView()->parentWidget(), m_controller->mainCenterView());
    QVERIFY(list->editorPane()->isVisible());
    QCOMPARE(list->productTitle()->title(), LMConfiguration::shared()->localizedString(QStringLiteral("{wall_calendar}")));
    save(m_controller->mainWindow(), language + QStringLiteral("-calendar-editor"));

    // The category buttons bring the list back.
    clickCategory(QStringLiteral("Prints"));
    QCOMPARE(m_controller->displayMode(), int(AppController::Browsing));
    clickCategory(QStringLiteral("Calendars"));
    QCOMPARE(list->displayMode(), int(ListDisplay::ListMode));
    QCOMPARE(list->contentView()->parentWidget(), m_controller->mainRightView());
    QVERIFY(list->contentView()->isVisible());
    QCOMPARE(list->selectedProductInListView()->productID(), QStringLiteral("WallCalendar"));
}

QTEST_MAIN(tst_ProductListDemoLab)
#include "tst_ProductListDemoLab.moc"
