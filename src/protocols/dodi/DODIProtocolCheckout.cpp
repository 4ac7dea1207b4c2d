// The DODI protocol from the log-in to the price summary: sessions, account,
// countries, payment, stores, coupons, shipping and the cart totals.
#include "protocols/dodi/DODIProtocol.h"

#include "protocols/dodi/BRXTCIData.h"
#include "protocols/dodi/DODICore.h"

#include "helpers/LMConfiguration.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMPrintEntry.h"
#include "model/product/BRProduct.h"
#include "platform/Error.h"

#include <algorithm>
#include <cmath>

namespace {

// Negative on purpose: isClientsOwnDODICode takes any code below zero as the client's own, so its
// wording comes from the configuration and not from the lab.
constexpr int kNoKeyAccount = -101;
constexpr int kElementMissing = -1;
// Does not pass through labError; checkComplexCoupon builds this error with its own title and
// text.
constexpr int kNotAText = 666;

const QString kInputSourceAttribute = QStringLiteral("input_source");
const QString kDeliveryTypeAttribute = QStringLiteral("delivery_type");
const QString kDiscountLevelAttribute = QStringLiteral("discount_level");

// Positive, unlike the other codes of the client, so isClientsOwnDODICode has to name it
// explicitly, as it does the payment refusal.
constexpr int kNoAnswer = 1000;
constexpr int kPaymentDataRefused = 613;

const QString kLabAnsweredWithText = QStringLiteral("The lab answered: “%@” (code %d).");
const QString kLabAnsweredWithCode = QStringLiteral("The lab answered with code %d.");

// Which codes are this client's own: its negative codes, the lab that did
// not answer and the payment refusal the protocol itself defines.
bool isClientsOwnDODICode(int code)
{
    return code < 0 || code == kNoAnswer || code == kPaymentDataRefused;
}

bool isPrintsGroup(const QString &group)
{
    // Decides both which item list of the cart counts and the unit of an item's stored price:
    // cents for these groups, currency units for the others.
    return group == TMSProductPrints || group == TMSProductPosters;
}

QList<XMLTreePtr> transfersOf(const XMLTreePtr &content)
{
    return childElements(content ? content->childNamed(QStringLiteral("transfers")) : nullptr, QStringLiteral("transfer"));
}

// Returns whole cents. A missing price, or one that is not a plain integer, counts as 0: " 250 "
// gives 250, while "2.50" gives 0 because toInt accepts no decimals.
int cents(const QVariantMap &priceInfo)
{
    return priceInfo.value(DODIPrice).toString().trimmed().toInt();
}

} // namespace

// Picks the wording from one of three sources: the configuration for the client's own codes, a
// localized text for a lab code in m_labErrorTexts, and otherwise the lab's answer quoted as it
// is. A listed code still gets quoted if the lab sent words other than the expected ones.
Error DODIProtocol::labError(int code, const QString &labText) const
{
    QString text;
    if (isClientsOwnDODICode(code)) {
        // Code -101 looks up "DODIError_-101". Getting the key itself back means there is no text
        // for it, and the error then goes out without a description.
        const QString key = QStringLiteral("DODIError_%1").arg(code);
        text = LMConfiguration::shared()->localizedString(key);
        if (text == key)
            return Error(TMSErrorDomain, code);
    } else if (const auto entry = m_labErrorTexts.constFind(code);
               entry != m_labErrorTexts.constEnd()
               && (labText.trimmed().isEmpty() || labText.trimmed() == entry->labWords)) {
        // The lab's own words, where they came, say what its code meant.
        text = LMLocalizedString(entry->key);
    } else {
        // A code of 42 without text reads "The lab answered with code 42."; with text, the trimmed
        // words are quoted in front of the code.
        text = labText.trimmed().isEmpty() ? LMLocalizedString(kLabAnsweredWithCode, code)
                                           : LMLocalizedString(kLabAnsweredWithText, labText.trimmed(), code);
    }
    QVariantMap userInfo{{Error::LocalizedDescriptionKey, text}};
    // Keeps the lab's words untrimmed under the same key from which described() reads them back.
    if (!labText.isEmpty())
        userInfo.insert(QStringLiteral("text"), labText);
    return Error(TMSErrorDomain, code, userInfo);
}

