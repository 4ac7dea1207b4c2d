// The order wizard's summary step driven through its real pages over a
// scripted lab: the payment text, the shipping and billing addresses, the
// money texts behind the order overview, and a page that cannot be written.
#include "OrderWizardSupport.h"

#include <QDir>
#include <QTextBrowser>

#include "chrome/LMHTMLBrowser.h"
#include "core/BRBundleKeys.h"
#include "helpers/LMFileFormats.h"
#include "order/LMInfoWriter.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

using namespace wizardtest;

// Drives the order wizard over a scripted lab up to its summary step and checks that the labels on
// the page, the values behind the overview, the written HTML page and the data the lab received
// agree. Each test builds its own WizardFixture, sets the lab's answers on it before start(), and
// then moves through the real pages with clicks, calling idle() after each step. The class has no
// fields; what the tests have in common lies on disk, as overview templates in the bundle's
// resources and Confirmation.html in the caches folder. Most tests leave the clicking to
// walkToSummary(), which can take over from whatever page the wizard is on.
class tst_OrderSummary : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before each test and again before each data row, so a changed log level
    // doesn't carry over.
    void init() { LMLog::sharedLogger()->setLogLevel(5); }

    // Qt Test pairs a test with its rows by name: texts_data() fills the table that texts() is
    // then run over, once per row. Renaming one of the two breaks the pair.
    void texts_data();
    void texts();
    void statesByName();
    void cardOfAPickup_data();
    void cardOfAPickup();
    void couponWorthMoreThanTheOrder_data();
    void couponWorthMoreThanTheOrder();
    void moneyTexts_data();
    void moneyTexts();
    void unwritablePageRefusesTheStep();
    void outsideTextStaysText();

private:
    // Walks from the first page to the summary, filling what each page
    // needs; company goes on the address page.
    static bool walkToSummary(WizardFixture &f, const QString &company = QString());
    // Small overview templates of our own in the fixture's edition.
    static void writeTemplates();
};

// The folder is looked up through Bundle::main() at the moment of the call, so callers construct
// their fixture first and write the templates before start().
void tst_OrderSummary::writeTemplates()
{
    const QString folder = Bundle::main().resourcePath() + "/html/pricelist/";
    testsupport::writeFile(folder + "template_order_overview.html",
                           "<html><body><p>{THANKS}</p>{DATA}{CATEGORIES}<div id=\"sum\">{SUM}</div></body></html>");
    testsupport::writeFile(folder + "template_order_overview_category.html", "<h2>{CATEGORY}</h2>{PRODUCTS}");
}

// Each pass looks at the page now shown, fills it in, presses Next and waits. The result is false
// when the log-in or a wait fails, when the page is no LMOrderPage, or when the passes run out.
bool tst_OrderSummary::walkToSummary(WizardFixture &f, const QString &company)
{
    // The limit ends the walk when a page keeps refusing its step. Arrival is noticed at the top
    // of a pass, so the summary has to be reached within nine moves for the tenth pass to see it.
    for (int step = 0; step < 10; ++step) {
        QWidget *page = f.page();
        if (page == f.wizard->overviewPage())
            return true;
        if (page == f.wizard->loginPage()) {
            if (!f.logIn())
                return false;
            // logIn() leaves the log-in page by itself, so Next isn't pressed here; the following
            // pass asks for the page afresh.
            continue;
        }
        if (page == f.wizard->pickupStorePage()) {
            LMPickupStorePage *s = f.wizard->pickupStorePage();
            f.type(s->searchField(), "Kiel");
            f.click(s->findButton());
            // The search has to be answered before Next is pressed, since the store it finds is
            // what the step goes on with.
            if (!f.idle())
                return false;
        } else if (page == f.wizard->addressPage()) {
            LMAddressPage *a = f.wizard->addressPage();
            // A form that already holds a name keeps its data, such as the customer's from the
            // log-in. A disc order has no log-in and gets its address here.
            if (a->firstname()->text().isEmpty())
                f.fillAddress(a);
            if (a->country()->currentData().toString() != "DE" && a->country()->findData("DE") >= 0) {
                a->country()->setCurrentIndex(a->country()->findData("DE"));
                // setCurrentIndex() doesn't emit activated(), which QComboBox sends only for a
                // choice made by the user, so the signal is sent by hand to make the page react as
                // it would to a customer.
                emit a->country()->activated(a->country()->currentIndex());
            }
            // The company is what makes the shipping address differ from the one of the log-in:
            // with "ACME" the summary shows two addresses, with an empty text just one.
            f.type(a->company(), company);
        } else if (page == f.wizard->paymentPage() && f.wizard->paymentPage()->ccNumber()->isVisible()) {
            // Card data are typed only while the number field is visible; with another way of
            // paying, or a card used at the store, the page is left as it is.
            LMPaymentPage *p = f.wizard->paymentPage();
            f.type(p->ccHolder(), "Anna Bond");
            f.type(p->ccNumber(), "4111111111111111");
            f.type(p->ccCVVNumber(), "123");
        }
        // Pages without a branch above, such as the coupon page, need no input and are simply left
        // with Next.
        auto *orderPage = qobject_cast<LMOrderPage *>(page);
        if (!orderPage)
            return false;
        f.click(orderPage->nextButton());
        if (!f.idle())
            return false;
    }
    return false;
}

