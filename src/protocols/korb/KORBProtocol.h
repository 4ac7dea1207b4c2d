#pragma once

#include "model/protocol/TMSProtocol.h"

#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class BRCartItem;
struct KORBUploadState;
class LMHTTPBody;
class QSizeF;
namespace pugi {
class xml_node;
}

#include <atomic>
#include <functional>
#include <memory>
#include <optional>


// Attribute keys of the KORB protocol (the values are the texts shown).
inline const QString KORBVersionKey = QStringLiteral("KorbVersion");
inline const QString KORBServiceURLKey = QStringLiteral("Service");
inline const QString KORBUploadURLKey = QStringLiteral("Upload");
inline const QString KORBOperatorKey = QStringLiteral("Operator");
inline const QString KORBSessionKey = QStringLiteral("Session");
inline const QString KORBPriceModelKey = QStringLiteral("PriceModel");
inline const QString KORBDeliveryTypeKey = QStringLiteral("DeliveryType");
inline const QString KORBPaymentTypeKey = QStringLiteral("PaymentType");
inline const QString KORBInputSourceIDKey = QStringLiteral("InputSourceID");

// Keys of the preset store file's entry that the order wizard reads.
inline const QString ShopIniLocationNameKey = QStringLiteral("locationName");
inline const QString ShopIniStreetKey = QStringLiteral("street");
inline const QString ShopIniCityKey = QStringLiteral("city");
inline const QString ShopIniZipCodeKey = QStringLiteral("zipCode");
inline const QString ShopIniCountryKey = QStringLiteral("country");
inline const QString ShopIniPhoneNumberKey = QStringLiteral("phone");
inline const QString ShopIniExternalBranchIDKey = QStringLiteral("externalBranchID");

// Edition keys of retailer-branded (ASP) editions that only the KORB protocol reads.
inline const QString LMBundleASPRetailerOpID = QStringLiteral("LMBundleASPRetailerOpID");
inline const QString LMBundleASPExternalRetailerID = QStringLiteral("LMBundleASPExternalRetailerID");
// The namespace URI of the KORB types that the edition's service expects.
inline const QString LMBundleKORBTypesNamespace = QStringLiteral("LMBundleKORBTypesNamespace");

// The lab protocol of KORB order services. The rules every later operation
// builds on: the service version and what it switches on, and the one check
// that turns every reply into success or an error. Main thread unless said.
class KORBProtocol : public TMSProtocol
{
public:
    // Price model ids: upload and disc orders before service version 1.2, and from 1.2 on.
    static inline const QString defaultModel = QStringLiteral("korb");
    static inline const QString defaultModelCD = QStringLiteral("korb_cd");
    static inline const QString mostRecentModel = QStringLiteral("default");
    static constexpr int NoReplyCode = 1000;
    // No answer from the lab (or none it could read): what was asked may have happened.
    static bool isUnanswered(const Error &error);
    // What performUpdate() and compareShopModel() answer.
    enum UpdateKind { ModelUnchanged = 0, FeesChanged = 1, PricesChanged = 2, AssortmentChanged = 3 };

    KORBProtocol();
    ~KORBProtocol() override;

    QVariantMap *attributes() override { return &m_attributes; }
    // The locale the lab is asked in: the operator's, in the interface's
    // language where the operator's "languages" name it.
    QString sessionLocale() const;

    // True when the reply means failure; then error (when given) holds a
    // TMSErrorDomain error with the reply's code, 1000 for no reply. Any thread.
    static bool LM_errorInResult(const QVariant &reply, Error *error);

    // The "KorbVersion" attribute as tenths, rounded down: "1.2" gives 12, absent 10.
    float KORBVersionNumber() const;
    // Version 1.2 exactly (1.25 is, 1.3 is not).
    bool isMostRecentVersion() const;
    // "default" when the version text is "1.2", else the "PriceModel" attribute.
    QString currentPriceModel() const;
    // names on the most recent version, else none.
    std::optional<QStringList> korbVersionParams(const QStringList &names) const;

