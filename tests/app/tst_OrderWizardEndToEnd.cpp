// The order wizard from the cart screen's order button on the DODI demo
// edition against the fake lab, by clicks and keys: registration, log-in, a
// refused and an accepted coupon, card payment, the address and the summary;
// each page grabbed in English and German, with the alerts it shows.
#include <QtTest>
#include <QRegularExpression>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

#include "app/AppController.h"
#include "app/CartDisplayAdapter.h"
#include "chrome/LMButton.h"
#include "chrome/LMButtonsController.h"
#include "chrome/LMButtonsView.h"
#include "chrome/LMMainButton.h"
#include "core/BRPreferences.h"
#include "helpers/LMAlertPanel.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"
#include "model/protocol/LMProductModel.h"
#include "model/protocol/LMProtocolController.h"
#include "order/LMAddressPage.h"
#include "order/LMCVVHelpSheet.h"
#include "order/LMCouponPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderWindow.h"
#include "chrome/LMHTMLBrowser.h"
#include "order/LMOverviewPage.h"
#include "order/LMOrderFolder.h"
#include "order/LMAbortedPage.h"
#include "order/LMFinishedPage.h"
#include "order/LMOrderUpload.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "order/NewOrderController.h"
#include "order/ShoppingCartDisplay.h"
#include "platform/CredentialStore.h"
#include "preferences/LMAccountSheet.h"
#include "preferences/PreferenceController.h"
#include "protocols/dodi/DODICore.h"
#include "protocols/dodi/DODIProtocol.h"
#include "protocols/korb/KORBProtocol.h"
#include "platform/PropertyList.h"
#include "helpers/LMLocalizedString.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/printing/LMPrintInfo.h"
#include "support/FakeLab.h"
#include "support/TestSupport.h"
#include "support/UserInput.h"

#include "DemoApplication.h"
#include "GrabbingPresenter.h"
#include "OrderWizardWalk.h"
#include "QuietServices.h"
#include "model/cart/CartTestSupport.h"

namespace {
// A cart entry of a given estimated size.
class OversizedItem : public BRCartItem
{
public:
    // The size is fixed here and the empty override below leaves it alone, so a recalculation
    // cannot bring it back to what the item really holds, which is nothing. dvdSizeWarning needs
    // this to get past a limit of gigabytes without writing any such file.
    explicit OversizedItem(qint64 bytes) { setEstimatedSize(bytes); }
    void updateEstimatedSize() override {}
};
} // namespace

// Each test starts its own AppController on a temporary home and its own lab name, so the requests
// it counts are its own. The helpers below reach the cart screen and the wizard through
// m_controller and are usable only once that is set. Tests act on real widgets and wait with
// idle() after steps that may ask the lab. Then they check three sides: the page shown, the alerts
// collected so far and the request bodies the lab recorded.
class tst_OrderWizardEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void dodiDemoEdition_data();
    void dodiDemoEdition();
    void korbDemoEditionPresetStore();
    void korbShopMessageAndStates_data();
    void korbShopMessageAndStates();
    void korbDiscPickupMarksTheCoupon();
    void korbMailOrderByCard();
    void dvdSizeWarning_data();
    void dvdSizeWarning();
    void missingPicturesAlert();

private:
    // The cast is unchecked: it holds only while the controller's cart screen is a
    // CartDisplayAdapter. The widget is fetched anew on each call, so nothing here outlives a
    // controller that cleanup() has reset.
    ShoppingCartDisplay *display() const
    {
        return static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get())->display();
    }
    // Two unchecked casts: the adapter hands out the wizard as a more general type, and these
    // tests run with NewOrderController behind it. The wizard exists before its window does, so
    // callers wait for window() to be set before they use it.
    NewOrderController *wizard() const
    {
        return static_cast<NewOrderController *>(
            static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get())->wizard());
    }
    // Runs the event loop until the wizard has no request under way, for 20 seconds at most, and
    // gives false when it is still busy then. It returns at once when the wizard is not busy, so
    // the step that starts the work has to mark it busy before this is called.
    bool idle() { return QTest::qWaitFor([&] { return !wizard()->isBusy(); }, 20000); }
    // Names the picture by language and step, for example wizard-de-coupon.png, so the two
    // language rows do not overwrite each other. Pending events run first, so that layout and text
    // changes are in the picture. A failed save marks the test as failed but returns only from
    // this helper; the calling test goes on.
    void grab(QWidget *widget, const QString &name)
    {
        QCoreApplication::processEvents();
        QVERIFY(widget->grab().save(m_folder + "/wizard-" + m_language + "-" + name + ".png"));
    }
    // Selecting everything first makes the keys replace the old text instead of adding to it. Real
    // key events also set off what the page does on editing, such as taking away an error message,
    // which setText need not do.
    static void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Rows of the demo editions' two languages.
    static void languageRows()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "English";
        QTest::newRow("German") << "de";
    }
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to run the slots connected to it. A value that is not in the list
    // gives index -1, which clears the selection; where that could happen, look it up with
    // findData first.
    static void choose(QComboBox *menu, const QVariant &data)
    {
        menu->setCurrentIndex(menu->findData(data));
        emit menu->activated(menu->currentIndex());
    }
    // The KORB demo edition against its own lab prefix, started in language;
    // edit changes its Info.plist first; mail adds mail delivery to its shop.
    bool startKORB(const QString &lab, const QString &language,
                   const std::function<void(QVariantMap &)> &edit = nullptr, bool mail = false);
    // Prints of the KORB demo in the cart, on this paper of the format when
    // given, the cart screen shown with this shipping.
    ShoppingCartDisplay *korbPrintsInTheCart(int shipping, const QString &paper = QString());
    // From the order button to the first page, logged in at the KORB lab.
    bool openAndLogInAtKORB();

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<AppController> m_controller;
    // One folder for the whole run: cleanup() leaves it alone, so tests and rows share it.
    // Pictures of the same name are simply written again, while startKORB gives every bundle a
    // subfolder named after its lab.
    QTemporaryDir m_dir;
    QString m_folder, m_language;
};

// Runs once before the first test; if the lab is not up, the failure here keeps the tests from
// running. The pictures go beside the bundle, not into it: a bundle at /build/Demo.app gives
// /build/screenshots.
void tst_OrderWizardEndToEnd::initTestCase()
{
    QVERIFY2(FakeLab::shared().isRunning(), "the fake lab did not start");
    m_folder = QFileInfo(qEnvironmentVariable("LUMARO_BUNDLE")).absolutePath() + "/screenshots";
    QDir().mkpath(m_folder);
}