void tst_OrderSummary::texts_data()
{
    // The first five columns set up the edition, the lab and the address page; the last four are
    // the texts expected on the summary.
    QTest::addColumn<QVariantMap>("infoKeys");
    QTest::addColumn<int>("shipping");
    QTest::addColumn<bool>("disc");
    QTest::addColumn<QVariantList>("payments");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("billing");
    QTest::addColumn<QString>("send");

    // Name, street, zip with city, and country, one to a line and with no line break at the end.
    // The comparison is exact, so a stray empty line fails it.
    const QString anna = "Anna Bond\nHolstenstr. 1\n24103 Kiel\nGermany";
    QTest::newRow("mail, another address: billing from the log-in")
        << QVariantMap() << int(TMSShippingMail) << false << QVariantList{1, 3} << "ACME" << "Credit card"
        << "ACME\n" + anna << anna << "Upload And Order";
    QTest::newRow("mail, the same address: one address")
        << QVariantMap() << int(TMSShippingMail) << false << QVariantList{1, 3} << "" << "Credit card" << anna << ""
        << "Upload And Order";
    QTest::newRow("mail, payment tag 0: no payment text")
        << QVariantMap() << int(TMSShippingMail) << false << QVariantList{0} << "" << "" << anna << "" << "Upload And Order";
    // A store's text has an empty line before the phone number and no country, as the store's data
    // below name none.
    const QString store = "Foto Mitte\nHolstenstr. 1\n24103 Kiel\n\nPhone: 0431 111";
    QTest::newRow("online pickup: the store")
        << QVariantMap() << int(TMSShippingStorePickup) << false << QVariantList{0, 3} << "" << "Store pickup"
        << store << "" << "Upload And Order";
    // Differs from the row above only in the edition's key, which alone turns "Store pickup" into
    // "Invoice".
    QTest::newRow("online pickup, upload after log-in: invoice")
        << QVariantMap{{BRBundleUploadDirectlyAfterOrderLogin, true}} << int(TMSShippingStorePickup) << false
        << QVariantList{0, 3} << "" << "Invoice" << store << "" << "Upload And Order";
    // Shipping and payments are those of the first row, yet the disc flag changes the payment text
    // from "Credit card" to "Store pickup" and the button to "Burn And Order".
    QTest::newRow("disc by mail, paid at the store: no billing, four lines")
        << QVariantMap() << int(TMSShippingMail) << true << QVariantList{1, 3} << "" << "Store pickup" << anna << ""
        << "Burn And Order";
}