// Takes the words from the core's last error, so call it straight after the failed request, before
// another one is sent.
Error DODIProtocol::labError(int code) const
{
    return labError(code, m_core->lastErrorText());
}

// Adds a readable description to an error that has only a code. Errors of other domains, code 0
// and errors already described come back unchanged, so applying it twice does no harm.
Error DODIProtocol::described(const Error &error) const
{
    if (error.domain() != TMSErrorDomain || error.code() == 0
        || error.userInfo().contains(Error::LocalizedDescriptionKey))
        return error;
    const Error worded = labError(error.code(), error.code() == kNoAnswer ? QString()
                                                                           : error.userInfo().value(QStringLiteral("text")).toString());
    // Starts from the error's own user info so that additional entries survive; where both maps
    // have a key, the worded one wins.
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(worded.userInfo());
    return Error(error.domain(), error.code(), userInfo);
}

// ---- sessions and account

void DODIProtocol::openSession(Error *error)
{
    // Stands in when the caller passes no error, because the step between the two requests needs a
    // result to test.
    Error local;
    Error *target = error ? error : &local;
    m_core->dodi2_request(target);
    if (target->isNull())
        m_core->session_request(target);
    *target = described(*target);
}

void DODIProtocol::createSession(Error *error)
{
    m_core->setVerbose(true);
    openSession(error);
}

// Opens a session under the key account that covers the whole group. Without one, no request is
// sent and the core goes back to the master key account, so it does not keep the account of an
// earlier group.
void DODIProtocol::createSessionForProductsGroup(const QString &group, Error *error)
{
    const QString keyAccount = keyAccountOfWholeGroup(group);
    if (keyAccount.isNull()) {
        m_core->setKeyAccount(m_masterKeyAccount);
        setError(error, labError(kNoKeyAccount));
        return;
    }
    m_core->setKeyAccount(keyAccount);
    openSession(error);
}

void DODIProtocol::closeSession(Error *error)
{
    // Has to come before the end-of-session request, while the session is still there.
    abortOrderLeftOpen();
    m_core->endsession_request(false, error);
}

// Any non-zero code is a failure, negative ones included. Success resets the caller's error, so an
// old one does not linger.
void DODIProtocol::loginUser(const QVariantMap &login, Error *error)
{
    const int code = m_core->login_request(login.value(TMSUserEmail).toString(), login.value(TMSUserPassword).toString());
    if (code != 0)
        setError(error, labError(code));
    else if (error)
        *error = Error();
}

// A positive code is the lab's refusal. Otherwise the question decides: still null means nothing
// was filled in, and kElementMissing is reported. The test is for null, so an empty but present
// question passes.
QString DODIProtocol::securityQuestionForUser(const QVariantMap &user, Error *error)
{
    QString question;
    const int code = m_core->secquestion_request(&question, user.value(TMSUserEmail).toString());
    if (code > 0)
        setError(error, labError(code));
    // Without an answer from the lab the sheet would ask an empty question.
    else if (question.isNull())
        setError(error, labError(kElementMissing));
    return question;
}

void DODIProtocol::requestNewPasswordForUser(const QVariantMap &user, const QString &answer, Error *error)
{
    // Positive codes are reported; for zero or a negative code the caller's error stays untouched.
    const int code = m_core->secanswer_request(answer, user.value(TMSUserEmail).toString());
    if (code > 0)
        setError(error, labError(code));
}

// Translates the lab's element names into the names the client uses, the reverse of
// labUserFromRecord. The result always holds a map, which is empty if the request filled in
// nothing.
std::optional<QVariantMap> DODIProtocol::userData()
{
    QVariantMap reply;
    m_core->userinfo_request(&reply);
    QVariantMap record;
    // Only three names change; the rest pass through as they are. The newsletter flag also changes
    // type: exactly "yes" becomes true and any other text false.
    for (auto it = reply.cbegin(); it != reply.cend(); ++it) {
        if (it.key() == QLatin1String("email"))
            record.insert(TMSUserEmail, it.value());
        else if (it.key() == QLatin1String("phone"))
            record.insert(QStringLiteral("phoneNumber"), it.value());
        else if (it.key() == QLatin1String("accept_news_letter"))
            record.insert(QStringLiteral("accepts_newsletter"), it.value().toString() == QLatin1String("yes"));
        else
            record.insert(it.key(), it.value());
    }
    return record;
}