// Runs after every test row, failed ones included. The order matters: the controller goes first,
// while its home folder still exists, then the state shared between controllers is dropped, and
// the temporary home is removed last. The next row then starts with an empty cart and no settings
// of this one.
void tst_OrderWizardEndToEnd::cleanup()
{
    m_controller.reset();
    demoapplication::forgetSharedState();
    m_home.reset();
}

void tst_OrderWizardEndToEnd::dodiDemoEdition_data()
{
    languageRows();
}

// The long walk through all pages, once per language. The steps build on each other: the account
// registered here is the one logged in, its address fills the address page, and the coupon
// accepted midway is part of the totals at the end. The number of alerts also runs on through the
// whole test, so a new step that shows one shifts the counts after it.
void tst_OrderWizardEndToEnd::dodiDemoEdition()
{
    QFETCH(QString, language);
    m_language = language;
    const QString lab = FakeLab::uniqueName("wizarddodi");
    // Home and credential store are put in place before the start, so the application comes up on
    // empty ones. No log-in remembered from another row or from the machine's user can then fill
    // the log-in page.
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_controller = demoapplication::start(qEnvironmentVariable("LUMARO_BUNDLE"), language,
                                          std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    // The checked cast gives null if the bundle started with another protocol, and the test stops
    // there. The protocol is then pointed at this row's lab name before anything is put in the
    // cart, so its requests are recorded under that name.
    auto *dodi = dynamic_cast<DODIProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(dodi);
    dodi->core().setControllerURL(FakeLab::controllerURL(FakeLab::shared().http(), lab));
    // Collects the alerts in alerts.alerts instead of leaving the test waiting for someone to
    // answer them. The name is set only around steps whose alert should be grabbed, and cleared
    // afterwards so that a later alert does not take the same file name.
    GrabbingPresenter alerts(m_folder);

    // A calendar in the cart, sent by mail.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup("Calendars"));
    const QString picture = carttest::writePicture(m_dir.path() + "/wall.png", QSize(300, 200));
    cart->addItem(carttest::designedItem(root->childForProductIDPath("Calendars.WallCalendar.A3January"), 1, {picture}));
    m_controller->changeProductCategory("ShoppingCart");
    ShoppingCartDisplay *screen = display();
    const int mail = screen->shippingList()->findData(int(TMSShippingMail));
    QVERIFY(mail >= 0);
    screen->shippingList()->setCurrentIndex(mail);
    // Setting the index does not emit activated, so the signal is sent by hand; without it the
    // screen would show mail delivery while the slots that react to a customer's choice had not
    // run.
    emit screen->shippingList()->activated(mail);

    // Kept from before the wizard opens, both as a number and as the text on the screen. The
    // summary is compared with them later, to show that the products cost the same there as in the
    // cart.
    const QVariantMap screenTotals = cart->priceInfo();
    const QString screenProducts = screen->amountText(TMSCartProducts);
    QVERIFY(screenTotals.value(TMSCartProducts).toLongLong() > 0);

    // The order button opens the wizard at the log-in.
    click(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 20000));
    QVERIFY(idle());
    QCOMPARE(wizard()->orderTypeKey(), QString("LMOnlineOrder"));
    LMLoginPage *login = wizard()->loginPage();
    QCOMPARE(wizard()->window()->currentPage(), login);
    grab(wizard()->window(), "login");

    // Next with a field left empty names it by the field and asks the lab nothing.
    login->emailField()->clear();
    login->passwordField()->clear();
    // The number of requests so far. Two presses of Next with a field missing follow, and the
    // number must be the same after both, which shows that the page finds empty fields by itself.
    const qsizetype asked = FakeLab::shared().records(lab).size();
    USER_CLICK(login->nextButton());
    QVERIFY(idle());
    QCOMPARE(wizard()->window()->currentPage(), login);
    QCOMPARE(login->errorField()->text(), LMLocalizedString(QStringLiteral("Please enter your e-mail address.")));
    QVERIFY(login->errorField()->isVisible());
    // The focus has moved to the field that is missing, so the customer can type at once. The keys
    // that follow also take the message away again.
    QCOMPARE(login->window()->focusWidget(), static_cast<QWidget *>(login->emailField()));
    QTest::keyClicks(login->emailField(), "nina@example.org");
    QVERIFY(login->errorField()->text().isEmpty());
    USER_CLICK(login->nextButton());
    QVERIFY(idle());
    QCOMPARE(login->errorField()->text(), LMLocalizedString(QStringLiteral("Please enter your password.")));
    QCOMPARE(login->window()->focusWidget(), static_cast<QWidget *>(login->passwordField()));
    grab(wizard()->window(), "login-empty-password");
    QCOMPARE(FakeLab::shared().records(lab).size(), asked);
    // The password field is still empty as well, so both values found after the registration can
    // only have come from the account sheet.
    login->emailField()->clear();

    // A new customer registers through the account sheet; the log-in gets
    // the new account's e-mail and password.
    click(login->createAccountButton());
    PreferenceController *preferences = m_controller->preferenceController();
    QVERIFY(QTest::qWaitFor([&] { return preferences->accountSheet() && preferences->accountSheet()->isVisible(); }, 20000));
    LMAccountSheet *sheet = preferences->accountSheet();
    // The country list comes in after the sheet is shown, so Germany is awaited before it is
    // chosen. Taking the index too early would give -1 and clear the selection.
    QVERIFY(QTest::qWaitFor([&] { return sheet->countries->findData("DE") >= 0; }, 20000));
    sheet->countries->setCurrentIndex(sheet->countries->findData("DE"));
    emit sheet->countries->activated(sheet->countries->currentIndex());
    QVERIFY(idle());
    const QList<std::pair<QLineEdit *, QString>> account{
        {sheet->login, "nina@example.org"}, {sheet->email, "nina@example.org"}, {sheet->password, "kiwi-7"},
        {sheet->passwordConfirm, "kiwi-7"}, {sheet->firstname, "Nina"},         {sheet->lastname, "Neumann"},
        {sheet->street, "Hafenstr. 3"},     {sheet->zip, "24103"},              {sheet->city, "Kiel"},
        {sheet->phonenumber, "0431 222"}};
    for (const auto &[field, text] : account)
        field->setText(text);
    // The sheet asks the lab for the country's states first.
    QVERIFY(QTest::qWaitFor([&] { return sheet->saveButton->isEnabled(); }, 20000));
    grab(sheet, "account-sheet");
    alerts.name = "wizard-" + language + "-account";
    click(sheet->saveButton);
    // Waits for either end, the sheet closing or an alert, so a refused registration fails at once
    // with the alert's own words rather than after 20 seconds. The text of a check may be built
    // even when the check holds, which is why the next check asks for isEmpty again before it
    // takes first().
    QVERIFY2(QTest::qWaitFor([&] { return !sheet->isVisible() || !alerts.alerts.isEmpty(); }, 20000),
             "the account sheet stayed open");
    alerts.name.clear();
    QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.isEmpty() ? QString() : alerts.alerts.first().title + ": " + alerts.alerts.first().message));
    QCOMPARE(login->emailField()->text(), QString("nina@example.org"));
    QCOMPARE(login->passwordField()->text(), QString("kiwi-7"));

    type(login->passwordField(), "wrong");
    alerts.name = "wizard-" + language + "-login-refused";
    click(login->nextButton());
    QVERIFY(idle());
    alerts.name.clear();
    // The first alert of this test. The page stays and Next is enabled again, so a wrong password
    // can be corrected without opening the wizard anew.
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(wizard()->window()->currentPage(), login);
    QVERIFY(login->nextButton()->isEnabled());
    type(login->passwordField(), "kiwi-7");
    // The Return key in the password field has to do the same as a click on Next; the coupon page
    // below is reached by this key press alone.
    QTest::keyClick(login->passwordField(), Qt::Key_Return);
    QVERIFY(idle());

    // Coupons: a refused code, then an accepted one.
    LMCouponPage *coupon = wizard()->couponPage();
    QCOMPARE(wizard()->window()->currentPage(), coupon);
    type(coupon->couponCode(), "NOSUCHCODE");
    click(coupon->validateButton());
    QVERIFY(idle());
    // The refused code brings the second alert, and the page still says that no coupon is used.
    // For the accepted code the count stays at two, so success shows in the page's own text and
    // not in an alert.
    QCOMPARE(alerts.alerts.size(), 2);
    QVERIFY(coupon->sumString()->text().startsWith(language == "de" ? "Kein Gutschein" : "No coupon used."));
    type(coupon->couponCode(), "MINUS500");
    click(coupon->validateButton());
    QVERIFY(idle());
    QCOMPARE(alerts.alerts.size(), 2);
    QVERIFY2(coupon->sumString()->text().contains("MINUS500"), qPrintable(coupon->sumString()->text()));
    grab(wizard()->window(), "coupon");
    // The lab goes silent: the check ends in an alert and the page works again.
    BRPreferences::preferences()->setValue(1, "BRPrefsConnectTimeout");
    BRPreferences::preferences()->setValue(1, "BRPrefsLowSpeedTimeout");
    QVERIFY(FakeLab::shared().setSwitches(lab, {{"silent", true}}));
    type(coupon->couponCode(), "PERCENT10");
    click(coupon->validateButton());
    QVERIFY(idle());
    QCOMPARE(alerts.alerts.size(), 3);
    QVERIFY(coupon->validateButton()->isEnabled() && coupon->nextButton()->isEnabled());
    // An empty value takes the switch back, and the lab answers again.
    QVERIFY(FakeLab::shared().setSwitches(lab, {{"silent", QVariant()}}));
    // The unanswered code is still in the field, so the accepted one is typed and checked again
    // before going on. The order must carry MINUS500, as the summary and the protocol are asked
    // for below.
    type(coupon->couponCode(), "MINUS500");
    click(coupon->validateButton());
    QVERIFY(idle());
    QCOMPARE(alerts.alerts.size(), 3);
    click(coupon->nextButton());
    QVERIFY(idle());

    // Card payment.
    LMPaymentPage *payment = wizard()->paymentPage();
    QCOMPARE(wizard()->window()->currentPage(), payment);
    QVERIFY(payment->paymentSelector()->count() >= 2);
    // The card is the payment chosen from the start, so its fields can be filled without touching
    // the selector.
    QCOMPARE(payment->paymentSelector()->currentData().toInt(), int(TMSPaymentCreditCard));
    QCOMPARE(payment->ccSelector()->count(), 2);
    type(payment->ccHolder(), "Anna Berger");
    type(payment->ccNumber(), "12345678");
    type(payment->ccCVVNumber(), "123");
    // A number that cannot be a card's is named, and the page stays.
    click(payment->nextButton());
    QVERIFY(idle());
    QCOMPARE(wizard()->window()->currentPage(), payment);
    QVERIFY(!payment->paymentError()->text().isEmpty());
    grab(wizard()->window(), "payment-wrong-number");
    type(payment->ccNumber(), "4111111111111111");
    // The message goes with the mistake it named.
    QVERIFY(payment->paymentError()->text().isEmpty());
    grab(wizard()->window(), "payment-card");
    click(payment->cvvInfoButton());
    grab(wizard()->cvvSheet(), "cvv-help");
    click(wizard()->cvvSheet()->okButton());
    // Starts at 1 because the first entry, the card, was grabbed just above. The file name takes
    // the payment type's number instead of the position, so it stays the same if the list is put
    // in another order.
    for (int i = 1; i < payment->paymentSelector()->count(); ++i) {
        payment->paymentSelector()->setCurrentIndex(i);
        emit payment->paymentSelector()->activated(i);
        grab(wizard()->window(), "payment-" + QString::number(payment->paymentSelector()->currentData().toInt()));
    }
    // Back to the card before Next; otherwise the last payment of the loop would be ordered. The
    // card entries survive the switching, since the page accepts them without their being typed
    // again.
    payment->paymentSelector()->setCurrentIndex(0);
    emit payment->paymentSelector()->activated(0);
    click(payment->nextButton());
    QVERIFY(idle());

    // The address, filled from the account; its states when the country has some.
    LMAddressPage *address = wizard()->addressPage();
    QCOMPARE(wizard()->window()->currentPage(), address);
    QCOMPARE(address->lastname()->text(), QString("Neumann"));
    QCOMPARE(address->country()->currentData().toString(), QString("DE"));
    QCOMPARE(address->country()->currentText(), language == "de" ? QString("Deutschland") : QString("Germany"));
    grab(wizard()->window(), "address");
    // A postal code the country's rules refuse is named, and the page stays.
    type(address->zip(), "ABC");
    click(address->nextButton());
    QVERIFY(idle());
    QCOMPARE(wizard()->window()->currentPage(), address);
    QVERIFY(!address->errorField()->text().isEmpty());
    grab(wizard()->window(), "address-wrong-zip");
    type(address->zip(), "24103");
    click(address->nextButton());
    QVERIFY(idle());

    // The summary: card payment, the address, and the lab's totals with the coupon.
    LMOverviewPage *summary = wizard()->overviewPage();
    QCOMPARE(wizard()->window()->currentPage(), summary);
    QCOMPARE(summary->payment()->text(), language == "de" ? QString("Kreditkarte") : QString("Credit card"));
    QVERIFY2(summary->address()->text().startsWith("Nina Neumann\nHafenstr. 3\n24103 Kiel\n"),
             qPrintable(summary->address()->text()));
    // Only one address was given, so the label of the second one stays hidden.
    QVERIFY(!summary->addressBLabel()->isVisible());
    const QVariantMap totals = wizard()->cartTotals();
    QCOMPARE(totals.value(TMSCartCoupon).toLongLong(), 500);
    // The coupon is held as a positive amount in cents and taken off the sum, so the count starts
    // below zero. With products at 2000, base 0, shipping 400 and payment 100 it would run from
    // -500 to 2000, and that must be the total. A missing entry counts as 0.
    qlonglong cents = -500;
    for (const QString &key : {TMSCartProducts, TMSCartBase, TMSCartShipping, TMSCartPayment})
        cents += totals.value(key).toLongLong();
    QCOMPARE(totals.value(TMSCartTotal).toLongLong(), cents);
    // Before the coupon, the cart screen showed the same products.
    QCOMPARE(totals.value(TMSCartProducts).toLongLong(), screenTotals.value(TMSCartProducts).toLongLong());
    // The page is read as plain text, so the checks do not depend on its HTML. The total has to
    // appear as the wizard formats it, and the products as the cart screen wrote them, so both
    // must write an amount in the same way.
    const QString page = summary->webView()->toPlainText();
    QVERIFY2(page.contains(NewOrderController::LM_priceForCartInfo(totals, TMSCartTotal)), qPrintable(page));
    QVERIFY(page.contains(screenProducts));
    // Shipping and payment named inside the sum block.
    QVERIFY2(page.contains(language == "de" ? QString("Versand per Post") : QString("Mail delivery")), qPrintable(page));
    grab(wizard()->window(), "summary");
    QScrollBar *scroll = summary->webView()->verticalScrollBar();
    // The summary is longer than its view can be relied on to show, so the end with the sums gets
    // a picture of its own.
    scroll->setValue(scroll->maximum());
    grab(wizard()->window(), "summary-sums");

    // What the protocol holds for the order.
    QCOMPARE(dodi->shippingAddress().value("lastname").toString(), QString("Neumann"));
    QCOMPARE(dodi->shippingAddress().value("iso_country").toString(), QString("DE"));
    QCOMPARE(dodi->couponCode(), QString("MINUS500"));
    QCOMPARE(dodi->paymentType(), int(TMSPaymentCreditCard));
    QVERIFY(!dodi->paymentData().isEmpty());

    // What the lab saw: the session of the cart's group, the registration,
    // the log-ins and both checks.
    QStringList kinds;
    // Counts requests by the name found in their bodies, over everything recorded since the start
    // of this row. The order in which they came is not looked at.
    for (const QVariant &record : FakeLab::shared().records(lab)) {
        const QString body = record.toMap().value("body").toString();
        for (const char *kind : {"session_request", "useradd_request", "login_request", "couponcheck_request"})
            if (body.contains(QLatin1String(kind)))
                kinds << QLatin1String(kind);
    }
    // Every request of a session carries it, the payment types' too, which
    // the wizard asks before the log-in.
    int paymentQuestions = 0;
    for (const QVariant &record : FakeLab::shared().records(lab)) {
        const QString body = record.toMap().value("body").toString();
        if (!body.contains("paymentinfo_request"))
            continue;
        ++paymentQuestions;
        // The session must be there and must not be blank: an element with a1 in it passes, while
        // an empty one or one holding just a space fails.
        QVERIFY2(body.contains(QRegularExpression("<ocsid>[^<\\s]+</ocsid>")), qPrintable(body));
    }
    // Without this floor the loop above would also pass if the wizard had never asked for the
    // payment types.
    QVERIFY(paymentQuestions >= 2);
    QCOMPARE(kinds.count("useradd_request"), 1);
    // One log-in refused and one accepted. The two presses of Next with an empty field add none.
    QCOMPARE(kinds.count("login_request"), 2);
    // NOSUCHCODE, MINUS500, PERCENT10 and MINUS500 again. The one the silent lab left unanswered
    // counts too, as the lab records a request even when it does not reply.
    QCOMPARE(kinds.count("couponcheck_request"), 4);
    QVERIFY(kinds.contains("session_request"));

    // Back to the first page and forward again keeps every entry.
    while (wizard()->currentStepPosition() > 0) {
        wizard()->performPrevious();
        QVERIFY(idle());
    }
    QCOMPARE(wizard()->window()->currentPage(), login);
    QCOMPARE(coupon->couponCode()->text(), QString("MINUS500"));
    QCOMPARE(payment->ccNumber()->text(), QString("4111111111111111"));

    // Closing ends the order and gives the cart its totals back.
    wizard()->window()->close();
    QVERIFY(idle());
    QVERIFY(!wizard()->window()->isVisible());
    // The wizard's pages outlive its window being closed, so the card number has to be wiped
    // explicitly; otherwise the next order would open with it filled in.
    QVERIFY(payment->ccNumber()->text().isEmpty());
}