void tst_OrderSummary::texts()
{
    QFETCH(QVariantMap, infoKeys);
    QFETCH(int, shipping);
    QFETCH(bool, disc);
    QFETCH(QVariantList, payments);
    QFETCH(QString, company);
    QFETCH(QString, payment);
    QFETCH(QString, address);
    QFETCH(QString, billing);
    QFETCH(QString, send);

    WizardFixture f(infoKeys);
    f.lab->shipping = shipping;
    f.lab->disc = disc;
    f.lab->payments = payments;
    // The rows with a pickup expect this store's data in the address; its city matches the "Kiel"
    // that walkToSummary() searches for.
    f.lab->stores = {QVariantMap{{"loc_id", "L7"}, {"name", "Foto Mitte"}, {"street", "Holstenstr. 1"},
                                 {"zip", "24103"}, {"city", "Kiel"}, {"phone", "0431 111"}}};
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(walkToSummary(f, company));

    LMOverviewPage *page = f.wizard->overviewPage();
    QCOMPARE(page->payment()->text(), payment);
    QCOMPARE(page->address()->text(), address);
    QCOMPARE(page->addressB()->text(), billing);
    // isVisible() is true only if the parents are shown too, so this check relies on the walk
    // having ended on the summary.
    QCOMPARE(page->addressBLabel()->isVisible(), !billing.isEmpty());
    // By default a QLabel guesses whether its text is rich text, and a name containing tags would
    // then be rendered as markup.
    for (QLabel *label : {page->payment(), page->address(), page->addressB()})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    const QVariantMap info = f.wizard->overviewInfo();
    // The map behind the overview has to carry the same texts as the labels. A missing key reads
    // as an empty string, so a row without billing text accepts either.
    QCOMPARE(info.value(LMInfoPaymentType).toString(), payment);
    QCOMPARE(info.value(LMInfoAddress).toString(), address);
    QCOMPARE(info.value(LMInfoAddressB).toString(), billing);
    QCOMPARE(info.value(LMInfoIsCDOrder).toBool(), disc);
    QCOMPARE(info.value(LMInfoIsPickupOrder).toBool(), shipping == TMSShippingStorePickup);
    QCOMPARE(info.value(LMInfoShippingType).toString(),
             QString(shipping == TMSShippingStorePickup ? "Store pickup" : "Mail delivery"));
    QVERIFY(info.value(LMInfoShowIntegratedPaymentType).toBool() && info.value(LMInfoShowIntegratedShippingType).toBool());
    // The customer's own data go on to the page (a disc order has no log-in).
    QCOMPARE(info.value("lastname").toString(), disc ? QString() : QString("Bond"));
    // The overview written and shown.
    QVERIFY(QFileInfo::exists(LMFileFormats::cachesDirectory() + "/Confirmation.html"));
    QVERIFY(page->nextButton()->isEnabled() && page->backButton()->isEnabled());
    // The button that sends says so.
    QCOMPARE(page->nextButton()->text(), send);
    // Back leaves the summary for the page before it.
    f.click(page->backButton());
    QVERIFY(f.idle());
    // Which page comes before the summary depends on the row, so only the leaving is checked.
    QVERIFY(f.page() != page);
}

// The customer reads the states by name, on both addresses; the lab gets codes.
void tst_OrderSummary::statesByName()
{
    WizardFixture f;
    f.lab->payments = {1, 3};
    // With two states on offer the name has to be found through the code: "SH" from the customer's
    // data becomes "Schleswig-Holstein", on a line between city and country.
    f.lab->subdivisions.insert("DE", QVariantMap{{"HH", "Hamburg"}, {"SH", "Schleswig-Holstein"}});
    f.lab->user.insert("state_province", "SH");
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(walkToSummary(f, "ACME"));
    LMOverviewPage *page = f.wizard->overviewPage();
    const QString anna = "Anna Bond\nHolstenstr. 1\n24103 Kiel\nSchleswig-Holstein\nGermany";
    QCOMPARE(page->address()->text(), "ACME\n" + anna);
    QCOMPARE(page->addressB()->text(), anna);
    // The lab has the shipping address by the time the summary is shown; the button that sends the
    // order isn't pressed in this test.
    QCOMPARE(f.lab->shippingAddress.value("state_province").toString(), QString("SH"));
}

