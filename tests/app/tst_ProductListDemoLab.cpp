// The product list as a customer meets it on the demo edition, its prices
// brought up to date by the fake lab: the calendar button lists the
// calendars with their prices, a row's information button shows its
// description, Return opens the calendar editor, and the category buttons
// bring the list back. The main window and the information window are
// grabbed in English and German into the build folder's "screenshots".
#include <QtTest>

#include "app/AppController.h"
#include "app/ProductDisplayAdapter.h"
#include "designview/BRDView.h"
#include "editors/ProductDisplay.h"
#include "chrome/LMTextView.h"
#include "helpers/LMConfiguration.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProtocolController.h"
#include "prints/BRProductCell.h"
#include "prints/LMProductInfoWindowController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "support/FakeLab.h"

#include "DemoLabWindow.h"

// Walks one started main window per language row through a price update, the calendar list, the
// information window, the editor and back to the list. Qt Test runs initTestCase once, so both
// rows share the lab prepared there, while cleanup stops the window after each row. The steps
// build on one another: the prices are fetched before the list is read, and the later click and
// key press rely on the wall calendar being the first row.
class tst_ProductListDemoLab : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void calendarsFromTheCategoryButton_data();
    void calendarsFromTheCategoryButton();

private:
    // Prefixes the picture's name, so the German list is saved under "productlist-de-calendars".
    void save(QWidget *widget, const QString &name) { m_window.save(widget, QStringLiteral("productlist-") + name); }

    DemoLabWindow m_window;
};

void tst_ProductListDemoLab::initTestCase()
{
    m_window.prepare(QStringLiteral("productlist"));
    // A failed check inside a helper returns only from that helper, so the caller has to look for
    // the failure and stop by itself.
    if (QTest::currentTestFailed())
        return;
    // Needs the lab that prepare set up. Set once here, the switch serves both language rows.
    QVERIFY(FakeLab::shared().setSwitches(m_window.lab(), {{QStringLiteral("dodi_price_change"), true}}));
}

void tst_ProductListDemoLab::cleanup()
{
    // The information window is a shared object and a failed check leaves the test early, so it is
    // hidden here as well as in the test body.
    LMProductInfoWindowController::sharedInfo()->window()->hide();
    m_window.stop();
}

void tst_ProductListDemoLab::calendarsFromTheCategoryButton_data()
{
    // The column's name and type must match the QFETCH in the test.
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << QStringLiteral("English");
    QTest::newRow("German") << QStringLiteral("de");
}

