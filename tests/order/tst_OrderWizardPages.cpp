// The order wizard's pickup store, coupon and payment pages driven with
// QTest over a scripted lab: searches and the preset store, coupon checks
// and the sum text, the payment types, checks and hand-over, and the
// customers the lab does not serve.
#include "OrderWizardSupport.h"

using namespace wizardtest;

// Each test builds a WizardFixture of its own, sets what the fake lab offers through f.lab, calls
// start() and then clicks through the pages. The order matters: shipping, payment types and the
// customer's data are set before the step that reads them, and idle() is awaited after a click
// before its result is compared. What is checked is the page reached, the alerts raised and the
// calls the lab recorded. The functions ending in _data supply the rows QTest feeds to the test of
// the same name.
class tst_OrderWizardPages : public QObject
{
    Q_OBJECT
private slots:
    // QTest runs init() before each test function and each data row, so the log level does not
    // depend on which test ran before.
    void init() { LMLog::sharedLogger()->setLogLevel(5); }

    void storeSearch();
    void storeSearchLabFailure();
    void presetStoreAfterLogin_data();
    void presetStoreAfterLogin();

    void coupons();
    void couponOfADiscPickupOrderIsMarked();
    void couponOnLeavingWhenTheServerCalculates();

    void paymentPage();
    void paymentChecks();
    void paymentTypesAskedInASession();
    void wrongPaymentFieldsAreNamed();
    void pickupPaidByCard();
    void pickupPaymentFromThisOrdersList();
    void deliveryWithoutPaymentIsRefused();
    void shippingAddressIsChecked_data();
    void shippingAddressIsChecked();
    void discAddressNamesTheEmptyField();
    void stateIsChosenNeverGuessed_data();
    void stateIsChosenNeverGuessed();
    void customersTheLabDoesNotServe_data();
    void customersTheLabDoesNotServe();
    void paymentFormOpensOnlyWebAddresses_data();
    void paymentFormOpensOnlyWebAddresses();
};

// Runs three searches on one page, each starting from what the last one left: blanks, a name
// without a match, and a postal code with one match that the page takes by itself.
void tst_OrderWizardPages::storeSearch()
{
    WizardFixture f;
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->payments = {0, 3};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    QCOMPARE(f.page(), f.wizard->pickupStorePage());
    LMPickupStorePage *s = f.wizard->pickupStorePage();
    // Next stays off until a store is selected, so the wizard cannot go on without a pickup
    // location.
    QVERIFY(!s->nextButton()->isEnabled());
    QCOMPARE(s->resultList()->currentText(), QString("No result"));
    // Blanks search nothing.
    f.lab->clearCalls();
    // Three blanks are not an empty text, so a plain test for emptiness would let this search
    // through to the lab.
    f.type(s->searchField(), "   ");
    f.click(s->findButton());
    QVERIFY(f.idle());
    QVERIFY(!f.lab->called("pickupStoreListForFindMask"));
    // None found.
    f.type(s->searchField(), "Nowhere");
    f.click(s->findButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("pickupStoreListForFindMask:Nowhere:1"));
    QCOMPARE(s->errorField()->text(), QString("No matches found"));
    QVERIFY(!s->nextButton()->isEnabled());
    // One store by postal code.
    f.lab->stores = {QVariantMap{{"loc_id", "L7"}, {"name", "Foto <Mitte>"}, {"street", "Holstenstr. 1"},
                                 {"zip", "24103"}, {"city", "Kiel"}, {"phone", "0431 111"}}};
    // The number at the end of the lab call is not the menu's index: the search before went out
    // with 1, and index 1 sends 0. The lookup of a preset store uses 2.
    s->searchType()->setCurrentIndex(1);
    f.type(s->searchField(), "24103");
    // Return in the field has to start the search just as the button does.
    QTest::keyClick(s->searchField(), Qt::Key_Return);
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("pickupStoreListForFindMask:24103:0"));
    QCOMPARE(s->resultList()->count(), 1);
    // A single match is selected without a click. The entry joins name, street and city; the
    // postal code appears in the address field alone.
    QCOMPARE(s->resultList()->currentText(), QString("Foto <Mitte>, Holstenstr. 1, Kiel"));
    QCOMPARE(s->addressField()->text(), QString("Foto <Mitte>\nHolstenstr. 1\n24103 Kiel\n\nPhone: 0431 111"));
    // The name comes from the lab and may hold angle brackets. Read as rich text, the bracketed
    // part would be taken for a tag and disappear from the label.
    QCOMPARE(s->addressField()->textFormat(), Qt::PlainText);
    // The lab has the location before Next is clicked, because selecting the match already hands
    // it over.
    QCOMPARE(f.lab->pickupLocation, QString("L7"));
    QVERIFY(s->nextButton()->isEnabled());
    // The message of the fruitless search before must not stay beside a found store.
    QVERIFY(s->errorField()->text().isEmpty());
    f.click(s->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->couponPage());
}