// Pickup instead of delivery: the store page takes the place that the address page has in the mail
// order. The existing customer at the lab logs in, so nothing is registered first. Just one alert
// is expected in the whole test, from the search that the lab leaves unanswered.
void tst_OrderWizardEndToEnd::korbDemoEditionPresetStore()
{
    m_language = "English";
    const QString lab = FakeLab::uniqueName("wizardkorb");
    QString why;
    // The copy of the bundle has this lab's address written into it, so unlike the DODI test
    // nothing needs redirecting after the start. An empty path means that copying failed, with the
    // reason in why.
    const QString bundle = testsupport::copyKORBDemoEdition(m_dir.path(), FakeLab::prefixed(FakeLab::shared().http(), lab), &why);
    QVERIFY2(!bundle.isEmpty(), qPrintable(why));
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_controller = demoapplication::start(bundle, "English", std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    GrabbingPresenter alerts(m_folder);

    // Prints picked up at the edition's store.
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup("Prints"));
    const BRPrintsCartItemPtr tens = cart->printsItemForFormat(root->childForProductIDPath("Prints.10x15"));
    QVERIFY(tens);
    // At 1800 by 1200 the picture has the 3 to 2 shape of a 10x15 print.
    carttest::orderPrints(tens, {carttest::writePicture(m_dir.path() + "/a.png", QSize(1800, 1200))}, 2);
    m_controller->changeProductCategory("ShoppingCart");
    ShoppingCartDisplay *screen = display();
    const int pickup = screen->shippingList()->findData(int(TMSShippingStorePickup));
    QVERIFY(pickup >= 0);
    screen->shippingList()->setCurrentIndex(pickup);
    emit screen->shippingList()->activated(pickup);

    click(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 20000));
    QVERIFY(idle());
    // The shipping chosen on the cart screen has to reach the wizard when it opens, because it
    // decides which pages follow the log-in.
    QVERIFY(wizard()->flags().pickup);
    LMLoginPage *login = wizard()->loginPage();
    type(login->emailField(), "anna@example.org");
    type(login->passwordField(), "demo");
    click(login->nextButton());
    QVERIFY(idle());
    QVERIFY2(alerts.alerts.isEmpty(), qPrintable(alerts.alerts.isEmpty() ? QString() : alerts.alerts.first().title + ": " + alerts.alerts.first().message));

    // The preset store, found at the lab by its branch number.
    LMPickupStorePage *store = wizard()->pickupStorePage();
    QCOMPARE(wizard()->window()->currentPage(), store);
    QCOMPARE(store->resultList()->currentText(), QString("Foto Kiel Mitte, Holstenstraße 1, Kiel"));
    QVERIFY(store->nextButton()->isEnabled());
    bool askedByBranch = false;
    // Looks through everything recorded for this lab, since the store is asked for before its page
    // is shown.
    for (const QVariant &record : FakeLab::shared().records(lab))
        askedByBranch = askedByBranch || record.toMap().value("body").toString().contains("4711");
    QVERIFY(askedByBranch);
    grab(wizard()->window(), "store-preset");
    // A search of the lab's stores, and one without matches.
    type(store->searchField(), "Kiel");
    click(store->findButton());
    QVERIFY(idle());
    QVERIFY(store->resultList()->count() >= 1);
    grab(wizard()->window(), "store-results");
    type(store->searchField(), "Atlantis");
    click(store->findButton());
    QVERIFY(idle());
    QCOMPARE(store->errorField()->text(), QString("No matches found"));
    grab(wizard()->window(), "store-none");
    // The lab goes silent: the search ends in an alert and the page works again.
    BRPreferences::preferences()->setValue(1, "BRPrefsConnectTimeout");
    BRPreferences::preferences()->setValue(1, "BRPrefsLowSpeedTimeout");
    QVERIFY(FakeLab::shared().setSwitches(lab, {{"silent", true}}));
    type(store->searchField(), "Kiel");
    click(store->findButton());
    QVERIFY(idle());
    QCOMPARE(alerts.alerts.size(), 1);
    QVERIFY(store->findButton()->isEnabled() && store->searchField()->isEnabled());
    QVERIFY(FakeLab::shared().setSwitches(lab, {{"silent", QVariant()}}));
    // Empty values end the low limits, so the remaining steps to the summary do not run under
    // them.
    BRPreferences::preferences()->setValue(QVariant(), "BRPrefsConnectTimeout");
    BRPreferences::preferences()->setValue(QVariant(), "BRPrefsLowSpeedTimeout");

    // On to the summary with the store found again, paid by invoice.
    type(store->searchField(), "Kiel");
    click(store->findButton());
    QVERIFY(idle());
    QVERIFY(store->nextButton()->isEnabled());
    // The part before the first comma is the store's name: "Foto Kiel Mitte, Holstenstraße 1,
    // Kiel" gives "Foto Kiel Mitte". The summary's address has to begin with it, on a line of its
    // own.
    const QString storeName = store->resultList()->currentText().section(", ", 0, 0);
    // Presses Next on whatever page is shown, so the test does not depend on which pages lie
    // between store and summary. The limit of four keeps a page that refuses to go on from looping
    // for ever; the comparison after the loop then reports where it stopped.
    for (int step = 0; step < 4 && wizard()->window()->currentPage() != wizard()->overviewPage(); ++step) {
        auto *page = qobject_cast<LMOrderPage *>(wizard()->window()->currentPage());
        QVERIFY(page);
        if (page == wizard()->paymentPage()) {
            QComboBox *payments = wizard()->paymentPage()->paymentSelector();
            // Checked before choosing, as choose() would otherwise clear the selector and the
            // failure would show only later, at the summary.
            QVERIFY(payments->findData(int(TMSPaymentInvoice)) >= 0);
            choose(payments, int(TMSPaymentInvoice));
        }
        click(page->nextButton());
        QVERIFY(idle());
    }
    LMOverviewPage *summary = wizard()->overviewPage();
    QCOMPARE(wizard()->window()->currentPage(), summary);
    // The way chosen on the payment page, not merely the pickup.
    QCOMPARE(summary->payment()->text(), QString("Invoice"));
    QVERIFY2(summary->address()->text().startsWith(storeName + u'\n'), qPrintable(summary->address()->text()));
    QVERIFY(summary->address()->text().contains("\n\nPhone: "));
    QVERIFY(!summary->addressBLabel()->isVisible());
    const QString page = summary->webView()->toPlainText();
    QVERIFY2(page.contains(NewOrderController::LM_priceForCartInfo(wizard()->cartTotals(), TMSCartTotal)), qPrintable(page));
    // Still the one alert of the silent search: none of the steps after it brought another.
    QVERIFY(alerts.alerts.size() == 1);
    grab(wizard()->window(), "korb-summary-pickup");
}

