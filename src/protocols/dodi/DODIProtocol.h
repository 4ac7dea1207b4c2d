#pragma once

#include <atomic>

#include "model/protocol/TMSProtocol.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class BRCartItem;
class BRPrintsCartItem;
class DODICore;
struct DODIUploadState;
class XMLTree;
using XMLTreePtr = std::shared_ptr<XMLTree>;

// Keys of the transfer record the cart keeps for the order head.
inline const QString DODITransferArticleID = QStringLiteral("DODITransferArticleID");
inline const QString DODITransferArticleNo = QStringLiteral("DODITransferArticleNo");
inline const QString DODITransferPrice = QStringLiteral("DODITransferPrice");

// The lab protocol of a DODI 2.0 lab. Reads the edition's exchange
// configuration: which key account serves which product groups, and which
// catalogue product is which article of the lab. It attaches the key accounts'
// article and transfer lists (cached per key account, the bundle's copies
// standing in) to the catalogue, keeps those lists up to date, and answers
// the account, payment, coupon, shipping and total questions of one order.
// Every request goes through one DODICore and blocks its caller.
class DODIProtocol : public TMSProtocol
{
public:
    DODIProtocol();
    ~DODIProtocol() override;

    // The upload's error (in the system's domain) when the lab keeps naming
    // a file that has gone out as often as one may.
    static constexpr int UploadRepeatedFileCode = 8305;

    DODICore &core() { return *m_core; }
    QVariantMap *attributes() override { return &m_attributes; }
    // Group list text -> key account id, in the configuration's order.
    const QList<QPair<QString, QString>> &keyAccounts() const { return m_keyAccounts; }
    // Product ID path -> exchange record.
    const QMap<QString, QVariantMap> &articleMap() const { return m_articleMap; }
    QString masterKeyAccount() const { return m_masterKeyAccount; }

    // ---- Configuration, key accounts and list caches (DODIProtocol.cpp)
    void loadProtocolConfiguration(Error *error) override;
    using TMSProtocol::loadProtocolConfiguration;
    // Never sets the error.
    int setupProducts(const BRProductPtr &root, Error *error) override;
    using TMSProtocol::setupProducts;
    void setControllerURL(const QString &url) { m_controllerURL = url; }
    QString controllerURL() const { return m_controllerURL; }
    void setDocumentTypeDefinitionURL(const QString &url) { m_documentTypeDefinitionURL = url; }
    QString documentTypeDefinitionURL() const { return m_documentTypeDefinitionURL; }
    // The key account of the first group list holding the name; null when none does.
    QString keyAccountForGroup(const QString &group) const;
    std::optional<QStringList> canMixGroup(const QString &group) override;
    void setUpdateTimeInterval(double seconds) override { m_updateInterval = seconds; }
    double updateTimeInterval() const { return m_updateInterval; }
    bool updateAvailable(Error *error) override;
    // 0 nothing changed, 2 an article list changed, 3 a transfer list changed.
    int performUpdate(Error *error) override;
    // Each opens a session of its own; null when a request failed.
    QString articleListForKeyAccount(const QString &keyAccount, Error *error);
    QString transferListForKeyAccount(const QString &keyAccount, Error *error);
    // The cached list of a key account, else the bundle's copy: its "content" element.
    XMLTreePtr articleListContent(const QString &keyAccount);
    XMLTreePtr transferListContent(const QString &keyAccount);
    // Called at each step of writing a cached list: "opened", "written", "committed".
    static void setCacheWriteStepHookForTests(std::function<void(const QString &step)> hook);
    static QString articleListFileName(const QString &keyAccount);
    static QString transferListFileName(const QString &keyAccount);

    // ---- Sessions and account (DODIProtocolCheckout.cpp)
    void createSession(Error *error) override;
    void createSessionForProductsGroup(const QString &group, Error *error) override;
    void closeSession(Error *error) override;
    void loginUser(const QVariantMap &login, Error *error) override;
    bool supportsSecurityQuestion() override { return true; }
    QString securityQuestionForUser(const QVariantMap &user, Error *error) override;
    void requestNewPasswordForUser(const QVariantMap &user, const QString &answer, Error *error) override;
    std::optional<QVariantMap> userData() override;
    void updateUserData(const QVariantMap &userData, Error *error) override;
    void registerUser(const QVariantMap &userData, Error *error) override;
    // The user record as the lab's user elements.
    static QVariantMap labUserFromRecord(const QVariantMap &record);