// Builds the element map that updateUserData and registerUser send. A new renaming here needs its
// counterpart in userData(), or a record read and sent back loses the field.
QVariantMap DODIProtocol::labUserFromRecord(const QVariantMap &record)
{
    QVariantMap user;
    // Enters each known element as an empty text first, so elements the record does not cover are
    // still present in the request.
    for (const QString &name : DODICore::userElementNames())
        user.insert(name, QStringLiteral(""));
    user.insert(QStringLiteral("email"), record.value(TMSUserEmail).toString());
    user.insert(QStringLiteral("pwd"), record.value(TMSUserPassword).toString());
    for (const char *name : {"street", "city", "zip", "salutation", "sec_question", "sec_answer", "firstname", "lastname",
                             "company_name", "country", "iso_country"})
        user.insert(QLatin1String(name), record.value(QLatin1String(name)).toString());
    user.insert(QStringLiteral("accept_news_letter"),
                record.value(QStringLiteral("accepts_newsletter")).toBool() ? QStringLiteral("yes") : QStringLiteral("no"));
    user.insert(QStringLiteral("phone"), record.value(QStringLiteral("phoneNumber")).toString());
    return user;
}

void DODIProtocol::updateUserData(const QVariantMap &userData, Error *error)
{
    const int code = m_core->userchange_request(labUserFromRecord(userData));
    if (code > 0)
        setError(error, labError(code));
}

// Stricter than updateUserData: a negative code counts as a failure here too.
void DODIProtocol::registerUser(const QVariantMap &userData, Error *error)
{
    const int code = m_core->useradd_request(labUserFromRecord(userData));
    if (code != 0)
        setError(error, labError(code));
}

// ---- countries, stores, payment

std::optional<QVariantList> DODIProtocol::pickupStoreListForFindMask(const QString &mask, int method, Error *error)
{
    QVariantList stores;
    // Only method 1 turns the second argument on; any other value passes false.
    m_core->locationlist_request(mask, method == 1, true, &stores);
    // A lab that did not answer found no stores either: that is an error, not an empty search.
    if (m_core->lastRequestWentUnanswered()) {
        setError(error, labError(kNoAnswer));
        return std::nullopt;
    }
    return stores;
}

// Ids outside the range from TMSPaymentAtPickup to TMSPaymentInvoice become -1 but keep their
// place, so the list stays as long as the lab's. setPaymentType uses the same -1.
std::optional<QVariantList> DODIProtocol::paymentInfoList()
{
    QList<int> ids;
    m_core->paymentinfo_request(&ids);
    QVariantList types;
    for (const int id : std::as_const(ids))
        types.append(id >= TMSPaymentAtPickup && id <= TMSPaymentInvoice ? id : -1);
    return types;
}

std::optional<QVariantList> DODIProtocol::creditCardList()
{
    QVariantList cards;
    m_core->creditcards_request(&cards);
    return cards;
}

std::optional<QVariantMap> DODIProtocol::countryList()
{
    // Read below without a check, which relies on extendedCountryList() returning a map on every
    // path, even if an empty one.
    const std::optional<QVariantMap> extended = extendedCountryList();
    QVariantMap names;
    for (auto it = extended->cbegin(); it != extended->cend(); ++it)
        names.insert(it.key(), it.value().toMap().value(TMSCountryName));
    return names;
}

// Returns the countries keyed by code. For a disc order there is one entry with just a name; the
// lab's entries also carry the ISO code and an empty locale ID.
std::optional<QVariantMap> DODIProtocol::extendedCountryList()
{
    QVariantMap countries;
    // 1. A disc order goes to the edition's own country.
    if (m_isCDOrder) {
        const QString code = m_core->orderCountryCode();
        LMLogDebug("Country code for CD order is %@", code);
        const QString name = LMConfiguration::shared()->localizedString(code);
        LMLogDebug("Country name is %@", name);
        // The name was looked up under the full code, but the key is only the part after the last
        // underscore: "xx_YY" becomes "YY", and "YY" stays as it is.
        const QString key = code.contains(u'_') ? code.section(u'_', -1) : code;
        countries.insert(key, QVariantMap{{TMSCountryName, name}});
        return countries;
    }
    // 2. Ask the lab for its countries.
    m_core->countrylist_request();
    // The request hands nothing back directly; its result is read from the core afterwards. If the
    // text does not parse or has no content element, the map stays empty.
    const XMLTreePtr list = XMLTree::treeWithData(m_core->countryList().toUtf8());
    const XMLTreePtr content = list ? list->descendentNamed(QStringLiteral("content")) : nullptr;
    if (!content)
        return countries;
    for (const XMLTreePtr &child : content->children()) {
        const XMLTreePtr name = child->childNamed(QStringLiteral("name"));
        const XMLTreePtr code = child->childNamed(QStringLiteral("iso_code"));
        // Both elements are needed, one as the key and one to show. If an ISO code comes twice,
        // the later entry replaces the earlier.
        if (!name || !code)
            continue;
        LMLogDebug("country child %@", child->xml());
        countries.insert(code->description(), QVariantMap{{TMSCountryName, name->description()},
                                                         {TMSCountryISOCode, code->description()},
                                                         {TMSCountryLocaleID, QStringLiteral("")}});
    }
    return countries;
}