void tst_OrderSummary::cardOfAPickup_data()
{
    QTest::addColumn<bool>("cardsByMailOnly");
    QTest::addColumn<QString>("payment");
    QTest::newRow("the order carries the card") << false << "Credit card";
    QTest::newRow("the order carries no card") << true << "Credit card, paid at the store";
}

// A card for a pickup goes to a lab whose order carries it; at another the
// page asks for none, the customer pays with it at the store, and the
// summary says what the lab receives.
void tst_OrderSummary::cardOfAPickup()
{
    QFETCH(bool, cardsByMailOnly);
    QFETCH(QString, payment);
    WizardFixture f;
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->payments = {1, 3};
    f.lab->cardsByMailOnly = cardsByMailOnly;
    f.lab->stores = {QVariantMap{{"loc_id", "L7"}, {"name", "Foto Mitte"}, {"street", "Holstenstr. 1"},
                                 {"zip", "24103"}, {"city", "Kiel"}, {"phone", "0431 111"}}};
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    // walkToSummary() would run past the payment page, so this loop stops there. If it runs out of
    // steps first, the page comparison after it fails.
    for (int step = 0; step < 4 && f.page() != f.wizard->paymentPage(); ++step) {
        if (f.page() == f.wizard->pickupStorePage()) {
            f.type(f.wizard->pickupStorePage()->searchField(), "Kiel");
            f.click(f.wizard->pickupStorePage()->findButton());
            QVERIFY(f.idle());
        }
        f.click(qobject_cast<LMOrderPage *>(f.page())->nextButton());
        QVERIFY(f.idle());
    }
    LMPaymentPage *p = f.wizard->paymentPage();
    QCOMPARE(f.page(), p);
    // The card is the selected payment in both rows; what differs is whether its number is asked
    // for and which tab is in front.
    QCOMPARE(p->selectedTag(), int(TMSPaymentCreditCard));
    QCOMPARE(p->ccNumber()->isVisible(), !cardsByMailOnly);
    QCOMPARE(p->tabView()->currentIndex(), int(cardsByMailOnly ? LMPaymentRules::AtStorePage : LMPaymentRules::CardPage));
    // Continues from the payment page and types the card only in the row where the number field is
    // visible.
    QVERIFY(walkToSummary(f));
    QCOMPARE(f.wizard->overviewPage()->payment()->text(), payment);
    QCOMPARE(f.wizard->overviewInfo().value(LMInfoPaymentType).toString(), payment);
    // The lab is told of a credit card either way, but card data come with it only when the order
    // carries the card.
    QCOMPARE(f.lab->payment, int(TMSPaymentCreditCard));
    QCOMPARE(f.lab->paymentData.isEmpty(), cardsByMailOnly);
}

void tst_OrderSummary::couponWorthMoreThanTheOrder_data()
{
    QTest::addColumn<bool>("productsOnly");
    QTest::addColumn<qlonglong>("deducted");
    QTest::addColumn<qlonglong>("total");
    // 3.69 of prints, 3.95 of shipping, a coupon of 5.00.
    QTest::newRow("off the products only") << true << 369LL << 395LL;
    // 369 + 395 = 764, less the full 500, leaves 264. In the row above the coupon is cut down to
    // the 369 of the products, so the 395 of shipping remain to be paid.
    QTest::newRow("off everything: all of it") << false << 500LL << 264LL;
}

