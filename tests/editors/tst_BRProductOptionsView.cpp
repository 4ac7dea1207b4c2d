/*
 * Drives a row of product option popups against a small hand-built product tree and, at the end,
 * against the demo book. A test selects a leaf product, the row builds its popups from that leaf's
 * ancestors, and key presses on a popup lead to another leaf. A recording delegate notes the
 * questions and price updates that result, and can refuse a switch. Preferences, product model and
 * language are shared by the whole process, so they are reset around each test inside a temporary
 * home folder.
 */
#include <QtTest>

#include "chrome/LMPopUpButton.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "editors/BRProductOptionsView.h"
#include "layouts/DecoInventoryController.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "support/TestSupport.h"

#include <QComboBox>

namespace {
// An empty name falls back to the id, so such a node shows its id in a popup. An empty group
// leaves the "name" attribute unset, which suits leaves, as they have no children to caption.
BRProductPtr optionsNode(const QString &id, const QString &name = {}, const QString &group = {})
{
    const BRProductPtr node = BRProduct::create();
    node->setAttribute(BRProduct::IDKey, id);
    node->setAttribute(QStringLiteral("dispname"), name.isEmpty() ? id : name);
    if (!group.isEmpty())
        node->setAttribute(QStringLiteral("name"), group);
    return node;
}

// A family with two levels of choice under a catalogue root and its group:
// the cover (soft, hard), then the page count, where only 48 is offered by both.
struct OptionsFamily
{
    OptionsFamily()
    {
        top = optionsNode(QStringLiteral("root"));
        const BRProductPtr group = optionsNode(QStringLiteral("Books"));
        // The group text on a node captions the popup that lists its children, so "Cover:" here
        // belongs to the choice between soft and hard.
        family = optionsNode(QStringLiteral("Book"), {}, QStringLiteral("Cover:"));
        top->addChild(group);
        group->addChild(family);
        const BRProductPtr soft = optionsNode(QStringLiteral("soft"), QStringLiteral("Softcover"), QStringLiteral("Pages:"));
        // Written without the colon on purpose of contrast with "Pages:" above: both must come out
        // as the caption "Pages".
        const BRProductPtr hard = optionsNode(QStringLiteral("hard"), QStringLiteral("Hardcover"), QStringLiteral("Pages"));
        family->addChild(soft);
        family->addChild(hard);
        for (const char *id : {"p24", "p48"})
            soft->addChild(optionsNode(QString::fromLatin1(id)));
        for (const char *id : {"p48", "p96", "p120"})
            hard->addChild(optionsNode(QString::fromLatin1(id)));
    }
    // Both arguments are child positions, not page counts: leaf(0, 1) is soft with p48, leaf(1, 1)
    // is hard with p96. The position must exist, since at() does not check it gracefully.
    BRProductPtr leaf(int cover, int pages) const { return family->children().at(cover)->children().at(pages); }

    BRProductPtr top;
    BRProductPtr family;
};

class RecordingOptionsDelegate : public BRProductOptionsViewDelegate
{
public:
    bool answersOptionsViewShouldChangeToProduct() const override { return answers; }
    bool optionsViewShouldChangeToProduct(BRProductOptionsView &, const BRProductPtr &product) override
    {
        // The question and the price update go into one log, so a test can check their order as
        // well as their content.
        log << QStringLiteral("shouldChange %1").arg(product->productIDPath());
        return agrees;
    }
    bool answersUpdatePriceForProduct() const override { return true; }
    void updatePriceForProduct(const BRProductPtr &product) override
    {
        // A null product is logged as "nil" rather than dereferenced.
        log << QStringLiteral("price %1").arg(product ? product->productID() : QStringLiteral("nil"));
    }
    QStringList log;
    // Two separate switches: answers says whether the delegate takes the question at all, agrees
    // is its reply when it does.
    bool answers = true;
    bool agrees = true;
};

struct OptionsRow
{
    OptionsRow()
    {
        window.resize(400, 200);
        moving = new QWidget(&window);
        // The moving view starts exactly where the 60 high row ends and fills the rest of the 200
        // high window, so a hidden row shows up as a plain change of its geometry.
        moving->setGeometry(0, 60, 400, 140);
        row = new BRProductOptionsView(&window);
        row->setGeometry(0, 0, 400, 60);
        row->setDelegate(&delegate);
        row->setMovingViewIfHidden(moving);
        // Needed for the checks on isVisible(), which is true only when the parent window is shown
        // too.
        window.show();
    }
    QWidget window;
    // Both views are children of the window, which deletes them; these pointers only refer to
    // them.
    QWidget *moving = nullptr;
    BRProductOptionsView *row = nullptr;
    RecordingOptionsDelegate delegate;
};

// Picks the item with the arrow keys, as the user does with a focused popup.
void chooseWithKeys(LMPopUpButton *button, int index)
{
    // The index has to be one the popup offers, because the loops press keys until the current
    // index equals it. At most one of the two loops presses anything.
    button->setFocus();
    while (button->currentIndex() < index)
        QTest::keyClick(button, Qt::Key_Down);
    while (button->currentIndex() > index)
        QTest::keyClick(button, Qt::Key_Up);
}

QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}
} // namespace

