#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class BRProduct;
class BRShoppingCart;
class Error;
class TMSProtocolDelegate;
using BRProductPtr = std::shared_ptr<BRProduct>;

// Product groups: a cart holds products of one group at a time.
inline const QString TMSProductPrints = QStringLiteral("Prints");
inline const QString TMSProductPosters = QStringLiteral("Poster");
inline const QString TMSProductRivozovo = QStringLiteral("Rivozovo");
inline const QString TMSProductVoriraza = QStringLiteral("Voriraza");
inline const QString TMSProductCalendars = QStringLiteral("Calendars");
inline const QString TMSProductPhotoBooks = QStringLiteral("PhotoBooks");
inline const QString TMSProductFolioPhotoBooks = QStringLiteral("FolioPhotoBooks");

// Log-in and user data.
inline const QString TMSUsername = QStringLiteral("TMSUsername");
inline const QString TMSUserEmail = QStringLiteral("TMSUserEmail");
inline const QString TMSUserPassword = QStringLiteral("TMSUserPassword");
// Country entries.
inline const QString TMSCountryName = QStringLiteral("TMSCountryName");
inline const QString TMSCountryISOCode = QStringLiteral("TMSCountryISOCode");
inline const QString TMSCountryLocaleID = QStringLiteral("TMSCountryLocaleID");
// Cart totals, each in integer cents.
inline const QString TMSCartBase = QStringLiteral("TMSCartBase");
inline const QString TMSCartShipping = QStringLiteral("TMSCartShipping");
inline const QString TMSCartPayment = QStringLiteral("TMSCartPayment");
inline const QString TMSCartProducts = QStringLiteral("TMSCartProducts");
inline const QString TMSCartCoupon = QStringLiteral("TMSCartCoupon");
inline const QString TMSCartTotal = QStringLiteral("TMSCartTotal");
inline const QString TMSCartVATTotal = QStringLiteral("TMSCartVATTotal");
inline const QString TMSCartTotalWithoutPaymentAndCoupon = QStringLiteral("TMSCartTotalWithoutPaymentAndCoupon");
// What a coupon took off the totals, in cents: its value, or less where it
// is worth more than what it may take off. Never negative.
qint64 TMSCartCouponDeducted(const QVariantMap &totals);
// Coupon reduction types.
inline const QString TMSCouponReductionTypeBaseFee = QStringLiteral("B");
inline const QString TMSCouponReductionTypeOrderValue = QStringLiteral("O");
inline const QString TMSCouponReductionTypePaymentFee = QStringLiteral("P");
inline const QString TMSCouponReductionTypeShippingFee = QStringLiteral("S");

inline const QString TMSErrorDomain = QStringLiteral("TMSErrorDomain");

// Shipping tags.
enum TMSShippingMethod : int {
    TMSShippingStorePickup = 0,
    TMSShippingMail = 1,
    TMSShippingMailDHL = 2,
    TMSShippingDHLExpress = 3,
};

// Payment types; 5 to 8 are paid on a web form.
enum TMSPaymentType : int {
    TMSPaymentAtPickup = 0,
    TMSPaymentCreditCard = 1,
    TMSPaymentDebit = 2,
    TMSPaymentInvoice = 3,
    TMSPaymentCashOnDelivery = 4,
    TMSPaymentCreditCardForm = 5,
    TMSPaymentIDEAL = 6,
    TMSPaymentWebBanking = 7,
    TMSPaymentPayPal = 8,
    TMSPaymentNothingToPay = 9,
};

// The price of picture entries on one print format, in cents.
class LMPriceCalculation
{
public:
    virtual ~LMPriceCalculation() = default;
    virtual float calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format) = 0;
};

// Everything the system asks of the photo lab. Every operation has a neutral
// answer here, so that a lab protocol overrides only what its lab supports.
// Money is in integer cents unless said otherwise; "none" is an empty
// optional, a null string or an invalid QVariant. Operations that may take
// long (session, log-in, coupons, stores, order creation) are called on the
// order wizard's worker threads; the rest on the main thread.
class TMSProtocol : public LMPriceCalculation
{
public:
    TMSProtocol();
    ~TMSProtocol() override;

    // Older forms that nothing calls.
    virtual void loadProtocolConfiguration();
    virtual int setupProducts(const BRProductPtr &root);

    virtual void createSessionForProductsGroup(const QString &group, Error *error);
    virtual void registerUser(const QVariantMap &userData, Error *error);
    // -1: no implementation computes it.
    virtual int totalSumForCart(BRShoppingCart *cart);

    // Coupons
    virtual bool needsCouponAfterLogin();
    virtual QStringList couponReductionTypes();
    virtual int couponValue();
    virtual void setCouponCode(const QString &code);
    virtual void setUsesCoupon(bool uses);
    virtual bool markCouponButDontCheck(const QString &code, Error *error);

    // Disc orders
    virtual bool supportsCDOrder();
    virtual bool isCDOrder();
    virtual void setCDOrder(bool cdOrder);

