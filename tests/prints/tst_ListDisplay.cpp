// The product list controller on a fixture catalogue: which rows it lists
// in which order, its title, default row and width, and how its pane
// switches between list, detail panel, designers and the cart.
#include <QtTest>

#include <QLabel>

#include "model/cart/BRCartItem.h"
#include "prints/BRProductCell.h"
#include "prints/ListDisplay.h"
#include "prints/LMProductListModel.h"

#include "PrintsTestSupport.h"

using namespace printstest;

namespace {

// The fixture catalogue: prints with positions, fun products in two groups,
// photo books, calendars and pocket formats.
struct Catalogue
{
    // Positions are chosen so that the listed order differs from the order of creation: Prints is
    // built as a, b, c but lists as c, a, b. Attributes such as "defchild" and "is_pocket" go in a
    // node's third argument, information attributes such as "position" in its fourth.
    Catalogue()
    {
        root = BRProduct::create();
        root->setAttributes({{"id", "root"}});
        // The default child b has position 0 and so sits in the last row, which keeps it apart
        // from the plain fallback to row 0.
        prints = group(root, QStringLiteral("Prints"), {{"dispname", "{Prints}"}, {"defchild", "b"}});
        a = node(prints, QStringLiteral("a"), {}, {{"position", "3"}});
        b = node(prints, QStringLiteral("b"), {}, {{"position", "0"}});
        c = node(prints, QStringLiteral("c"), {}, {{"position", "1"}});
        // The default is the second of the two by position, so selecting it cannot be mistaken for
        // selecting the first row.
        rivozovo = group(root, QStringLiteral("Rivozovo"), {{"defchild", "cup"}});
        mug = node(rivozovo, QStringLiteral("mug"), {}, {{"position", "1"}});
        cup = node(rivozovo, QStringLiteral("cup"), {}, {{"position", "2"}});
        voriraza = group(root, QStringLiteral("Voriraza"));
        shirt = node(voriraza, QStringLiteral("shirt"), {}, {{"position", "1"}});
        books = group(root, QStringLiteral("PhotoBooks"));
        book = node(books, QStringLiteral("A4"));
        calendars = group(root, QStringLiteral("Calendars"));
        wall = node(calendars, QStringLiteral("wall"));
        pocket = group(root, QStringLiteral("PocketPhoto"));
        pocket5x7 = node(pocket, QStringLiteral("5x7"), {{"is_pocket", "1"}});
    }
    // Ids in the order of the list, so that an order can be compared as plain strings.
    QStringList ids(const BRProductList &list) const
    {
        QStringList result;
        for (const BRProductPtr &product : list)
            result << product->productID();
        return result;
    }

    BRProductPtr root, prints, a, b, c, rivozovo, mug, cup, voriraza, shirt, books, book, calendars, wall, pocket,
        pocket5x7;
};

// A kind whose calendar designer answers a mode chosen by the test.
class CalendarList : public ListDisplay
{
public:
    // Replaces only mode 3, which calendars are asked with; other modes pass unchanged, so the
    // remaining kinds act as in ListDisplay.
    int editModeForProduct(const BRProductPtr &, int designerMode) const override
    {
        return designerMode == 3 ? calendarMode : designerMode;
    }
    // 3 keeps the mode as asked; calendarPane() sets 2 for a calendar edited on one page.
    int calendarMode = 3;
};

} // namespace

// Runs a ListDisplay against a fake host that records the designer and cart calls it gets and
// knows in which pane a view sits. A test builds its display with list(), gives it a category,
// often empties the host's record, and then compares just the calls of the step it is about.
// Fixture catalogue and host are made anew for each data row. The display is a local of the test,
// so it is gone before cleanup() releases the host it points to.
class tst_ListDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void order_data();
    void order();
    void hiddenRows_data();
    void hiddenRows();
    void secondCategoryAppends();
    void rootOfCategory_data();
    void rootOfCategory();
    void defaultRowWithoutDefChild();
    void pocketWidth();
    void rowValueIsTheProductRoot();
    void photoBookStaysInTheList();
    void calendarPane_data();
    void calendarPane();
    void noSelectedRowShowsTheDetailPanel();
    void editedCartItemReturnsToTheCart_data();
    void editedCartItemReturnsToTheCart();
    void leavingTheDetailPanelRevertsTheDesigner();
    void hideForgetsTheCart();
    void unreadablePictureKeepsTheLastOne();
    void openButtonOpensItsRow();

