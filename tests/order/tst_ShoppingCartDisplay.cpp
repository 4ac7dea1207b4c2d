// The cart panel over a fake lab: the transfer and shipping menus, totals,
// hidden prices, count changes against the cart's limits, starting an
// order, the bindable flags and the keyboard loop.
#include "OrderTestSupport.h"

#include <QSignalSpy>

#include "chrome/LMButton.h"
#include "chrome/LMButtonsView.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "model/cart/LMCartFullAlert.h"
#include "support/TestSupport.h"

using namespace ordertest;

namespace {

// Reads the codes stored with the entries, in menu order, so the tests compare what the lab works
// with and not translated titles.
QList<int> tagsOf(const QComboBox *menu)
{
    QList<int> tags;
    for (int i = 0; i < menu->count(); ++i)
        tags << menu->itemData(i).toInt();
    return tags;
}

// Builds the expected text with the application's own formatter, so the comparisons hold for
// whatever currency format is set. 1950 cents become 19.5 before formatting.
QString money(qint64 cents)
{
    return extensions::currencyFormatter().stringFromNumber(double(float(cents) / 100.0f));
}

// Types a count into a row's field and ends the edit with Return.
void typeCount(LMCartRow *row, const QString &text)
{
    LMLimitingTextField *field = row->countField();
    field->setFocus();
    // Selecting the old count makes the typed text replace it. Otherwise a 2 typed into a field
    // showing 5 would be added to the 5.
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

} // namespace

// Each test builds a CartScreen, sets the keys, the fake protocol and the cart, and then calls
// awake(), which fills the menus and totals from them. Later changes made behind the panel's back
// need reloadData(). The protocol and the wizard log into screen.calls, which lets the tests check
// the order of calls, and protocol->calculations counts how often the totals were worked out.
class tst_ShoppingCartDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void transferMenu_data();
    void transferMenu();
    void switchingTransferAndShipping();
    void shippingMenu_data();
    void shippingMenu();
    void shippingCodeWithoutATitleGetsNoItem();
    void emptyCartDisablesShippingAndOrder();
    void totalsAreTheLabsInCents();
    void hiddenPricesStillComputeTotals();
    void loweringACountNeedsNoCheck();
    void raisingAtTheOrderValueLimitChangesNothing();
    void typedRaiseStopsAtTheOrderValueLimit();
    void raisingPastTheCountLimitAlerts();
    void stepperRaisesOneUnit();
    void startOrderCallsInOrder();
    void orderFinishedKeepsTheShippingChoice();
    void flagsAnnounceTheirChanges();
    void canApplyOptimization_data();
    void canApplyOptimization();
    void tabRunsFromTheListThroughTheBarToTheMenus();
    void spinnerAtTheListsTopRight();
};

void tst_ShoppingCartDisplay::init()
{
    // Also undoes the lower threshold that the test for a shipping code without a title sets,
    // since init() runs before each test.
    LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
}

// Tag 0 is the online order and tag 1 the disc. The key orderOall removes the first and orderCall
// the second, while a lab without discs removes the second as well.
void tst_ShoppingCartDisplay::transferMenu_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<bool>("supportsDisc");
    QTest::addColumn<bool>("discBefore");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<bool>("discAfter");
    QTest::newRow("both") << QVariantMap{} << true << false << QList<int>{0, 1} << false;
    QTest::newRow("a lab without discs") << QVariantMap{} << false << false << QList<int>{0} << false;
    QTest::newRow("orderCall false") << QVariantMap{{"orderCall", false}} << true << false << QList<int>{0} << false;
    QTest::newRow("online off: disc only, switched to it") << QVariantMap{{"orderOall", false}} << true << false
                                                           << QList<int>{1} << true;
    // Nothing to offer leaves the protocol's own choice alone.
    QTest::newRow("online off, no discs: empty, choice kept") << QVariantMap{{"orderOall", false}} << false << true
                                                              << QList<int>{} << true;
    // A disc choice made earlier does not last: as soon as the online item is offered, the panel
    // switches the protocol to it.
    QTest::newRow("a disc choice meets the online item") << QVariantMap{} << true << true << QList<int>{0, 1} << false;
}

