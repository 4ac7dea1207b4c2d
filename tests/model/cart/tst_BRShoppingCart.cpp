/*
 * Drives the shared cart through a fresh CartEdition per test or row: items and ordered prints go
 * in, then the cart is asked about its groups, its remaining room or its price tree. Questions to
 * the user go to a ScriptedAlertPresenter, which records the alerts and gives the answers set
 * beforehand, so no dialog needs a person. It has to exist before the call that may ask. The group
 * tests share fill, which builds the starting contents and sets the current group directly.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"
#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/LMCartFullAlert.h"
#include "model/protocol/TMSProtocol.h"

using namespace carttest;

namespace {

// Both questions about a change of group share this title; the message tells which one was asked.
// The texts are compared literally, so a change in wording has to be made here too.
const QString kTitle = QStringLiteral("There are other items in your shopping cart");
const QString kOneKind =
    QStringLiteral("You can only order items of one kind in the shopping cart. If you add this item the others will "
                   "be removed from the shopping cart. Do you want to proceed?");
// Asked when only some groups have to go, whereas the message above announces that the whole cart
// will be emptied.
const QString kOffending = QStringLiteral("This product cannot be ordered together with some of the products in your "
                                          "cart.\nDo you want to delete offending products?");

// What the cart holds before a group change: designed items by category,
// then prints to order by format.
enum Start { CalendarsSideBySide, PrintsOrdered, CalendarThenFun, FunOnly };

} // namespace

// The shared cart: contents, product groups with their mixing rules, the
// count and order-value limits, and the flat tree of the price list.
class tst_BRShoppingCart : public QObject
{
    Q_OBJECT

private slots:
    void newCartIsEmptyAndUnmodified();
    void printsNotMarkedToOrderDoNotCount();
    void removingTheLastItemClearsTheGroup();
    void printsItemsOfTheCatalogue();
    void groupChange_data();
    void groupChange();
    void otherGroupWithoutMixingAsksToEmpty_data();
    void otherGroupWithoutMixingAsksToEmpty();
    void roomForMore_data();
    void roomForMore();
    void booksOfOneProductReachTheLimit_data();
    void booksOfOneProductReachTheLimit();
    void cartFullAlertNamesTheLimitReached_data();
    void cartFullAlertNamesTheLimitReached();
    void fakeProductTree();
    void familiesAndQuantities();

private:
    // A plain private function, not a slot: Qt Test would otherwise run it as a test.
    void fill(CartEdition &edition, Start start);
};

void tst_BRShoppingCart::newCartIsEmptyAndUnmodified()
{
    CartEdition edition;
    BRShoppingCart *cart = edition.cart;
    QVERIFY(cart->isEmpty());
    QVERIFY(cart->group().isNull());
    // An empty cart has nothing to save, so the request to mark it as modified has no effect.
    cart->setIsModified(true);
    QVERIFY(!cart->isModified());
    // An empty product ID finds no prints item.
    QVERIFY(!cart->printsItemForProductID(QString()));
    // The shared access object is this very cart. The cast gives both sides one pointer type,
    // which QCOMPARE needs.
    QCOMPARE(LMShoppingCartAccess::shared(), static_cast<LMShoppingCartAccess *>(cart));
}

void tst_BRShoppingCart::printsNotMarkedToOrderDoNotCount()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    QSignalSpy emptiness(edition.cart, &BRShoppingCart::isEmptyChanged);
    // The picture is in the item but not marked to order, so the cart stays empty and lists no
    // group. The signal is still sent once, so it announces a possible change, not a certain one.
    edition.printsOf(edition.catalogue.print9x13)->addImage(picture, 2);
    QVERIFY(edition.cart->isEmpty());
    QVERIFY(edition.cart->groupsInCart().isEmpty());
    QCOMPARE(emptiness.size(), 1);
    // No new pictures are passed: the call only orders what the item already holds.
    orderPrints(edition.printsOf(edition.catalogue.print9x13), {}, 0);
    QVERIFY(!edition.cart->isEmpty());
    QVERIFY(edition.cart->isModified());
    QCOMPARE(edition.cart->groupsInCart(), QStringList{QStringLiteral("Prints")});
}

void tst_BRShoppingCart::removingTheLastItemClearsTheGroup()
{
    CartEdition edition;
    // No answers are scripted, because neither change of group may ask anything.
    ScriptedAlertPresenter alerts;
    BRShoppingCart *cart = edition.cart;
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Calendars")));
    cart->addItem(designedItem(edition.catalogue.wallCalendar, 1));
    QCOMPARE(cart->group(), QStringLiteral("Calendars"));
    // With no mixable groups, a leftover current group would make the next change ask. Removing
    // the last item has to clear it.
    cart->setMixableGroups(QStringList());
    cart->removeItem(cart->items().first());
    QVERIFY(cart->group().isNull());
    QVERIFY(cart->allowChangeToGroup(QStringLiteral("Rivozovo")));
    QVERIFY(alerts.alerts.isEmpty());
}

void tst_BRShoppingCart::printsItemsOfTheCatalogue()
{
    CartEdition edition;
    QStringList formats;
    // The cart offers a prints item for each printable format from the start, before any picture
    // is added.
    for (const BRPrintsCartItemPtr &item : edition.cart->prints())
        formats << item->product()->productIDPath();
    // A group's formats, or a family's members, in catalogue order.
    QCOMPARE(formats, (QStringList{"Prints.9x13", "Prints.10x15", "Poster.large.A3"}));
    QCOMPARE(edition.cart->printsItemForProduct(edition.catalogue.posterA3)->product(), edition.catalogue.posterA3);
    // The item starts with the default paper of its format.
    QCOMPARE(edition.printsOf(edition.catalogue.print9x13)->paperType(), QStringLiteral("Glossy"));
}

void tst_BRShoppingCart::fill(CartEdition &edition, Start start)
{
    // One file serves the three formats of PrintsOrdered; their entries stay separate because each
    // item keeps its own.
    const QString picture = writePicture(edition.folder() + QStringLiteral("/p.jpg"));
    const Catalogue &c = edition.catalogue;
    switch (start) {
    case CalendarsSideBySide:
        // Calendars stand next to each other so that a removal which skips the neighbour of a
        // deleted item would leave one behind.
        for (int n = 0; n < 3; ++n)
            edition.cart->addItem(designedItem(c.wallCalendar, 1));
        edition.cart->addItem(designedItem(c.mug, 1));
        // Set directly, without allowChangeToGroup, so that building the start asks no question.
        edition.cart->setGroup(QStringLiteral("Calendars"));
        break;
    // Two formats belong to the group Prints and one to Poster, so a test can see that deleting
    // one group leaves the other.
    case PrintsOrdered:
        orderPrints(edition.printsOf(c.print9x13), {picture}, 2);
        orderPrints(edition.printsOf(c.print10x15), {picture}, 1);
        orderPrints(edition.printsOf(c.posterA3), {picture}, 1);
        edition.cart->setGroup(QStringLiteral("Prints"));
        break;
    case CalendarThenFun:
        edition.cart->addItem(designedItem(c.wallCalendar, 1));
        edition.cart->addItem(designedItem(c.mug, 1));
        edition.cart->setGroup(QStringLiteral("Calendars"));
        break;
    case FunOnly:
        edition.cart->addItem(designedItem(c.mug, 1));
        edition.cart->setGroup(QStringLiteral("Rivozovo"));
        break;
    }
}

void tst_BRShoppingCart::groupChange_data()
{
    // The start is stored as an int, since the enum is not registered as a metatype for QFETCH;
    // the test casts it back.
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QList<LMAlertButton>>("answers");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("alerts");
    QTest::addColumn<QStringList>("groupsAfter");

    using B = LMAlertButton;
    // The three calendars go and the mug stays, so the requested group is already present and no
    // item has to be added.
    QTest::newRow("deleting the offending calendars standing side by side at the start")
        << int(CalendarsSideBySide) << "Rivozovo" << QList<B>{B::Default} << true << 1 << QStringList{"Rivozovo"};
    // Three calendars show up as one group: designed items of the same category are listed once.
    QTest::newRow("cancel keeps every item")
        << int(CalendarsSideBySide) << "Rivozovo" << QList<B>{B::Alternate} << false << 1
        << QStringList{"Calendars", "Rivozovo"};
    // Prints are not removed as items but emptied. The calendar added after the answer comes on
    // top of the list given here.
    QTest::newRow("deleting resets the prints of the offending group")
        << int(PrintsOrdered) << "Calendars" << QList<B>{B::Default} << true << 1 << QStringList{"Poster"};
    QTest::newRow("the group first in the cart asks nothing")
        << int(CalendarThenFun) << "Calendars" << QList<B>{} << true << 0 << QStringList{"Calendars", "Rivozovo"};
    // Unlike designed items, prints list their group once per format, so 9x13 and 10x15 give
    // Prints twice.
    QTest::newRow("a group without a convertibility rule asks nothing")
        << int(PrintsOrdered) << "PhotoBooks" << QList<B>{} << true << 0 << QStringList{"Prints", "Prints", "Poster"};
    QTest::newRow("an offending group listed later than the new one is kept")
        << int(FunOnly) << "Rivozovo" << QList<B>{} << true << 0 << QStringList{"Rivozovo"};
}

void tst_BRShoppingCart::groupChange()
{
    QFETCH(int, start);
    QFETCH(QString, group);
    QFETCH(QList<LMAlertButton>, answers);
    QFETCH(bool, allowed);
    QFETCH(int, alerts);
    QFETCH(QStringList, groupsAfter);
    CartEdition edition;
    fill(edition, Start(start));
    // Created after filling, so the alerts counted below come from the one call under test.
    ScriptedAlertPresenter presenter;
    presenter.answers = answers;
    QCOMPARE(edition.cart->allowChangeToGroup(group), allowed);
    QCOMPARE(presenter.alerts.size(), alerts);
    if (alerts) {
        const LMAlert &alert = presenter.alerts.first();
        QCOMPARE(alert.title, kTitle);
        QCOMPARE(alert.message, kOffending);
        QCOMPARE(alert.defaultButton, QStringLiteral("Delete Shoppingcart"));
        QCOMPARE(alert.alternateButton, QStringLiteral("Cancel"));
    }
    // The current group is compared only where a question was asked and agreed to.
    if (allowed && alerts)
        QCOMPARE(edition.cart->group(), group);
    // The group's own items would be added after the answer.
    if (allowed && !edition.cart->groupsInCart().contains(group))
        edition.cart->addItem(designedItem(group == "Rivozovo" ? edition.catalogue.mug
                                                               : group == "Calendars" ? edition.catalogue.wallCalendar
                                                                                      : edition.catalogue.book,
                                           1));
    // Groups of designed items and books come before those of prints. PhotoBooks over ordered
    // prints therefore gives PhotoBooks, Prints, Prints, Poster, and Calendars after the deletion
    // gives Calendars, Poster.
    QStringList expected = groupsAfter;
    if (group == "PhotoBooks")
        expected.prepend(group);
    if (group == "Calendars" && start == PrintsOrdered)
        expected.prepend(group);
    QCOMPARE(edition.cart->groupsInCart(), expected);
    // Only the row that empties prints gets here: both formats of Prints lose their pictures,
    // while the poster keeps its one copy.
    if (start == PrintsOrdered && allowed && alerts) {
        QCOMPARE(edition.printsOf(edition.catalogue.print9x13)->images().size(), 0);
        QCOMPARE(edition.printsOf(edition.catalogue.print10x15)->images().size(), 0);
        QCOMPARE(edition.printsOf(edition.catalogue.posterA3)->count(), 1);
    }
}

void tst_BRShoppingCart::otherGroupWithoutMixingAsksToEmpty_data()
{
    QTest::addColumn<LMAlertButton>("answer");
    QTest::newRow("yes empties the cart") << LMAlertButton::Default;
    QTest::newRow("no changes nothing") << LMAlertButton::Alternate;
}

void tst_BRShoppingCart::otherGroupWithoutMixingAsksToEmpty()
{
    QFETCH(LMAlertButton, answer);
    CartEdition edition;
    fill(edition, CalendarThenFun);
    // Only Rivozovo may be mixed, so PhotoBooks cannot join the calendar and the mug; the cart has
    // to be emptied or the change refused.
    edition.cart->setMixableGroups(QStringList{QStringLiteral("Rivozovo")});
    ScriptedAlertPresenter presenter;
    presenter.answers = {answer};
    const bool yes = answer == LMAlertButton::Default;
    QCOMPARE(edition.cart->allowChangeToGroup(QStringLiteral("PhotoBooks")), yes);
    QCOMPARE(presenter.alerts.size(), 1);
    QCOMPARE(presenter.alerts.first().title, kTitle);
    QCOMPARE(presenter.alerts.first().message, kOneKind);
    QCOMPARE(presenter.alerts.first().defaultButton, QStringLiteral("Yes"));
    QCOMPARE(presenter.alerts.first().alternateButton, QStringLiteral("No"));
    // Agreeing removes both items and makes the requested group current. Declining keeps the two
    // items and the former group.
    QCOMPARE(edition.cart->items().size(), yes ? 0 : 2);
    QCOMPARE(edition.cart->group(), yes ? QStringLiteral("PhotoBooks") : QStringLiteral("Calendars"));
}

void tst_BRShoppingCart::roomForMore_data()
{
    // The column expected leaves out the second item of 7 that the test adds; roomForMore
    // subtracts it itself. A value of -1 means that the order value is exceeded, not that a count
    // is used up.
    QTest::addColumn<QVariantMap>("info");
    QTest::addColumn<int>("inCart");
    QTest::addColumn<int>("totalCents");
    QTest::addColumn<bool>("onlyPrice");
    QTest::addColumn<int>("expected");

    // Without a limit of its own the edition allows 9999 of a product; what the cart holds is
    // taken off, so 3 leave 9996.
    QTest::newRow("no count limit: 9999") << QVariantMap() << 0 << 0 << false << 9999;
    QTest::newRow("three in the cart: 9996") << QVariantMap() << 3 << 0 << false << 9996;
    QTest::newRow("a count limit of 0 counts as none")
        << QVariantMap{{"maxOrderProductCount", 0}} << 3 << 0 << false << 9996;
    QTest::newRow("the edition's count limit") << QVariantMap{{"maxOrderProductCount", 20}} << 3 << 0 << false << 17;
    // Asked about the price only, the count plays no part and the answer is a fixed 100000 as long
    // as the value limit holds.
    QTest::newRow("only the price: 100000") << QVariantMap{{"maxOrderValue", 100}} << 0 << 0 << true << 100000;
    // 100 units are 10000 cents; the calendar costs 19.50.
    QTest::newRow("reaching the value limit exactly")
        << QVariantMap{{"maxOrderValue", 100}} << 1 << 8050 << false << 9998;
    QTest::newRow("passing the value limit by a cent")
        << QVariantMap{{"maxOrderValue", 100}} << 1 << 8051 << false << -1;
    // 8051 + 1950 = 10001 cents: leaving out the count does not leave out the value limit.
    QTest::newRow("the value limit holds with the price only")
        << QVariantMap{{"maxOrderValue", 100}} << 0 << 8051 << true << -1;
}

void tst_BRShoppingCart::roomForMore()
{
    QFETCH(QVariantMap, info);
    QFETCH(int, inCart);
    QFETCH(int, totalCents);
    QFETCH(bool, onlyPrice);
    QFETCH(int, expected);
    CartEdition edition(info);
    const BRProductPtr calendar = edition.catalogue.wallCalendar;
    // A mug does not count; a second calendar item takes from the same
    // limit, unless its own design is asked about.
    edition.cart->addItem(designedItem(edition.catalogue.mug, 5));
    const BRCartItemPtr other = designedItem(calendar, 7);
    if (inCart) {
        edition.cart->addItem(other);
        edition.cart->addItem(designedItem(calendar, inCart));
    }
    // The total is handed over as price information, so it need not match the prices of the items
    // just added.
    edition.cart->setPriceInfo({{TMSCartTotal, totalCents}});
    // The item of 7 matters only where a count is worked out. It must not be taken off the marker
    // -1 or the fixed answer for the price.
    const int otherCount = inCart && expected > 0 && !onlyPrice ? 7 : 0;
    QCOMPARE(edition.cart->maxMoreToAddToProduct(calendar, nullptr, onlyPrice), expected - otherCount);
    // A design that is not in the cart gets the same answer as no design: every item of the
    // product counts. With a limit of 20 that is 20 - 7 - 3 = 10.
    QCOMPARE(edition.cart->maxMoreToAddToProduct(calendar, designWithPictures({}), onlyPrice), expected - otherCount);
    // For a design in the cart only its own item counts. With a limit of 20 that is 20 - 7 = 13,
    // which the formula reaches as 17 - 7 + 3.
    if (inCart && expected > 0 && !onlyPrice)
        QCOMPARE(edition.cart->maxMoreToAddToProduct(calendar, other->design()), expected - 7 + inCart);
}

void tst_BRShoppingCart::booksOfOneProductReachTheLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("perBook");
    QTest::addColumn<int>("books");

    // The column books is the number of items that fit: 3 × 1 reaches a limit of 3, and 2 × 2
    // reaches 4. In the third row the first book takes 3 of 4, so the second is cut down to the 1
    // that is left.
    QTest::newRow("three books of one") << 3 << 1 << 3;
    QTest::newRow("two books of two") << 4 << 2 << 2;
    QTest::newRow("a book of three, then one of one") << 4 << 3 << 2;
}

// Every book item holds a copy of its book, never the editor's book: the
// books of one product still fill that product's limit, as the editor adds
// them one by one.
void tst_BRShoppingCart::booksOfOneProductReachTheLimit()
{
    QFETCH(int, limit);
    QFETCH(int, perBook);
    QFETCH(int, books);
    CartEdition edition({{"maxOrderProductCount", limit}});
    const BRProductPtr product = edition.catalogue.book;
    FakeBookFiles files(product);
    const QString path = FakeBookFiles::writeBook(edition.folder() + QStringLiteral("/Holiday.pbf"), product);
    // This item stands for the book open in the editor. It is never added to the cart; only its
    // element is used to ask for room.
    const auto edited = LMBookCartItem::initWithBookAtPath(path, {}, nullptr);
    QVERIFY(edited && edited->book());
    const BRDElementPtr editorsBook = edited->book()->photoBookElement();
    // Five mugs are in the cart throughout and must not use up the limit of the book.
    edition.cart->addItem(designedItem(edition.catalogue.mug, 5));
    int added = 0;
    // Room is asked for again after each addition, as the count in the cart has changed.
    for (int room = edition.cart->maxMoreToAddToProduct(product, editorsBook); room > 0;
         room = edition.cart->maxMoreToAddToProduct(product, editorsBook)) {
        // Stops the loop if the added books are not counted: room would then never shrink. Each
        // pass adds at least one book, so there can be no more passes than the limit.
        QVERIFY(added < limit);
        // Read again from the file in each pass, so every item has a book object of its own and
        // none shares the editor's.
        const auto item = LMBookCartItem::initWithBookAtPath(path, {}, nullptr);
        // Never more than the room left: with 3 per book and room for 1, the count is 1.
        item->setCount(qMin(perBook, room));
        edition.cart->addItem(item);
        ++added;
    }
    QCOMPARE(added, books);
    // The limit is used up whether the editor's element is given or not; otherwise the editor
    // could go on adding.
    QCOMPARE(edition.cart->maxMoreToAddToProduct(product, editorsBook), 0);
    QCOMPARE(edition.cart->maxMoreToAddToProduct(product), 0);
}

void tst_BRShoppingCart::cartFullAlertNamesTheLimitReached_data()
{
    // The allowance has the meaning of the answer of maxMoreToAddToProduct: -1 for the order
    // value, 0 or more for the count.
    QTest::addColumn<int>("allowance");
    QTest::addColumn<QString>("message");
    QTest::newRow("order value") << -1 << QStringLiteral("Der höchste Bestellwert ist erreicht.");
    QTest::newRow("count: none left") << 0 << QStringLiteral("Von diesem Produkt nicht mehr.");
    QTest::newRow("count: fewer than asked") << 3 << QStringLiteral("Von diesem Produkt nicht mehr.");
}

void tst_BRShoppingCart::cartFullAlertNamesTheLimitReached()
{
    QFETCH(int, allowance);
    QFETCH(QString, message);
    // The texts are German so that a match proves they were looked up by their keys and not taken
    // from built-in wording. The table has to be in place before the alert runs.
    TableConfiguration strings({{cartfullalert::Title, QStringLiteral("Der Warenkorb ist voll")},
                                {cartfullalert::OrderValueReached, QStringLiteral("Der höchste Bestellwert ist erreicht.")},
                                {cartfullalert::CountReached, QStringLiteral("Von diesem Produkt nicht mehr.")},
                                {QStringLiteral("OK"), QStringLiteral("OK")}});
    ScriptedAlertPresenter alerts;
    cartfullalert::run(allowance);
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, QStringLiteral("Der Warenkorb ist voll"));
    QCOMPARE(alerts.alerts.first().message, message);
    QCOMPARE(alerts.alerts.first().defaultButton, QStringLiteral("OK"));
    // The alert only informs: it has one button and no second choice.
    QVERIFY(alerts.alerts.first().alternateButton.isEmpty());
}

void tst_BRShoppingCart::fakeProductTree()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const QString second = writePicture(edition.folder() + QStringLiteral("/b.jpg"));
    const Catalogue &c = edition.catalogue;
    const BRCartItemPtr calendar = designedItem(c.wallCalendar, 2);
    // Designed items carry their price in units, prints theirs in cents. The tree has both in
    // units: 39.0 stays, while 116 becomes 1.16 and 105 becomes 1.05.
    calendar->setPrice(39.0f);
    edition.cart->addItem(calendar);
    orderPrints(edition.printsOf(c.print9x13), {picture, second}, 2);
    edition.printsOf(c.print9x13)->setPrice(116);
    orderPrints(edition.printsOf(c.print10x15), {picture}, 3);
    edition.printsOf(c.print10x15)->setPrice(105);
    // Entries not marked to order are left out.
    edition.printsOf(c.posterA3)->addImage(picture, 1);

    const BRProductPtr tree = edition.cart->fakeProductTree();
    // Two groups, Calendars and Prints, in that order; the poster group does not appear because
    // its only picture was not ordered.
    QCOMPARE(tree->children().size(), 2);
    const BRProductPtr calendars = tree->children().at(0);
    const BRProductPtr prints = tree->children().at(1);
    QCOMPARE(calendars->categoryName(), QStringLiteral("Calendars"));
    QCOMPARE(calendars->attribute("id"), QStringLiteral("Calendars"));
    QCOMPARE(prints->categoryName(), QStringLiteral("Prints"));
    QCOMPARE(prints->children().size(), 2);
    QCOMPARE(calendars->children().first()->attributes().value("count").toInt(), 2);
    QCOMPARE(calendars->children().first()->attributes().value("price").toFloat(), 39.0f);
    // A leaf sums up a whole format: two pictures with 2 copies each give a count of 4, under the
    // format's display name.
    const BRProductPtr leaf = prints->children().first();
    QCOMPARE(leaf->attribute("dispname"), QStringLiteral("9x13"));
    QCOMPARE(leaf->attributes().value("count").toInt(), 4);
    QCOMPARE(leaf->attributes().value("price").toFloat(), 1.16f);
    QCOMPARE(prints->children().at(1)->attributes().value("price").toFloat(), 1.05f);
    // The tree hangs below nothing, so it stays apart from the catalogue.
    QVERIFY(!tree->parent());
}

void tst_BRShoppingCart::familiesAndQuantities()
{
    CartEdition edition;
    const QString picture = writePicture(edition.folder() + QStringLiteral("/a.jpg"));
    const Catalogue &c = edition.catalogue;
    // The poster is added but not ordered, which is what makes the two forms of the question
    // differ.
    edition.printsOf(c.posterA3)->addImage(picture, 4);
    bool only = false;
    // Prints on the screen only count when asked without "ordered".
    QVERIFY(!edition.cart->containsProduct(c.posterA3));
    // With the pointer the call also tells whether this is the only product there. The flag starts
    // as false, so the call itself must have set it.
    QVERIFY(edition.cart->containsProduct(c.posterA3, &only));
    QVERIFY(only);
    // The quantity includes copies that are not marked to order.
    QCOMPARE(edition.cart->quantityOfProduct(c.posterA3), 4);
    edition.cart->addItem(designedItem(c.wallCalendar, 2));
    edition.cart->addItem(designedItem(c.wallCalendar, 3));
    // The flag still holds true from before. With calendars in the cart the poster is no longer
    // alone, so the call has to reset it.
    QVERIFY(edition.cart->containsProduct(c.posterA3, &only));
    QVERIFY(!only);
    // The counts of both calendar items are added: 2 + 3 = 5.
    QCOMPARE(edition.cart->quantityOfProduct(c.wallCalendar), 5);
}

// The include below brings in the meta-object code of the test class, through which Qt Test finds
// its slots.
QTEST_MAIN(tst_BRShoppingCart)
#include "tst_BRShoppingCart.moc"