private:
    // Takes over a prepared display, such as a CalendarList, or makes a plain ListDisplay when
    // given none.
    std::unique_ptr<ListDisplay> list(std::unique_ptr<ListDisplay> display = nullptr);

    std::unique_ptr<PrintsEdition> m_edition;
    std::unique_ptr<Catalogue> m_catalogue;
    std::unique_ptr<FakeListHost> m_host;
};

void tst_ListDisplay::init()
{
    m_edition = std::make_unique<PrintsEdition>();
    m_catalogue = std::make_unique<Catalogue>();
    LMProductModel::sharedModel()->setRootProduct(m_catalogue->root);
    // Made last and released first, after the catalogue and edition the display works with are in
    // place.
    m_host = std::make_unique<FakeListHost>();
}

void tst_ListDisplay::cleanup()
{
    m_host.reset();
    m_catalogue.reset();
    m_edition.reset();
}

std::unique_ptr<ListDisplay> tst_ListDisplay::list(std::unique_ptr<ListDisplay> display)
{
    if (!display)
        display = std::make_unique<ListDisplay>();
    // The host is handed over before awakeFromNib(), so it is already there while the display sets
    // itself up.
    display->setAppController(m_host.get());
    display->awakeFromNib();
    return display;
}

void tst_ListDisplay::order_data()
{
    QTest::addColumn<QStringList>("positions");
    QTest::addColumn<QStringList>("expected");
    // Rows go by rising position, except that 0 comes after all others: c with 1, a with 3, then b
    // with 0.
    QTest::newRow("3, 0, 1 list as 1, 3, 0") << QStringList{"3", "0", "1"} << QStringList{"c", "a", "b"};
    QTest::newRow("missing counts as 0") << QStringList{"", "2", "1"} << QStringList{"c", "b", "a"};
    // "x" reads as 0 and so puts a last, behind 5 and 7.
    QTest::newRow("not a number counts as 0") << QStringList{"x", "5", "7"} << QStringList{"b", "c", "a"};
}

void tst_ListDisplay::order()
{
    QFETCH(QStringList, positions);
    QFETCH(QStringList, expected);
    const BRProductList children{m_catalogue->a, m_catalogue->b, m_catalogue->c};
    // The information attributes are replaced as a whole, so an empty map leaves the product
    // without a position. This has to happen before the category is set, when the rows are
    // collected and sorted.
    for (int i = 0; i < 3; ++i)
        children[i]->setInfoAttributes(positions[i].isEmpty() ? QVariantMap() : QVariantMap{{"position", positions[i]}});
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    QCOMPARE(m_catalogue->ids(display->productList()), expected);
    QCOMPARE(display->tableView()->model()->rowCount(), 3);
}

void tst_ListDisplay::hiddenRows_data()
{
    QTest::addColumn<QString>("hidden");
    QTest::addColumn<bool>("listed");
    // The word is read without regard to case, and "1" hides as well. "no", "0" and an empty value
    // leave the row in the list.
    QTest::newRow("TRUE") << "TRUE" << false;
    QTest::newRow("Yes") << "Yes" << false;
    QTest::newRow("1") << "1" << false;
    QTest::newRow("no") << "no" << true;
    QTest::newRow("0") << "0" << true;
    QTest::newRow("empty") << "" << true;
}

void tst_ListDisplay::hiddenRows()
{
    QFETCH(QString, hidden);
    QFETCH(bool, listed);
    // The position is given again because setting the information attributes drops the earlier
    // ones.
    m_catalogue->a->setInfoAttributes({{"position", "3"}, {"hidden", hidden}});
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    QCOMPARE(display->productList().contains(m_catalogue->a), listed);
    QCOMPARE(display->productList().size(), listed ? 3 : 2);
}