// Gives false on failure instead of checking with QVERIFY, which returns without a value and so
// cannot be used in a function that returns one. Callers put the call itself into QVERIFY. The
// bundle has to be complete before the start, so the edit and the mail delivery come first.
bool tst_OrderWizardEndToEnd::startKORB(const QString &lab, const QString &language,
                                        const std::function<void(QVariantMap &)> &edit, bool mail)
{
    m_language = language;
    QString why;
    // A folder per lab name, because this runs for several tests and rows that share m_dir, and
    // each needs a fresh copy of the bundle.
    const QString folder = m_dir.path() + "/" + lab;
    const QString bundle = QDir().mkpath(folder) ? testsupport::copyKORBDemoEdition(
                                                        folder, FakeLab::prefixed(FakeLab::shared().http(), lab), &why)
                                                  : QString();
    if (bundle.isEmpty()) {
        qWarning("%s", qPrintable(why));
        return false;
    }
    if (edit) {
        QVariantMap info = PropertyList::fromFile(bundle + "/Contents/Info.plist").value_or(QVariant()).toMap();
        edit(info);
        if (!PropertyList::writeXmlFile(info, bundle + "/Contents/Info.plist"))
            return false;
    }
    // Mail delivery needs both sides: the edition has to offer it and the lab's shop has to know
    // it. If the bundle cannot be changed, the lab is not asked at all.
    if (mail && (!testsupport::offerKORBMailDelivery(bundle) || !FakeLab::shared().setSwitches(lab, {{"korb_mail", true}})))
        return false;
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_controller = demoapplication::start(bundle, language, std::make_unique<QuietServices>());
    return bool(m_controller);
}