// The row of variant popups, driven through its popups with keys.
class tst_BRProductOptionsView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoLevelsGiveTwoPopups();
    void choosingAnUpperOptionKeepsTheLowerChoice_data();
    void choosingAnUpperOptionKeepsTheLowerChoice();
    void refusedSwitchPutsThePopupsBack();
    void aSinglePathHidesTheRow();
    void aDecorableParentAddsTheEffectsPopup();
    void theDemoBookHasOnePopup_data();
    void theDemoBookHasOnePopup();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

// The temporary home comes first, so that whatever the test loads after the resets is looked up
// there.
void tst_BRProductOptionsView::init()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
}

// The resets run while the temporary home still exists, and the home goes last. The language is
// reset here as well because the demo book test changes it, and later tests would otherwise
// inherit it.
void tst_BRProductOptionsView::cleanup()
{
    LMProductModel::resetForTests();
    BRPreferences::resetForTests();
    LMLocale::resetForTests();
    m_home.reset();
}

void tst_BRProductOptionsView::twoLevelsGiveTwoPopups()
{
    OptionsFamily family;
    OptionsRow row;
    row.row->setSelectedProduct(family.leaf(1, 1));
    // Selecting a product from code updates the price but does not ask the delegate for leave;
    // only a choice in a popup does.
    QCOMPARE(row.delegate.log, QStringList({"price p96"}));
    const QList<LMPopUpButton *> buttons = row.row->buttons();
    QCOMPARE(buttons.size(), 2);
    // The upper level first, at x = 10, the next 5 further right; each 110
    // wide, or as wide as its longest choice needs, never clipping it.
    QCOMPARE(buttons.at(0)->geometry().x(), 10);
    // With the upper popup at its least width of 110, the lower one starts at 10 + 110 + 5 = 125.
    QCOMPARE(buttons.at(1)->geometry().x(), 10 + buttons.at(0)->width() + 5);
    for (LMPopUpButton *button : buttons) {
        QVERIFY(button->width() >= 110);
        QVERIFY(button->width() <= std::max(110, button->sizeHint().width()));
        // All items are measured, not just the current one, since a later choice must fit the same
        // width.
        for (int i = 0; i < button->count(); ++i)
            QVERIFY2(button->fontMetrics().horizontalAdvance(button->itemText(i)) + 34 <= button->width(),
                     qPrintable(button->itemText(i)));
    }
    QCOMPARE(itemsOf(buttons.at(0)), QStringList({"Softcover", "Hardcover"}));
    QCOMPARE(buttons.at(0)->currentIndex(), 1);
    QCOMPARE(itemsOf(buttons.at(1)), QStringList({"p48", "p96", "p120"}));
    QCOMPARE(buttons.at(1)->currentIndex(), 1);
    // Group names lose one trailing colon.
    QCOMPARE(row.row->captions(), QStringList({"Cover", "Pages"}));
    QVERIFY(row.row->isVisible());
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    // Creates the folder itself if it is missing and also succeeds if it is already there; save()
    // would not create it.
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    QVERIFY(row.window.grab().save(folder.filePath(QStringLiteral("options-fixture.png"))));
}