void tst_ListDisplay::secondCategoryAppends()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    display->addProductCategoryIdentifier(QStringLiteral("Voriraza"));
    // Added twice on purpose: the identifier is kept twice, yet shirt is listed once.
    display->addProductCategoryIdentifier(QStringLiteral("Voriraza"));
    // Added rows go behind the present ones and are not sorted among them: shirt has position 1,
    // lower than cup with 2, and still comes last.
    QCOMPARE(m_catalogue->ids(display->productList()), (QStringList{"mug", "cup", "shirt"}));
    QCOMPARE(display->productCategoryIdentifiers(), (QStringList{"Rivozovo", "Voriraza", "Voriraza"}));
    QCOMPARE(display->defaultProductCategoryIdentifier(), QStringLiteral("Rivozovo"));
    // Rivozovo's "defchild" still picks the default row.
    QCOMPARE(display->indexForDefaultProduct(), 1);
    // Setting the category also selects the default row, and the list and the display agree on the
    // product.
    QCOMPARE(display->selectedProductInListView(), m_catalogue->cup);
    QCOMPARE(display->selectedProduct(), m_catalogue->cup);
}

void tst_ListDisplay::rootOfCategory_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");
    QTest::newRow("PhotoBooks by its id") << "PhotoBooks" << "PhotoBooks" << "Photo books" << 1;
    // "MyPrints" is no id in the catalogue, but its category number leads to the Prints group with
    // its 3 rows.
    QTest::newRow("an unknown id by its category number") << "MyPrints" << "Prints" << "Prints" << 3;
    // Without a root the title comes from looking up the identifier itself among the strings.
    QTest::newRow("an id that matches nothing") << "Nothing" << "" << "Nothing at all" << 0;
}

void tst_ListDisplay::rootOfCategory()
{
    QFETCH(QString, identifier);
    QFETCH(QString, root);
    QFETCH(QString, title);
    QFETCH(int, rows);
    // Written and followed by the locale reset before the display is made, so that its titles come
    // from these strings.
    m_edition->writeStrings({{"{Prints}", "Prints"}, {"{PhotoBooks}", "Photo books"}, {"Nothing", "Nothing at all"}});
    LMLocale::resetForTests({QStringLiteral("English")});
    auto display = list();
    const BRProductPtr found = display->LM_rootProductOfCategory(identifier);
    // A null and an empty QString compare equal, so the empty root of the last row matches a
    // category not found.
    QCOMPARE(found ? found->productID() : QString(), root);
    display->setProductCategoryIdentifier(identifier);
    QCOMPARE(display->productList().size(), rows);
    QCOMPARE(display->titleView()->title(), title);
    // What is kept is the identifier that was asked for, "MyPrints" for instance, and not the id
    // of the group it led to.
    QCOMPARE(display->productCategoryIdentifiers(), QStringList{identifier});
    // An empty list needs no width at all, so the least width applies only when there are rows.
    if (rows == 0)
        QCOMPARE(display->determineNeededWidth(), 0.0);
    else
        QVERIFY(display->determineNeededWidth() > 150);
}

void tst_ListDisplay::defaultRowWithoutDefChild()
{
    // A default child that is not among the rows falls back to row 0. With positions 3, 0 and 1
    // that row holds c, not the first created child a.
    m_catalogue->prints->setAttribute(QStringLiteral("defchild"), QStringLiteral("gone"));
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    QCOMPARE(display->indexForDefaultProduct(), 0);
    QCOMPARE(display->selectedProductInListView(), m_catalogue->c);
}

void tst_ListDisplay::pocketWidth()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("PocketPhoto"));
    auto *cell = qobject_cast<BRProductCell *>(display->tableView()->itemDelegate());
    QVERIFY(cell);
    // The cell alone would need less, so the width compared next can only come from the pocket
    // rule.
    QVERIFY(cell->determineNeededWidth() < ListDisplay::PocketListWidth);
    QCOMPARE(display->determineNeededWidth(), ListDisplay::PocketListWidth);
    m_catalogue->pocket5x7->setAttribute(QStringLiteral("is_pocket"), QStringLiteral("0"));
    // The width follows the attribute at once: it is worked out on each call, without the category
    // being set again.
    QVERIFY(display->determineNeededWidth() < ListDisplay::PocketListWidth);
}

void tst_ListDisplay::rowValueIsTheProductRoot()
{
    // c gets a variant below it before the list is filled. The row must still stand for c, which
    // is also what glossy reports as its product root.
    const BRProductPtr glossy = node(m_catalogue->c, QStringLiteral("glossy"));
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Prints"));
    QCOMPARE(display->objectValueForRow(0), m_catalogue->c);
    const QModelIndex first = display->tableView()->model()->index(0, 0);
    QCOMPARE(first.data(LMProductListModel::ProductRole).value<BRProductPtr>(), m_catalogue->c);
    QCOMPARE(glossy->productRoot(), m_catalogue->c);
    // There are 3 rows, and a row past the end gives a null product instead of failing.
    QVERIFY(!display->objectValueForRow(7));
}