// A lab failure shows the same text on the page as an empty result; the alert carrying the lab's
// own words tells the two apart.
void tst_OrderWizardPages::storeSearchLabFailure()
{
    WizardFixture f;
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->payments = {0, 3};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    // Set after the log-in, so that starting and logging in run without the error and the search
    // is what meets it.
    f.lab->storeError = Error::withTexts(TMSErrorDomain, 99, "The lab did not answer.");
    LMPickupStorePage *s = f.wizard->pickupStorePage();
    f.type(s->searchField(), "Kiel");
    f.click(s->findButton());
    QVERIFY(f.idle());
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("The lab did not answer."));
    QCOMPARE(s->errorField()->text(), QString("No matches found"));
    // Button and field must work again after the failure, or the customer could not repeat the
    // search.
    QVERIFY(s->findButton()->isEnabled());
    QVERIFY(s->searchField()->isEnabled());
}

// The column is the number of stores the lab finds for the preset branch. One match identifies a
// store; none and two are both treated as not found.
void tst_OrderWizardPages::presetStoreAfterLogin_data()
{
    QTest::addColumn<int>("found");
    QTest::newRow("one") << 1;
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

// With a shop ini the wizard looks the branch up right after the log-in, by its externalBranchID
// and with search mode 2. The number of matches decides between the pickup page with the store
// filled in and an alert over the log-in page.
void tst_OrderWizardPages::presetStoreAfterLogin()
{
    QFETCH(int, found);
    WizardFixture f({}, demoOrderControl(), "<ShopIni/>");
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->payments = {3};
    f.lab->shopIni = {{"externalBranchID", "4711"}, {"locationName", "Foto Kiel"}, {"street", "Holstenstr. 1"},
                      {"zipCode", "24103"}, {"city", "Kiel"}, {"phone", "0431 111"}};
    // The stores get the ids P0, P1 and so on. For one match that is P0, the pickup location
    // expected below.
    for (int i = 0; i < found; ++i)
        f.lab->presetStores << QVariantMap{{"loc_id", QString("P%1").arg(i)}};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    QVERIFY(f.lab->called("pickupStoreListForFindMask:4711:2"));
    if (found == 1) {
        QCOMPARE(f.lab->pickupLocation, QString("P0"));
        QCOMPARE(f.page(), f.wizard->pickupStorePage());
        // The lab's entry holds nothing but a loc_id, so name, street and city in this text must
        // come from the shop ini.
        QCOMPARE(f.wizard->pickupStorePage()->resultList()->currentText(), QString("Foto Kiel, Holstenstr. 1, Kiel"));
        QVERIFY(f.wizard->pickupStorePage()->nextButton()->isEnabled());
        QCOMPARE(f.wizard->interfaceInformation().value("useShopIni"), QVariant(true));
        QVERIFY(f.alerts.alerts.isEmpty());
    } else {
        QCOMPARE(f.page(), f.wizard->loginPage());
        QCOMPARE(f.alerts.alerts.size(), 1);
        QCOMPARE(f.alerts.alerts.first().title, QString("Your store could not be found"));
        // The customer is still at the log-in page, and Next has to be usable for another try.
        QVERIFY(f.wizard->loginPage()->nextButton()->isEnabled());
    }
}

// One cart of 24.80 meets four codes in a row: empty, refused, accepted, and worth more than the
// sum. The call list is cleared once at the start, so a later check for a missing call covers the
// earlier steps as well.
void tst_OrderWizardPages::coupons()
{
    WizardFixture f;
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    LMCouponPage *c = f.wizard->couponPage();
    QVERIFY(c->validateButton()->isVisible());
    // startsWith leaves room for further lines after the sum, and QVERIFY2 prints the real text if
    // the comparison fails.
    QVERIFY2(c->sumString()->text().startsWith("No coupon used.\nSum: \t24.80"), qPrintable(c->sumString()->text()));
    // An empty code: coupons off, no request.
    f.lab->clearCalls();
    // Nothing has been typed yet, so this click validates an empty code.
    f.click(c->validateButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("setUsesCoupon:0"));
    QVERIFY(!f.lab->called("checkCoupon"));
    // Refused: the lab's text, coupons off, the total unchanged.
    const QString before = c->sumString()->text();
    f.type(c->couponCode(), "BAD");
    f.click(c->validateButton());
    QVERIFY(f.idle());
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().message, QString("This coupon is not valid."));
    // A refusal has to switch coupons off at the lab itself, not just leave the sum on the page
    // alone.
    QVERIFY(!f.lab->couponOn);
    QCOMPARE(c->sumString()->text(), before);
    // All three buttons must be usable after a refusal, so the customer can correct the code, go
    // back or go on without a coupon.
    QVERIFY(c->nextButton()->isEnabled() && c->backButton()->isEnabled() && c->validateButton()->isEnabled());
    // Accepted.
    f.type(c->couponCode(), "SAVE5");
    f.click(c->validateButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->couponOn);
    QVERIFY2(c->sumString()->text().startsWith("Coupon used: SAVE5\nCoupon: \t-5"), qPrintable(c->sumString()->text()));
    // 24.80 less the coupon's 5.00 leaves 19.80.
    QVERIFY(c->sumString()->text().contains("Sum: \t19.80"));
    // A rest of 19.80 still has to be paid. As the call is missing here, the one found after the
    // next click must come from that click.
    QVERIFY(!f.lab->called("setUsesZeroPayment"));
    // One that brings the total to 0: zero payment.
    f.lab->couponCents = 5000;
    // SAVE5 is still in the field but now worth 50.00 against a cart of 24.80. The sum stops at
    // 0.00 and does not turn into -25.20.
    f.click(c->validateButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("setUsesZeroPayment"));
    QVERIFY(c->sumString()->text().contains("Sum: \t0.00"));
    // A slow lab call on the main thread would freeze the window, so the fixture's list of calls
    // made there has to be empty.
    QVERIFY(f.lab->mainThreadLabCalls.isEmpty());
}

