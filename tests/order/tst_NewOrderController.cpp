// The order wizard driven through its real pages with QTest over a scripted
// lab: the kind of order and its steps, the step machine and the close
// handling, the log-in and address pages, and what becomes of the
// customer's secrets. The later pages: tst_OrderWizardPages.
#include "OrderWizardSupport.h"

#include <QDirIterator>
#include <QSemaphore>

#include "helpers/LMFileFormats.h"
#include "helpers/LMSpinner.h"
#include "preferences/PreferenceController.h"
#include "support/TestSupport.h"

using namespace wizardtest;

namespace {

// A cart entry of a given estimated size.
class SizedItem : public BRCartItem
{
public:
    // The size is fixed here and updateEstimatedSize() is emptied, so a recalculation through that
    // method cannot replace the number a test chose.
    explicit SizedItem(qint64 bytes) { setEstimatedSize(bytes); }
    void updateEstimatedSize() override {}
};

} // namespace

// QTest runs each private slot as a test of its own and calls a slot ending in _data first to get
// the rows for its namesake. Every test builds its own WizardFixture, so lab, alerts, delegate and
// wizard start fresh; only process-wide objects such as the shared logger outlive a test.
class tst_NewOrderController : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row. The logger is shared by the whole process, so the
    // level is set again here rather than trusted to be what the last test left.
    void init() { LMLog::sharedLogger()->setLogLevel(5); }

    void pickupTypeFromThePaymentTypesOffTheMainThread_data();
    void pickupTypeFromThePaymentTypesOffTheMainThread();
    void missingPicturesKeepTheWindowShut();
    void discSizeWarningCancelAbandonsTheOrder();
    void unknownStepRefusesTheStart();
    void secondStartIsRefused();
    void walkForwardAndBackKeepsEveryEntry();
    void backOnTheFirstPageEndsTheOrder();
    void paymentStepWithoutTypesIsPassedOver();

    void emptyLoginFieldsStartNothing();
    void loginShowsThatItWaits();
    void loginErrorKeepsThePageReady();
    void shopMessage_data();
    void shopMessage();
    void updateDuringLoginClosesAndReloads();
    void rememberLogin_data();
    void rememberLogin();
    void accountSheetFillsTheLogin();
    void termsAsPanelOrAddress();

    void countryTitlesAndStates();
    void addressCheckAndRemembering();
    void rememberedStateOfAGoneCountry();
    void addressCardFillsThePage();
    void addressGoesToTheLabOnlyForDelivery_data();
    void addressGoesToTheLabOnlyForDelivery();


    void secretsStayOutOfLogsAndFiles();
};

// Each row pairs the payment types the lab offers with the order type number expected for a store
// pickup: 0 and 1 together give type 4, 0 and 3 give type 3. Only the second payment type differs,
// so it alone decides between the two.
void tst_NewOrderController::pickupTypeFromThePaymentTypesOffTheMainThread_data()
{
    QTest::addColumn<QVariantList>("payments");
    QTest::addColumn<int>("type");
    QTest::newRow("[0, 1]") << QVariantList{0, 1} << 4;
    QTest::newRow("[0, 3]") << QVariantList{0, 3} << 3;
}

// Shipping is fixed to store pickup and only the payment types vary by row. The order type must be
// settled by the time the login page shows, because the list of steps depends on it.
void tst_NewOrderController::pickupTypeFromThePaymentTypesOffTheMainThread()
{
    QFETCH(QVariantList, payments);
    QFETCH(int, type);
    WizardFixture f;
    f.lab->shipping = TMSShippingStorePickup;
    f.lab->payments = payments;
    QVERIFY(f.start());
    QCOMPARE(f.wizard->orderType(), type);
    QVERIFY(f.wizard->flags().pickup);
    // The expected steps are looked up under the name of the expected type, so a right type number
    // with another type's steps still fails.
    QCOMPARE(f.wizard->orderSteps(), demoOrderControl().value(LMOrderTypes::nameForType(type)).toStringList());
    QCOMPARE(f.page(), f.wizard->loginPage());
    // The fixture's lab notes calls made on the main thread. The list has to stay empty, and on
    // failure the offending calls are printed.
    QVERIFY2(f.lab->mainThreadLabCalls.isEmpty(), qPrintable(f.lab->mainThreadLabCalls.join(", ")));
}