    // Prices
    float calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format) override;
    // The totals under the TMSCart... keys.
    virtual std::optional<QVariantMap> calculateCart(BRShoppingCart *cart);
    // A cart calculation the lab makes itself, in three steps so that only
    // the call runs off the main thread: the request (main thread; none when
    // calculateCart works without the lab, as it does here), the lab's
    // answer (a worker thread) and the totals it gives the cart (main thread).
    virtual std::optional<QVariant> labCartCalculationRequest(BRShoppingCart *cart);
    virtual QVariant askLabForCartCalculation(const QVariant &request);
    virtual std::optional<QVariantMap> applyLabCartCalculation(BRShoppingCart *cart, const QVariant &reply);
    virtual QVariant transferCostForCart(BRShoppingCart *cart);

    // Lab data and updates
    virtual void setUpdateTimeInterval(double seconds);
    virtual bool updateAvailable(Error *error);
    // 0 nothing changed, 1 the extra kind of update, 2 prices changed, 3 the product kind.
    virtual int performUpdate(Error *error);
    virtual void loadProtocolConfiguration(Error *error);
    // Attaches lab data to the catalogue products.
    virtual int setupProducts(const BRProductPtr &root, Error *error);

    // Session and account
    virtual void createSession(Error *error);
    virtual void closeSession(Error *error);
    virtual void loginUser(const QVariantMap &login, Error *error);
    virtual void updateUserData(const QVariantMap &userData, Error *error);
    virtual std::optional<QVariantMap> userData();
    // The user record names the account (TMSUserEmail or TMSUsername).
    virtual QString securityQuestionForUser(const QVariantMap &user, Error *error);
    virtual void requestNewPasswordForUser(const QVariantMap &user, const QString &answer, Error *error);
    // ISO code -> country name.
    virtual std::optional<QVariantMap> countryList();
    // ISO code -> entry with TMSCountryName, TMSCountryISOCode and TMSCountryLocaleID.
    virtual std::optional<QVariantMap> extendedCountryList();
    // Subdivision code -> name.
    virtual std::optional<QVariantMap> subdivisionsForCountry(const QVariant &country);

    // Payment, stores, shipping
    virtual std::optional<QVariantList> paymentInfoList();
    virtual std::optional<QVariantList> pickupStoreListForFindMask(const QString &mask, int method, Error *error);
    virtual std::optional<QVariantList> creditCardList();
    virtual bool usesCoupon();
    virtual bool checkCoupon(const QString &code, Error *error);
    virtual int checkComplexCoupon(const QString &code, Error *error);
    virtual void setShippingMethod(int method);
    virtual int shippingMethod();
    virtual std::optional<QVariantList> shippingMethodPaymentList();
    virtual bool formBasedPayment(int paymentType);
    virtual QUrl formURLForPayment(int paymentType);
    virtual bool formBasedPaymentMadeForOrder(Error *error);
    virtual void setPaymentType(int paymentType);
    virtual int paymentType();
    virtual void setPaymentData(const QVariantMap &paymentData);
    // Whether an order shipped this way carries card or account details to
    // the lab; where it does not, they are paid with at the store.
    virtual bool carriesPaymentDataForShipping(int shippingMethod);
    virtual void setShippingAddress(const QVariantMap &address);
    virtual void setPickupLocationID(const QString &locationID);

    // Order and upload
    virtual int createOrderForCart(BRShoppingCart *cart, Error *error);
    virtual void createOrderImagesForCart(BRShoppingCart *cart, const QString &folder, Error *error);
    virtual void createOrderXMLForCDOrderWithCart(BRShoppingCart *cart, const QString &folder, const QVariant &order,
                                                  Error *error);
    // Starts the upload on a thread of its own; answers a handle for stopping it.
    virtual QVariant startUpload(TMSProtocolDelegate *delegate, Error *error);
    virtual void stopUpload(const QVariant &upload, Error *error);
    virtual void pauseUpload(const QVariant &upload, Error *error);
    virtual void resumeUpload(const QVariant &upload, Error *error);

    // The protocol's state; nullptr when it keeps none.
    virtual QVariantMap *attributes();
    virtual bool supportsSecurityQuestion();
    virtual std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *cart);
    // The groups that may share a cart with group: just the group itself here.
    virtual std::optional<QStringList> canMixGroup(const QString &group);
    virtual std::optional<QVariantMap> calculateFeesForGroup(const QString &group, int shippingMethod);

    // The localized resource of that file name, else the file in the resource
    // folder whether it exists or not.
    virtual QString pathForResourceOfName(const QString &name);
    // The protocol caches' folder, created when missing.
    virtual QString cacheDirectory();
    virtual std::optional<QVariantMap> readShopIniFileAtPath(const QString &path, Error *error);
    virtual std::optional<QVariantMap> sessionResult();
    // Nothing is left to pay (a coupon covers the order).
    virtual void setUsesZeroPayment();
};