// Keeps three copies in step: the attribute, which selects prices and transfers, the core's number
// for it, and the flag extendedCountryList() reads. Changing one alone would mix disc and upload
// orders.
void DODIProtocol::setCDOrder(bool cdOrder)
{
    m_attributes.insert(DODIInputSource, cdOrder ? QStringLiteral("1") : QStringLiteral("0"));
    m_core->setInputSource(cdOrder ? 1 : 0);
    m_isCDOrder = cdOrder;
}

void DODIProtocol::setPaymentType(int paymentType)
{
    // An unknown type is stored as -1, for which setPaymentData keeps no data.
    m_paymentType = paymentType >= TMSPaymentAtPickup && paymentType <= TMSPaymentInvoice ? paymentType : -1;
}

// Stores only the fields that belong to the current payment type, so setPaymentType has to run
// first. The old data goes in any case; an empty map or a type other than credit card and debit
// leaves nothing stored.
void DODIProtocol::setPaymentData(const QVariantMap &paymentData)
{
    m_paymentData.clear();
    if (paymentData.isEmpty())
        return;
    if (m_paymentType == TMSPaymentCreditCard) {
        for (const char *key : {"brand", "holder", "number", "month", "year", "cvv"})
            m_paymentData.insert(QLatin1String(key), paymentData.value(QLatin1String(key)));
    } else if (m_paymentType == TMSPaymentDebit) {
        // Debit data is stored under other names than it arrives with: "number" becomes
        // "accountnumber", for example. The card fields above keep theirs.
        m_paymentData.insert(QStringLiteral("holder"), paymentData.value(QStringLiteral("holder")));
        m_paymentData.insert(QStringLiteral("accountnumber"), paymentData.value(QStringLiteral("number")));
        m_paymentData.insert(QStringLiteral("bankname"), paymentData.value(QStringLiteral("bankName")));
        m_paymentData.insert(QStringLiteral("bankcode"), paymentData.value(QStringLiteral("bankCode")));
    }
}

// Replaces the whole address. Empty fields are left out, not stored as empty texts, so a reader
// has to expect missing keys.
void DODIProtocol::setShippingAddress(const QVariantMap &address)
{
    m_shippingAddress.clear();
    for (const char *key : {"city", "iso_country", "country", "firstname", "lastname", "salutation", "street", "zip", "state"}) {
        const QString value = address.value(QLatin1String(key)).toString();
        if (!value.isEmpty())
            m_shippingAddress.insert(QLatin1String(key), value);
    }
}

// ---- coupons

bool DODIProtocol::checkCoupon(const QString &code, Error *error)
{
    QString campaign;
    QVariantList coupons;
    const int result = m_core->couponcheck_request(code, &campaign, &coupons);
    if (result != 0) {
        setError(error, labError(result));
        return false;
    }
    // A valid coupon comes with its entry; none means the lab's answer was
    // incomplete, or that no answer came at all.
    if (coupons.isEmpty()) {
        setError(error, labError(m_core->lastRequestWentUnanswered() ? kNoAnswer : kElementMissing));
        return false;
    }
    setCouponCode(code);
    // The worth depends on the cart, so it stays 0 until the totals are next worked out.
    m_couponValue = 0;
    m_couponCampaign = campaign;
    m_couponConditionalValues = coupons;
    return true;
}

