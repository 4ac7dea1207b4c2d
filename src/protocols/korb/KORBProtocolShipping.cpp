// The shipping method of the order (the program's shipping tags, their KORB
// shipping ids, which methods a cart's products allow) and the coupon.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "designer/BRBook.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMBookCartItem.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

#include <QMutexLocker>
#include <QSet>

#include <algorithm>
#include <array>
#include <utility>

using korbvalues::isList;
using korbvalues::isMap;
using korbvalues::listOf;
using korbvalues::wholeNumber;

namespace {

constexpr int NonTextCouponCode = 666;
// The KORB shipping id that stands in when the products allow no common method.
constexpr int FallbackShippingID = 3;

// Shipping tag -> KORB shipping id.
constexpr std::array<std::pair<int, int>, 4> ShippingIDs = {{
    {TMSShippingStorePickup, 2},
    {TMSShippingMail, 1},
    {TMSShippingMailDHL, 3},
    {TMSShippingDHLExpress, 4},
}};

// Searched in this order; the answer keeps it.
const std::array<std::pair<const char *, const QString *>, 4> ReductionWords = {{
    {"ORDERVAL", &TMSCouponReductionTypeOrderValue},
    {"PAYMENT", &TMSCouponReductionTypePaymentFee},
    {"BASE", &TMSCouponReductionTypeBaseFee},
    {"SHIPPING", &TMSCouponReductionTypeShippingFee},
}};

const QString ShippingIDKeyShipping = QStringLiteral("shippingID");
const QString ProductClassIDKeyShipping = QStringLiteral("productClassID");
const QString PriceKeyShipping = QStringLiteral("price");

// Both coupon entry points use this for a null QString, their sign for a code that is no text. An
// empty but non-null string does not lead here.
Error nonTextCoupon()
{
    return Error::withTexts(TMSErrorDomain, NonTextCouponCode, LMLocalizedString(QStringLiteral("Operation failed")),
                            LMLocalizedString(QStringLiteral("Cannot check non-string coupons")));
}

// Answers an empty map for a null product or one without protocol data, so that callers can look
// up a key without checking either.
QVariantMap protocolParameters(const BRProductPtr &product)
{
    const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
    return data ? data->parameters() : QVariantMap();
}

// This id ties a product to its fee records: LM_availableShippingMethodsForClass compares it with
// the productClassID of each record.
int productClassOfShipping(const BRProductPtr &product)
{
    return int(wholeNumber(protocolParameters(product).value(ProductClassIDKeyShipping)));
}

// What ranks a shipping fee record among the others: its one price, or the
// dearest of its quantity tiers.
qlonglong rankingPrice(const QVariantMap &record)
{
    // "prices" comes in two shapes: one map with a price, or a list of tier maps. Tiers of 300,
    // 500 and 400 rank as 500; a value of any other shape ranks as 0.
    const QVariant prices = record.value(QStringLiteral("prices"));
    if (isMap(prices))
        return wholeNumber(prices.toMap().value(PriceKeyShipping));
    // Starting at 0 means that an empty list, or one without a single map in it, still gives a
    // usable rank.
    qlonglong dearest = 0;
    if (isList(prices))
        for (const QVariant &tier : prices.toList())
            if (isMap(tier))
                dearest = std::max(dearest, wholeNumber(tier.toMap().value(PriceKeyShipping)));
    return dearest;
}

} // namespace

// ---- Shipping

int KORBProtocol::korbShippingIDForMethod(int method)
{
    for (const auto &[tag, shippingID] : ShippingIDs)
        if (tag == method)
            return shippingID;
    // The ids in the table are all positive, so a negative answer can stand for an unknown method;
    // setShippingMethod tests for exactly that.
    return -1;
}

// Reads the same table backwards. Its ids differ from one another, so the answer is unambiguous: 3
// gives TMSShippingMailDHL, and an id that is not in the table gives -1.
int KORBProtocol::LM_tmsShippingMethodForTag(int shippingID)
{
    for (const auto &[tag, id] : ShippingIDs)
        if (id == shippingID)
            return tag;
    return -1;
}