    // The configured service address with a first "swpservice" made "service" (logged).
    static QString serviceURLFromConfiguration(const QString &url);

    // "tesmor LMA", on ASP editions followed by "_" and the retailer's operator and external ids.
    QString clientName() const;

    // Sessions: called on the order wizard's worker threads.
    void createSession(Error *error) override;
    void createSessionForProductsGroup(const QString &group, Error *error) override;
    void closeSession(Error *error) override;
    std::optional<QVariantMap> sessionResult() override;
    // The open session's record; none without one.
    std::optional<QVariantMap> session() const { return m_session; }

    void setUpdateTimeInterval(double seconds) override { m_updateInterval = seconds; }
    // Yes when the cached shop model is missing or older than the update interval.
    bool updateAvailable(Error *error) override;
    // The cached shop model's file.
    QString cacheFilePath();

    // Reads the edition's configuration (service, operator, article table,
    // product classes) and loads the shop model; on failure the "Lumaro"
    // error 8765 and the attributes unchanged.
    void loadProtocolConfiguration(Error *error) override;
    // Attaches the shop model's prices of the current price model to the
    // catalogue and, unless the edition keeps them, removes the products
    // that got none. Main thread.
    int setupProducts(const BRProductPtr &root, Error *error) override;
    static void BR_DFSRecursive_ZeroOutProductsTree(const BRProductPtr &node);
    static void BR_DFSRecursive_CropProductsTree(const BRProductPtr &node);
    // Fetches the shop model with the open session (or one of its own) and
    // answers its UpdateKind against the current one; with kinds 2 and 3 the
    // catalogue gets the new prices (on the main thread).
    int performUpdate(Error *error) override;

    const QVariantMap &shopModel() const { return m_shopModel; }
    void setShopModel(const QVariantMap &model) { m_shopModel = model; }
    // Article product id -> the article's configuration attributes.
    const QVariantMap &articleMap() const { return m_articleMap; }
    // Product group id -> product class id.
    const QVariantMap &classesMap() const { return m_classesMap; }

    // ---- Shop model and its cache (KORBProtocolModel.cpp)
    // The model from the service (with session, else a session of its own)
    // written to the cache, or else the cache, refreshed first from the
    // edition's shipped copy when that is newer; nullopt when neither is
    // readable. A failed fetch leaves its error in error.
    std::optional<QVariantMap> loadShopModel(Error *error, bool fromOnline, const std::optional<QVariantMap> &session);
    // Every null below becomes "".
    static void replaceNullsWithStringInArray(QVariantList &list);
    static void replaceNullsWithStringInDict(QVariantMap &dict);
    // The UpdateKind of model against current.
    int compareShopModel(const QVariantMap &current, const QVariantMap &model) const;
    // ModelUnchanged, PricesChanged or AssortmentChanged.
    int compareArticles(const QVariantList &current, const QVariantList &articles) const;
    // Whether the "default" entries of prices are all in otherPrices (prices:equal:).
    static bool pricesEqual(const QVariant &prices, const QVariant &otherPrices);
    // The first record of array whose values for keys equal values.
    static std::optional<QVariantMap> findDictionaryWithValues(const QVariantList &values, const QStringList &keys,
                                                               const QVariantList &array);
    // Whether two fee or product class lists agree.
    bool equalDictsInArray(const QVariantList &list, const QVariantList &otherList) const;

    // ---- Fees of the shop model, in cents (KORBProtocolFees.cpp)
    int shippingFeeForShippingID(int shippingID, int productClass, const QString &priceModel, int quantity) const;
    // The shipping method and the quantity play no part.
    int baseFeeForShippingID(int shippingID, int productClass, const QString &priceModel, int quantity) const;
    // 0 unless the payment method's "paymentFees" is one record.
    static int paymentFeeForPayment(const QVariant &payment);
    // Orders fee tiers by "quantity" ascending.
    static bool shippingFeesCompare(const QVariant &tier, const QVariant &otherTier);