void tst_ShoppingCartDisplay::transferMenu()
{
    QFETCH(QVariantMap, keys);
    QFETCH(bool, supportsDisc);
    QFETCH(bool, discBefore);
    QFETCH(QList<int>, tags);
    QFETCH(bool, discAfter);
    CartScreen screen(keys);
    // The protocol is set up before awake(), because the menu is built and the choice corrected
    // there.
    screen.protocol->supportsDisc = supportsDisc;
    screen.protocol->disc = discBefore;
    screen.awake();
    QCOMPARE(tagsOf(screen.display->transferField()), tags);
    QCOMPARE(screen.protocol->disc, discAfter);
    // The flag reflects the lab alone. With orderCall false the disc item is missing too, yet the
    // flag stays false because the lab could do it.
    QCOMPARE(screen.display->CDOrderNotSupported(), !supportsDisc);
}

// Goes to the disc and back, since each switch of the transfer rebuilds the shipping menu and with
// it the fee and the total.
void tst_ShoppingCartDisplay::switchingTransferAndShipping()
{
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    QComboBox *transfer = screen.display->transferField();
    QComboBox *shipping = screen.display->shippingList();
    QCOMPARE(tagsOf(shipping), (QList<int>{0, 1}));
    // "CD Order": the protocol switches and offers its disc methods.
    transfer->setFocus();
    // A key press counts as a choice by the user, so the panel reacts as it would to a real one.
    QTest::keyClick(transfer, Qt::Key_Down);
    QCOMPARE(transfer->currentData().toInt(), 1);
    QVERIFY(screen.protocol->disc);
    QCOMPARE(tagsOf(shipping), (QList<int>{1}));
    // The whole list is compared, so number and order both matter: the switch to disc comes first,
    // because the methods offered depend on it, and method 1 is then handed over twice.
    QCOMPARE(screen.calls, (QStringList{"setCDOrder:1", "setShippingMethod:1", "setShippingMethod:1"}));
    QCOMPARE(screen.display->amountText(TMSCartShipping), money(490));
    // Back online, then mail delivery.
    screen.calls.clear();
    QTest::keyClick(transfer, Qt::Key_Up);
    QVERIFY(!screen.protocol->disc);
    QCOMPARE(tagsOf(shipping), (QList<int>{0, 1}));
    // The rebuilt menu starts at its first method again, store pickup, which costs nothing.
    QCOMPARE(screen.display->amountText(TMSCartShipping), money(0));
    shipping->setFocus();
    QTest::keyClick(shipping, Qt::Key_Down);
    QCOMPARE(screen.protocol->shipping, 1);
    QCOMPARE(screen.display->amountText(TMSCartShipping), money(490));
    // Two calendars at 19.50 and 4.90 for the delivery make 43.90.
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(2 * 1950 + 490));
}

// Express, tag 3, is offered unless the key is present and false; a missing key counts as allowed.
void tst_ShoppingCartDisplay::shippingMenu_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<QList<int>>("tags");
    QTest::addColumn<bool>("refused");
    QTest::newRow("allowDHLExpress absent") << QVariantMap{} << QList<int>{0, 1, 2, 3} << false;
    QTest::newRow("allowDHLExpress true") << QVariantMap{{"allowDHLExpress", true}} << QList<int>{0, 1, 2, 3} << false;
    QTest::newRow("allowDHLExpress false") << QVariantMap{{"allowDHLExpress", false}} << QList<int>{0, 1, 2} << true;
}

void tst_ShoppingCartDisplay::shippingMenu()
{
    QFETCH(QVariantMap, keys);
    QFETCH(QList<int>, tags);
    QFETCH(bool, refused);
    CartScreen screen(keys);
    screen.protocol->methods = {0, 1, 2, 3};
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    // ignoreMessage has to come before awake(), where the menu is built. It also makes the warning
    // compulsory, as QTest fails the test if the message never arrives.
    if (refused)
        QTest::ignoreMessage(QtWarningMsg, "disallowing DHL express");
    screen.awake();
    QComboBox *shipping = screen.display->shippingList();
    QCOMPARE(tagsOf(shipping), tags);
    QCOMPARE(shipping->itemText(0), QStringLiteral("Store pickup"));
    QCOMPARE(shipping->itemText(2), QStringLiteral("Mail delivery via DHL"));
    // The first method is handed to the protocol after a rebuild.
    QCOMPARE(screen.protocol->shipping, 0);
}