// A disc order for pickup opens at the address page without a log-in. Its code is passed on
// through markCouponButDontCheck, so it is noted for the order but never verified on the way.
void tst_OrderWizardPages::couponOfADiscPickupOrderIsMarked()
{
    WizardFixture f;
    f.lab->disc = true;
    f.lab->shipping = TMSShippingStorePickup;
    QVERIFY(f.start());
    // Next is refused on an empty address, so the fields are filled before the coupon page can be
    // reached.
    f.fillAddress(f.wizard->addressPage());
    QVERIFY(f.idle());
    f.click(f.wizard->addressPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->couponPage());
    f.type(f.wizard->couponPage()->couponCode(), "ANY");
    f.click(f.wizard->couponPage()->validateButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("markCouponButDontCheck:ANY"));
    QVERIFY(!f.lab->called("checkCoupon"));
}

// With the cart calculated on the server the page has no Validate button, and leaving it through
// Next is the moment the code is handed over.
void tst_OrderWizardPages::couponOnLeavingWhenTheServerCalculates()
{
    WizardFixture f({{"LMBundleCalculateCartOnServer", true}});
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    LMCouponPage *c = f.wizard->couponPage();
    QVERIFY(!c->validateButton()->isVisible());
    f.type(c->couponCode(), "SAVE5");
    f.click(c->nextButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("setCouponCode:SAVE5"));
    QVERIFY(f.lab->couponOn);
    QVERIFY(!f.lab->called("checkCoupon"));
}