// The cart entry points at two pictures in a folder this test never creates. No page is expected
// to appear, so the start is made by hand and the wait is for the alert instead.
void tst_NewOrderController::missingPicturesKeepTheWindowShut()
{
    WizardFixture f;
    TableConfiguration texts({{"orderMissingFilesMsg", "Missing:%@"}});
    const QString gone = f.edition.folder() + "/gone";
    f.edition.cart->addItem(carttest::designedItem(f.edition.catalogue.wallCalendar, 1, {gone + "/a.png", gone + "/b.png"}));
    f.wizard->configureOrder();
    f.wizard->startOrderWithCoupon(QString());
    QVERIFY(QTest::qWaitFor([&] { return !f.alerts.alerts.isEmpty(); }));
    QVERIFY(!f.wizard->window()->isVisible());
    const LMAlert alert = f.alerts.alerts.first();
    QCOMPARE(alert.title, QString("pbFileNotFound"));
    QVERIFY2(alert.message.contains("\n- " + gone + "/a.png\n- " + gone + "/b.png"), qPrintable(alert.message));
    QCOMPARE(alert.defaultButton, QString("Cancel"));
    // Without a second button the customer has no way to go on with pictures missing.
    QVERIFY(alert.alternateButton.isEmpty());
    // Position -1 means that no order is running; it is also the value after an order was closed.
    QCOMPARE(f.wizard->currentStepPosition(), -1);
}

void tst_NewOrderController::discSizeWarningCancelAbandonsTheOrder()
{
    WizardFixture f;
    f.lab->disc = true;
    f.lab->shipping = TMSShippingMail;
    // Added to whatever the cart already holds, 670000001 bytes must be enough to bring the
    // warning for a disc order.
    f.edition.cart->addItem(std::make_shared<SizedItem>(670000001));
    const int items = f.edition.cart->items().size();
    // Answers are queued before the alert comes up. Default stands for the first button, which is
    // Cancel in this alert, so the cautious choice is the preset one.
    f.alerts.answers << LMAlertButton::Default; // Cancel
    f.wizard->configureOrder();
    f.wizard->startOrderWithCoupon(QString());
    // The lab's payment types come first, on the worker.
    QVERIFY(QTest::qWaitFor([&] { return !f.alerts.alerts.isEmpty(); }));
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("The estimated amount of data is too large to be burned to CD"));
    QCOMPARE(f.alerts.alerts.first().message, QString("Burning your order onto CD might fail. Continue anyway?"));
    QCOMPARE(f.alerts.alerts.first().defaultButton, QString("Cancel"));
    QCOMPARE(f.alerts.alerts.first().alternateButton, QString("Continue"));
    QVERIFY(!f.wizard->window()->isVisible());
    QCOMPARE(f.edition.cart->items().size(), items);

    // Continue opens the window.
    f.alerts.answers << LMAlertButton::Alternate;
    // The oversized entry is still in the cart, so the same warning comes again and this time
    // takes the queued Continue. That the same wizard can start at all shows that Cancel left no
    // half-started order behind.
    QVERIFY(f.start());
    QCOMPARE(f.wizard->orderType(), int(LMOrderTypes::OfflineCDOrder));
}

void tst_NewOrderController::unknownStepRefusesTheStart()
{
    // The first step is a valid one and only the second is unknown. The refusal therefore has to
    // come from checking the whole list up front, not from stumbling over the bad step after the
    // login page is open.
    WizardFixture f({}, QVariantMap{{"LMOnlineOrder", QVariantList{"LMOrderLogin", "LMOrderFormatDisk"}}});
    f.wizard->configureOrder();
    f.wizard->startOrderWithCoupon(QString());
    QVERIFY(f.idle());
    QCoreApplication::processEvents();
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("The order cannot be started"));
    // Either state will do: a window that was never made or one that was kept hidden.
    QVERIFY(!f.wizard->window() || !f.wizard->window()->isVisible());
    QCOMPARE(f.wizard->currentStepPosition(), -1);
    // Performing and validating look their names up separately, so both are asked for a name they
    // do not know and both must answer false rather than pass it.
    QVERIFY(!f.wizard->performStepNamed("LMOrderFormatDisk"));
    QVERIFY(!f.wizard->validateStepNamed("closeWindowValidate"));
}