// Gives null when the group, the format, the paper or the shipping is not to be had, so the
// caller's QVERIFY stops the test before it clicks anything. The cart is filled before the screen
// is shown, so the screen opens with the prints in it.
ShoppingCartDisplay *tst_OrderWizardEndToEnd::korbPrintsInTheCart(int shipping, const QString &paper)
{
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    if (!cart->allowChangeToGroup("Prints"))
        return nullptr;
    const BRPrintsCartItemPtr tens = cart->printsItemForFormat(root->childForProductIDPath("Prints.10x15"));
    if (!tens)
        return nullptr;
    const QString picture = carttest::writePicture(m_dir.path() + "/a.png", QSize(1800, 1200));
    carttest::orderPrints(tens, {picture}, 2);
    if (!paper.isEmpty()) {
        // Papers are children of the format: "matte" leads to the product Prints.10x15.matte. The
        // picture takes the paper by that product's dispname attribute, not by the word used in
        // the path.
        const BRProductPtr chosen = root->childForProductIDPath("Prints.10x15." + paper);
        if (!chosen)
            return nullptr;
        // The paper goes with the picture's print info, as the prints screen gives it one.
        tens->setPrintInfo(LMPrintInfo::printInfoWithName("crop", tens->format(), LMPrintOperationCrop, {}), picture);
        tens->setPaperTypeForImageAtPath(chosen->attribute("dispname"), picture);
        // Read back at once, since a paper that was not taken would otherwise show only in the
        // order at the lab.
        if (tens->paperTypeForImageAtPath(picture) != chosen->attribute("dispname"))
            return nullptr;
    }
    m_controller->changeProductCategory("ShoppingCart");
    ShoppingCartDisplay *screen = display();
    QComboBox *list = screen->shippingList();
    if (list->findData(shipping) < 0)
        return nullptr;
    choose(list, shipping);
    return screen;
}