void tst_OrderWizardPages::paymentPage()
{
    WizardFixture f;
    // The lab's order differs from the menu's: the entries are expected as card, pickup, invoice
    // and cash on delivery, which are the types 1, 0, 3 and 4.
    f.lab->payments = {3, 1, 0, 4};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    LMPaymentPage *p = f.wizard->paymentPage();
    QStringList titles;
    for (int i = 0; i < p->paymentSelector()->count(); ++i)
        titles << p->paymentSelector()->itemText(i);
    QCOMPARE(titles, (QStringList{"Credit card", "Pickup", "Invoice", "Cash On Delivery"}));
    QCOMPARE(p->ccSelector()->count(), 2);
    QCOMPARE(p->ccCVVNumber()->echoMode(), QLineEdit::Password);
    // setCurrentIndex does not emit activated, the signal Qt sends for a choice made by the user,
    // so the test emits it itself. The entry that hides the tabs comes first, so that the next
    // choice also proves they come back.
    p->paymentSelector()->setCurrentIndex(3);
    emit p->paymentSelector()->activated(3);
    QVERIFY(p->tabView()->isHidden());
    p->paymentSelector()->setCurrentIndex(1);
    emit p->paymentSelector()->activated(1);
    QVERIFY(!p->tabView()->isHidden());
    QCOMPARE(p->tabView()->currentIndex(), int(LMPaymentRules::CardPage));
    p->paymentSelector()->setCurrentIndex(2);
    emit p->paymentSelector()->activated(2);
    QCOMPARE(p->tabView()->currentIndex(), int(LMPaymentRules::InvoicePage));
    // The card verification help, and away again.
    f.click(p->cvvInfoButton());
    QVERIFY(f.wizard->cvvSheet()->isVisible());
    f.click(f.wizard->cvvSheet()->okButton());
    QVERIFY(!f.wizard->cvvSheet()->isVisible());
    // Invoice handed over.
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->called("setPaymentType:3"));
    // For a delivery the shipping address follows the payment.
    QCOMPARE(f.page(), f.wizard->addressPage());
}

// Calls validatePayment() and setPaymentData() directly instead of clicking Next, so the wizard
// stays on the payment page while the fields change.
void tst_OrderWizardPages::paymentChecks()
{
    WizardFixture f;
    f.lab->payments = {1, 2};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    LMPaymentPage *p = f.wizard->paymentPage();
    f.type(p->ccHolder(), "Anna Bond");
    f.type(p->ccNumber(), "4111111111111111");
    // Index 0 is the current year and index 1 the next, so the card is valid in whatever month the
    // test runs.
    p->ccExpiryYear()->setCurrentIndex(1);
    // Four digits are one too many for this card number; the three typed afterwards pass.
    f.type(p->ccCVVNumber(), "1234");
    QVERIFY(!f.wizard->validatePayment());
    f.type(p->ccCVVNumber(), "123");
    QVERIFY(f.wizard->validatePayment());
    f.wizard->setPaymentData();
    // The test picks no card brand, yet the lab gets VISA for this number.
    QCOMPARE(f.lab->paymentData.value("brand").toString(), QString("VISA"));
    QCOMPARE(f.lab->paymentData.value("cvv").toString(), QString("123"));
    // A bank account: an 8-character code alone passes in DE.
    p->paymentSelector()->setCurrentIndex(1);
    emit p->paymentSelector()->activated(1);
    f.type(p->debitBankCode(), "12345678");
    QVERIFY(f.wizard->validatePayment());
    f.lab->user.insert("iso_country", "AT");
    f.wizard->performPrevious(); // coupon page
    QVERIFY(f.idle());
    // qWaitFor keeps the event loop running until the step is reached, and returns false if its
    // timeout passes first.
    QVERIFY(QTest::qWaitFor([&] { return f.wizard->currentStepPosition() == 1; }));
}