// Starting and configuring are both turned away while an order runs, each with its own line on the
// console, which makes the expected count 2. The capture begins after the first start, so only the
// refused calls are counted.
void tst_NewOrderController::secondStartIsRefused()
{
    WizardFixture f;
    QVERIFY(f.start());
    const int position = f.wizard->currentStepPosition();
    ConsoleCapture console;
    f.wizard->startOrderWithCoupon(QString());
    f.wizard->configureOrder();
    const QString text = console.text();
    QCOMPARE(text.count("Order already started; can't start a second order"), 2);
    QCOMPARE(f.wizard->currentStepPosition(), position);
    QCOMPARE(f.page(), f.wizard->loginPage());
}

void tst_NewOrderController::walkForwardAndBackKeepsEveryEntry()
{
    WizardFixture f;
    QVERIFY(f.start());
    QCOMPARE(f.wizard->orderTypeKey(), QString("LMOnlineOrder"));
    QVERIFY(f.logIn());
    QCOMPARE(f.page(), f.wizard->couponPage());
    // The code is only typed here; the walk goes on to the payment page, and the text is looked
    // for again after coming back.
    f.type(f.wizard->couponPage()->couponCode(), "NOPE");
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->paymentPage());
    // The pointer is used again after walking back to the login page, so the pages have to live as
    // long as the order and may not be rebuilt at each step.
    LMPaymentPage *pay = f.wizard->paymentPage();
    QCOMPARE(pay->paymentSelector()->currentText(), QString("Credit card"));
    // An empty card is refused on leaving: the payment page stays.
    f.click(pay->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->paymentPage());
    // Page and position are checked separately: a refused step must leave both alone, or the next
    // click would act for the wrong step.
    QCOMPARE(f.wizard->orderSteps().at(f.wizard->currentStepPosition()), QString("LMOrderSelectPaymentMethod"));
    f.type(pay->ccHolder(), "Anna Bond");
    f.type(pay->ccNumber(), "4111111111111111");
    f.type(pay->ccCVVNumber(), "123");
    f.click(pay->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->addressPage());
    QCOMPARE(f.wizard->addressPage()->firstname()->text(), QString("Anna"));
    // Card data reaches the lab when the payment page is left, not at the end of the order. The
    // address does the same below, on leaving its own page.
    QCOMPARE(f.lab->paymentData.value("number").toString(), QString("4111111111111111"));
    f.type(f.wizard->addressPage()->company(), "ACME");
    f.click(f.wizard->addressPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(f.page(), f.wizard->overviewPage());
    QCOMPARE(f.lab->shippingAddress.value("company_name").toString(), QString("ACME"));

    // Back to the first page and forward again: every entry kept.
    while (f.wizard->currentStepPosition() > 0) {
        // Waiting for idle after each step keeps the moves from overlapping. The loop stops at
        // position 0 because one more step back would end the order.
        f.wizard->performPrevious();
        QVERIFY(f.idle());
    }
    QCOMPARE(f.page(), f.wizard->loginPage());
    QCOMPARE(f.wizard->couponPage()->couponCode()->text(), QString("NOPE"));
    QCOMPARE(pay->ccNumber()->text(), QString("4111111111111111"));
    QCOMPARE(f.wizard->addressPage()->company()->text(), QString("ACME"));
    // Going forward again passes through the log-in a second time; the coupon and payment entries
    // must survive that too.
    QVERIFY(f.logIn());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    QCOMPARE(pay->ccCVVNumber()->text(), QString("123"));

    // The last step: performNext does nothing.
    f.click(pay->nextButton());
    QVERIFY(f.idle());
    // From the address page the first performNext leads to the summary, the second brings the
    // upload and the third reaches the last step.
    f.wizard->performNext();
    QVERIFY(f.idle());
    f.wizard->performNext();
    QVERIFY(f.idle());
    QCOMPARE(f.finishing.uploads, 1);
    f.wizard->performNext();
    QVERIFY(f.idle());
    const int last = f.wizard->currentStepPosition();
    QCOMPARE(last, f.wizard->orderSteps().size() - 1);
    // One call past the end. The position must stay at size - 1, and the upload count must stay at
    // 1 so the order is not sent twice.
    f.wizard->performNext();
    QCOMPARE(f.wizard->currentStepPosition(), last);
    QCOMPARE(f.finishing.uploads, 1);
}

