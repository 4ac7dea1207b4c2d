// The main window's designed-product screen: the product editor behind the
// screen interface the main window drives.
#include <QtTest>

#include "app/ProductDisplayAdapter.h"
#include "editors/ProductDisplay.h"
#include "platform/NotificationCenter.h"

#include "prints/PrintsTestSupport.h"

using namespace printstest;

// Drives a ProductDisplayAdapter against a small product tree and a fake host, without the
// application's real main window. Each test starts from the adapter that init() builds, acts on it
// through its own calls or through table notifications posted to the default notification center,
// and then reads the host's recorded calls or the ProductDisplay behind the adapter. The
// notification center is shared by the whole process, so which adapter is shown or hidden decides
// who answers a post.
class tst_ProductDisplayAdapter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensItsRowWhileTheListIsShown();
    void panelsOfTheMainWindow();
    void screenIsMadeWhenFirstShown();

private:
    std::unique_ptr<PrintsEdition> m_edition;
    std::unique_ptr<FakeListHost> m_host;
    std::unique_ptr<ProductDisplayAdapter> m_adapter;
    BRProductPtr m_root;
};

void tst_ProductDisplayAdapter::init()
{
    // The order matters: the shared product model gets its root first, then the adapter gets its
    // host, and last its category, which names the group added above.
    m_edition = std::make_unique<PrintsEdition>();
    m_root = BRProduct::create();
    m_root->setAttributes({{"id", "root"}});
    const BRProductPtr calendars = group(m_root, QStringLiteral("Calendars"));
    node(calendars, QStringLiteral("wall"));
    LMProductModel::sharedModel()->setRootProduct(m_root);
    m_host = std::make_unique<FakeListHost>();
    m_adapter = std::make_unique<ProductDisplayAdapter>();
    m_adapter->awakeWithAppController(m_host.get());
    m_adapter->setProductCategoryIdentifier(QStringLiteral("Calendars"));
}

void tst_ProductDisplayAdapter::cleanup()
{
    // The adapter goes first because it was handed a bare pointer to the host, which m_host owns.
    m_adapter.reset();
    m_host.reset();
    m_edition.reset();
}

void tst_ProductDisplayAdapter::opensItsRowWhileTheListIsShown()
{
    m_adapter->hide();
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    // A hidden adapter ignores the table's double click, so the host has recorded nothing yet.
    QVERIFY(m_host->calls.isEmpty());
    m_adapter->showListView(ListDisplay::CategoryTabSender);
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QCOMPARE(m_host->calls, QStringList{"calendar designer"});
    ProductDisplay *display = m_adapter->display();
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    // Opened, the list no longer answers the table.
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    // Still one call after the second post, since the display has moved to its detail mode.
    QCOMPARE(m_host->calls.size(), 1);
    QCOMPARE(display->ListDisplay::selectedProduct()->productID(), QStringLiteral("wall"));
    QVERIFY(display->productTitle()->title().startsWith(QStringLiteral("{wall}")));
}

void tst_ProductDisplayAdapter::panelsOfTheMainWindow()
{
    ProductDisplay *display = m_adapter->display();
    QCOMPARE(m_adapter->view(), display->contentView());
    QVERIFY(m_adapter->willShowProductInfo());
    // Row 0 is "wall", the only child of Calendars; showDetailView() opens this current row.
    display->tableView()->selectionModel()->setCurrentIndex(display->tableView()->model()->index(0, 0),
                                                            QItemSelectionModel::ClearAndSelect);
    QVERIFY(display->showDetailView());
    // view() follows the display's mode: the content view while listing, the detail view once a
    // product is open.
    QCOMPARE(m_adapter->view(), display->detailView());
    QCOMPARE(m_adapter->editorView(), display->detailView());
    QCOMPARE(m_adapter->editorSidePanelView(), display->pagesView());
    QCOMPARE(m_adapter->selectedRootProductInListView()->productID(), QStringLiteral("wall"));
}

void tst_ProductDisplayAdapter::screenIsMadeWhenFirstShown()
{
    // A second adapter beside m_adapter, on the same host, to watch one that has never been shown.
    ProductDisplayAdapter later;
    later.awakeWithAppController(m_host.get());
    // Another screen in front hides this one, which is not made for it.
    QVERIFY(later.isHidden());
    later.hide();
    QVERIFY(!later.isBuilt());
    // Shown, it is made, set up in the main window and opens its rows.
    later.showListView(ListDisplay::CategoryTabSender);
    later.setProductCategoryIdentifier(QStringLiteral("Calendars"));
    QVERIFY(later.isBuilt());
    QVERIFY(!later.isHidden());
    QCOMPARE(later.view()->parentWidget(), m_host->right);
    // Both adapters report to the same host, so the fixture's is hidden and the single recorded
    // call must come from the new one.
    m_adapter->hide();
    NotificationCenter::defaultCenter()->post(BRListTableView::DoubleClickNotification);
    QCOMPARE(m_host->calls, QStringList{"calendar designer"});
}

QTEST_MAIN(tst_ProductDisplayAdapter)
#include "tst_ProductDisplayAdapter.moc"