void tst_ShoppingCartDisplay::shippingCodeWithoutATitleGetsNoItem()
{
    CartScreen screen;
    // The unknown code stands first, so the test also shows that skipping it does not cost the
    // valid method behind it.
    screen.protocol->methods = {7, 1};
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    // The level is lowered to Warn and the capture started before awake(), or the warning written
    // there would be missed.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    screen.awake();
    QCOMPARE(tagsOf(screen.display->shippingList()), (QList<int>{1}));
    QVERIFY(console.text().contains(QStringLiteral("No menu item for the shipping method 7")));
    // An unknown code yields an empty title, which is how the menu can tell that there is nothing
    // to show.
    QCOMPARE(ShoppingCartDisplay::LM_shippingMethodTitleForTag(7), QString());
    QCOMPARE(ShoppingCartDisplay::LM_shippingMethodTitleForTag(3), QStringLiteral("DHL Express"));
}

// An empty cart has nothing to ship: the menu has no entries and the protocol's method stays at
// -1. After an item is added, reloadData() brings both controls back.
void tst_ShoppingCartDisplay::emptyCartDisablesShippingAndOrder()
{
    CartScreen screen;
    screen.awake();
    QVERIFY(!screen.display->shippingList()->isEnabled());
    QVERIFY(!screen.display->orderButton()->isEnabled());
    QCOMPARE(screen.display->shippingList()->count(), 0);
    QCOMPARE(screen.protocol->shipping, -1);
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.display->reloadData();
    QVERIFY(screen.display->shippingList()->isEnabled());
    QVERIFY(screen.display->orderButton()->isEnabled());
}

void tst_ShoppingCartDisplay::totalsAreTheLabsInCents()
{
    CartScreen screen;
    screen.protocol->base = 95;
    // The offset is in currency units while the base is in cents: 0.5 appears as 50 cents in the
    // sum below.
    screen.protocol->itemOffset = 0.5f;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 3);
    screen.addPrints(screen.edition.catalogue.print9x13, {screen.picture("a.png")}, 4);
    screen.awake();
    // Three calendars make 5850 cents, the offset brings them to 5900, and four prints come on
    // top. The base of 95 is kept out of the products and enters only the total.
    const qint64 products = 3 * 1950 + 50 + 4 * FakeCartProtocol::PrintCents;
    QCOMPARE(screen.display->amountText(TMSCartProducts), money(products));
    QCOMPARE(screen.display->amountText(TMSCartBase), money(95));
    QCOMPARE(screen.display->amountText(TMSCartShipping), money(0));
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(products + 95));
    // The cart keeps them for its order-value limit.
    QCOMPARE(screen.edition.cart->priceInfo().value(TMSCartTotal).toLongLong(), products + 95);
}

// Hiding is a matter of display: the amounts are still computed and kept in the widgets, because
// the order-value limit works with the total.
void tst_ShoppingCartDisplay::hiddenPricesStillComputeTotals()
{
    CartScreen screen({{"noPricesShoppingCart", true}});
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    const QList<QLabel *> amounts = screen.display->amountWidgets();
    // The count is checked first, since the loop below would pass without testing anything on an
    // empty list.
    QCOMPARE(amounts.size(), 9);
    for (QLabel *amount : amounts)
        QVERIFY2(!amount->isVisible(), qPrintable(amount->objectName()));
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(2 * 1950));
    // The rows show no prices either: nothing where "Price" would be.
    screen.paint();
    // The rows' prices are looked for in a picture of the list, as there is no widget here that
    // could be asked.
    const QImage image = screen.list()->grab().toImage();
    const QRectF frame = screen.list()->rowFrame(0);
    // An area 80 wide and 60 high, starting 110 left of the row's right edge and 10 below its top.
    // It lies within the first row.
    const QRect priceColumn(int(frame.right() - 110), int(frame.y() + 10), 80, 60);
    // bottom() and right() of a QRect are the last pixels inside it, hence the <= in both loops.
    // Dark lettering would bring a pixel's gray value down to 200 or less.
    for (int y = priceColumn.top(); y <= priceColumn.bottom(); ++y)
        for (int x = priceColumn.left(); x <= priceColumn.right(); ++x)
            QVERIFY(qGray(image.pixel(x, y)) > 200);
}