// True means that the wizard opened and came to rest, not that the log-in was accepted. An alert
// on the way does not make it false, which the test of the shop's message relies on. Callers look
// at the current page to see whether the log-in went through.
bool tst_OrderWizardEndToEnd::openAndLogInAtKORB()
{
    click(display()->orderButton());
    if (!QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 20000) || !idle())
        return false;
    LMLoginPage *login = wizard()->loginPage();
    type(login->emailField(), "anna@example.org");
    type(login->passwordField(), "demo");
    click(login->nextButton());
    return idle();
}

void tst_OrderWizardEndToEnd::korbShopMessageAndStates_data()
{
    languageRows();
}

void tst_OrderWizardEndToEnd::korbShopMessageAndStates()
{
    QFETCH(QString, language);
    const QString lab = FakeLab::uniqueName("wizardkorbmail");
    // The shop greets every new session with a message.
    QVERIFY(FakeLab::shared().setSwitches(lab, {{"korb_session_message", "Closed on 24 December."}}));
    QVERIFY(startKORB(lab, language));
    GrabbingPresenter alerts(m_folder);
    QVERIFY(korbPrintsInTheCart(TMSShippingStorePickup));
    alerts.name = "wizard-" + language + "-message-from-shop";
    QVERIFY(openAndLogInAtKORB());
    alerts.name.clear();
    // The message is shown as the shop's, and the log-in stands.
    QCOMPARE(alerts.alerts.size(), 1);
    QCOMPARE(alerts.alerts.first().title, language == "de" ? QString("Nachricht vom Shop") : QString("Message from shop"));
    QVERIFY(alerts.alerts.first().message.contains("Closed on 24 December."));
    QVERIFY(wizard()->window()->currentPage() != wizard()->loginPage());

    // The lab's states of the chosen country, as the address page lists
    // them (the demo's prints go by pickup only, so the page is shown here).
    LMAddressPage *address = wizard()->addressPage();
    // The page is filled first and shown second, the two steps taken by hand because the pickup
    // order does not lead here.
    wizard()->configureAddress();
    wizard()->displayView(address);
    QStringList countries;
    // Collects the country codes instead of the names, which differ by language; the list is
    // printed if Germany is missing.
    for (int item = 0; item < address->country()->count(); ++item)
        countries << address->country()->itemData(item).toString();
    QVERIFY2(countries.contains("DE"), qPrintable(countries.join(", ")));
    choose(address->country(), "DE");
    QVERIFY(address->showsStateList());
    // Every German state; the customer's own (Kiel: SH) chosen, none guessed.
    QCOMPARE(address->statePopUp()->count(), 16);
    QCOMPARE(address->statePopUp()->currentData().toString(), QString("SH"));
    QCOMPARE(address->state()->text(), QString("SH"));
    QVERIFY(address->statePopUp()->findData("BY") >= 0);
    choose(address->statePopUp(), "BY");
    // The list and the text field beside it have to agree: choosing from the list writes the code
    // into the field.
    QCOMPARE(address->state()->text(), QString("BY"));
    grab(wizard()->window(), "korb-address-states");
    // Another country: its own states, none of Germany's.
    QVERIFY(address->country()->findData("AT") >= 0);
    choose(address->country(), "AT");
    // The old list must be gone and the old code with it. Keeping BY would put a Bavarian state
    // into an Austrian address.
    QVERIFY(address->statePopUp()->findData("BY") < 0);
    QVERIFY(address->state()->text() != "BY");
}