void tst_OrderWizardPages::paymentTypesAskedInASession()
{
    // A lab knows its payment types per session: asking before the log-in
    // opens one for the question and closes it again.
    WizardFixture f;
    f.lab->payments = {0, 1};
    f.lab->shipping = TMSShippingStorePickup;
    QVERIFY(f.start());
    QCOMPARE(f.wizard->orderTypeKey(), QString("LMOnlineOrderPickupVariablePayment"));
    const QStringList calls = f.lab->calls();
    // The call is recorded with its argument after the colon, so a pattern is needed to find it.
    const qsizetype session = calls.indexOf(QRegularExpression("^createSessionForProductsGroup:.*"));
    const qsizetype question = calls.indexOf("paymentInfoList");
    QVERIFY(session >= 0);
    // indexOf gives -1 for a missing call. As session is at least 0, this comparison also fails if
    // the question was never asked, and the next one if the session was never closed.
    QVERIFY(question > session);
    QVERIFY(calls.indexOf("closeSession") > question);
    // Without a session the question is not asked.
    WizardFixture g;
    g.lab->sessionError = Error::withTexts(TMSErrorDomain, -101, "no key account");
    // configureOrder() is called without start(), with a lab that refuses to open a session, so
    // the question about payment types would have to go out without one.
    g.wizard->configureOrder();
    QVERIFY(g.idle());
    QVERIFY(!g.lab->called("paymentInfoList"));
}

// The first refusal is checked for all its effects: the page stays, the message names the wrong
// field, the focus moves there and nothing reaches the lab. The second turns on the date of the
// test run.
void tst_OrderWizardPages::wrongPaymentFieldsAreNamed()
{
    WizardFixture f;
    f.lab->payments = {1, 2};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    LMPaymentPage *p = f.wizard->paymentPage();
    f.type(p->ccHolder(), "Anna Bond");
    f.type(p->ccNumber(), "12345678");
    // The year is set ahead so that the number is the one thing wrong with the card.
    p->ccExpiryYear()->setCurrentIndex(1);
    f.type(p->ccCVVNumber(), "123");
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), p);
    QCOMPARE(p->paymentError()->text(), QString("This card number is not valid. Please check it."));
    QCOMPARE(QApplication::focusWidget(), p->ccNumber());
    QVERIFY(!f.lab->called("setPaymentData"));
    // A card that ran out last January, in a later month of the year.
    f.type(p->ccNumber(), "4111111111111111");
    p->ccExpiryMonth()->setCurrentIndex(0);
    p->ccExpiryYear()->setCurrentIndex(0);
    // A card marked January of this year is still valid during January, when Next goes straight
    // on. From February on it has expired and a refusal is expected. Without this distinction the
    // test would fail for one month of each year.
    const bool expired = QDate::currentDate().month() > 1;
    f.click(p->nextButton());
    QVERIFY(f.idle());
    if (expired) {
        QCOMPARE(f.page(), p);
        QCOMPARE(p->paymentError()->text(), QString("This card has expired. Please check the expiry date."));
        // January of next year lies ahead whatever the current month, so the corrected card
        // passes.
        p->ccExpiryYear()->setCurrentIndex(1);
        f.click(p->nextButton());
        QVERIFY(f.idle());
    }
    QCOMPARE(f.page(), f.wizard->addressPage());
    // The message of an earlier refusal must be gone once the data is accepted.
    QVERIFY(p->paymentError()->text().isEmpty());
    QCOMPARE(f.lab->paymentData.value("number").toString(), QString("4111111111111111"));
}