    // ---- Disc orders
    bool supportsCDOrder() override { return true; }
    bool isCDOrder() override { return m_isCDOrder; }
    // Before 1.2 also switches the price model; on 1.2 the input source.
    void setCDOrder(bool cdOrder) override;

    // ---- Account, addresses and countries (KORBProtocolAccount.cpp)
    // Each drops the user data first; they come back from a successful reply only.
    void loginUser(const QVariantMap &login, Error *error) override;
    void registerUser(const QVariantMap &userData, Error *error) override;
    void updateUserData(const QVariantMap &userData, Error *error) override;
    std::optional<QVariantMap> userData() override { return m_userData; }
    // Sends an already converted user record.
    void LM_updateUserData(const QVariantMap &user, Error *error);
    bool supportsSecurityQuestion() override { return false; }
    QString securityQuestionForUser(const QVariantMap &user, Error *error) override;
    // The answer is not sent; only a failure is reported.
    void requestNewPasswordForUser(const QVariantMap &user, const QString &answer, Error *error) override;
    // Client user dictionary -> KORB user record with B, P and S addresses (names required).
    QVariantMap LM_TUserFromLMAUser(const QVariantMap &user) const;
    // KORB reply record -> client user dictionary.
    static QVariantMap LM_LMAUserFromTUser(const QVariantMap &reply);
    // The order's delivery address record from an address map in client keys
    // (an empty map: the billing copy as it is).
    void setShippingAddress(const QVariantMap &address) override;
    std::optional<QVariantMap> shippingAddress() const { return m_shippingAddress; }
    // The billing record; may first move the account's shipping address on
    // the server to the delivery address. None when that update fails.
    std::optional<QVariantMap> billingAddress(Error *error);
    std::optional<QVariantMap> countryList() override;
    std::optional<QVariantMap> extendedCountryList() override;
    // Upload orders: the lab's subdivisions; disc orders on 1.2: the edition's state list.
    std::optional<QVariantMap> subdivisionsForCountry(const QVariant &country) override;

    // ---- Pickup stores (KORBProtocolStores.cpp)
    enum StoreSearch { SearchByZip = 0, SearchByCity = 1, SearchByExternalID = 2 };
    // The entries of the preset store file: the last store of its
    // "TLocations" (or "Tlocations") element; error 9999 without one.
    std::optional<QVariantMap> readShopIniFileAtPath(const QString &path, Error *error) override;
    // The lab's stores for the search text; none when the lab fails. Worker thread.
    std::optional<QVariantList> pickupStoreListForFindMask(const QString &mask, int method, Error *error) override;
    void setPickupLocationID(const QString &locationID) override;
    QString pickupLocationID() const { return m_pickupLocationID; }