// An order on disc goes through the same wizard, but the coupon only travels with it. The account
// page of the lab does not fill the address here, so the test also sees what the address page does
// with a customer it knows nothing about.
void tst_OrderWizardEndToEnd::korbDiscPickupMarksTheCoupon()
{
    const QString lab = FakeLab::uniqueName("wizardkorbdisc");
    QVERIFY(startKORB(lab, "English"));
    GrabbingPresenter alerts(m_folder);
    ShoppingCartDisplay *screen = korbPrintsInTheCart(TMSShippingStorePickup);
    QVERIFY(screen);
    choose(screen->transferField(), int(ShoppingCartDisplay::CDOrder));
    // Pickup is chosen again after changing to disc, so that it is the last choice made before the
    // order whatever the change did to the shipping. The protocol and then the wizard are both
    // asked whether they took the order as one on disc.
    choose(screen->shippingList(), int(TMSShippingStorePickup));
    QVERIFY(LMProtocolController::sharedController()->networkProtocol()->isCDOrder());
    click(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 20000));
    QVERIFY(idle());
    QVERIFY(wizard()->flags().cdOrder);
    // Up to six presses of Next, filling in whichever page turns up. On the address page Next is
    // pressed twice: once without a state, which must be refused, and once at the end of the loop
    // after a state is chosen.
    for (int step = 0; step < 6 && wizard()->window()->currentPage() != wizard()->couponPage(); ++step) {
        auto *page = qobject_cast<LMOrderPage *>(wizard()->window()->currentPage());
        QVERIFY(page);
        if (page == wizard()->loginPage()) {
            type(wizard()->loginPage()->emailField(), "anna@example.org");
            type(wizard()->loginPage()->passwordField(), "demo");
        } else if (page == wizard()->addressPage() && wizard()->addressPage()->firstname()->text().isEmpty()) {
            type(wizard()->addressPage()->firstname(), "Anna");
            type(wizard()->addressPage()->lastname(), "Berg");
            type(wizard()->addressPage()->street(), "Hafenweg 3");
            type(wizard()->addressPage()->zip(), "24103");
            type(wizard()->addressPage()->city(), "Kiel");
            // The operator's states, none guessed for a customer the lab
            // has not told us of: Next asks for one.
            LMAddressPage *address = wizard()->addressPage();
            QVERIFY(address->showsStateList());
            QCOMPARE(address->statePopUp()->count(), 16);
            QCOMPARE(address->state()->text(), QString());
            click(page->nextButton());
            QVERIFY(idle());
            QCOMPARE(wizard()->window()->currentPage(), address);
            QCOMPARE(address->errorField()->text(), QString("Please choose a state."));
            grab(wizard()->window(), "korb-disc-address-no-state");
            choose(address->statePopUp(), "SH");
        }
        click(page->nextButton());
        QVERIFY(idle());
    }
    LMCouponPage *coupon = wizard()->couponPage();
    QCOMPARE(wizard()->window()->currentPage(), coupon);
    // Marks the place in the lab's records, so that only requests made after this point are
    // searched for a coupon check.
    const int before = FakeLab::shared().records(lab).size();
    type(coupon->couponCode(), "SPRING5");
    click(coupon->validateButton());
    QVERIFY(idle());
    // Marked for the disc, never checked at the lab.
    for (const QVariant &record : FakeLab::shared().records(lab).mid(before))
        QVERIFY(!record.toMap().value("body").toString().contains("checkCoupon"));
    auto *korb = dynamic_cast<KORBProtocol *>(LMProtocolController::sharedController()->networkProtocol());
    QVERIFY(korb);
    QCOMPARE(korb->couponCode(), QString("SPRING5"));
    QVERIFY(alerts.alerts.isEmpty());
}

