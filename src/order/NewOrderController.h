#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "model/protocol/TMSProtocolDelegate.h"
#include "order/LMOrderControl.h"
#include "order/LMOrderTypes.h"
#include "order/LMOrderWizard.h"
#include "preferences/PreferenceControllerDelegate.h"

class BRShoppingCart;
class Error;
class LMAddressPage;
class LMCVVHelpSheet;
class LMCouponPage;
class LMLoginPage;
class LMOrderFinishing;
class LMOrderHost;
class LMOrderWindow;
class LMOverviewPage;
class LMPaymentPage;
class LMPickupStorePage;
class LMProtocolWork;
class PreferenceController;
class QUrl;
class QWidget;
class TMSProtocol;

// The order wizard: chooses the kind of order and its steps from the lab
// protocol and the edition, and walks the customer through them one page at
// a time in its window (log-in, address, pickup store, coupon, payment, then
// the summary, then the upload that LMOrderFinishing builds). Every exchange with
// the lab runs on a worker, one after the other; the pages show that they
// wait, and the results are finished on the main thread. One instance
// serves every order in turn. Main thread only.
class NewOrderController : public QObject,
                           public LMOrderWizard,
                           public TMSProtocolDelegate,
                           public PreferenceControllerDelegate
{
    Q_OBJECT
public:
    using Step = LMOrderControl::Step;

    explicit NewOrderController(QObject *parent = nullptr);
    ~NewOrderController() override;

    // --- What the cart panel calls (LMOrderWizard) ---
    void setDelegate(LMOrderWizardDelegate *delegate) override { m_delegate = delegate; }
    LMOrderWizardDelegate *delegate() const { return m_delegate; }
    // Chooses the order type and its steps and prepares the window. For an
    // online order the lab's payment types are asked first, on the worker.
    void configureOrder() override;
    // Opens the window at its first step once the order is configured, and
    // returns at once; the delegate learns the end from orderFinished().
    void startOrderWithCoupon(const QString &coupon) override;
    void setPreferenceController(QObject *controller) override;
    void setOrderHost(LMOrderHost *host) override { m_host = host; }
    void setFinishing(LMOrderFinishing *finishing) { m_finishing = finishing; }
    LMOrderHost *orderHost() const { return m_host; }

    // --- Order type and step machine ---
    int determineOrderTypeForCurrentProtocol(const QVariantList &paymentTypes);
    void configureInterfaceInformation();
    void performNext();
    void performPrevious();
    void displayView(QWidget *view);
    bool LM_hasInvalidFilesForOrder(QStringList *missing) const;
    void windowWillClose();
    // Runs a step by its name, or its check by its "...Validate" name; false
    // for a name outside the step table.
    bool performStepNamed(const QString &name);
    std::optional<bool> validateStepNamed(const QString &name);
    void runStep(Step step);
    bool validateStep(Step step);
    // Makes step the current one without running it (the finishing steps
    // send the customer back to a page); false when the order has no such step.
    bool returnToStep(Step step);

    // The page actions.
    void loginNext();
    void addressNext() { performNext(); }
    void addressBack() { performPrevious(); }
    void pickupLocationNext() { performNext(); }
    void pickupLocationBack() { performPrevious(); }
    void couponNext() { performNext(); }
    void couponBack() { performPrevious(); }
    void paymentNext() { performNext(); }
    void paymentBack() { performPrevious(); }
    void overviewNext() { performNext(); }
    void overviewBack() { performPrevious(); }

    // --- Log-in and address ---
    void loginUser();
    void configureAddress();
    void addressStateChanged();
    void addressCountryChanged();
    void LM_loadAddress();
    void LM_saveAddress();
    bool validateAddress();
    void setAddressData();
    void selectUserFromAddressBook();
    void createAccount();
    void forgotPassword();
    void preferencesControllerDidEndCreateAccountSheet(PreferenceController *controller, bool success,
                                                       const QString &name, const QString &password) override;
    void showTermsAndConditions();

    // --- Pickup store, coupon, payment ---
    void pickupLocationFind();
    void pickupLocationChangedResult();
    bool LM_fillPickupLocationViewsWithShopIniAtPath(const QString &path, Error *error);
    void couponValidate();
    bool configurePaymentView();
    void paymentMethodChanged();
    bool validatePayment();
    void setPaymentData();
    void paymentCCCVVInfo();
    void dismissCCCVVInfo();
    void openBrowser();
    void LM_updateSummary();

    // --- Summary ---
    // Fills the summary step's page and writes its overview; the page shows
    // once the lab's totals are in, or the step is refused with an alert
    // when the overview cannot be written.
    void configureOverview();
    // The money texts of the cart totals last asked for (the summary's).
    void LM_addShoppingCartPricesToInfoParams(QVariantMap &info) const;
    static QString LM_priceForCartInfo(const QVariantMap &totals, const QString &key);
    static QString LM_couponPriceForCartInfo(const QVariantMap &totals);

    // --- State, for the finishing steps and tests ---
    int orderType() const { return m_orderType; }
    QString orderTypeKey() const { return m_orderTypeKey; }
    QStringList orderSteps() const;
    int currentStepPosition() const { return m_currentStepPosition; }
    const LMOrderTypes::Flags &flags() const { return m_flags; }
    const QVariantMap &interfaceInformation() const { return m_interfaceInformation; }
    const QVariantMap &userData() const { return m_userData; }
    const QVariantMap &countryList() const { return m_countryList; }
    const QVariantList &pickupLocationResults() const { return m_pickupLocationResults; }
    TMSProtocol *protocol() const { return m_protocol; }
    // Whether an exchange with the lab runs or waits.
    bool isBusy() const;
    // Runs work on the worker; its finishing step is dropped when the order
    // it belongs to has ended.
    void runWork(std::function<std::function<void()>()> work);
    bool isConfigured() const { return m_configured; }

    LMOrderWindow *window() const;
    LMLoginPage *loginPage() const { return m_loginPage; }
    LMAddressPage *addressPage() const { return m_addressPage; }
    LMPickupStorePage *pickupStorePage() const { return m_storePage; }
    LMCouponPage *couponPage() const { return m_couponPage; }
    LMPaymentPage *paymentPage() const { return m_paymentPage; }
    LMCVVHelpSheet *cvvSheet() const { return m_cvvSheet; }
    LMOverviewPage *overviewPage() const { return m_overviewPage; }
    // The lab's last cart totals the wizard asked for.
    const QVariantMap &cartTotals() const { return m_cartTotals; }
    // The info parameters of the last order overview written.
    const QVariantMap &overviewInfo() const { return m_overviewInfo; }

signals:
    // The window closed and the order ended.
    void orderEnded();

private:
    struct LoginResult;
    void awakeFromNib();
    void buildWindow();
    void connectPages();
    void finishConfiguration(const QVariantList &paymentTypes);
    void openWindow();
    void refuseStart(const QString &why);
    void refuseStep();
    void closeWindow();
    // The cart's totals from the lab, then "then" with them (main thread).
    void recalculateCart(std::function<void(const QVariantMap &)> then);
    // The lab's country lists with every country's states, then "then".
    void fetchCountryLists(std::function<void()> then);
    void loginDone(const LoginResult &result);
    void BR_threadFindStoreDone(const std::optional<QVariantList> &stores, const Error &error);
    void BR_threadFindStoreLocationForExternalBranchIDDone(const std::optional<QVariantList> &stores,
                                                           const Error &error);
    void startPresetStoreLookup(const QString &branchID);
    void LM_threadCouponDone(const Error &error);
    void showStoreAddress(const QVariantMap &store);
    QString storeTitle(const QVariantMap &store) const;
    void applyZeroPaymentWhenFree(const QVariantMap &totals);
    // The payment type chosen on the payment page when the lab offers it
    // for this order, else -1.
    int chosenPaymentTag() const;
    // Whether the customer pays that way at the store: a card or account
    // for a pickup whose order carries no such details to the lab.
    bool paidAtTheStore(int tag) const;
    QString chosenCardBrand() const;
    // Says which card or account field cannot pass; true when none.
    bool checkPaymentFields();
    void refuseUnpaidDelivery();
    void LM_writeSummary(const QVariantMap &totals);
    void refuseCountry(const QString &iso);
    QString summaryPaymentText() const;
    QString summaryBillingAddress() const;
    void overviewLinkActivated(const QUrl &url);
    BRShoppingCart *cart() const;

    // Order
    LMOrderWizardDelegate *m_delegate = nullptr;
    LMOrderHost *m_host = nullptr;
    LMOrderFinishing *m_finishing = nullptr;
    QPointer<PreferenceController> m_preferenceController;
    TMSProtocol *m_protocol = nullptr;
    LMProtocolWork *m_work;
    QVariantMap m_orderControl;
    QStringList m_allOrderMethods;
    int m_orderType = -1;
    QString m_orderTypeKey;
    QList<Step> m_orderSteps;
    int m_currentStepPosition = -1;
    LMOrderTypes::Flags m_flags;
    QVariantMap m_interfaceInformation;
    QString m_uploadThread;
    // Each order's number; finishing steps of an ended order are dropped.
    int m_generation = 0;
    bool m_configuring = false;
    bool m_configured = false;
    bool m_abandoned = false;
    bool m_startWhenConfigured = false;
    bool m_windowOpen = false;

    // Log-in and address
    QVariantMap m_userData;
    QVariantMap m_countryList;
    QVariantMap m_extendedCountryList;
    QHash<QString, QVariantMap> m_subdivisions;
    // The edition's address rules per region, read once.
    QVariantMap m_regionRules;
    bool m_listsLoaded = false;

    // Store, coupon, payment
    QVariantList m_pickupLocationResults;
    QVariantList m_paymentTypes;
    QVariantList m_creditCards;
    QVariantMap m_cartTotals;
    QVariantMap m_overviewInfo;

    // Window
    QPointer<LMOrderWindow> m_window;
    LMLoginPage *m_loginPage = nullptr;
    LMAddressPage *m_addressPage = nullptr;
    LMPickupStorePage *m_storePage = nullptr;
    LMCouponPage *m_couponPage = nullptr;
    LMPaymentPage *m_paymentPage = nullptr;
    LMCVVHelpSheet *m_cvvSheet = nullptr;
    LMOverviewPage *m_overviewPage = nullptr;
};