void tst_OrderWizardPages::pickupPaidByCard()
{
    // A card typed for a pickup is how the customer pays: it goes to the lab.
    WizardFixture f;
    f.lab->payments = {0, 1};
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->stores = {QVariantMap{{"loc_id", "7"}, {"name", "Foto Kiel"}, {"street", "Holstenstr. 1"},
                                 {"zip", "24103"}, {"city", "Kiel"}, {"phone", "0431 1"}}};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    LMPickupStorePage *store = f.wizard->pickupStorePage();
    f.type(store->searchField(), "Kiel");
    f.click(store->findButton());
    QVERIFY(f.idle());
    f.click(store->nextButton());
    QVERIFY(f.idle());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    LMPaymentPage *p = f.wizard->paymentPage();
    // The lab offers payment at the store too, but the card is what the page selects at first.
    QCOMPARE(p->paymentSelector()->currentData().toInt(), int(TMSPaymentCreditCard));
    f.type(p->ccHolder(), "Anna Bond");
    f.type(p->ccNumber(), "12345678");
    p->ccExpiryYear()->setCurrentIndex(1);
    f.type(p->ccCVVNumber(), "123");
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), p);
    // The check comes before the hand-over, so after a refusal not even the payment type has been
    // set.
    QVERIFY(!f.lab->called("setPaymentType"));
    f.type(p->ccNumber(), "4111111111111111");
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.lab->payment, int(TMSPaymentCreditCard));
    QCOMPARE(f.lab->paymentData.value("number").toString(), QString("4111111111111111"));
    // Paid at the store instead: nothing of the card goes out.
    f.wizard->performPrevious();
    QVERIFY(f.idle());
    QCOMPARE(f.page(), p);
    // The entry is looked up by its type, as a type is not its position: pickup is type 0 but
    // stands after the card in the menu.
    p->paymentSelector()->setCurrentIndex(p->paymentSelector()->findData(0));
    emit p->paymentSelector()->activated(p->paymentSelector()->currentIndex());
    // The fake lab still holds the card of the first pass. Once cleared, the map fills again only
    // if this pass sends card data.
    f.lab->paymentData.clear();
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.lab->payment, int(TMSPaymentAtPickup));
    QVERIFY(f.lab->paymentData.isEmpty());
}

void tst_OrderWizardPages::pickupPaymentFromThisOrdersList()
{
    // An order of a lab offering [0, 1], then a disc pickup of a lab
    // offering [2, 4], which has no payment page: its type comes from the
    // lab's list for that order.
    WizardFixture f;
    f.lab->payments = {0, 1};
    f.lab->shipping = TMSShippingStorePickup;
    QVERIFY(f.start());
    // Closing the window ends the first order, and the same wizard then starts the second. The two
    // lists share no type, so one remembered from the first order would show in the result.
    f.wizard->window()->close();
    QVERIFY(f.idle());
    f.lab->payments = {2, 4};
    f.lab->disc = true;
    QVERIFY(f.start());
    QCOMPARE(f.wizard->orderTypeKey(), QString("LMOfflineCDOrder"));
    // Called by hand, since without a payment page there is no Next that would lead to it.
    f.wizard->setPaymentData();
    QCOMPARE(f.lab->payment, 4);
}

// An empty list stops a delivery at the coupon page, before a payment page with nothing to choose
// could open.
void tst_OrderWizardPages::deliveryWithoutPaymentIsRefused()
{
    WizardFixture f;
    f.lab->payments = {};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("The lab offers no way to pay for this delivery"));
    QCOMPARE(f.page(), f.wizard->couponPage());
    QVERIFY(!f.lab->called("setPaymentType"));
}

namespace {

// Writes a rule file with a single region, de_DE, whose postal codes have five digits: 24103
// matches and ABC does not. The test calls it once its fixture exists and before start().
void writeRegionRules()
{
    testsupport::writeFile(Bundle::main().resourcePath() + "/AppRgn.dat",
                           "<regions><region locale=\"de_DE\"><zip regexp=\"[\\d]{5}\" mode=\"numeric\"/>"
                           "</region></regions>");
}

} // namespace

// Each row spoils one field and keeps the other right, so the message and the focus can only
// belong to the spoiled one.
void tst_OrderWizardPages::shippingAddressIsChecked_data()
{
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("zip");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("field"); // 0 street, 1 postal code
    QTest::newRow("letters as postal code") << "Hafenweg 3" << "ABC"
                                            << "This postal code is not valid for the chosen country. Please check it."
                                            << 1;
    QTest::newRow("no street") << "" << "24103" << "Please enter the street and house number." << 0;
}