// Back at position 0 has no page to return to, so it closes the order as a whole: window hidden,
// delegate told once, position back to -1.
void tst_NewOrderController::backOnTheFirstPageEndsTheOrder()
{
    WizardFixture f;
    QVERIFY(f.start());
    // Calls made while starting are dropped, so that the list compared below holds only what the
    // closing itself did.
    f.lab->clearCalls();
    f.click(f.wizard->loginPage()->backButton());
    QVERIFY(QTest::qWaitFor([&] { return f.delegate.finished == 1; }));
    QVERIFY(!f.wizard->window()->isVisible());
    // An exact comparison, order included: the coupon is switched off and the session closed
    // before the cart is calculated, and all three are done by the time the delegate hears of the
    // end.
    QCOMPARE(f.delegate.callsAtFinish, (QStringList{"setUsesCoupon:0", "closeSession", "calculateCart"}));
    QCOMPARE(f.wizard->currentStepPosition(), -1);
    // The next order starts again.
    QVERIFY(f.start());
    QCOMPARE(f.page(), f.wizard->loginPage());
}

void tst_NewOrderController::paymentStepWithoutTypesIsPassedOver()
{
    // A pickup is paid in the store (a delivery the lab offers no payment
    // for is refused, see the payment page's tests).
    WizardFixture f;
    f.lab->payments = {};
    f.lab->shipping = TMSShippingStorePickup;
    // One store in Kiel, so that the search below has a result and the pickup page can be left.
    f.lab->stores = {QVariantMap{{"loc_id", "7"}, {"name", "Foto Kiel"}, {"street", "Holstenstr. 1"},
                                 {"zip", "24103"}, {"city", "Kiel"}, {"phone", "0431 1"}}};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.type(f.wizard->pickupStorePage()->searchField(), "Kiel");
    f.click(f.wizard->pickupStorePage()->findButton());
    QVERIFY(f.idle());
    f.click(f.wizard->pickupStorePage()->nextButton());
    QVERIFY(f.idle());
    f.click(f.wizard->couponPage()->nextButton());
    QVERIFY(f.idle());
    // Straight to the summary, the payment handed over on the way.
    QCOMPARE(f.page(), f.wizard->overviewPage());
    // Skipping the page does not skip the call: the lab is still given a payment type, here 0.
    QVERIFY(f.lab->called("setPaymentType:0"));
}

void tst_NewOrderController::emptyLoginFieldsStartNothing()
{
    WizardFixture f;
    QVERIFY(f.start());
    // The start itself already talks to the lab, so its calls are cleared; after this, any call at
    // all is a failure.
    f.lab->clearCalls();
    f.type(f.wizard->loginPage()->emailField(), "anna@example.com");
    // Cleared explicitly because the field can be filled from remembered preferences. The e-mail
    // is given, so a single empty field must be enough to stop the log-in.
    f.wizard->loginPage()->passwordField()->clear();
    f.click(f.wizard->loginPage()->nextButton());
    QVERIFY(f.idle());
    QVERIFY(f.lab->calls().isEmpty());
    QCOMPARE(f.page(), f.wizard->loginPage());
}

void tst_NewOrderController::loginShowsThatItWaits()
{
    WizardFixture f;
    // A handshake between two threads: the worker releases "entered" once it is inside the lab
    // call, then blocks on "release" until the test has looked at the waiting page.
    QSemaphore entered, release;
    f.lab->beforeUpdate = [&] {
        entered.release();
        // This relies on the lab call running off the main thread. On the main thread it would
        // block the very code that releases it, and the test would hang.
        release.acquire();
    };
    QVERIFY(f.start());
    f.type(f.wizard->loginPage()->emailField(), "anna@example.com");
    f.type(f.wizard->loginPage()->passwordField(), "pw");
    f.click(f.wizard->loginPage()->nextButton());
    QVERIFY(QTest::qWaitFor([&] { return entered.available() > 0; }));
    LMLoginPage *login = f.wizard->loginPage();
    QVERIFY(login->statusField()->isVisible());
    QCOMPARE(login->statusField()->text(), QString("Contacting Server..."));
    QVERIFY(login->spinner()->isAnimating());
    QVERIFY(!login->nextButton()->isEnabled());
    // The window answers while the lab works.
    QVERIFY(login->window()->isVisible());
    QVERIFY(QDir(f.edition.folder()).exists());
    // Lets the event loop run while the worker is still blocked, so timers and repaints get their
    // turn before the picture is taken.
    QTest::qWait(20);
    f.wizard->window()->grab().save(f.edition.folder() + "/busy.png");
    // Has to come before the wait for idle, since the worker cannot finish until it gets this.
    release.release();
    QVERIFY(f.idle());
    QVERIFY(!login->statusField()->isVisible());
    QVERIFY(!login->spinner()->isAnimating());
    QCOMPARE(f.page(), f.wizard->couponPage());
}