    // ---- Shipping methods and coupons (KORBProtocolShipping.cpp)
    // Stores the tag's KORB shipping id in "DeliveryType"; a tag outside the table changes nothing.
    void setShippingMethod(int method) override;
    // The tag of "DeliveryType"; -1 for an id outside the table.
    int shippingMethod() override;
    // KORB shipping id -> shipping tag; -1 outside the table.
    static int LM_tmsShippingMethodForTag(int shippingID);
    // Shipping tag -> KORB shipping id; -1 outside the table.
    static int korbShippingIDForMethod(int method);
    // The tags that every product of the cart allows, the fallback of mail
    // via DHL and the dearest other method, ascending; none for an empty cart.
    std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *cart) override;
    // The shipping fee records of the order that belong to the product class.
    QVariantList LM_availableShippingMethodsForClass(int productClass) const;
    // -1, 0 or 1 by the values read as ints.
    static int LM_intSort(const QVariant &number, const QVariant &otherNumber);

    bool needsCouponAfterLogin() override { return true; }
    // The checked coupon's reduction types; empty until a check succeeded.
    QStringList couponReductionTypes() override;
    // In cents, as the lab reported it.
    int couponValue() override;
    bool usesCoupon() override;
    void setUsesCoupon(bool uses) override;
    // Stores the code and sets the coupon value to 0.
    void setCouponCode(const QString &code) override;
    QString couponCode() const;
    // Stores the code unchecked, for a disc order only (an upload order
    // answers false). A null code: error 666.
    bool markCouponButDontCheck(const QString &code, Error *error) override;
    // Asks the lab for the coupon's value against the shared cart: 1 when it
    // gave one, else 0. A refused coupon leaves no code, value or types.
    // Worker thread; the cart is read on the main thread.
    int checkComplexCoupon(const QString &code, Error *error) override;
    bool checkCoupon(const QString &code, Error *error) override;
    // The check's steps after the call: the coupon of the lab's reply to the
    // check of code, or none with the reply's error. Answers as checkComplexCoupon.
    int LM_takeCouponReply(const QVariant &reply, const QString &code, Error *error);
    // "ORDERVAL", "PAYMENT", "BASE", "SHIPPING" in the text, any case, as O, P, B, S in that order.
    static QStringList LM_reductionTypesFromString(const QString &text);
    // ---- Payment, product groups and cart totals (KORBProtocolPayment.cpp)
    // The KORB payment id that stands for "nothing to pay".
    static constexpr int ZeroPaymentID = 100;
    // Whether a shop model record applies to this order: its price model and,
    // on version 1.2, its input source (1 disc order, 0 upload).
    bool validPriceModelDictionary(const QVariant &record) const;
    // Program payment type <-> KORB "paymentID"; unknown ones give 1 and pickup.
    static int KORBPaymentIDForPaymentType(int paymentType);
    static int paymentTypeForKORBPaymentID(int paymentID, bool *known = nullptr);
    // The program types of the payment methods offered for "DeliveryType", in the shop model's order.
    std::optional<QVariantList> paymentInfoList() override;
    std::optional<QVariantList> shippingMethodPaymentList() override { return std::nullopt; }
    // Maps with "brand" and "display_string".
    std::optional<QVariantList> creditCardList() override;
    std::optional<QVariantMap> LM_TCreditCardBrandForName(const QString &name) const;
    bool formBasedPayment(int paymentType) override;
    // Both ask the lab: worker thread.
    QUrl formURLForPayment(int paymentType) override;
    bool formBasedPaymentMadeForOrder(Error *error) override;
    // Stores the matching payment method record under "PaymentType"; without a
    // match the previous record stays. Any type but 9 ends a zero payment.
    void setPaymentType(int paymentType) override;
    int paymentType() override { return m_paymentType; }
    void setUsesZeroPayment() override;
    bool usesZeroPayment() const { return m_usesZeroPayment; }
    // Card or debit details for the stored method; held in memory only and
    // never logged unmasked. An empty map drops them.
    void setPaymentData(const QVariantMap &paymentData) override;
    std::optional<QVariantMap> paymentInfo() const { return m_paymentInfo; }
    // The "paymentID" an order sends: 100 for a zero payment, else the stored method's; 0 without one.
    int orderPaymentID() const;

    std::optional<QStringList> canMixGroup(const QString &group) override;
    // -1 for a class the shop model does not list.
    int LM_classMixIDByClassID(int productClass) const;
    // TMSCartBase and TMSCartShipping in cents, "MultipleShippingFees" when
    // the fee depends on the quantity; none for an unknown shipping tag.
    std::optional<QVariantMap> calculateFeesForGroup(const QString &group, int shippingMethod) override;
    QVariantMap LM_calculateFeesForClass(int productClass, int shippingID) const;

    // In cents.
    float calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format) override;
    // The totals under the TMSCart... keys, in cents: on the lab's server on
    // 1.2 when the edition says so (worker thread: it calls the lab), else
    // from the shop model, then stored in the cart.
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override;
    // An empty map when the lab fails; the cart keeps its totals then.
    std::optional<QVariantMap> calculateCartOnServer(BRShoppingCart *cart);
    // calculateCartOnServer in its three steps; a request only where
    // calculateCart would ask the lab.
    std::optional<QVariant> labCartCalculationRequest(BRShoppingCart *cart) override;
    QVariant askLabForCartCalculation(const QVariant &request) override;
    std::optional<QVariantMap> applyLabCartCalculation(BRShoppingCart *cart, const QVariant &reply) override;
    // The totals of the lab's reply, its items' prices set in the cart; an
    // empty map (logged) when the reply is a failure.
    static std::optional<QVariantMap> LM_cartTotalsFromReply(BRShoppingCart *cart, const QVariant &reply);
    // The identity number of a cart object, the lab's "itemID": unique while the object lives.
    static int cartObjectID(BRCartItem &item);
    // The cart's prints item or designed item of that number; nullptr when none.
    static BRCartItem *cartItemWithID(BRShoppingCart *cart, const QVariant &itemID);
    // ---- Upload of the order files (KORBProtocolUpload.cpp)
    // Error codes of a file's upload (TMSErrorDomain), besides the lab's
    // refusal (666): 8000 plus 7 when the connection failed or broke while
    // sending, 8000 for an address that does not parse (nothing sent), 9000
    // plus libcurl's code when the reply broke off.
    static constexpr int UploadStreamErrorBase = 8000;
    static constexpr int UploadStreamErrorStatus = 7;
    static constexpr int UploadReadErrorBase = 9000;
    static constexpr int UploadRefusedCode = 666;
    // A file name that leaves the order folder, and a file that cannot be read.
    static constexpr int UploadUnsafeFileCode = 8100;
    static constexpr int UploadUnreadableFileCode = 8101;
    static inline const QByteArray UploadBoundary = QByteArrayLiteral("----------------314159265358979323846");

    // The header block of a text part.
    static QByteArray stringMessageWithName(const QString &name);
    // The first header line of the file part.
    static QByteArray fileMessageWithFileName(const QString &fileName);
    // The multipart body of one file (the file itself read as it is sent);
    // false when the file cannot be read.
    static bool postBodyForSession(const QString &sessionID, const QString &path, const QString &folder,
                                   const QByteArray &boundary, LMHTTPBody *body);
    // The order folder joined with path when path names a file inside it
    // (relative, no "..", and inside it once links are resolved); else none.
    static std::optional<QString> orderFilePath(const QString &folder, const QString &path);
    // Sends one order file (path relative to folder) to url; on failure error
    // holds why. Blocks the calling thread (the upload thread) while it runs
    // and reports progress through uploadReportProgress.
    void uploadFile(const QString &sessionID, const QString &path, const QString &folder, const QString &url,
                    Error *error);
    // The reports to the delegate; the upload thread has them performed on
    // the main thread. The end of the upload (info: the lab's order number)
    // resets the order number after telling the delegate.
    virtual void uploadFinishedSuccessfully(const QVariant &info);
    void uploadFinishedUnsuccessfully(const Error &error);
    void uploadOfFileStarted(const QVariantMap &info);
    // The lab wants its web form filled before the order goes on.
    void protocolNeedsFormPayment();
    // Hands [bytes sent of the order, percent] to uploadProgressed on the
    // main thread, without waiting. The upload thread.
    void uploadReportProgress();
    void uploadProgressed(const QVariantList &report);

    void setUploadDelegate(TMSProtocolDelegate *delegate) { m_delegate = delegate; }
    TMSProtocolDelegate *uploadDelegate() const { return m_delegate; }
    qint64 totalUploadFilesize() const { return m_totalUploadFilesize; }
    void setTotalUploadFilesize(qint64 bytes) { m_totalUploadFilesize = bytes; }
    qint64 alreadyUploadedBytes() const { return m_alreadyUploadedBytes; }
    void setAlreadyUploadedBytes(qint64 bytes) { m_alreadyUploadedBytes = bytes; }
    int currentOrderID() const { return m_currentOrderID; }
    void setCurrentOrderID(int orderID) { m_currentOrderID = orderID; }

    // ---- Order images and product meta files (KORBProtocolImages.cpp); the order thread
    // Writes the cut JPEG of every picture of the prints to order as
    // "File_%03d.jpg" from startingCount on; answers how many it wrote.
    int createImagesForPrintsInCart(BRShoppingCart *cart, const QString &folder, int startingCount, Error *error);
    // Writes the images and meta files of every other item; products without
    // a meta file continue the order's running number from startingCount.
    // Answers the number of such products; stops at the first error.
    int createImagesForProductsInCart(BRShoppingCart *cart, const QString &folder, int startingCount, Error *error);
    // One designed product or photo book: images numbered from count (the
    // running number for a product without a meta file, else from 1 in the
    // product's own folder); answers how many images it wrote.
    int createImagesForProductItem(BRCartItem &item, const QString &folder, int count, Error *error);
    // ---- Disc order description (KORBProtocolDiscOrder.cpp); the order thread
    // Writes "order.xml" into folder, describing the files of the order
    // folder (baseDirectory(), else folder); order: the lab's order number,
    // or none (the wizard's disc order). A file of the order that cannot be
    // read fails it, and nothing is written.
    void createOrderXMLForCDOrderWithCart(BRShoppingCart *cart, const QString &folder, const QVariant &order,
                                          Error *error) override;
    // Appends an "article" per print and per designed item, prints first;
    // false (error set) when an order file cannot be read.
    bool LM_addArticlesForCart(BRShoppingCart *cart, pugi::xml_node &items, Error *error);
    // "2/3", "3/4" or "var".
    static QString LM_simpleRatioForImageSize(const QSizeF &size);


    // ---- Order positions (KORBProtocolPositions.cpp); reads the cart: main thread
    // Prints first, then designed items. Order mode (both false): positions
    // with the order files, their sizes in the order folder and source names,
    // and the meta file; coupon mode (forCoupon): the same without sizes,
    // source names or meta file; cart mode (both true): cart items named by
    // "itemID", without pictures.
    QVariantList LM_orderPositionsForCart(BRShoppingCart *cart, bool forCoupon, bool forCart) const;

    // ---- Order creation and upload (KORBProtocolOrder.cpp)
    // TMSErrorDomain codes: the user stopped the upload; no order to upload;
    // the lab asked for one file more often than a file may be sent.
    static constexpr int UploadStoppedCode = 1;
    static constexpr int NoOrderCode = 2;
    static constexpr int UploadRepeatedFileCode = 8102;
    // How often one file is sent (and may fail) before the upload ends.
    static constexpr int MaxFileTries = 3;
    // Creates the order on the lab's server with the positions of the order
    // files and remembers them as the only files it may upload; answers the
    // lab's order number (unchanged when the lab refuses, 0 when the
    // account's addresses could not be updated). The order thread.
    int createOrderForCart(BRShoppingCart *cart, Error *error) override;
    // Writes the order files into folder, which becomes the order folder. The order thread.
    void createOrderImagesForCart(BRShoppingCart *cart, const QString &folder, Error *error) override;
    // Starts the upload thread: "only_upload_korb", or none without an order
    // (code 2) or while an upload runs.
    QVariant startUpload(TMSProtocolDelegate *delegate, Error *error) override;
    // The thread stops at its next check and reports code 1 unless it already failed.
    void stopUpload(const QVariant &upload, Error *error) override;
    // Whether the user stopped the upload. Any thread.
    bool uploadAborted() const;
    // Stops a running upload and waits for its thread, whose reports are then
    // dropped. A subclass's destructor calls it before its own members go:
    // the thread calls virtual functions and reads the protocol's state.
    void endUpload();
    // The names of the files a getOrderResumeInfo reply lists as missing (a
    // lone record counts as a list of one; names without text are left out,
    // each name once); none, with the reply's error, for a failure. Any thread.
    // stopped is asked between names: a reply may list a great many, and the
    // customer's Abort must not wait for them all (none, code 1, once it says so).
    static std::optional<QStringList> LM_missingFilesFromReply(const QVariant &reply, Error *error,
                                                               const std::function<bool()> &stopped = {});
    // The upload thread: passes, form payment, finishing the order, the report.
    void LM_uploadThread(const QVariantMap &attributes);

    // The order's folder (set when its files are written).
    QString baseDirectory() const { return m_baseDirectory; }
    void setBaseDirectory(const QString &folder) { m_baseDirectory = folder; }