// A coupon worth more than it may take off shows what it took off: the
// lines add up to the sum, on the coupon page and in the overview.
void tst_OrderSummary::couponWorthMoreThanTheOrder()
{
    QFETCH(bool, productsOnly);
    QFETCH(qlonglong, deducted);
    QFETCH(qlonglong, total);
    WizardFixture f;
    f.lab->productCents = 369;
    f.lab->shippingCents = 395;
    f.lab->couponCents = 500;
    f.lab->couponOnProductsOnly = productsOnly;
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.type(f.wizard->couponPage()->couponCode(), f.lab->goodCoupon);
    f.click(f.wizard->couponPage()->validateButton());
    QVERIFY(f.idle());
    // Expected texts come from the controller's own formatter, so the test fixes the amounts and
    // not how money is written. A deduction is negative in the cart, hence the minus sign.
    const QString coupon = NewOrderController::LM_priceForCartInfo({{TMSCartCoupon, -deducted}}, TMSCartCoupon);
    const QString sum = NewOrderController::LM_priceForCartInfo({{TMSCartTotal, total}}, TMSCartTotal);
    // The sum on the coupon page already includes shipping, long before the address page has been
    // reached.
    QCOMPARE(f.wizard->couponPage()->sumString()->text(),
             QStringLiteral("Coupon used: SAVE5\nCoupon: \t%1\nSum: \t%2").arg(coupon, sum));
    QVERIFY(walkToSummary(f));
    QCOMPARE(f.wizard->overviewInfo().value(LMInfoCouponPriceString).toString(), coupon);
    QCOMPARE(f.wizard->overviewInfo().value(LMInfoSumPriceString).toString(), sum);
}

void tst_OrderSummary::moneyTexts_data()
{
    QTest::addColumn<QVariantMap>("infoKeys");
    QTest::addColumn<qlonglong>("shippingCents");
    QTest::addColumn<qlonglong>("vatCents");
    QTest::addColumn<bool>("coupon");
    QTest::addColumn<QStringList>("keys");

    const QVariantMap showVAT{{LMBundleShowVATSumInOrder, true}};
    // An amount of zero leaves its key out altogether: VAT is switched on here, but with 0 cents
    // there is no VAT line.
    QTest::newRow("no coupon, fees or VAT: products and total")
        << showVAT << 0LL << 0LL << false << QStringList{LMInfoArticlePriceString, LMInfoSumPriceString};
    QTest::newRow("shipping, VAT and a coupon")
        << showVAT << 490LL << 318LL << true
        << QStringList{LMInfoArticlePriceString, LMInfoCouponPriceString, LMInfoShippingFeeString, LMInfoVATSumString,
                       LMInfoSumPriceString};
    // The lab reports 318 cents of VAT as in the row above, but the edition's key keeps them out
    // of the overview.
    QTest::newRow("VAT not shown by the edition")
        << QVariantMap{{LMBundleShowVATSumInOrder, false}} << 490LL << 318LL << false
        << QStringList{LMInfoArticlePriceString, LMInfoShippingFeeString, LMInfoSumPriceString};
}

void tst_OrderSummary::moneyTexts()
{
    QFETCH(QVariantMap, infoKeys);
    QFETCH(qlonglong, shippingCents);
    QFETCH(qlonglong, vatCents);
    QFETCH(bool, coupon);
    QFETCH(QStringList, keys);

    WizardFixture f(infoKeys);
    f.lab->shippingCents = shippingCents;
    f.lab->vatCents = vatCents;
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    if (coupon) {
        f.type(f.wizard->couponPage()->couponCode(), f.lab->goodCoupon);
        f.click(f.wizard->couponPage()->validateButton());
        QVERIFY(f.idle());
    }
    QVERIFY(walkToSummary(f));

    // Present keys are collected in this order and compared as a list, so the rows have to name
    // theirs in the same order. No row expects the transfer or payment fee, so either one turning
    // up fails the test.
    const QStringList moneyKeys{LMInfoArticlePriceString, LMInfoCouponPriceString, LMInfoTransferFeeString,
                                LMInfoShippingFeeString,  LMInfoPaymentFeeString,  LMInfoVATSumString,
                                LMInfoSumPriceString};
    const QVariantMap info = f.wizard->overviewInfo();
    QStringList present;
    for (const QString &key : moneyKeys)
        if (info.contains(key))
            present << key;
    QCOMPARE(present, keys);
    // Worked out from the lab's cents.
    const qlonglong total = f.lab->productCents + shippingCents - (coupon ? f.lab->couponCents : 0);
    // VAT isn't added to the total: with 490 of shipping and 318 of VAT, the sum rises by 490
    // only. The article price below stays the full price of the products, even with a coupon.
    QCOMPARE(info.value(LMInfoSumPriceString).toString(),
             NewOrderController::LM_priceForCartInfo({{TMSCartTotal, total}}, TMSCartTotal));
    QCOMPARE(info.value(LMInfoArticlePriceString).toString(),
             NewOrderController::LM_priceForCartInfo({{TMSCartProducts, f.lab->productCents}}, TMSCartProducts));
    // What the coupon takes off reads as taken off.
    if (coupon)
        QCOMPARE(info.value(LMInfoCouponPriceString).toString(),
                 NewOrderController::LM_priceForCartInfo({{TMSCartCoupon, -f.lab->couponCents}}, TMSCartCoupon));
    // The page shows the total.
    QVERIFY(f.wizard->overviewPage()->webView()->toPlainText().contains(info.value(LMInfoSumPriceString).toString()));
}