    // ---- Countries, stores, payment
    std::optional<QVariantList> pickupStoreListForFindMask(const QString &mask, int method, Error *error) override;
    std::optional<QVariantList> shippingMethodPaymentList() override { return std::nullopt; }
    std::optional<QVariantList> paymentInfoList() override;
    std::optional<QVariantList> creditCardList() override;
    std::optional<QVariantMap> countryList() override;
    std::optional<QVariantMap> extendedCountryList() override;
    bool supportsCDOrder() override { return true; }
    bool isCDOrder() override { return m_isCDOrder; }
    void setCDOrder(bool cdOrder) override;
    void setPaymentType(int paymentType) override;
    int paymentType() override { return m_paymentType; }
    // The card or account goes out with mail delivery only (the order's footer).
    bool carriesPaymentDataForShipping(int shippingMethod) override { return shippingMethod == TMSShippingMail; }
    void setPaymentData(const QVariantMap &paymentData) override;
    QVariantMap paymentData() const { return m_paymentData; }
    void setShippingAddress(const QVariantMap &address) override;
    QVariantMap shippingAddress() const { return m_shippingAddress; }
    void setPickupLocationID(const QString &locationID) override { m_locationID = locationID; }
    QString pickupLocationID() const { return m_locationID; }

    // ---- Coupons
    bool needsCouponAfterLogin() override { return false; }
    QStringList couponReductionTypes() override { return {}; }
    void setCouponCode(const QString &code) override { m_coupon = code; }
    QString couponCode() const { return m_coupon; }
    bool checkCoupon(const QString &code, Error *error) override;
    bool markCouponButDontCheck(const QString &, Error *) override { return false; }
    int checkComplexCoupon(const QString &code, Error *error) override;
    int checkComplexCoupon(const QVariant &coupon, Error *error);
    int BR_couponValue() const { return m_couponValue; }
    void setUsesCoupon(bool uses) override { m_usesCoupon = uses; }
    bool usesCoupon() override { return m_usesCoupon; }
    QVariantList couponConditionalValues() const { return m_couponConditionalValues; }
    void setCouponConditionalValues(const QVariantList &coupons) { m_couponConditionalValues = coupons; }

    // ---- Shipping, fees and totals
    void setShippingMethod(int method) override;
    int shippingMethod() override;
    static int LM_tmsShippingMethodForTag(int tag);
    std::optional<QVariantList> availableShippingMethodsForCart(BRShoppingCart *cart) override;
    std::optional<QVariantMap> calculateFeesForGroup(const QString &group, int shippingMethod) override;
    QVariantMap LM_calculateFeesForGroup(const QString &group, int shippingMethod);
    float calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format) override;
    float LM_totalCouponValueForCart(BRShoppingCart *cart);
    std::optional<QVariantMap> calculateCart(BRShoppingCart *cart) override;

    // ---- Disc order text (DODIProtocolOrderTXT.cpp): "order.txt", CR LF lines.
    // The order marker is valid when the disc is written after the upload
    // report. Folder and error are not used.
    QString orderTXTWithCart(const BRShoppingCart &cart, const QString &folder, const QVariant &order, Error *error);
    QString orderTXTHeaderForOrder(const QVariant &order);
    // The payment number the disc order declaration answered.
    void setPaymentNo(const QString &paymentNo) { m_paymentNo = paymentNo; }
    QString paymentNo() const { return m_paymentNo; }
    void setCouponValue(int value) { m_couponValue = value; }

    // ---- Order creation (DODIProtocolOrder.cpp). The wizard's order thread;
    // the frozen order copies of the cart's designs are touched there only.
    // Writes the order images into the folder and records them on the items.
    // A picture that cannot be read or written sets the error, and the order
    // is not declared until a later run succeeds.
    void createOrderImagesForCart(BRShoppingCart *cart, const QString &folder, Error *error) override;
    // Declares the order (online, or as a disc order); the order id's integer value, else the error's code.
    int createOrderForCart(BRShoppingCart *cart, Error *error) override;
    int LM_createOnlineOrderForCart(BRShoppingCart &cart, Error *error);
    // Whether the lab already holds an order declared in this session; an
    // unanswered question is an error.
    bool orderDeclaredInSession(Error *error);
    int LM_createCDOrderForCart(BRShoppingCart &cart, Error *error);
    // "order.txt" in the folder: the lab's own text when the disc order declaration gave one.
    void createOrderXMLForCDOrderWithCart(BRShoppingCart *cart, const QString &folder, const QVariant &order,
                                          Error *error) override;
    // The declaration's head (order values, shipping address) and footer (card or account data).
    QString orderHeadForCart(const BRShoppingCart &cart);
    QString orderFooter() const;
    // The lab's order id of the last declaration; empty when it failed.
    QString orderID() const { return m_orderID; }
    // Bytes of the declared files.
    qint64 totalUploadFilesize() const { return m_totalUploadFilesize; }

    // ---- Upload (DODIProtocolUpload.cpp). Started and stopped on the main
    // thread; the files go out on a thread of the protocol's own, in the order
    // the lab asks for them, and every report reaches the delegate (not owned)
    // queued on the main thread. The handle is the order id.
    QVariant startUpload(TMSProtocolDelegate *delegate, Error *error) override;
    // Ends the exchange under way at once; the lab keeps the order open, so
    // that a new start sends only the files it lacks.
    void stopUpload(const QVariant &upload, Error *error) override;
    // Tells the lab that an order the customer stopped is given up. Called
    // by the session's end; does nothing when no stopped order is open.
    void abortOrderLeftOpen();
    // Whether the upload may go on: the user has not stopped it. Any thread.
    bool BR_continueUpload() const;
    // Bytes the lab had before the file being sent.
    qint64 alreadyUploadedBytes() const;
    // The declaration's results, set by tests that declare through the core.
    void setOrderID(const QString &orderID) { m_orderID = orderID; }
    void setTotalUploadFilesize(qint64 bytes) { m_totalUploadFilesize = bytes; }

    // The lab's code as an error that says what failed. Codes of this client
    // (no answer, an incomplete answer, no key account, a refused payment)
    // have the edition's words ("DODIError_<code>"). A code of the lab has the
    // words the edition's exchange configuration gives for that code of its
    // lab when it came bare or with the very words that entry translates;
    // any other shows the lab's own text with its code, since the same
    // number means something else at another lab.
    Error labError(int code, const QString &labText) const;
    // The same with the lab's text of the last reply.
    Error labError(int code) const;
    // A lab error that came without words gets them as labError says; other errors stay as they are.
    Error described(const Error &error) const;