// The alternate shipping address of a delivery goes to the lab: it is
// checked by the country's rules and the wrong field is named.
void tst_OrderWizardPages::shippingAddressIsChecked()
{
    QFETCH(QString, street);
    QFETCH(QString, zip);
    QFETCH(QString, message);
    QFETCH(int, field);
    WizardFixture f;
    writeRegionRules();
    // Type 3 is the invoice, which needs no typing, so Next on the payment page passes at once.
    f.lab->payments = {3};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    f.click(f.wizard->paymentPage()->nextButton());
    QVERIFY(f.idle());
    LMAddressPage *p = f.wizard->addressPage();
    QCOMPARE(f.page(), p);
    f.type(p->street(), street);
    f.type(p->zip(), zip);
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), p);
    QCOMPARE(p->errorField()->text(), message);
    QCOMPARE(QApplication::focusWidget(), field == 0 ? p->street() : p->zip());
    // With one wrong field the whole address is held back, not just that field.
    QVERIFY(!f.lab->called("setShippingAddress"));
    // Mended, the address goes to the lab.
    f.type(p->street(), "Hafenweg 3");
    // Nothing but street and postal code is typed, so the remaining fields pass with what the page
    // already holds.
    f.type(p->zip(), "24103");
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QVERIFY(p->errorField()->text().isEmpty());
    QCOMPARE(f.lab->shippingAddress.value("zip").toString(), QString("24103"));
}

// A disc order begins at the address page. Nothing is typed before Next, and a single message
// comes back, the one for the first name.
void tst_OrderWizardPages::discAddressNamesTheEmptyField()
{
    WizardFixture f;
    f.lab->disc = true;
    QVERIFY(f.start());
    LMAddressPage *p = f.wizard->addressPage();
    QCOMPARE(f.page(), p);
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), p);
    QCOMPARE(p->errorField()->text(), QString("Please enter a first name of at least two letters."));
    QCOMPARE(QApplication::focusWidget(), p->firstname());
}

// The rows spell out the precedence. A typed code wins if the country lists it: SH and HH give HH.
// Otherwise the account's code is taken if listed: SH and ZZ give SH. If neither is listed, as
// with XX and ZZ, nothing is chosen.
void tst_OrderWizardPages::stateIsChosenNeverGuessed_data()
{
    QTest::addColumn<QString>("account"); // the customer's state at the lab
    QTest::addColumn<QString>("typed");   // typed while a country without states was chosen
    QTest::addColumn<QString>("chosen");  // empty: none chosen, Next refused
    QTest::newRow("account's state listed") << "SH" << "" << "SH";
    QTest::newRow("account's state not listed") << "XX" << "" << "";
    QTest::newRow("typed state listed") << "SH" << "HH" << "HH";
    QTest::newRow("typed state not listed, account's is") << "SH" << "ZZ" << "SH";
    QTest::newRow("neither listed") << "XX" << "ZZ" << "";
}

// The first country of the list (AT) has states of its own: the customer's
// country is chosen all the same, and of its states only one the customer
// gave; the lab never gets one the list happened to show first.
void tst_OrderWizardPages::stateIsChosenNeverGuessed()
{
    QFETCH(QString, account);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    WizardFixture f;
    f.lab->payments = {3};
    // Switzerland gets no entry in the table of states, so its state is typed into a text field
    // instead of picked from a list.
    f.lab->countries.insert("CH", "Switzerland");
    // BY is the first entry, and no row expects it, so a page that simply kept the first state
    // would fail.
    f.lab->subdivisions.insert("DE", QVariantMap{{"BY", "Bayern"}, {"HH", "Hamburg"}, {"SH", "Schleswig-Holstein"}});
    f.lab->user.insert("state_province", account);
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    f.click(f.wizard->paymentPage()->nextButton());
    QVERIFY(f.idle());
    LMAddressPage *p = f.wizard->addressPage();
    QCOMPARE(f.page(), p);
    QCOMPARE(p->country()->currentData().toString(), QString("DE"));
    // Setting the index does not emit activated, so the helper does both, as a choice by the
    // customer would.
    const auto chooseCountry = [&](const QString &code) {
        p->country()->setCurrentIndex(p->country()->findData(code));
        emit p->country()->activated(p->country()->currentIndex());
    };
    if (!typed.isEmpty()) {
        // The code is typed as free text under CH and must then be looked up in the list of DE
        // when the country changes back.
        chooseCountry("CH");
        QVERIFY(p->state()->isVisibleTo(p));
        f.type(p->state(), typed);
        chooseCountry("DE");
    }
    QVERIFY(p->showsStateList());
    QCOMPARE(p->statePopUp()->currentData().toString(), chosen);
    // List and text field have to agree: a ZZ left over from typing may not stay in the field when
    // the list shows something else.
    QCOMPARE(p->state()->text(), chosen);
    f.click(p->nextButton());
    QVERIFY(f.idle());
    if (chosen.isEmpty()) {
        QCOMPARE(f.page(), p);
        QCOMPARE(p->errorField()->text(), QString("Please choose a state."));
        QCOMPARE(QApplication::focusWidget(), p->statePopUp());
        // The address is held back as a whole when the state is missing, and the row ends here
        // because there is no summary to compare.
        QVERIFY(f.lab->shippingAddress.isEmpty());
        return;
    }
    QCOMPARE(f.page(), f.wizard->overviewPage());
    QCOMPARE(f.lab->shippingAddress.value("state_province").toString(), chosen);
    // The summary names the state; the lab gets its code.
    const QString name = f.lab->subdivisions.value("DE").value(chosen).toString();
    QVERIFY2(f.wizard->overviewPage()->address()->text().split(u'\n').contains(name),
             qPrintable(f.wizard->overviewPage()->address()->text()));
    // The text is split into lines that are compared whole, so this finds the bare code on a line
    // of its own and is not misled by the same letters inside a longer word.
    QVERIFY(!f.wizard->overviewPage()->address()->text().split(u'\n').contains(chosen));
}