void tst_NewOrderController::loginErrorKeepsThePageReady()
{
    WizardFixture f;
    f.lab->loginError = Error::withTexts(TMSErrorDomain, 10, "e-mail or password wrong");
    QVERIFY(f.start());
    // logIn() returns true here although the lab refuses: it reports that the attempt has run its
    // course, not that the customer is logged in. The page tells which of the two happened.
    QVERIFY(f.logIn());
    QCOMPARE(f.alerts.alerts.size(), 1);
    QCOMPARE(f.alerts.alerts.first().title, QString("e-mail or password wrong"));
    QCOMPARE(f.page(), f.wizard->loginPage());
    QVERIFY(f.wizard->loginPage()->nextButton()->isEnabled());
    QVERIFY(!f.wizard->loginPage()->statusField()->isVisible());
    // A default Error stands for no error. The second try on the same page shows that the failure
    // left nothing behind that blocks it.
    f.lab->loginError = Error();
    QVERIFY(f.logIn());
    QCOMPARE(f.page(), f.wizard->couponPage());
}

// "OK" is the reply that means there is nothing to tell; the other text carries markup to show
// that it is passed on unchanged.
void tst_NewOrderController::shopMessage_data()
{
    QTest::addColumn<QString>("message");
    QTest::newRow("OK") << "OK";
    QTest::newRow("a message") << "Closed on <b>Monday</b>";
}

void tst_NewOrderController::shopMessage()
{
    QFETCH(QString, message);
    WizardFixture f;
    f.lab->session = {{"errorMessage", message}};
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    if (message == "OK") {
        QVERIFY(f.alerts.alerts.isEmpty());
    } else {
        QCOMPARE(f.alerts.alerts.size(), 1);
        QCOMPARE(f.alerts.alerts.first().title, QString("Message from shop"));
        QCOMPARE(f.alerts.alerts.first().message, message);
        // The log-in works on another thread, but the alert has to be run on the main one, where
        // widgets may be used.
        QCOMPARE(f.alerts.ranOnMainThread.first(), true);
    }
    // Holds for both rows: a message from the shop informs the customer and does not stop the
    // log-in.
    QCOMPARE(f.page(), f.wizard->couponPage());
}

// An update result of 2 during the log-in ends the order instead of leading to the next page. The
// session is closed before the delegate hears of the end, and the reload is asked for exactly
// once.
void tst_NewOrderController::updateDuringLoginClosesAndReloads()
{
    WizardFixture f;
    f.lab->updateResult = 2;
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    QVERIFY(QTest::qWaitFor([&] { return f.delegate.finished == 1; }));
    QCOMPARE(f.delegate.reloaded, 1);
    QVERIFY(!f.wizard->window()->isVisible());
    QVERIFY(f.delegate.callsAtFinish.contains("closeSession"));
}

void tst_NewOrderController::rememberLogin_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void tst_NewOrderController::rememberLogin()
{
    QFETCH(bool, remember);
    WizardFixture f;
    // An older address is stored first, so the "off" row proves that the stored entry is removed
    // and not merely left unwritten.
    BRPreferences::preferences()->setValue("old@example.com", "BRPrefsEmail");
    QVERIFY(f.start());
    QCOMPARE(f.wizard->loginPage()->emailField()->text(), QString("old@example.com"));
    QCOMPARE(f.wizard->loginPage()->passwordField()->echoMode(), QLineEdit::Password);
    // The box is toggled only if it differs from the row's value, so the test does not depend on
    // its preset state. The space key takes the same route as a customer's input.
    if (f.wizard->loginPage()->rememberUser()->isChecked() != remember) {
        f.wizard->loginPage()->rememberUser()->setFocus();
        QTest::keyClick(f.wizard->loginPage()->rememberUser(), Qt::Key_Space);
    }
    QVERIFY(f.logIn("anna@example.com", "Pw-4-remember"));
    BRPreferences *prefs = BRPreferences::preferences();
    QCOMPARE(prefs->keyValue("BRPrefsRememberUser").toBool(), remember);
    QCOMPARE(prefs->keyValue("BRPrefsEmail").toString(), remember ? QString("anna@example.com") : QString());
    QCOMPARE(prefs->keyValue("BRPrefsPassword").toString(), remember ? QString("Pw-4-remember") : QString());
    // Never in the settings file.
    QDirIterator files(f.edition.m_home.configPath(), QDir::Files, QDirIterator::Subdirectories);
    // The preferences hand the password back above, yet no file below the configuration folder may
    // contain it as plain bytes.
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("Pw-4-remember"), qPrintable(file.fileName()));
    }
    // The next order starts with what was remembered.
    f.wizard->window()->close();
    // A start is refused while an order is still running, so the end has to be awaited before the
    // next one.
    QVERIFY(QTest::qWaitFor([&] { return f.delegate.finished == 1; }));
    QVERIFY(f.start());
    QCOMPARE(f.wizard->loginPage()->passwordField()->text(), remember ? QString("Pw-4-remember") : QString());
    QCOMPARE(f.wizard->loginPage()->emailField()->text(), remember ? QString("anna@example.com") : QString());
}