void tst_BRProductOptionsView::choosingAnUpperOptionKeepsTheLowerChoice_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("48 exists on both sides: kept") << 1 << "p48";
    // From p24 the switch falls back to the first child of hard, which happens to be p48 too. Both
    // rows therefore expect the same id, reached by different rules.
    QTest::newRow("24 does not exist under hardcover: the first") << 0 << "p48";
}

void tst_BRProductOptionsView::choosingAnUpperOptionKeepsTheLowerChoice()
{
    QFETCH(int, from);
    QFETCH(QString, chosen);
    OptionsFamily family;
    OptionsRow row;
    row.row->setSelectedProduct(family.leaf(0, from));
    // Drops the price entry of the first selection, so that entry 0 is the question raised by the
    // key press.
    row.delegate.log.clear();
    chooseWithKeys(row.row->buttons().at(0), 1);
    QCOMPARE(row.delegate.log.value(0), QStringLiteral("shouldChange Books.Book.hard.%1").arg(chosen));
    QCOMPARE(row.row->selectedProduct()->productID(), chosen);
    // The id p48 occurs under both covers, so only the parent proves that the cover has changed.
    QCOMPARE(row.row->selectedProduct()->parent()->productID(), QStringLiteral("hard"));
    // The row is built anew for the new product.
    QCOMPARE(itemsOf(row.row->buttons().at(1)), QStringList({"p48", "p96", "p120"}));
    // The lower popup leads to its own choice under the same cover.
    chooseWithKeys(row.row->buttons().at(1), 2);
    QCOMPARE(row.row->selectedProduct()->productID(), QStringLiteral("p120"));
}

void tst_BRProductOptionsView::refusedSwitchPutsThePopupsBack()
{
    OptionsFamily family;
    OptionsRow row;
    row.delegate.agrees = false;
    // The selection succeeds although the delegate is already set to refuse, as it is not asked
    // here.
    row.row->setSelectedProduct(family.leaf(0, 1));
    chooseWithKeys(row.row->buttons().at(1), 0);
    QCOMPARE(row.row->selectedProduct(), family.leaf(0, 1));
    QCOMPARE(row.row->buttons().at(1)->currentIndex(), 1);
    // A delegate that does not answer the question: nothing changes.
    row.delegate.answers = false;
    // The refused attempt has left its question in the log, which would hide whether the next
    // attempt asks again.
    row.delegate.log.clear();
    chooseWithKeys(row.row->buttons().at(0), 1);
    QCOMPARE(row.row->selectedProduct(), family.leaf(0, 1));
    QVERIFY(row.delegate.log.isEmpty());
    // The pure answer of a popup's choice.
    QCOMPARE(BRProductOptionsView::selectedProductForButton(family.leaf(0, 1), 1, 1), family.leaf(1, 0));
    // The level counts from the leaf upwards, opposite to the order of buttons(): level 0 is the
    // page count, level 1 the cover. So level 0 with choice 0 turns p48 into p24 under soft, while
    // level 1 with choice 1 gives p48 under hard.
    QCOMPARE(BRProductOptionsView::selectedProductForButton(family.leaf(0, 1), 0, 0), family.leaf(0, 0));
    // Soft has only two page counts, so choice 7 yields a null product.
    QVERIFY(!BRProductOptionsView::selectedProductForButton(family.leaf(0, 1), 0, 7));
}