private:
    // The upload loop, on the upload thread.
    void uploadThread();
    // Sends the files the lab asks for; answers the report that ends the upload.
    std::function<void()> uploadFiles();
    // The customer's stop: the report, the order left open.
    std::function<void()> abortedByUser();
    // The reports, handed to the main thread without waiting.
    void updateLoad(qint64 bytes, double percent);
    void uploadStartedForImage(const QString &path);
    void uploadFinishedSuccessfully(const QVariant &info);
    void uploadFinishedUnsuccessfully(const Error &error);
    void uploadAbortedByUser();
    void reportToDelegate(std::function<void(TMSProtocolDelegate &)> report);
    friend class DODIUploadProgress;

    QString orderTXTProductHeaderForItem(const BRCartItem &item);
    QString orderTXTPhotoProductHeaderForItem(const BRCartItem &item);
    QString orderTXTProductHeaderForPrintsItem(const BRPrintsCartItem &item, const QVariantMap &image);
    QString orderTXTForPhotobookItem(const BRCartItem &item, int index);
    QString orderTXTForCalendarItem(const BRCartItem &item, int index);
    QString orderTXTForPrintsItem(const BRPrintsCartItem &item, const QVariantMap &image, int index);
    QString orderTXTPhotoProductPicturesForItem(const BRCartItem &item, int index);

    // The handshake, then a session for the core's key account.
    void openSession(Error *error);
    XMLTreePtr listContent(const QString &fileName);
    QString previousListText(const QString &fileName);
    bool writeCache(const QString &fileName, const QString &text);
    QString listForKeyAccount(const QString &keyAccount, bool transfers, Error *error);
    QString keyAccountOfWholeGroup(const QString &group) const;
    // The first transfer of the group's key account for the current input
    // source and delivery type at discount level 0; null when none.
    XMLTreePtr matchingTransfer(const QString &group);
    // DODIPrice (cents) and DODIPriceArtID of a product for the attribute table.
    QVariantMap priceInfoOfProduct(const BRProductPtr &product) const;

    std::unique_ptr<DODICore> m_core;
    QList<QPair<QString, QString>> m_keyAccounts;
    QMap<QString, QVariantMap> m_articleMap;
    QString m_masterKeyAccount;
    // Per code of the edition's lab: the text key of the edition's words,
    // and the lab's own words they translate (none: a bare code only).
    struct LabErrorText
    {
        QString key, labWords;
    };
    QMap<int, LabErrorText> m_labErrorTexts;
    QVariantMap m_shippingAddress;
    // Payment data and passwords stay in memory: never logged or written.
    QVariantMap m_paymentData;
    QString m_locationID;
    bool m_usesCoupon = true;
    int m_couponValue = 0;
    QString m_coupon;
    QString m_couponCampaign;
    int m_paymentType = 0;
    QString m_controllerURL;
    QString m_documentTypeDefinitionURL;
    QVariantMap m_attributes;
    QVariantList m_couponConditionalValues;
    bool m_isCDOrder = false;
    double m_updateInterval = 3600;
    QString m_paymentNo;
    QString m_orderID;
    qint64 m_totalUploadFilesize = 0;
    // The order text the lab made for a disc order; empty when it sent none.
    QByteArray m_txtData;
    bool m_orderImagesFailed = false;
    // The session whose last declaration went unanswered: the lab may hold
    // that order, which it keeps per session, so it is asked before another
    // is declared.
    QString m_unansweredDeclarationSession;
    // The lab holds this session's order, whose id its finish will name.
    std::atomic<bool> m_orderInSession = false;
    // Last, so that it ends (and joins the upload thread) before the rest goes.
    std::shared_ptr<DODIUploadState> m_upload;
};