void tst_NewOrderController::accountSheetFillsTheLogin()
{
    WizardFixture f;
    QVERIFY(f.start());
    // The false flag stands for a sheet that was not completed, which must leave the login fields
    // alone. With true, e-mail and password are both taken over. The controller argument is null
    // in both calls, so this path must not need it.
    f.wizard->preferencesControllerDidEndCreateAccountSheet(nullptr, false, {}, {});
    QCOMPARE(f.wizard->loginPage()->emailField()->text(), QString());
    f.wizard->preferencesControllerDidEndCreateAccountSheet(nullptr, true, "new@example.com", "fresh-pw");
    QCOMPARE(f.wizard->loginPage()->emailField()->text(), QString("new@example.com"));
    QCOMPARE(f.wizard->loginPage()->passwordField()->text(), QString("fresh-pw"));
}

void tst_NewOrderController::termsAsPanelOrAddress()
{
    {
        // The inner block ends the first fixture before the second is made, so the two
        // configurations never exist side by side.
        WizardFixture f;
        QVERIFY(f.start());
        f.click(f.wizard->loginPage()->termsButton());
        QCOMPARE(f.host.termsShown, 1);
        QVERIFY(f.host.panel->isVisible());
        QVERIFY(f.host.opened.isEmpty());
    }
    // With the switch on and an address configured, the button opens that address and the panel
    // must stay away; without them, as above, it is the other way round.
    WizardFixture f({{"LMBundleEnableTermsAndConditionsURL", true},
                     {"LMBundleASPTermsAndConditionsURL", "https://lab.example/terms"}});
    QVERIFY(f.start());
    f.click(f.wizard->loginPage()->termsButton());
    QCOMPARE(f.host.termsShown, 0);
    QCOMPARE(f.host.opened, (QList<QUrl>{QUrl("https://lab.example/terms")}));
}

void tst_NewOrderController::countryTitlesAndStates()
{
    WizardFixture f;
    // The entries come out in the order of their codes, AT, CH, DE, and not of their titles:
    // Switzerland stands before Germany. The lab's own "Schweiz" is replaced by "Switzerland" for
    // the entry that has a locale in extendedCountries.
    f.lab->countries = {{"CH", "Schweiz"}, {"AT", "Austria"}, {"DE", "Germany"}};
    f.lab->extendedCountries = {{"CH", QVariantMap{{TMSCountryLocaleID, "de_CH"}}}};
    // The customer's record holds the state's code. The list must show its title, Tirol, while the
    // text field keeps the code T.
    f.lab->user.insert("state_province", "T");
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.wizard->configureAddress();
    LMAddressPage *a = f.wizard->addressPage();
    QCOMPARE(a->country()->count(), 3);
    QCOMPARE(a->country()->itemText(0), QString("Austria"));
    QCOMPARE(a->country()->itemText(1), QString("Switzerland"));
    QCOMPARE(a->country()->itemData(1).toString(), QString("CH"));
    // AT first, with its states; the customer's state chosen.
    QVERIFY(a->showsStateList());
    QCOMPARE(a->statePopUp()->currentText(), QString("Tirol"));
    QCOMPARE(a->state()->text(), QString("T"));
    // Another country: its own (no) states; the text field again.
    a->country()->setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test sends the signal itself to make the page react.
    emit a->country()->activated(2);
    QVERIFY(!a->showsStateList());
    // Austria's state does not go out with a German address.
    QVERIFY(a->state()->text().isEmpty());
    f.wizard->setAddressData();
    QCOMPARE(f.lab->shippingAddress.value("state_province").toString(), QString());
    // Back to AT and another state: its code goes out.
    a->country()->setCurrentIndex(0);
    emit a->country()->activated(0);
    // Chosen by title but sent by code: Wien in the list has to reach the lab as W.
    a->statePopUp()->setCurrentIndex(a->statePopUp()->findText("Wien"));
    emit a->statePopUp()->activated(a->statePopUp()->currentIndex());
    f.wizard->setAddressData();
    QCOMPARE(f.lab->shippingAddress.value("state_province").toString(), QString("W"));
    QCOMPARE(f.lab->shippingAddress.value("iso_country").toString(), QString("AT"));
    QVERIFY(f.lab->mainThreadLabCalls.isEmpty());
}