// The choice is kept as the KORB id in decimal text, not as the program's tag. shippingMethod and
// checkComplexCoupon both turn that text back into a number.
void KORBProtocol::setShippingMethod(int method)
{
    const int shippingID = korbShippingIDForMethod(method);
    // Leaving before the insert keeps "-1" out of the attribute, which would otherwise go to the
    // lab as the shippingID of the coupon request.
    if (shippingID < 0) {
        LMLogWarn("Shipping method %d unknown: the delivery type stays", method);
        return;
    }
    m_attributes.insert(KORBDeliveryTypeKey, QString::number(shippingID));
}

// Derived from the stored id on each call: after TMSShippingMail was set the attribute holds "1",
// which maps back to TMSShippingMail. A stored id outside the table gives -1.
int KORBProtocol::shippingMethod()
{
    return LM_tmsShippingMethodForTag(int(wholeNumber(m_attributes.value(KORBDeliveryTypeKey))));
}

// Picks the fee records of one product class from the shop model, in the model's order. The
// validity check comes first, so a malformed entry is dropped before its class is compared. A
// class without records gives an empty list.
QVariantList KORBProtocol::LM_availableShippingMethodsForClass(int productClass) const
{
    QVariantList records;
    for (const QVariant &entry : listOf(m_shopModel.value(QStringLiteral("shippingFees")))) {
        if (validPriceModelDictionary(entry) && wholeNumber(entry.toMap().value(ProductClassIDKeyShipping)) == productClass)
            records.append(entry);
    }
    return records;
}