void tst_ListDisplay::photoBookStaysInTheList()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("PhotoBooks"));
    QCOMPARE(m_host->paneOf(display->contentView()), QStringLiteral("right"));
    // Filling the list may have reached the host already; from here on only the calls of
    // showDetailView() are recorded.
    m_host->calls.clear();
    // False means that the display did not switch to its detail panel. The book designer is opened
    // through the host all the same, and the list keeps the right pane.
    QVERIFY(!display->showDetailView());
    QCOMPARE(m_host->calls, QStringList{"book designer"});
    QCOMPARE(display->displayMode(), int(ListDisplay::ListMode));
    QCOMPARE(m_host->paneOf(display->contentView()), QStringLiteral("right"));
    // An empty name means that the view is in no pane.
    QCOMPARE(m_host->paneOf(display->detailView()), QString());
}

void tst_ListDisplay::calendarPane_data()
{
    QTest::addColumn<int>("calendarMode");
    QTest::addColumn<QString>("pane");
    // Mode 3 puts the panel in the centre, mode 2 in the right pane; the designer call is the same
    // for both.
    QTest::newRow("edited in pages: the centre") << 3 << "centre";
    QTest::newRow("one page: the right pane") << 2 << "right";
}

void tst_ListDisplay::calendarPane()
{
    QFETCH(int, calendarMode);
    QFETCH(QString, pane);
    auto kind = std::make_unique<CalendarList>();
    // Set before list() takes the object over; after the move, kind no longer points to it.
    kind->calendarMode = calendarMode;
    auto display = list(std::move(kind));
    display->setProductCategoryIdentifier(QStringLiteral("Calendars"));
    m_host->calls.clear();
    QVERIFY(display->showDetailView());
    QCOMPARE(m_host->calls, QStringList{"calendar designer"});
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    QCOMPARE(m_host->paneOf(display->detailView()), pane);
    // The panel replaces the list, which leaves its pane even when the panel itself goes to the
    // centre.
    QCOMPARE(m_host->paneOf(display->contentView()), QString());
    // The kinds fill the panel for the row they then choose.
    QVERIFY(!display->selectedProduct());
}

void tst_ListDisplay::noSelectedRowShowsTheDetailPanel()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    // The category selected its default row, cup, so the selection has to be taken away first.
    display->tableView()->clearSelection();
    QVERIFY(!display->selectedProductInListView());
    m_host->calls.clear();
    QVERIFY(display->showDetailView());
    // With no product chosen no designer can be picked, so the panel opens without any call to the
    // host.
    QVERIFY(m_host->calls.isEmpty());
    QCOMPARE(m_host->paneOf(display->detailView()), QStringLiteral("right"));
}

void tst_ListDisplay::editedCartItemReturnsToTheCart_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("itemTakesTheProduct");
    // No sender: leaving goes back to the cart, and the item takes the product chosen last.
    QTest::newRow("shown by the application") << QString() << QStringList{"cart"} << true;
    // A clicked tab leads elsewhere: the cart is not opened and the item keeps its mug.
    QTest::newRow("a category tab was clicked") << ListDisplay::CategoryTabSender << QStringList() << false;
}

void tst_ListDisplay::editedCartItemReturnsToTheCart()
{
    QFETCH(QString, sender);
    QFETCH(QStringList, calls);
    QFETCH(bool, itemTakesTheProduct);
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    const BRCartItemPtr item = BRCartItem::create();
    // Not the default of the category, which is cup, so the product selected below can only have
    // come from the item.
    item->setProduct(m_catalogue->mug);
    display->showDetailViewForCartItem(item);
    QVERIFY(display->returnsToCart());
    QCOMPARE(display->selectedProduct(), m_catalogue->mug);
    QCOMPARE(m_host->paneOf(display->detailView()), QStringLiteral("right"));
    // The edited product may differ from the one the item held.
    display->setSelectedProduct(m_catalogue->cup);
    m_host->calls.clear();
    display->showListView(sender);
    // The whole list is compared, which also shows that the way back from a cart item does not
    // revert a designer, unlike leavingTheDetailPanelRevertsTheDesigner().
    QCOMPARE(m_host->calls, calls);
    QCOMPARE(item->product() == m_catalogue->cup, itemTakesTheProduct);
    // The way back to the cart holds for one leaving only, whichever way it was taken.
    QVERIFY(!display->returnsToCart());
    QCOMPARE(display->displayMode(), int(ListDisplay::ListMode));
    QCOMPARE(m_host->paneOf(display->contentView()), QStringLiteral("right"));
}