int DODIProtocol::checkComplexCoupon(const QString &code, Error *error)
{
    return checkCoupon(code, error) ? 1 : 0;
}

int DODIProtocol::checkComplexCoupon(const QVariant &coupon, Error *error)
{
    // Tests the actual type, not whether it converts: a number in the variant is refused although
    // it could be turned into text.
    if (coupon.typeId() == QMetaType::QString)
        return checkComplexCoupon(coupon.toString(), error);
    setError(error, Error::withTexts(TMSErrorDomain, kNotAText, QStringLiteral("Operation failed"),
                                     QStringLiteral("Cannot check non-string coupons")));
    return 0;
}

// ---- shipping, fees and totals

void DODIProtocol::setShippingMethod(int method)
{
    if (method == TMSShippingStorePickup || method == TMSShippingMail)
        m_attributes.insert(DODIDeliveryType, QString::number(method));
}

int DODIProtocol::shippingMethod()
{
    // With no delivery type set, the empty text converts to 0, so the answer is method 0 and not
    // -1.
    return LM_tmsShippingMethodForTag(m_attributes.value(DODIDeliveryType).toString().toInt());
}

int DODIProtocol::LM_tmsShippingMethodForTag(int tag)
{
    return tag == 0 || tag == 1 ? tag : -1;
}

// A missing or empty cart gives std::nullopt, while a group without a key account gives an empty
// list. Only transfers of the current input source count, so setCDOrder has to come first.
std::optional<QVariantList> DODIProtocol::availableShippingMethodsForCart(BRShoppingCart *cart)
{
    if (!cart || cart->isEmpty())
        return std::nullopt;
    const QString keyAccount = keyAccountOfWholeGroup(cart->group());
    QList<int> methods;
    if (!keyAccount.isNull()) {
        const QString path = transferListFileName(keyAccount);
        const QString source = m_attributes.value(DODIInputSource).toString();
        for (const XMLTreePtr &transfer : transfersOf(transferListContent(keyAccount))) {
            if (transfer->attributeNamed(kInputSourceAttribute) != source
                || transfer->attributeNamed(kDiscountLevelAttribute) != QLatin1String("0"))
                continue;
            const int deliveryType = transfer->attributeNamed(kDeliveryTypeAttribute).toInt();
            const int method = LM_tmsShippingMethodForTag(deliveryType);
            LMLogDebug("deliver for sourcce %@ is %d -> %d for %@", source, deliveryType, method, path);
            // Types that LM_tmsShippingMethodForTag does not know share a single -1, which sorts
            // to the front: delivery types 1, 0, 1 and 5 give -1, 0, 1.
            if (!methods.contains(method))
                methods.append(method);
        }
    }
    std::sort(methods.begin(), methods.end());
    QVariantList list;
    for (const int method : std::as_const(methods))
        list.append(method);
    return list;
}

// Finds the transfer for the current input source and delivery type at discount level "0"; the
// first match in the list wins. Null means no key account or no match. The attributes are compared
// as text, so "01" would not match "1".
XMLTreePtr DODIProtocol::matchingTransfer(const QString &group)
{
    const QString keyAccount = keyAccountOfWholeGroup(group);
    if (keyAccount.isNull())
        return nullptr;
    const QString source = m_attributes.value(DODIInputSource).toString();
    const QString deliveryType = m_attributes.value(DODIDeliveryType).toString();
    for (const XMLTreePtr &transfer : transfersOf(transferListContent(keyAccount)))
        if (transfer->attributeNamed(kInputSourceAttribute) == source
            && transfer->attributeNamed(kDeliveryTypeAttribute) == deliveryType
            && transfer->attributeNamed(kDiscountLevelAttribute) == QLatin1String("0"))
            return transfer;
    return nullptr;
}

QVariantMap DODIProtocol::LM_calculateFeesForGroup(const QString &group, int shippingMethod)
{
    // Has to come before the lookup, which reads the delivery type from the attributes. The choice
    // stays set after the call, so asking for fees also changes the method later totals use.
    setShippingMethod(shippingMethod);
    const XMLTreePtr transfer = matchingTransfer(group);
    // Without a matching transfer the shipping is 0, which a caller cannot tell from a transfer
    // that costs nothing.
    const int shipping = transfer ? transfer->attributeNamed(QStringLiteral("price")).trimmed().toInt() : 0;
    return {{TMSCartBase, 0}, {TMSCartShipping, shipping}};
}