void tst_NewOrderController::addressCheckAndRemembering()
{
    WizardFixture f({{"AllowRememberAddress", false}});
    BRPreferences *prefs = BRPreferences::preferences();
    // Every remembered key gets a value first; otherwise the empty results at the end would prove
    // nothing.
    for (const QString &key : LMAddressRules::rememberedKeys())
        prefs->setValue("old", key);
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.wizard->configureAddress();
    LMAddressPage *a = f.wizard->addressPage();
    f.fillAddress(a);
    // A first name of one letter is refused, and silently, without an alert. "Al" then passes even
    // with "X" as the street, so a single letter is enough there.
    f.type(a->firstname(), "A");
    QVERIFY(!f.wizard->validateAddress());
    QVERIFY(f.alerts.alerts.isEmpty());
    f.type(a->firstname(), "Al");
    f.type(a->street(), "X");
    QVERIFY(f.wizard->validateAddress());
    for (const QString &key : LMAddressRules::rememberedKeys())
        QCOMPARE(prefs->keyValue(key).toString(), QString());
}

// A remembered address whose country the lab no longer lists: its state
// is not the one the list shows, so the customer's own is chosen and the
// lab gets what the page shows.
void tst_NewOrderController::rememberedStateOfAGoneCountry()
{
    WizardFixture f({{"AllowRememberAddress", true}});
    BRPreferences *prefs = BRPreferences::preferences();
    // Remembering is on, but the stored values match nothing: Atlantis is not listed, which leaves
    // DE, and ZZ is no state of DE. The choice then falls to the customer's own SH, not to BY, the
    // first in the list.
    prefs->setValue(true, "BRPrefsRememberAddress");
    prefs->setValue("Atlantis", "BRPrefsCountry");
    prefs->setValue("ZZ", "BRPrefsState");
    f.lab->countries = {{"DE", "Germany"}};
    f.lab->subdivisions = {{"DE", QVariantMap{{"BY", "Bayern"}, {"SH", "Schleswig-Holstein"}}}};
    f.lab->user.insert("state_province", "SH");
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.wizard->configureAddress();
    // The remembered address is loaded after configureAddress(), so it meets lists that are
    // already filled and has to be matched against them.
    f.wizard->LM_loadAddress();
    LMAddressPage *a = f.wizard->addressPage();
    QCOMPARE(a->country()->currentData().toString(), QString("DE"));
    QCOMPARE(a->statePopUp()->currentData().toString(), QString("SH"));
    QCOMPARE(a->state()->text(), QString("SH"));
}

void tst_NewOrderController::addressCardFillsThePage()
{
    WizardFixture f;
    f.lab->countries = {{"US", "United States"}, {"DE", "Germany"}};
    f.lab->subdivisions = {{"US", QVariantMap{{"CA", "California"}, {"NY", "New York"}}}};
    PreferenceController preferences;
    preferences.awakeFromNib(f.lab);
    // A fixed card file takes the place of the file dialog, which would otherwise wait for a
    // person.
    preferences.setCardFileChooser([](QWidget *) { return testsupport::sourceDir() + "/fixtures/preferences/own-card.vcf"; });
    f.wizard->setPreferenceController(&preferences);
    QVERIFY(f.start());
    QVERIFY(f.logIn());
    f.wizard->configureAddress();
    LMAddressPage *a = f.wizard->addressPage();
    f.click(a->addressBookButton());
    QCOMPARE(a->firstname()->text(), QString("Anna"));
    QCOMPARE(a->lastname()->text(), QString("Berger"));
    QCOMPARE(a->company()->text(), QString("Berger Foto"));
    QCOMPARE(a->street()->text(), QString("12 Main Street"));
    QCOMPARE(a->zip()->text(), QString("12207"));
    QCOMPARE(a->city()->text(), QString("Albany"));
    // The country has to be settled before the state: only the US list has New York, and without
    // that list the code NY could not be matched to a title.
    QCOMPARE(a->country()->currentData().toString(), QString("US"));
    QCOMPARE(a->statePopUp()->currentText(), QString("New York"));
    QCOMPARE(a->state()->text(), QString("NY"));
}