void tst_ListDisplay::leavingTheDetailPanelRevertsTheDesigner()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    QVERIFY(display->showDetailView());
    display->setSelectedProduct(m_catalogue->mug);
    m_host->calls.clear();
    display->showListView();
    // Outside the cart, leaving the panel drops the edits through the host, which is told the
    // category and not the product.
    QCOMPARE(m_host->calls, QStringList{"revert Rivozovo"});
    // From the list itself nothing is left.
    m_host->calls.clear();
    display->showListView();
    QVERIFY(m_host->calls.isEmpty());
}

void tst_ListDisplay::hideForgetsTheCart()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    // An item without a product is accepted as well; what counts here is that the display now
    // would return to the cart.
    display->showDetailViewForCartItem(BRCartItem::create());
    display->hide();
    QVERIFY(display->isHidden());
    QVERIFY(!display->returnsToCart());
    QCOMPARE(display->displayMode(), int(ListDisplay::HiddenMode));
    // Hiding takes out both views, the panel that was shown and the list that was not.
    QCOMPARE(m_host->paneOf(display->detailView()), QString());
    QCOMPARE(m_host->paneOf(display->contentView()), QString());
}

void tst_ListDisplay::unreadablePictureKeepsTheLastOne()
{
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(m_edition->resources() + QStringLiteral("/mug.png")));
    // The file exists but does not decode, which is a different case from a missing picture.
    testsupport::writeFile(m_edition->resources() + QStringLiteral("/cup.png"), "not a picture");
    m_catalogue->mug->setInfoAttributes({{"position", "1"}, {"image", "mug.png"}});
    m_catalogue->cup->setInfoAttributes({{"position", "2"}, {"image", "cup.png"}});
    // Makes mug the selected row from the start, so that a readable picture is loaded before the
    // bad one is tried.
    m_catalogue->rivozovo->setAttribute(QStringLiteral("defchild"), QStringLiteral("mug"));
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Rivozovo"));
    QCOMPARE(display->productImageView()->image().size(), QSize(40, 30));
    // Row 1 is cup, as position 2 comes after the 1 of mug.
    display->tableView()->setCurrentIndex(display->tableView()->model()->index(1, 0));
    QCOMPARE(display->selectedProduct(), m_catalogue->cup);
    // The selection has moved on to cup while the view still shows the red picture of mug.
    QCOMPARE(display->productImageView()->image().pixelColor(0, 0), QColor(Qt::red));
}

void tst_ListDisplay::openButtonOpensItsRow()
{
    auto display = list();
    display->setProductCategoryIdentifier(QStringLiteral("Calendars"));
    node(m_catalogue->calendars, QStringLiteral("desk"));
    // The rows are collected when a category is set, so setting it again brings desk in. Neither
    // calendar has a position, and desk comes second, in the order of creation.
    display->setProductCategoryIdentifier(QStringLiteral("Calendars"));
    m_host->window.show();
    // The button is found from the row's rectangle, which is only settled once the window is
    // really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&m_host->window));
    BRListTableView *table = display->tableView();
    const QRect second = table->visualRect(table->model()->index(1, 0));
    auto *cell = qobject_cast<BRProductCell *>(table->itemDelegate());
    // The row's rectangle is in the coordinates of the table's viewport, and so is the button's
    // frame derived from it; the click therefore goes to the viewport and not to the table.
    const QPoint button = cell->buttonFrameForCellFrame(second).center().toPoint();
    m_host->calls.clear();
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, button);
    QCOMPARE(m_host->calls, QStringList{"calendar designer"});
    QCOMPARE(display->displayMode(), int(ListDisplay::DetailMode));
    // The click is on the second row, so the row of the button has to become the selected one as
    // its designer opens.
    QCOMPARE(display->selectedProductInListView()->productID(), QStringLiteral("desk"));
}

QTEST_MAIN(tst_ListDisplay)
#include "tst_ListDisplay.moc"