std::optional<QVariantMap> DODIProtocol::calculateFeesForGroup(const QString &group, int shippingMethod)
{
    return QVariantMap{{TMSCartShipping, LM_calculateFeesForGroup(group, shippingMethod).value(TMSCartShipping)}};
}

// The price depends on the attributes, so the same product can cost something else after
// setCDOrder or setShippingMethod. A missing product or missing protocol data gives an empty map,
// which cents() reads as 0.
QVariantMap DODIProtocol::priceInfoOfProduct(const BRProductPtr &product) const
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    return data ? data->priceInfo(m_attributes).toMap() : QVariantMap();
}

float DODIProtocol::calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format)
{
    // The result is in cents: 30 prints at 9 cents give 270.
    return float(printentries::countPrints(printEntries)) * float(cents(priceInfoOfProduct(format)));
}

// Returns the reduction as a positive number of cents and keeps it in m_couponValue. The coupon
// entries carry their prices as negative numbers, hence the sign changes below. For prints, the
// item prices have to be up to date in cents first, which calculateCart sees to. The cart must not
// be null.
float DODIProtocol::LM_totalCouponValueForCart(BRShoppingCart *cart)
{
    const bool prints = isPrintsGroup(cart->group());
    const auto articleOf = [this](const BRProductPtr &product) {
        return priceInfoOfProduct(product).value(DODIPriceArtID).toString();
    };
    // The items a coupon looks at: the prints items or the cart's items.
    QList<BRCartItemPtr> items;
    if (prints)
        for (const BRPrintsCartItemPtr &item : cart->prints())
            items.append(item);
    else
        items = cart->items();

    // The entries are worked through in order. A conditional value or a quantity coupon adds to
    // the sum; an unconditional value or a percentage sets it.
    float reduction = 0;
    for (const QVariant &value : std::as_const(m_couponConditionalValues)) {
        const QVariantMap coupon = value.toMap();
        const QString type = coupon.value(QStringLiteral("type")).toString();
        const QStringList conditions = coupon.value(QStringLiteral("conditions")).toStringList();
        // Conditions are article IDs. An empty list matches no item, so the branches that mean "no
        // restriction" by it test for that themselves.
        const auto matches = [&](const BRCartItemPtr &item) { return conditions.contains(articleOf(item->product())); };
        if (type == QLatin1String("value")) {
            const float price = coupon.value(QStringLiteral("price")).toString().toFloat();
            if (conditions.isEmpty()) {
                reduction = -price;
                continue;
            }
            // Both sides in cents: a designed product's own price is in currency units.
            float sum = 0;
            for (const BRCartItemPtr &item : std::as_const(items)) {
                if (!matches(item))
                    continue;
                if (prints) {
                    // The cast holds because with prints set the list was filled from
                    // cart->prints() alone. Items not marked for ordering must not raise the
                    // limit.
                    if (static_cast<BRPrintsCartItem &>(*item).willOrder())
                        sum += item->price();
                } else {
                    sum += float(item->count()) * float(cents(priceInfoOfProduct(item->product())));
                }
            }
            // The coupon is worth at most what the matching items cost: with a price of -500,
            // items for 300 cents give 300 and items for 800 give 500.
            reduction += std::min(sum, -price);
        } else if (type == QLatin1String("quantity")) {
            const int minimum = coupon.value(QStringLiteral("minimum_quantity")).toString().toInt();
            int freeLeft = coupon.value(QStringLiteral("free_quantity")).toString().toInt();
            for (const BRCartItemPtr &item : std::as_const(items)) {
                if (!matches(item))
                    continue;
                // The minimum applies to each item, while the free pieces are shared among them.
                // With a minimum of 2 and 3 free, a first item of 4 gets 2 and a second of 3 gets
                // the last 1. An item below the minimum gets 0, not a negative number.
                const int free = std::min(freeLeft, std::max(item->count() - minimum, 0));
                freeLeft -= free;
                reduction += float(free) * float(cents(priceInfoOfProduct(item->product())));
            }
        } else if (type == QLatin1String("percent")) {
            const float percent = coupon.value(QStringLiteral("price")).toString().toFloat();
            float base = 0;
            for (const BRCartItemPtr &item : std::as_const(items)) {
                if (prints)
                    base += item->price();
                else if (conditions.isEmpty() || matches(item))
                    base += float(cents(priceInfoOfProduct(item->product()))) * float(item->count());
            }
            // Rounds down to whole cents: -10 percent on 1995 cents is 199.5 and gives 199.
            reduction = std::floor(base * (percent / -100.0f));
        }
    }
    // calculateCart tests this number to see whether there is anything to deduct, so it has to be
    // refreshed before the total is worked out.
    m_couponValue = int(std::trunc(reduction));
    return reduction;
}