// Answers -1, 0 or 1 by comparing instead of subtracting, because a qlonglong difference can
// overflow or lose its sign when narrowed to int.
int KORBProtocol::LM_intSort(const QVariant &number, const QVariant &otherNumber)
{
    const qlonglong left = wholeNumber(number);
    const qlonglong right = wholeNumber(otherNumber);
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Offers the methods common to the product classes in the cart, plus two extras when the classes
// disagree. Say one class has ids 1 and 3 (price 500) and another 1 and 4 (price 900): 1 is
// common, 4 is the dearest of the rest, and the answer holds the tags of 1, 3 (the fallback) and
// 4. A cart with items but no matching records gives an empty list, not nullopt.
std::optional<QVariantList> KORBProtocol::availableShippingMethodsForCart(BRShoppingCart *cart)
{
    // 1. An empty cart has no shipping.
    if (!cart || cart->isEmpty())
        return std::nullopt;
    // 2. Collect the methods of each class.
    QList<QVariantList> classLists;
    // A class without records is left out, because its empty id set would make inEveryList fail
    // for every id. Two items of the same class add the same list twice, which changes neither the
    // common ids nor the dearest record.
    const auto addClassList = [&](const BRProductPtr &product) {
        const QVariantList records = LM_availableShippingMethodsForClass(productClassOfShipping(product));
        if (!records.isEmpty())
            classLists.append(records);
    };
    // Prints count only when they are marked for ordering and at least one print is wanted; the
    // other cart items count without a condition.
    for (const BRPrintsCartItemPtr &item : cart->prints())
        if (item->willOrder() && printentries::countPrints(item->imagesToOrder()) > 0)
            addClassList(item->product());
    for (const BRCartItemPtr &item : cart->items())
        addClassList(item->product());
    // 3. Each list's ids are gathered once: a shop model may list many records.
    QList<QSet<qlonglong>> idsOfLists;
    for (const QVariantList &records : classLists) {
        QSet<qlonglong> ids;
        for (const QVariant &record : records)
            ids.insert(wholeNumber(record.toMap().value(ShippingIDKeyShipping)));
        idsOfLists.append(ids);
    }
    // Holds idsOfLists by reference, so it may be called only once the loop above has filled it.
    // With no lists it would answer true, but the loops below then have no record to ask about.
    const auto inEveryList = [&idsOfLists](qlonglong shippingID) {
        return std::all_of(idsOfLists.cbegin(), idsOfLists.cend(),
                           [shippingID](const QSet<qlonglong> &ids) { return ids.contains(shippingID); });
    };
    QVariantList methods;
    // Of the uncommon records only the dearest matters (the first of equals),
    // so they are not kept.
    std::optional<QVariantMap> dearest;
    // This 0 does not mean "none yet"; the empty optional does. Without the !dearest test a first
    // uncommon record priced 0 would never be taken, and the fallback would not be added either.
    qlonglong dearestPrice = 0;
    for (const QVariantList &records : classLists) {
        for (const QVariant &entry : records) {
            const QVariantMap record = entry.toMap();
            const qlonglong shippingID = wholeNumber(record.value(ShippingIDKeyShipping));
            if (inEveryList(shippingID)) {
                // A common id occurs in the list of each class, so the same tag arrives here
                // repeatedly; hence the exclusive add.
                extensions::addObjectExclusivly(methods, QVariant(LM_tmsShippingMethodForTag(int(shippingID))));
            } else if (const qlonglong price = rankingPrice(record); !dearest || price > dearestPrice) {
                dearest = record;
                dearestPrice = price;
            }
        }
    }
    // dearest is set exactly when some record's id is missing from another class's list. When the
    // classes offer the same ids, the answer holds those alone.
    if (dearest) {
        // 4. Where a method is missing for some class, add the fallback.
        extensions::addObjectExclusivly(methods, QVariant(LM_tmsShippingMethodForTag(FallbackShippingID)));
        // 5. And the dearest of the methods not offered to all.
        extensions::addObjectExclusivly(
            methods, QVariant(LM_tmsShippingMethodForTag(int(wholeNumber(dearest->value(ShippingIDKeyShipping))))));
    }
    // 6. Sort the methods.
    std::sort(methods.begin(), methods.end(),
              [](const QVariant &left, const QVariant &right) { return LM_intSort(left, right) < 0; });
    // The order is that of the program's tag numbers, not of prices or KORB ids.
    return methods;
}

// ---- Coupons

QStringList KORBProtocol::couponReductionTypes()
{
    // The list is copied while the lock is held, so the caller can go on using its copy while a
    // coupon check replaces the member.
    QMutexLocker lock(&m_couponMutex);
    return m_couponReductionTypes;
}

int KORBProtocol::couponValue()
{
    QMutexLocker lock(&m_couponMutex);
    return m_couponValue;
}

bool KORBProtocol::usesCoupon()
{
    QMutexLocker lock(&m_couponMutex);
    return m_usesCoupon;
}

void KORBProtocol::setUsesCoupon(bool uses)
{
    QMutexLocker lock(&m_couponMutex);
    m_usesCoupon = uses;
}

// The value belonged to the code before, so it goes back to 0 under the same lock; no reader can
// find the new code with the old value still in place between the two steps.
void KORBProtocol::setCouponCode(const QString &code)
{
    QMutexLocker lock(&m_couponMutex);
    m_couponCode = code;
    m_couponValue = 0;
}

QString KORBProtocol::couponCode() const
{
    QMutexLocker lock(&m_couponMutex);
    return m_couponCode;
}

// Takes the code over without asking the lab, and only for a CD order. On false, error is set for
// a null code only; for any other kind of order it is left as it was.
bool KORBProtocol::markCouponButDontCheck(const QString &code, Error *error)
{
    if (code.isNull()) {
        setError(error, nonTextCoupon());
        return false;
    }
    if (!isCDOrder())
        return false;
    setCouponCode(code);
    return true;
}

// Looks for each word anywhere in the text, whatever the case or separators, so one text can give
// several types: "shipping,base" gives the base fee and then the shipping fee. A null text gives
// an empty list.
QStringList KORBProtocol::LM_reductionTypesFromString(const QString &text)
{
    QStringList types;
    for (const auto &[word, type] : ReductionWords)
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            types.append(*type);
    return types;
}

// Answers 1 only for an accepted coupon with a value other than 0. It blocks for a trip to the
// main thread and a service call.
int KORBProtocol::checkComplexCoupon(const QString &code, Error *error)
{
    // 1. A coupon needs a code.
    if (code.isNull()) {
        setError(error, nonTextCoupon());
        return 0;
    }
    // 2. Forget the coupon before.
    {
        // The inner block releases the lock before the main-thread trip and the service call. Held
        // longer, it would stall the coupon getters for that time, and LM_takeCouponReply has to
        // take the same mutex at the end.
        QMutexLocker lock(&m_couponMutex);
        m_couponCode.clear();
        m_couponReductionTypes.clear();
    }
    // 3. Build the request.
    const QStringList inputSource{QStringLiteral("inputSourceID")};
    // Without a session or version parameters the record is built from empty ones, so the request
    // still goes out and the reply decides.
    QVariantMap record = KORBTypes::TCouponValidationData(m_session.value_or(QVariantMap()),
                                                          korbVersionParams(inputSource).value_or(QStringList()));
    record.insert(QStringLiteral("couponCode"), code);
    if (isMostRecentVersion())
        record.insert(QStringLiteral("inputSourceID"), isCDOrder() ? QStringLiteral("1") : QStringLiteral("0"));
    // The cart and its designs live on the main thread.
    QVariantList positions;
    // positions is captured by reference and read right afterwards, so this depends on the call
    // not returning before the main thread has finished the lambda.
    platform::runOnMainThread(
        [this, &positions] { positions = LM_orderPositionsForCart(BRShoppingCart::sharedShoppingCart(), true, false); },
        true);
    WSCoreObject::addNamedArray(positions, QStringLiteral("orderPositions"), record);
    record.insert(QStringLiteral("paymentID"),
                  int(wholeNumber(m_attributes.value(KORBPaymentTypeKey).toMap().value(QStringLiteral("paymentID")))));
    record.insert(QStringLiteral("priceModelID"), currentPriceModel());
    // setShippingMethod stored this id as text; the request carries it as a number.
    record.insert(QStringLiteral("shippingID"), int(wholeNumber(m_attributes.value(KORBDeliveryTypeKey))));
    // 4. Ask the lab.
    const QVariant reply = KORBService::checkCoupon(record);
    LMLogDebug("checkCoupon request=%@ result=%@", KORBService::maskedText(korbvalues::text(record)),
               KORBService::maskedText(korbvalues::text(reply)));
    return LM_takeCouponReply(reply, code, error);
}

// Clears the value before looking at the reply, so a refused coupon answers 0. The lock spans the
// whole method, so that code, value and reduction types change together for any reader.
int KORBProtocol::LM_takeCouponReply(const QVariant &reply, const QString &code, Error *error)
{
    QMutexLocker lock(&m_couponMutex);
    m_couponValue = 0;
    // 5. Keep the coupon the lab accepted.
    if (!LM_errorInResult(reply, error)) {
        const QVariantMap result = reply.toMap();
        // An accepted coupon worth 0 keeps its code and types too, although the method then
        // answers 0.
        m_couponCode = code;
        m_couponValue = int(wholeNumber(result.value(QStringLiteral("value"))));
        // Only a string is searched for reduction words; a reply field of another type counts as
        // no reductions.
        const QVariant reductions = result.value(QStringLiteral("reductionType"));
        m_couponReductionTypes = LM_reductionTypesFromString(reductions.typeId() == QMetaType::QString ? reductions.toString()
                                                                                                       : QString());
    }
    // 6. Tell whether it is worth something.
    return m_couponValue != 0 ? 1 : 0;
}

// False covers a null code, a refusal and a coupon worth nothing; in the last case no refusal has
// been reported through error.
bool KORBProtocol::checkCoupon(const QString &code, Error *error)
{
    return checkComplexCoupon(code, error) != 0;
}