// The address is held back in one case only, an order that is neither on disc nor mailed. A disc
// order sends it even for pickup, and a mailed one sends it without a disc.
void tst_NewOrderController::addressGoesToTheLabOnlyForDelivery_data()
{
    QTest::addColumn<bool>("disc");
    QTest::addColumn<int>("shipping");
    QTest::addColumn<bool>("sent");
    QTest::newRow("online pickup") << false << 0 << false;
    QTest::newRow("disc pickup") << true << 0 << true;
    QTest::newRow("online mail") << false << 1 << true;
}

void tst_NewOrderController::addressGoesToTheLabOnlyForDelivery()
{
    QFETCH(bool, disc);
    QFETCH(int, shipping);
    QFETCH(bool, sent);
    WizardFixture f;
    f.lab->disc = disc;
    f.lab->shipping = shipping;
    QVERIFY(f.start());
    // The page is filled and setAddressData() called directly, without walking the steps, so the
    // result depends on disc and shipping alone.
    f.fillAddress(f.wizard->addressPage());
    f.wizard->setAddressData();
    QCOMPARE(f.lab->called("setShippingAddress"), sent);
}

void tst_NewOrderController::secretsStayOutOfLogsAndFiles()
{
    // Used by index below: password, card number, card check number and debit account number. The
    // values are distinctive, so that a hit in a file or log is unlikely to be chance.
    const QStringList secrets{"Pw-Secret-77", "4111222233334448", "Q#7", "5566778899"};
    // Declared outside the block so that it also catches what is printed while the fixture is
    // being taken down.
    ConsoleCapture console;
    {
        WizardFixture f;
        LMLog::sharedLogger()->setLogLevel(5);
        // Logging to file at level 5 puts the log itself among the things that can give a secret
        // away.
        LMLog::sharedLogger()->setLogToFile(true);
        f.lab->payments = {1, 2};
        BRPreferences::preferences()->setValue(true, "BRPrefsRememberUser");
        QVERIFY(f.start());
        QVERIFY(f.logIn("anna@example.com", secrets.at(0)));
        f.click(f.wizard->couponPage()->nextButton());
        QVERIFY(f.idle());
        LMPaymentPage *p = f.wizard->paymentPage();
        f.type(p->ccHolder(), "Anna Bond");
        f.type(p->ccNumber(), secrets.at(1));
        f.type(p->ccCVVNumber(), secrets.at(2));
        // The debit number is typed next to the card data, so an entry in a field of another
        // payment method is covered by the search as well.
        f.type(p->debitAccountNumber(), secrets.at(3));
        f.click(p->nextButton());
        QVERIFY(f.idle());
        QCOMPARE(f.page(), f.wizard->addressPage());
        f.click(f.wizard->addressPage()->nextButton());
        QVERIFY(f.idle());
        // The order overview is among the files read below.
        QCOMPARE(f.page(), f.wizard->overviewPage());
        QVERIFY(QFileInfo::exists(LMFileFormats::cachesDirectory() + "/Confirmation.html"));
        // The order is closed before the search, so files written at the end of an order are
        // searched too.
        f.wizard->window()->close();
        QVERIFY(QTest::qWaitFor([&] { return f.delegate.finished == 1; }));
        // Card fields are empty at the next order.
        QVERIFY(f.start());
        QVERIFY(f.wizard->paymentPage()->ccNumber()->text().isEmpty());
        QVERIFY(f.wizard->paymentPage()->ccCVVNumber()->text().isEmpty());
        // Logging to file is switched off before the files are listed and read; the logger is
        // shared, so it must not stay on for later tests either.
        LMLog::sharedLogger()->setLogToFile(false);
        QStringList files;
        for (const QString &root : {f.edition.m_home.configPath(), f.edition.m_home.cachePath()}) {
            QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                files << it.next();
        }
        // Guards against an empty search: with no files found, the loop below would pass without
        // having checked anything.
        QVERIFY(!files.isEmpty());
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            for (const QString &secret : secrets)
                QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(path + ": " + secret));
        }
    }
    const QString text = console.text();
    for (const QString &secret : secrets)
        QVERIFY2(!text.contains(secret), qPrintable(secret));
}

// Supplies main() with an application object that can show widgets. The moc output is included
// afterwards because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_NewOrderController)
#include "tst_NewOrderController.moc"