void tst_ShoppingCartDisplay::loweringACountNeedsNoCheck()
{
    // The cart is far past its order-value limit: lowering is still allowed.
    CartScreen screen({{"maxOrderValue", 1}});
    // Five calendars cost 97.50 against a limit of 1, so a check of the limit on each change would
    // refuse the lower count too.
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 5);
    screen.awake();
    // The list is painted before a row's controls are used; the tests that click or type in a row
    // all do this first.
    screen.paint();
    typeCount(screen.row(0), QStringLiteral("2"));
    QCOMPARE(item->count(), 2);
    QVERIFY(screen.alerts.alerts.isEmpty());
    // A changed count has to mark the cart as modified, just as adding an item would.
    QVERIFY(screen.edition.cart->isModified());
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(2 * 1950));
}

// Two calendars cost 39.00 and a third would make 58.50, past the limit. The raise is refused
// before anything changes, and field and stepper must go back to the count the item still has.
void tst_ShoppingCartDisplay::raisingAtTheOrderValueLimitChangesNothing()
{
    // 2 x 19.50 in the cart; one more would pass 50.
    CartScreen screen({{"maxOrderValue", 50}});
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 2);
    screen.awake();
    screen.paint();
    // Remembered here because awake() has already calculated; the comparison at the end shows that
    // a refused raise adds no calculation.
    const int calculations = screen.protocol->calculations;
    QTest::mouseClick(screen.row(0)->stepper()->findChildren<QToolButton *>().first(), Qt::LeftButton);
    QCOMPARE(item->count(), 2);
    QCOMPARE(screen.row(0)->countField()->text(), QStringLiteral("2"));
    QCOMPARE(screen.row(0)->stepper()->value(), 2.0);
    QCOMPARE(screen.alerts.alerts.size(), 1);
    QCOMPARE(screen.alerts.alerts.first().title, cartfullalert::Title);
    QCOMPARE(screen.alerts.alerts.first().message, cartfullalert::OrderValueReached);
    QCOMPARE(screen.protocol->calculations, calculations);
}

// A typed count is reached one unit at a time, with the limit checked at each step. Five calendars
// cost 97.50; the sixth would make 117.00, so the climb towards 10 ends at five.
void tst_ShoppingCartDisplay::typedRaiseStopsAtTheOrderValueLimit()
{
    // At most 100: from 1 calendar of 19.50, the fifth is the last that fits
    // with room for none after it.
    CartScreen screen({{"maxOrderValue", 100}});
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake();
    screen.paint();
    const int before = screen.protocol->calculations;
    typeCount(screen.row(0), QStringLiteral("10"));
    QCOMPARE(item->count(), 5);
    QCOMPARE(screen.row(0)->countField()->text(), QStringLiteral("5"));
    QCOMPARE(screen.row(0)->stepper()->value(), 5.0);
    // One alert for the whole edit, not one for each of the five units that did not fit.
    QCOMPARE(screen.alerts.alerts.size(), 1);
    QCOMPARE(screen.alerts.alerts.first().message, cartfullalert::OrderValueReached);
    // One recalculation per unit.
    QCOMPARE(screen.protocol->calculations - before, 4);
    // The total belongs to the count that was reached, not to the 10 that was typed.
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(5 * 1950));
}

void tst_ShoppingCartDisplay::raisingPastTheCountLimitAlerts()
{
    // The cart already holds the five products the key allows, so one more is too many whatever it
    // costs.
    CartScreen screen({{"maxOrderProductCount", 5}});
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 5);
    screen.awake();
    // The row's own limits stop the user; the panel still checks the cart's.
    QCOMPARE(screen.display->productAtIndexChangedCountTo(0, 6), 5);
    // The refused count is neither returned nor stored: the item keeps its five.
    QCOMPARE(item->count(), 5);
    QCOMPARE(screen.alerts.alerts.size(), 1);
    QCOMPARE(screen.alerts.alerts.first().message, cartfullalert::CountReached);
}