private:
    // Whether calculateCart asks the lab: a 1.2 lab with a session, and the edition says so.
    bool calculatesCartOnServer() const;
    QVariantMap cartCalculationRequest(BRShoppingCart *cart);
    // The operator configuration of the open session, fetched once; empty when none.
    QVariantMap opConfiguration();
    QString operatorLocale() const;
    // The operator number: the retailer's on ASP editions, else the operator's "id".
    int operatorNumber() const;

    // The article key of the comparisons: "inputSourceID" on 1.2, else "priceModelID".
    QString matchingKey() const;
    void attachPrices(const BRProductPtr &root);

    QVariantMap m_shopModel;
    QVariantMap m_articleMap;
    QVariantMap m_classesMap;
    QVariantMap m_attributes;
    std::optional<QVariantMap> m_session;
    std::optional<QVariantMap> m_sessionResult;
    std::optional<QVariantMap> m_opConfiguration;
    double m_updateInterval = 0;
    bool m_isCDOrder = false;
    QString m_pickupLocationID;
    // Held in memory only: they carry the password.
    std::optional<QVariantMap> m_userData;
    std::optional<QVariantMap> m_shippingAddress;
    // The coupon: a check runs on a worker thread while the main thread may read the state.
    mutable QMutex m_couponMutex;
    QString m_couponCode;
    bool m_usesCoupon = false;
    int m_couponValue = 0;
    QStringList m_couponReductionTypes;
    int m_paymentType = 0;
    bool m_usesZeroPayment = false;
    // Held in memory only: card and bank data.
    std::optional<QVariantMap> m_paymentInfo;

    // The upload's state: written by the upload thread, the order number also
    // by the order creation.
    TMSProtocolDelegate *m_delegate = nullptr;
    std::atomic<qint64> m_totalUploadFilesize = 0;
    std::atomic<qint64> m_alreadyUploadedBytes = 0;
    std::atomic<int> m_currentOrderID = -1;
    // The session whose startOrder went unanswered: the lab keeps an order
    // per session, so that session is asked before another order is made.
    QString m_unansweredOrderSession;
    // The lab holds this session's order; finishOrder will name its number.
    std::atomic<bool> m_orderInSession = false;
    QString m_baseDirectory;
    // The files the created order declared: the only ones the lab may ask for.
    QSet<QString> m_declaredFiles;
    mutable QMutex m_declaredMutex;

    // The passes until the lab lacks no file; the error that ended them.
    Error LM_uploadPasses(const QString &url, const QVariantMap &session);
    // Tells the delegate on the main thread and waits; false when the upload was stopped meanwhile.
    bool waitForFormPayment();
    void reportOnMainThread(std::function<void()> report);
    // Last, so that it ends (and joins the upload thread) before the rest goes.
    std::shared_ptr<KORBUploadState> m_upload;
};
