/*
 * Stands in for the order service so that the wizard can be driven through its pages without a
 * network. WizardFixture writes the resource files, installs a factory that makes the scripted
 * protocol, and only then builds the wizard and hands it the recording delegate, finishing and
 * host. A test sets fields on lab, calls start(), works the pages through the click and type
 * helpers, and waits with idle() before it reads what was recorded. The protocol belongs to the
 * shared controller, so lab is a borrowed pointer that ends with the fixture.
 */
#pragma once

// A lab protocol for the order wizard's tests that answers from fields a
// test sets and records every call it gets (with the thread it came on),
// and the wizard set up on the cart tests' edition with an edition's step
// lists, a scripted alert presenter and an in-memory credential store.
#include <QtTest>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <mutex>

#include "helpers/ScriptedAlertPresenter.h"
#include "model/cart/CartTestSupport.h"

#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/protocol/LMProtocolController.h"
#include "model/protocol/TMSProtocol.h"
#include "order/LMAddressPage.h"
#include "order/LMCVVHelpSheet.h"
#include "order/LMCouponPage.h"
#include "order/LMLoginPage.h"
#include "order/LMOrderFinishing.h"
#include "order/LMOrderHost.h"
#include "order/LMOrderWindow.h"
#include "order/LMOverviewPage.h"
#include "order/LMPaymentPage.h"
#include "order/LMPickupStorePage.h"
#include "order/NewOrderController.h"
#include "platform/CredentialStore.h"
#include "platform/Error.h"
#include "platform/MainThread.h"
#include "platform/PropertyList.h"