void tst_ShoppingCartDisplay::stepperRaisesOneUnit()
{
    CartScreen screen;
    const BRCartItemPtr item = screen.addDesigned(screen.edition.catalogue.wallCalendar, 3);
    screen.awake();
    screen.paint();
    // Of the stepper's two buttons the first raises and the last lowers, so the count goes from 3
    // to 4 here and then through 3 to 2.
    QTest::mouseClick(screen.row(0)->stepper()->findChildren<QToolButton *>().first(), Qt::LeftButton);
    QCOMPARE(item->count(), 4);
    QTest::mouseClick(screen.row(0)->stepper()->findChildren<QToolButton *>().last(), Qt::LeftButton);
    QTest::mouseClick(screen.row(0)->stepper()->findChildren<QToolButton *>().last(), Qt::LeftButton);
    QCOMPARE(item->count(), 2);
    QCOMPARE(screen.row(0)->countField()->text(), QStringLiteral("2"));
    QCOMPARE(screen.display->amountText(TMSCartTotal), money(2 * 1950));
    QVERIFY(screen.alerts.alerts.isEmpty());
}

void tst_ShoppingCartDisplay::startOrderCallsInOrder()
{
    CartScreen screen;
    // The item writes into the same list as the protocol and the wizard, which puts calls from all
    // three into a single order.
    const auto item = std::make_shared<PreparedItem>(&screen.calls);
    item->setProduct(screen.edition.catalogue.wallCalendar);
    item->setCount(1);
    screen.edition.cart->addItem(item);
    screen.awake();
    QComboBox *shipping = screen.display->shippingList();
    shipping->setFocus();
    QTest::keyClick(shipping, Qt::Key_Down);
    // Cleared after the menu choice, so that the setShippingMethod found below was sent by the
    // order button.
    screen.calls.clear();
    QTest::mouseClick(screen.display->orderButton(), Qt::LeftButton);
    // The item is prepared and the shipping method passed on before the wizard is touched. The
    // delegate is set before the start, so the end of the order cannot come before there is
    // someone to report it to.
    QCOMPARE(screen.calls, (QStringList{"prepareForOrder", "setShippingMethod:1", "setDelegate", "configureOrder",
                                        "startOrderWithCoupon:"}));
    // The panel inherits from more than one class, and the cast gives the address of its delegate
    // part, which is what the wizard holds.
    QCOMPARE(screen.wizard.delegate, static_cast<LMOrderWizardDelegate *>(screen.display.get()));
}

// A rebuilt shipping menu falls back to its first method. After an order that would silently
// replace the customer's choice, so the panel has to recalculate without losing it.
void tst_ShoppingCartDisplay::orderFinishedKeepsTheShippingChoice()
{
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.awake();
    QComboBox *shipping = screen.display->shippingList();
    shipping->setFocus();
    QTest::keyClick(shipping, Qt::Key_Down);
    QTest::mouseClick(screen.display->orderButton(), Qt::LeftButton);
    // The wizard's window closes; the lab's shipping fee changed meanwhile.
    screen.calls.clear();
    const int before = screen.protocol->calculations;
    // Called through the delegate the wizard was given, the way the wizard itself would report the
    // end.
    screen.wizard.delegate->orderFinished();
    QCOMPARE(shipping->currentData().toInt(), 1);
    QCOMPARE(screen.protocol->shipping, 1);
    QVERIFY(!screen.calls.contains(QStringLiteral("setShippingMethod:0")));
    // One calculation is needed to pick up a changed fee; a second would be a wasted request to
    // the lab.
    QCOMPARE(screen.protocol->calculations, before + 1);
    QCOMPARE(screen.display->amountText(TMSCartShipping), money(490));
}

// A change signal belongs to a change of value: a reload that finds the same state must stay
// silent, or whatever is bound to the flag would update for nothing.
void tst_ShoppingCartDisplay::flagsAnnounceTheirChanges()
{
    CartScreen screen;
    screen.awake();
    QVERIFY(screen.display->cartIsEmpty());
    QVERIFY(!screen.display->cartHasPrints());
    // The spies are created after awake(), so the signals of the first fill are not counted.
    QSignalSpy empty(screen.display.get(), &ShoppingCartDisplay::cartIsEmptyChanged);
    QSignalSpy prints(screen.display.get(), &ShoppingCartDisplay::cartHasPrintsChanged);
    QSignalSpy disc(screen.display.get(), &ShoppingCartDisplay::CDOrderNotSupportedChanged);
    screen.display->reloadData();
    QCOMPARE(empty.size(), 0);
    // Prints change two flags at once: the cart is no longer empty and it now has prints.
    screen.addPrints(screen.edition.catalogue.print9x13, {screen.picture("a.png")}, 1);
    screen.display->reloadData();
    QCOMPARE(empty.size(), 1);
    QCOMPARE(prints.size(), 1);
    QVERIFY(!screen.display->cartIsEmpty());
    QVERIFY(screen.display->cartHasPrints());
    // A calendar besides: still not empty, still prints.
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.display->reloadData();
    QCOMPARE(empty.size(), 1);
    QCOMPARE(prints.size(), 1);
    // Support for discs is changed at the lab and noticed by the panel at its next reload.
    screen.protocol->supportsDisc = false;
    screen.display->reloadData();
    QCOMPARE(disc.size(), 1);
    QVERIFY(screen.display->CDOrderNotSupported());
    // The property system reads the same.
    QCOMPARE(screen.display->property("cartHasPrints").toBool(), true);
}