// Updates the prices and transfer info in the cart itself and returns the totals in cents. Only a
// null cart gives std::nullopt; an empty one gets totals with no products and no shipping.
std::optional<QVariantMap> DODIProtocol::calculateCart(BRShoppingCart *cart)
{
    if (!cart)
        return std::nullopt;
    // The steps depend on their order: the coupon sum reads the prints prices that step 1 writes.
    // A designed item of 2 pieces at 1995 cents gets 39.90, while prints keep the plain cents.
    const bool prints = isPrintsGroup(cart->group());
    // 1. Designed products in currency units, prints in cents.
    if (prints)
        for (const BRPrintsCartItemPtr &item : cart->prints())
            item->setObject(qlonglong(calculatedPriceForPrints(printentries::toVariantList(item->imagesToOrder()),
                                                         item->objectForKey(QStringLiteral("product")).value<BRProductPtr>())),
                            QStringLiteral("price"));
    else
        for (const BRCartItemPtr &item : cart->items())
            item->setPrice(float(item->count()) * float(cents(priceInfoOfProduct(item->product()))) / 100.0f);
    // 2. Sum the coupons.
    const float coupon = LM_totalCouponValueForCart(cart);
    LMLogDebug("Coupon Discount Value: %f", double(coupon));
    // 3. Find the shipping of the cart's group; an empty cart ships nothing.
    const XMLTreePtr transfer = cart->isEmpty() ? nullptr : matchingTransfer(cart->group());
    // Stays empty without a transfer and is handed to the cart all the same, so details from an
    // earlier calculation do not remain there.
    QVariantMap transferInfo;
    int shipping = 0;
    if (transfer) {
        transferInfo = {{DODITransferArticleID, transfer->attributeNamed(QStringLiteral("art_id"))},
                        {DODITransferArticleNo, transfer->attributeNamed(QStringLiteral("art_no"))},
                        {DODITransferPrice, transfer->attributeNamed(QStringLiteral("price"))}};
        shipping = transfer->attributeNamed(QStringLiteral("price")).trimmed().toInt();
    }
    cart->setTransferInfo(transferInfo);
    // 4. In 64 bits: cents times counts pass int long before a cart is absurd.
    qint64 products = 0;
    // Prints count only if they are to be ordered. Designed products are summed from the price
    // data, not from the item prices set above, which are in currency units and would need
    // converting back.
    if (prints) {
        for (const BRPrintsCartItemPtr &item : cart->prints())
            if (item->willOrder())
                products += qint64(item->price());
    } else {
        for (const BRCartItemPtr &item : cart->items())
            products += qint64(cents(priceInfoOfProduct(item->product()))) * item->count();
    }
    // 5. Work out the total, less the coupon.
    const qint64 couponCents = qint64(std::trunc(coupon));
    // The coupon lowers the products alone and never the shipping: 1200 for products, a coupon of
    // 1500 and 399 shipping give 0 + 399 = 399.
    qint64 total = products + shipping;
    if (m_couponValue != 0 && m_usesCoupon)
        total = std::max<qint64>(0, products - couponCents) + shipping;
    // The coupon entry holds the full worth, even where the products cost less or m_usesCoupon is
    // off and nothing was deducted. It therefore need not equal the difference between the two
    // totals.
    const QVariantMap totals{{TMSCartShipping, shipping},
                             {TMSCartBase, 0},
                             {TMSCartPayment, 0},
                             {TMSCartCoupon, qlonglong(couponCents)},
                             {TMSCartProducts, qlonglong(products)},
                             {TMSCartTotalWithoutPaymentAndCoupon, qlonglong(products + shipping)},
                             {TMSCartTotal, qlonglong(total)}};
    // 6. Hand back the totals.
    LMLogDebug("%@", totals);
    return totals;
}