// Matte prints sent by mail and paid by card, from the cart screen to the
// lab: the order the lab receives names the card, the paper, the delivery
// and the address the customer chose.
void tst_OrderWizardEndToEnd::korbMailOrderByCard()
{
    const QString lab = FakeLab::uniqueName("wizardkorbcard");
    QVERIFY(startKORB(lab, "English", nullptr, true));
    // Shown, for clicks where the customer clicks.
    m_controller->mainWindow()->resize(800, 600);
    m_controller->mainWindow()->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_controller->mainWindow()));
    BRPreferences::preferences()->setValue(true, LMOrderFolder::KeepFilesKey);
    GrabbingPresenter alerts(m_folder);

    ShoppingCartDisplay *screen = korbPrintsInTheCart(TMSShippingMail, "matte");
    QVERIFY(screen);
    choose(screen->transferField(), int(ShoppingCartDisplay::Online));
    choose(screen->shippingList(), int(TMSShippingMail));

    USER_CLICK(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return wizard()->window() && wizard()->window()->isVisible(); }, 20000));
    QVERIFY(idle());
    QVERIFY(!wizard()->flags().pickup);
    QCOMPARE(wizard()->window()->currentPage(), static_cast<QWidget *>(wizard()->loginPage()));
    // The walk makes its checks in a function of its own, and a failed one returns only from
    // there. The test therefore asks whether it has failed and leaves, instead of going on from a
    // page it did not expect.
    orderwizard::walkToTheSummary(wizard(), alerts,
                                  {"anna@example.org", "demo", QString(), QString(), TMSPaymentCreditCard});
    if (QTest::currentTestFailed())
        return;
    LMOverviewPage *summary = wizard()->overviewPage();
    QCOMPARE(summary->payment()->text(), QString("Credit card"));
    LMAddressPage *address = wizard()->addressPage();
    // Taken from the page instead of written down here, so the summary and the order are compared
    // with what the customer saw.
    const QString street = address->street()->text(), zip = address->zip()->text();
    QVERIFY(!street.isEmpty() && !zip.isEmpty());
    QVERIFY2(summary->address()->text().contains(street), qPrintable(summary->address()->text()));
    // The customer's state, named as the lab names it; its code goes out.
    QCOMPARE(address->state()->text(), QString("SH"));
    const QStringList lines = summary->address()->text().split(u'\n');
    // Compared line by line, so that the letters SH inside another word do not count. The page
    // holds the code, the summary shows the name.
    QVERIFY2(lines.contains("Schleswig-Holstein") && !lines.contains("SH"), qPrintable(summary->address()->text()));
    grab(wizard()->window(), "korb-summary-mail-card");

    const int before = FakeLab::shared().records(lab).size();
    USER_CLICK(summary->nextButton());
    // The checked cast gives null if the order is finished by something other than an upload;
    // uploadFinishes then gets that null.
    auto *upload = dynamic_cast<LMOrderUpload *>(
        static_cast<CartDisplayAdapter *>(m_controller->screens().cartDisplay.get())->finishing());
    orderwizard::uploadFinishes(upload);
    if (QTest::currentTestFailed())
        return;

    // The order as the lab received it.
    QStringList orders;
    for (const QVariant &record : FakeLab::shared().records(lab).mid(before))
        if (const QString body = record.toMap().value("body").toString(); body.contains("startOrder"))
            orders << body;
    // One press of the button must place one order, not two.
    QCOMPARE(orders.size(), 1);
    const QString order = orders.first();
    // Gets the content of the first element with this name, whatever namespace prefix or
    // attributes it has: paymentID around 3 gives "3". The match is the shortest one and may run
    // over line breaks. The word boundary keeps a longer name that begins the same way from
    // matching. A missing element gives an empty text, which fails the comparisons below.
    const auto field = [&](const QString &name) {
        const QRegularExpressionMatch match =
            QRegularExpression("<(?:\\w+:)?" + name + "\\b[^>]*>(.*?)</(?:\\w+:)?" + name + ">",
                               QRegularExpression::DotMatchesEverythingOption).match(order);
        return match.hasMatch() ? match.captured(1) : QString();
    };
    QCOMPARE(field("shippingID"), QString("1"));
    QCOMPARE(field("paymentID"), QString("3"));
    const QString payment = field("paymentInfo");
    QVERIFY2(payment.contains("4111111111111111") && payment.contains("Anna Berger"), qPrintable(payment));
    // The paper chosen as "matte" goes out under the shop's own word for it.
    QCOMPARE(field("paperType"), QString("matt"));
    const QString shippedTo = field("shippingAddress");
    QVERIFY2(shippedTo.contains(street) && shippedTo.contains(zip), qPrintable(shippedTo));
    // The code has to be the whole content of the element, so the state's full name would fail
    // here.
    QVERIFY2(QRegularExpression("<(?:\\w+:)?stateProvince\\b[^>]*>SH<").match(shippedTo).hasMatch(), qPrintable(shippedTo));
    QVERIFY(FakeLab::shared().controlState(lab, "korb_uploads").toMap().size() == 1);
    USER_CLICK(upload->finishedPage()->closeButton());
    // Closing the last page hides the wizard's window a little later, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return !wizard()->window()->isVisible(); }, 10000));
    QVERIFY(alerts.alerts.isEmpty());
}

void tst_OrderWizardEndToEnd::dvdSizeWarning_data()
{
    languageRows();
}

void tst_OrderWizardEndToEnd::dvdSizeWarning()
{
    QFETCH(QString, language);
    const QString lab = FakeLab::uniqueName("wizarddvd");
    // The edition has to support DVDs for this warning, so its Info.plist is changed before the
    // application reads it.
    QVERIFY(startKORB(lab, language, [](QVariantMap &info) { info.insert("SupportsDVD", true); }));
    GrabbingPresenter alerts(m_folder);
    ShoppingCartDisplay *screen = korbPrintsInTheCart(TMSShippingStorePickup);
    QVERIFY(screen);
    choose(screen->transferField(), int(ShoppingCartDisplay::CDOrder));
    // More than a DVD holds.
    BRShoppingCart::sharedShoppingCart()->addItem(std::make_shared<OversizedItem>(qint64(4294967296) + 1));
    alerts.name = "wizard-" + language + "-dvd-warning";
    click(screen->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return !alerts.alerts.isEmpty(); }, 20000));
    alerts.name.clear();
    // For German the expected title comes from the application's own translation, so a new wording
    // there needs no change here. English is compared with the fixed text.
    QCOMPARE(alerts.alerts.first().title, language == "de"
                                              ? LMLocalizedString("The estimated amount of data is too large to be burned to DVD")
                                              : QString("The estimated amount of data is too large to be burned to DVD"));
    // Cancel, the default: no window, the cart as it was.
    QVERIFY(!wizard()->window() || !wizard()->window()->isVisible());
    QCOMPARE(BRShoppingCart::sharedShoppingCart()->items().size(), 1);
}

void tst_OrderWizardEndToEnd::missingPicturesAlert()
{
    m_language = "de";
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_controller = demoapplication::start(qEnvironmentVariable("LUMARO_BUNDLE"), "de", std::make_unique<QuietServices>());
    QVERIFY(m_controller);
    GrabbingPresenter alerts(m_folder);
    BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(cart->allowChangeToGroup("Calendars"));
    // This folder is never made, so neither picture can be found when the order starts.
    const QString gone = m_dir.path() + "/moved away";
    cart->addItem(carttest::designedItem(root->childForProductIDPath("Calendars.WallCalendar.A3January"), 1,
                                         {gone + "/wall.png", gone + "/desk.png"}));
    m_controller->changeProductCategory("ShoppingCart");
    alerts.name = "wizard-de-missing-pictures";
    click(display()->orderButton());
    QVERIFY(QTest::qWaitFor([&] { return !alerts.alerts.isEmpty(); }, 20000));
    QCOMPARE(alerts.alerts.first().title, QString("Bilder nicht gefunden"));
    // Every missing picture is listed on its own line with its full path, in the order the item
    // holds them.
    QVERIFY(alerts.alerts.first().message.contains("\n- " + gone + "/wall.png\n- " + gone + "/desk.png"));
    QVERIFY(!wizard()->window()->isVisible());
    // The calendar stays in the cart, so the customer can put the pictures back and order again.
    QCOMPARE(cart->items().size(), 1);
}

QTEST_MAIN(tst_OrderWizardEndToEnd)
#include "tst_OrderWizardEndToEnd.moc"