void tst_OrderSummary::unwritablePageRefusesTheStep()
{
    // The pages are clicked one by one because walkToSummary() would go on pressing Next on the
    // refused address page, and the number of alerts would no longer be one.
    WizardFixture f;
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    // A folder where the page goes: it cannot be written.
    const QString blocked = LMFileFormats::cachesDirectory() + "/Confirmation.html";
    // A file can't be opened for writing where a folder has its name, and the inner folder also
    // keeps a plain removal from clearing the way.
    QVERIFY(QDir().mkpath(blocked + "/inside"));
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    LMPaymentPage *p = f.wizard->paymentPage();
    f.type(p->ccHolder(), "Anna Bond");
    f.type(p->ccNumber(), "4111111111111111");
    f.type(p->ccCVVNumber(), "123");
    f.click(p->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->addressPage());
    // Taken before the click, so that the refused step can be shown to leave the position
    // unchanged.
    const int position = f.wizard->currentStepPosition();
    f.click(f.wizard->addressPage()->nextButton());
    QVERIFY(f.idle());
    // Refused with an alert that names the page; the address page works again.
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("The order overview could not be shown."));
    QVERIFY2(f.alerts.alerts.first().message.contains("Confirmation.html"), qPrintable(f.alerts.alerts.first().message));
    QCOMPARE(f.page(), f.wizard->addressPage());
    QCOMPARE(f.wizard->currentStepPosition(), position);
    QVERIFY(f.wizard->addressPage()->isEnabled() && f.wizard->addressPage()->nextButton()->isEnabled());
    // Once the page can be written, the step goes on.
    QVERIFY(QDir(blocked).removeRecursively());
    // Nothing is typed again: the data entered before the refusal must still be there for the same
    // button to succeed.
    f.click(f.wizard->addressPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->overviewPage());
}

void tst_OrderSummary::outsideTextStaysText()
{
    WizardFixture f;
    // The company holds a tag, a template marker and an ampersand. It is set for the log-in and
    // typed on the address page, so both sources are covered.
    f.lab->user.insert("company_name", "<b>{SUM}</b> & Co");
    writeTemplates();
    QVERIFY(f.start());
    QVERIFY(walkToSummary(f, "<b>{SUM}</b> & Co"));
    LMOverviewPage *page = f.wizard->overviewPage();
    QVERIFY(page->address()->text().startsWith("<b>{SUM}</b> & Co\n"));
    QFile file(LMFileFormats::cachesDirectory() + "/Confirmation.html");
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // The file on disk is read because the browser's plain text can't show whether the tag was
    // escaped.
    QVERIFY2(!html.contains("<b>{SUM}"), qPrintable(html));
    // The marker has to survive as typed. If the template were filled in again over inserted text,
    // {SUM} would turn into the order's total and this would fail.
    QVERIFY(page->webView()->toPlainText().contains("<b>{SUM}</b> & Co"));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the code moc
// generates for it has to be included after it.
QTEST_MAIN(tst_OrderSummary)
#include "tst_OrderSummary.moc"