// A missing key means allowed. The number 0 and the boolean false both switch the feature off, so
// the value is read as a truth value whichever type it has.
void tst_ShoppingCartDisplay::canApplyOptimization_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<bool>("can");
    QTest::newRow("missing") << QVariantMap{} << true;
    QTest::newRow("0") << QVariantMap{{"canApplyOptimization", 0}} << false;
    QTest::newRow("1") << QVariantMap{{"canApplyOptimization", 1}} << true;
    QTest::newRow("false") << QVariantMap{{"canApplyOptimization", false}} << false;
}

void tst_ShoppingCartDisplay::canApplyOptimization()
{
    QFETCH(QVariantMap, keys);
    QFETCH(bool, can);
    CartScreen screen(keys);
    screen.awake();
    QCOMPARE(screen.display->canApplyOptimization(), can);
}

void tst_ShoppingCartDisplay::tabRunsFromTheListThroughTheBarToTheMenus()
{
    CartScreen screen;
    screen.addDesigned(screen.edition.catalogue.wallCalendar, 1);
    screen.addPrints(screen.edition.catalogue.print9x13, {screen.picture("a.png")}, 1);
    screen.awake();
    screen.paint();
    // A widget has the keyboard focus only in an active window, so focusWidget() would find
    // nothing without this.
    screen.display->cartView()->activateWindow();
    const QList<LMButton *> bar = screen.display->buttonsView()->buttonsViews();
    QCOMPARE(bar.size(), 2);
    QList<QWidget *> expected;
    // The rows come first, each with all its controls in key order, followed by the bar's two
    // buttons, the two menus and the order button.
    for (int i = 0; i < 2; ++i)
        expected << screen.row(i)->controlsInKeyOrder();
    expected << bar.first() << bar.last() << screen.display->transferField() << screen.display->shippingList()
             << screen.display->orderButton();
    screen.list()->setFocus();
    // The list passes the focus on to its first control. Window activation may take a few turns of
    // the event loop, so the comparison is repeated until it holds.
    QTRY_COMPARE(QApplication::focusWidget(), expected.first());
    // Starts at 1 because the first control already has the focus. Each Tab goes to the widget
    // that holds it at that moment, so one wrong stop fails at its own place.
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected.at(i));
    }
    // And back from the bar into the list's last control.
    bar.first()->setFocus(Qt::TabFocusReason);
    // Going backwards has to enter the list at its end, the last control of the second row, and
    // not at the first.
    QTest::keyClick(bar.first(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), screen.row(1)->lastControl());
}

void tst_ShoppingCartDisplay::spinnerAtTheListsTopRight()
{
    CartScreen screen;
    screen.awake();
    screen.display->startSpinner();
    LMSpinner *spinner = screen.display->spinner();
    // The pointer is tested first, so a missing spinner fails the test instead of crashing it.
    QVERIFY(spinner && spinner->isVisible() && spinner->isAnimating());
    // 16 by 16 with a margin of 4 at the top and right: in a list 300 wide it runs from 280 to
    // 296.
    QCOMPARE(spinner->geometry(), QRect(screen.list()->width() - 20, 4, 16, 16));
    screen.display->stopSpinner();
    QVERIFY(!spinner->isVisible());
}

// Supplies a main() with a QApplication. The moc include has to follow in this file because the
// Q_OBJECT class is declared here.
QTEST_MAIN(tst_ShoppingCartDisplay)
#include "tst_ShoppingCartDisplay.moc"