namespace wizardtest {

// The call list is guarded by a mutex because the wizard may call from a worker while the test
// reads on the main thread. The answer fields have no lock, so set them before the step that uses
// them, or while no worker is running.
class ScriptedOrderProtocol : public TMSProtocol
{
public:
    // Every call, in order; "name:argument" where the argument matters.
    QStringList calls() const
    {
        // Returns a copy made under the lock, so the caller can walk it while further calls come
        // in.
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Matches by prefix: "setUsesCoupon" finds both "setUsesCoupon:0" and "setUsesCoupon:1", while
    // "setUsesCoupon:1" finds only the second.
    bool called(const QString &prefix) const
    {
        for (const QString &call : calls())
            if (call.startsWith(prefix))
                return true;
        return false;
    }
    void clearCalls()
    {
        // Both lists are emptied under one lock, so no call can land in one of them between the
        // two steps.
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        mainThreadLabCalls.clear();
    }
    // Calls that would reach a real lab and came on the main thread.
    QStringList mainThreadLabCalls;

    bool isCDOrder() override { return disc; }
    int shippingMethod() override { return shipping; }
    std::optional<QVariantList> paymentInfoList() override
    {
        labCall("paymentInfoList");
        return payments;
    }
    std::optional<QVariantList> creditCardList() override
    {
        labCall("creditCardList");
        return cards;
    }
    void createSessionForProductsGroup(const QString &group, Error *error) override
    {
        labCall("createSessionForProductsGroup:" + group);
        // The error is set only when the test has supplied one; otherwise the caller's Error stays
        // as it was, which is how success is told.
        if (!sessionError.isNull())
            setError(error, sessionError);
    }
    std::optional<QVariantMap> countryList() override
    {
        labCall("countryList");
        return countries;
    }
    std::optional<QVariantMap> extendedCountryList() override
    {
        labCall("extendedCountryList");
        return extendedCountries;
    }
    std::optional<QVariantMap> subdivisionsForCountry(const QVariant &country) override
    {
        // Goes through record() and not labCall(), so asking for states on the main thread is not
        // counted as a lab call there.
        record("subdivisionsForCountry:" + country.toString());
        // An unknown country gives an empty map, not nullopt: with the defaults "AT" yields two
        // states and "DE" none.
        return subdivisions.value(country.toString());
    }
    void loginUser(const QVariantMap &login, Error *error) override
    {
        labCall("loginUser:" + login.value(TMSUserEmail).toString());
        // Kept before the error is raised, so a test can look at the data of a refused log-in too.
        // The call list holds only the e-mail.
        lastLogin = login;
        if (!loginError.isNull())
            setError(error, loginError);
    }
    std::optional<QVariantMap> userData() override { return user; }
    std::optional<QVariantMap> sessionResult() override { return session; }
    void closeSession(Error *) override { labCall("closeSession"); }
    void setUsesCoupon(bool uses) override
    {
        record(QStringLiteral("setUsesCoupon:%1").arg(uses));
        couponOn = uses;
    }
    bool usesCoupon() override { return couponOn; }
    void setCouponCode(const QString &code) override { record("setCouponCode:" + code); }
    bool checkCoupon(const QString &code, Error *error) override
    {
        // Checking a code does not switch the coupon on; the totals change only after
        // setUsesCoupon(true). The comparison is exact, so "save5" is refused when goodCoupon is
        // "SAVE5".
        labCall("checkCoupon:" + code);
        if (code != goodCoupon) {
            setError(error, Error::withTexts(TMSErrorDomain, 30, "coupon unknown", "This coupon is not valid."));
            return false;
        }
        return true;
    }
    bool markCouponButDontCheck(const QString &code, Error *) override
    {
        record("markCouponButDontCheck:" + code);
        return true;
    }
    std::optional<QVariantMap> calculateCart(BRShoppingCart *) override
    {
        record("calculateCart");
        // Both labs report what a coupon takes off as a positive amount.
        const qlonglong coupon = couponOn ? couponCents : 0;
        // The two rules differ only when the coupon exceeds the products. With 1990 + 490 and a
        // coupon of 500 both give 1980; with 2200 the products-only rule gives 0 + 490 = 490, the
        // other 2480 - 2200 = 280. Neither total drops below zero.
        const qlonglong total = couponOnProductsOnly ? std::max<qlonglong>(0, productCents - coupon) + shippingCents
                                                     : std::max<qlonglong>(0, productCents + shippingCents - coupon);
        QVariantMap totals{{TMSCartProducts, productCents}, {TMSCartShipping, shippingCents},
                           {TMSCartCoupon, coupon},        {TMSCartTotal, total}};
        // The VAT entry is left out at 0, so a test can also cover totals without that key. The
        // amount is not added to the total.
        if (vatCents)
            totals.insert(TMSCartVATTotal, vatCents);
        return totals;
    }
    void setUsesZeroPayment() override { record("setUsesZeroPayment"); }
    std::optional<QVariantList> pickupStoreListForFindMask(const QString &mask, int method, Error *error) override
    {
        labCall(QStringLiteral("pickupStoreListForFindMask:%1:%2").arg(mask).arg(method));
        // A set storeError wins over both store lists, and the call is recorded before it fails.
        if (!storeError.isNull()) {
            setError(error, storeError);
            return std::nullopt;
        }
        return method == 2 ? presetStores : stores;
    }
    void setPickupLocationID(const QString &id) override
    {
        record("setPickupLocationID:" + id);
        pickupLocation = id;
    }
    std::optional<QVariantMap> readShopIniFileAtPath(const QString &path, Error *error) override
    {
        record("readShopIniFileAtPath");
        // An empty map stands for an unreadable file, so the default fixture reports error 5 here
        // until a test fills shopIni.
        if (shopIni.isEmpty()) {
            setError(error, Error::withTexts(TMSErrorDomain, 5, "ShopIni unreadable: " + path));
            return std::nullopt;
        }
        return shopIni;
    }
    void setShippingAddress(const QVariantMap &address) override
    {
        record("setShippingAddress");
        shippingAddress = address;
    }
    void setPaymentType(int type) override
    {
        record(QStringLiteral("setPaymentType:%1").arg(type));
        payment = type;
    }
    int paymentType() override { return payment; }
    void setPaymentData(const QVariantMap &data) override
    {
        record("setPaymentData");
        paymentData = data;
    }
    // Types 5 to 8 inclusive are paid through a form; none of the default payments 1, 2 and 3 is.
    bool formBasedPayment(int type) override { return type >= 5 && type <= 8; }
    bool carriesPaymentDataForShipping(int method) override { return !cardsByMailOnly || method == TMSShippingMail; }
    QUrl formURLForPayment(int) override
    {
        labCall("formURLForPayment");
        return formURL;
    }
    void stopUpload(const QVariant &, Error *) override { record("stopUpload"); }
    int performUpdate(Error *) override
    {
        labCall("performUpdate");
        // labCall() has released the mutex by now, so a hook that blocks this thread does not stop
        // the test from reading calls().
        if (beforeUpdate)
            beforeUpdate();
        return updateResult;
    }

    // Runs on the log-in's worker before the update check (a test may hold it there).
    std::function<void()> beforeUpdate;
    int updateResult = 0;

    bool disc = false;
    int shipping = TMSShippingMail;
    // A lab whose orders carry card and account details only when sent by mail.
    bool cardsByMailOnly = false;
    // Takes a coupon off the products only, never off the shipping.
    bool couponOnProductsOnly = false;
    QVariantList payments{1, 2, 3};
    QVariantList cards{QVariantMap{{"display_string", "Visa"}, {"brand", "VISA"}},
                       QVariantMap{{"display_string", "Mastercard"}, {"brand", "MC"}}};
    QVariantMap countries{{"DE", "Germany"}, {"AT", "Austria"}};
    QVariantMap extendedCountries;
    QHash<QString, QVariantMap> subdivisions{{"AT", QVariantMap{{"W", "Wien"}, {"T", "Tirol"}}}};
    QVariantMap user{{"firstname", "Anna"}, {"lastname", "Bond"}, {"street", "Holstenstr. 1"}, {"zip", "24103"},
                     {"city", "Kiel"}, {"iso_country", "DE"}, {"company_name", ""}};
    QVariantMap session;
    Error sessionError, loginError, storeError;
    QVariantMap lastLogin;
    QString goodCoupon = "SAVE5";
    qlonglong productCents = 1990, shippingCents = 490, couponCents = 500, vatCents = 0;
    bool couponOn = false;
    QVariantList stores;
    QVariantList presetStores;
    QVariantMap shopIni;
    QString pickupLocation;
    QVariantMap shippingAddress;
    // Stays -1 until setPaymentType() is called, which tells "not chosen" from any type in the
    // default list.
    int payment = -1;
    QVariantMap paymentData;
    QUrl formURL;

private:
    void record(const QString &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls << call;
    }
    void labCall(const QString &call)
    {
        // Appends to m_calls itself because record() takes the same non-recursive mutex and would
        // deadlock if called from here.
        std::lock_guard lock(m_mutex);
        m_calls << call;
        if (platform::isMainThread())
            mainThreadLabCalls << call;
    }
    // Mutable because calls() is const and still has to lock.
    mutable std::mutex m_mutex;
    QStringList m_calls;
};

class RecordingDelegate : public LMOrderWizardDelegate
{
public:
    // Takes the address of the fixture's pointer, not its value: the delegate is built before the
    // fixture's constructor body fills in lab.
    explicit RecordingDelegate(ScriptedOrderProtocol **lab) : m_lab(lab) {}
    void orderFinished() override
    {
        // The calls are copied at this moment, so a test can tell what had reached the lab before
        // the order finished from what came after.
        ++finished;
        if (*m_lab)
            callsAtFinish = (*m_lab)->calls();
    }
    void reloadData() override { ++reloaded; }
    int finished = 0;
    int reloaded = 0;
    QStringList callsAtFinish;

private:
    ScriptedOrderProtocol **m_lab;
};

class RecordingFinishing : public LMOrderFinishing
{
public:
    QWidget *configureOverview() override
    {
        ++overviews;
        // QPointer goes null when the label is deleted elsewhere, so a later call makes a new one
        // instead of handing out a dead widget.
        if (!page)
            page = new QLabel("summary");
        return page;
    }
    void uploadAndOrder() override { ++uploads; }
    QPointer<QLabel> page;
    int overviews = 0;
    int uploads = 0;
};

class RecordingOrderHost : public LMOrderHost
{
public:
    void cartViewEditItem(const BRCartItemPtr &) override {}
    void cartViewDeleteItem(const BRCartItemPtr &) override {}
    void showShoppingCart() override {}
    QWidget *termsPanel() override
    {
        ++termsShown;
        if (!panel)
            panel = new QLabel("terms");
        return panel;
    }
    void orderOutTermsPanel() override
    {
        // Only hides the panel; the next termsPanel() hands out the same label again.
        if (panel)
            panel->hide();
    }
    void openUrl(const QUrl &url) override { opened << url; }
    QPointer<QLabel> panel;
    int termsShown = 0;
    QList<QUrl> opened;
    // If a parent widget has already deleted the panel, the QPointer is null and this delete does
    // nothing.
    ~RecordingOrderHost() override { delete panel; }
};

inline QVariantMap demoOrderControl()
{
    const QString path = QString::fromLocal8Bit(qgetenv("LUMARO_TEST_SOURCE_DIR")) +
                         "/../resources/Resources/orderControl.plist";
    // A file that cannot be read gives an empty map, and the fixture then writes no
    // orderControl.plist.
    return PropertyList::fromFile(path).value_or(QVariant()).toMap();
}

// The wizard on the cart tests' edition with the demo's step lists (or
// others), the scripted lab as the edition's protocol.
class WizardFixture
{
public:
    explicit WizardFixture(const QVariantMap &infoKeys = {}, const QVariantMap &orderControl = demoOrderControl(),
                           const QByteArray &shopIni = {})
        : edition(infoKeys)
    {
        // Both resource files are written before the controller and the wizard exist, so whatever
        // those read at construction is already in place.
        const QString resources = Bundle::main().resourcePath();
        if (!orderControl.isEmpty())
            PropertyList::writeXmlFile(orderControl, resources + "/orderControl.plist");
        if (!shopIni.isEmpty())
            testsupport::writeFile(resources + "/ShopIni.xml", shopIni);
        CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory([](LMProtocolController::ProtocolKind) -> std::unique_ptr<TMSProtocol> {
            return std::make_unique<ScriptedOrderProtocol>();
        });
        // The cast holds because the factory set just above makes nothing but
        // ScriptedOrderProtocol. It must be set before networkProtocol() is asked.
        lab = static_cast<ScriptedOrderProtocol *>(LMProtocolController::sharedController()->networkProtocol());
        wizard = std::make_unique<NewOrderController>();
        wizard->setDelegate(&delegate);
        wizard->setFinishing(&finishing);
        wizard->setOrderHost(&host);
    }
    ~WizardFixture()
    {
        // The wizard goes first, while its delegate, finishing, host and protocol still exist. lab
        // is cleared before the reset so that the delegate cannot follow it afterwards. Removing
        // the factory keeps the scripted protocol out of later tests.
        wizard.reset();
        lab = nullptr;
        LMProtocolController::resetForTests();
        LMProtocolController::setProtocolFactory(nullptr);
    }