void tst_ProductListDemoLab::calendarsFromTheCategoryButton()
{
    QFETCH(QString, language);
    m_window.start(language, qEnvironmentVariable("LUMARO_BUNDLE"));
    if (QTest::currentTestFailed())
        return;
    AppController *controller = m_window.controller.get();

    // The lab's new prices reach the catalogue.
    auto *protocol = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY2(protocol, "the demo edition talks DODI");
    // Must come before doPriceUpdate, so that the update asks this test's lab.
    protocol->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), m_window.lab()));
    // The second row uses the same lab as the first, so earlier requests may already be recorded.
    // Only growth counts: with 3 records before, at least 4 are needed afterwards.
    const int asked = int(FakeLab::shared().records(m_window.lab()).size());
    controller->doPriceUpdate(true);
    // Keeps the event loop turning for up to 20 seconds while the update runs. Its end alone does
    // not prove that the lab was asked, hence the record count below.
    QTRY_VERIFY_WITH_TIMEOUT(!controller->isPriceUpdateRunning(), 20000);
    QVERIFY(FakeLab::shared().records(m_window.lab()).size() > asked);

    // The calendar button lists the wall and desk calendars with their prices.
    m_window.clickCategory(QStringLiteral("Calendars"));
    auto *adapter = dynamic_cast<ProductDisplayAdapter *>(controller->screens().productDisplay.get());
    QVERIFY(adapter);
    ProductDisplay *list = adapter->display();
    QVERIFY(!list->isHidden());
    QCOMPARE(list->displayMode(), int(ListDisplay::ListMode));
    QStringList ids;
    for (const BRProductPtr &row : list->productList())
        ids << row->productID();
    // Compares the order too; index(0, 0) further down counts on WallCalendar coming first.
    QCOMPARE(ids, (QStringList{"WallCalendar", "DeskCalendar"}));
    QCOMPARE(list->contentView()->parentWidget(), controller->mainRightView());
    auto *cell = qobject_cast<BRProductCell *>(list->tableView()->itemDelegate());
    QVERIFY(cell);
    for (const BRProductPtr &row : list->productList()) {
        cell->setObjectValue(QVariant::fromValue(row));
        BRProductPtr priced = row;
        // A row without protocol data of its own is priced through its first child, level by
        // level. The descent ends at a product with data or without children, and the latter fails
        // the check below.
        while (!priced->protocolData() && !priced->children().isEmpty())
            priced = priced->children().first();
        const BRProtocolDataPtr data = priced->protocolData();
        QVERIFY(data && data->defaultPrice() > 0);
        // Formatted by the cell's own formatter, so the expected amount follows the same number
        // format as the price string in either language. The comparison looks at the end only,
        // leaving room for text before the amount.
        const QString amount = cell->formatter().stringFromNumber(double(data->defaultPrice()));
        QVERIFY2(cell->priceString().value_or(QString()).endsWith(amount), qPrintable(*cell->priceString()));
    }
    save(controller->mainWindow(), language + QStringLiteral("-calendars"));

    // A row's information button shows its description.
    BRListTableView *table = list->tableView();
    const QRect firstRow = table->visualRect(table->model()->index(0, 0));
    // The viewport takes an item view's mouse events, and visualRect is given in its coordinates.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell->infoRectForCellFrame(firstRow).center().toPoint());
    LMProductInfoWindowController *info = LMProductInfoWindowController::sharedInfo();
    QVERIFY(info->window()->isVisible());
    // The English sentence is the lookup key, so one check serves both languages.
    const QString description = LMConfiguration::shared()->localizedString(
        QStringLiteral("A wall calendar with a title page and a page for every month, starting in January or July."));
    QCOMPARE(info->infoText()->toPlainText(), description);
    QCOMPARE(info->window()->windowTitle(), LMConfiguration::shared()->localizedString(QStringLiteral("{wall_calendar}")));
    save(info->window(), language + QStringLiteral("-information"));
    info->window()->hide();

    // Return opens the selected calendar in the calendar editor.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(controller->displayMode(), int(AppController::CalendarEditor));
    QCOMPARE(list->displayMode(), int(ListDisplay::DetailMode));
    // The same ProductDisplay fills two places: its detail view sits in the centre while editing,
    // its content view on the right while listing.
    QCOMPARE(list->detailView()->parentWidget(), controller->mainCenterView());
    QVERIFY(list->designView()->isVisible());
    QVERIFY(list->designView()->rootElement());
    QVERIFY(list->productTitle()->title().startsWith(
        LMConfiguration::shared()->localizedString(QStringLiteral("{wall_calendar}"))));
    save(controller->mainWindow(), language + QStringLiteral("-calendar-editor"));

    // The category buttons bring the list back.
    m_window.clickCategory(QStringLiteral("Prints"));
    // Going through another category first takes the controller out of CalendarEditor, so the next
    // click has to restore the list from browsing.
    QCOMPARE(controller->displayMode(), int(AppController::Browsing));
    m_window.clickCategory(QStringLiteral("Calendars"));
    QCOMPARE(list->displayMode(), int(ListDisplay::ListMode));
    QCOMPARE(list->contentView()->parentWidget(), controller->mainRightView());
    QVERIFY(list->contentView()->isVisible());
    // The selection has to survive the trip through the editor and the other category.
    QCOMPARE(list->selectedProductInListView()->productID(), QStringLiteral("WallCalendar"));
}

QTEST_MAIN(tst_ProductListDemoLab)
#include "tst_ProductListDemoLab.moc"