// DE and AT customers get titles of their own; FR and a customer without a country share the
// general one.
void tst_OrderWizardPages::customersTheLabDoesNotServe_data()
{
    QTest::addColumn<QString>("iso");
    QTest::addColumn<QString>("title");
    QTest::newRow("DE") << "DE" << "{DE_in_AT}";
    QTest::newRow("AT") << "AT" << "{AT_in_DE}";
    QTest::newRow("FR") << "FR" << "The lab does not deliver to your country";
    QTest::newRow("none") << "" << "The lab does not deliver to your country";
}

void tst_OrderWizardPages::customersTheLabDoesNotServe()
{
    QFETCH(QString, iso);
    QFETCH(QString, title);
    WizardFixture f;
    // Assigning replaces the whole table, so Switzerland is the one country left and no row's
    // customer is served.
    f.lab->countries = {{"CH", "Schweiz"}};
    f.lab->payments = {3};
    f.lab->user.insert("iso_country", iso);
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    f.click(f.wizard->paymentPage()->nextButton());
    // The refusal comes on leaving the payment page and ends the order, so the test waits for the
    // delegate instead of for a next page.
    QVERIFY(QTest::qWaitFor([&] { return f.delegate.finished == 1; }));
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, title);
    QCOMPARE(f.alerts.alerts.first().defaultButton, QString("Cancel"));
    // The message gives the country's name, where the account holds just the code FR.
    if (iso == "FR")
        QVERIFY(f.alerts.alerts.first().message.contains("France"));
    QVERIFY(!f.wizard->window()->isVisible());
    // The calls noted when the delegate was told already include closeSession, so the session is
    // closed before the order is reported as finished.
    QVERIFY(f.delegate.callsAtFinish.contains("closeSession"));
}

// An address is opened if its scheme is http or https and it names a host. The row "no host" has
// the right scheme but nothing between the second and third slash.
void tst_OrderWizardPages::paymentFormOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://pay.example/form?t=1" << true;
    QTest::newRow("http") << "http://pay.example/form" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("no host") << "https:///form" << false;
    QTest::newRow("none") << "" << false;
}

void tst_OrderWizardPages::paymentFormOpensOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    WizardFixture f;
    f.lab->formURL = QUrl(url);
    // The type is set at the lab directly, and the button is clicked without walking through the
    // pages before it.
    f.lab->payment = TMSPaymentPayPal;
    QVERIFY(f.start());
    f.click(f.wizard->paymentPage()->openBrowserButton());
    QVERIFY(f.idle());
    // Comparing the number of opened addresses also catches a form opened twice.
    QCOMPARE(f.host.opened.size(), opened ? 1 : 0);
    QVERIFY(f.lab->mainThreadLabCalls.isEmpty());
}

// QTEST_MAIN supplies a main() with the QApplication that widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_OrderWizardPages)
#include "tst_OrderWizardPages.moc"