    // configureOrder and startOrderWithCoupon as the cart panel calls them,
    // then waits for the first page.
    bool start()
    {
        wizard->configureOrder();
        wizard->startOrderWithCoupon(QString());
        // Not being busy is not enough, since the window may not have been shown yet. Returns
        // false if the wait times out.
        return QTest::qWaitFor([&] { return !wizard->isBusy() && wizard->window() && wizard->window()->isVisible(); });
    }
    bool idle()
    {
        return QTest::qWaitFor([&] { return !wizard->isBusy(); });
    }
    QWidget *page() const { return wizard->window() ? wizard->window()->currentPage() : nullptr; }
    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    static void type(QLineEdit *field, const QString &text)
    {
        field->clear();
        QTest::keyClicks(field, text);
    }
    bool logIn(const QString &email = "anna@example.com", const QString &password = "s3cret!pw")
    {
        type(wizard->loginPage()->emailField(), email);
        type(wizard->loginPage()->passwordField(), password);
        click(wizard->loginPage()->nextButton());
        // True means only that the wizard has stopped working; a log-in refused through loginError
        // can return true as well.
        return idle();
    }
    void fillAddress(LMAddressPage *p)
    {
        type(p->firstname(), "Anna");
        type(p->lastname(), "Bond");
        type(p->street(), "Holstenstr. 1");
        type(p->zip(), "24103");
        type(p->city(), "Kiel");
        // A country that lists its states wants one chosen.
        if (p->showsStateList() && p->statePopUp()->currentIndex() < 0) {
            // Setting the index from code does not emit activated(), which QComboBox sends only
            // for a user's choice, so the signal is emitted by hand.
            p->statePopUp()->setCurrentIndex(0);
            emit p->statePopUp()->activated(0);
        }
    }

    carttest::CartEdition edition;
    ScriptedAlertPresenter alerts;
    ScriptedOrderProtocol *lab = nullptr;
    RecordingDelegate delegate{&lab};
    RecordingFinishing finishing;
    RecordingOrderHost host;
    std::unique_ptr<NewOrderController> wizard;
};

} // namespace wizardtest