void tst_BRProductOptionsView::aSinglePathHidesTheRow()
{
    const BRProductPtr top = optionsNode(QStringLiteral("root"));
    const BRProductPtr group = optionsNode(QStringLiteral("Cards"));
    const BRProductPtr family = optionsNode(QStringLiteral("Card"));
    const BRProductPtr only = optionsNode(QStringLiteral("a6"));
    const BRProductPtr leaf = optionsNode(QStringLiteral("a6matt"));
    top->addChild(group);
    group->addChild(family);
    // Each level from here down has a single child, so there is nothing to choose and no popup is
    // needed.
    family->addChild(only);
    only->addChild(leaf);
    OptionsRow row;
    row.row->setSelectedProduct(leaf);
    QVERIFY(row.row->buttons().isEmpty());
    QVERIFY(row.row->isHidden());
    // The moving view takes the row's height.
    QCOMPARE(row.moving->geometry(), QRect(0, 0, 400, 200));
    // A family root of its own has no popups either; hiding again moves nothing more.
    row.row->setSelectedProduct(family);
    // If the height were taken a second time, the view would end up at y = -60 and 260 high.
    QCOMPARE(row.moving->geometry(), QRect(0, 0, 400, 200));
    // Showing gives the space back.
    OptionsFamily books;
    row.row->setSelectedProduct(books.leaf(0, 0));
    QVERIFY(!row.row->isHidden());
    QCOMPARE(row.moving->geometry(), QRect(0, 60, 400, 140));
}

void tst_BRProductOptionsView::aDecorableParentAddsTheEffectsPopup()
{
    // Called for its effect only, before the effects menu is asked for; the result is dropped.
    BRPreferences::preferences();
    OptionsFamily family;
    // The mark goes on soft, the parent of the selected leaf, not on the leaf itself.
    family.family->children().at(0)->setAttribute(QStringLiteral("decorable_product"), QStringLiteral("true"));
    const BRProductPtr product = family.leaf(0, 1);
    int selected = -1;
    const std::optional<BRProductEffectsMenu> menu = BRProductOptionsView::effectsMenuForProduct(product, selected);
    QVERIFY(menu);
    QVERIFY(!menu->items.isEmpty());
    // No effect has been chosen for this product, so no item of the menu is the current one.
    QCOMPARE(selected, -1);
    OptionsRow row;
    row.row->setSelectedProduct(product);
    // Cover, pages, then the effects right after the level whose parent is decorable.
    QCOMPARE(row.row->buttons().size(), 3);
    QCOMPARE(row.row->captions(), QStringList({"Cover", "Pages", "Layout"}));
    QCOMPARE(row.row->buttons().at(2)->count(), int(menu->items.size()));
    // QRect::right() is left + width - 1, hence the extra 1 before the usual gap of 5.
    QCOMPARE(row.row->buttons().at(2)->geometry().x(), row.row->buttons().at(1)->geometry().right() + 1 + 5);
    // An effect without a thumbnail is listed by its name.
    for (const BRProductEffectItem &item : menu->items)
        QVERIFY(!item.image.isNull() || !item.title.isEmpty());
}

void tst_BRProductOptionsView::theDemoBookHasOnePopup_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "de";
}

void tst_BRProductOptionsView::theDemoBookHasOnePopup()
{
    QFETCH(QString, language);
    // The language is set before the preferences and the model are first used in this test, so
    // both are loaded under it.
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
    const BRProductPtr book =
        LMProductModel::sharedModel()->rootProduct()->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    QVERIFY(book);
    BRProductPtr leaf = book;
    // Follows the first child at each level down to a leaf, the kind of product the row is given
    // in the other tests.
    while (!leaf->children().isEmpty())
        leaf = leaf->children().first();
    OptionsRow row;
    row.row->setSelectedProduct(leaf);
    // One popup means that just one level above this leaf offers a real choice; its three entries
    // must be there in either language.
    QCOMPARE(row.row->buttons().size(), 1);
    QCOMPARE(row.row->buttons().at(0)->count(), 3);
    QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots"));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    // The language is part of the file name, so the second data row does not overwrite the picture
    // of the first.
    QVERIFY(row.window.grab().save(folder.filePath(QStringLiteral("options-demo-book-%1.png").arg(language == QLatin1String("de") ? "de" : "en"))));
}

// Supplies main() with the application object that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a source file rather than a header.
QTEST_MAIN(tst_BRProductOptionsView)
#include "tst_BRProductOptionsView.moc"
