// Payment at a KORB lab, the product groups a cart may mix, and the cart
// totals, computed from the shop model or by the lab's server.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLog.h"
#include "model/cart/BRPrintsCartItem.h"
#include "model/cart/BRShoppingCart.h"
#include "model/cart/LMPrintEntry.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "platform/Error.h"

#include <QHash>
#include <QPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <utility>

using korbvalues::isMap;
using korbvalues::listOf;
using korbvalues::wholeNumber;

namespace {

// Translates payment choices between the program's types and the lab's payment ids, decides which
// product groups may share a cart, and works out what a cart costs. The chosen payment lives in
// m_attributes, m_paymentType, m_usesZeroPayment and m_paymentInfo, and the cart calculation reads
// it from there. The delivery type must be stored before a payment is set, and the payment type
// before its data, because each step filters by the one before. calculateCart either adds up the
// shop model's prices itself or sends the cart to the lab and spreads the reply over the cart
// items.
const QString PaymentMethodsKey = QStringLiteral("paymentMethods");
const QString CreditCardBrandsKey = QStringLiteral("creditCardBrands");
const QString PaymentIDKey = QStringLiteral("paymentID");
const QString ShippingIDKeyPayment = QStringLiteral("shippingID");
const QString PriceModelIDKeyPayment = QStringLiteral("priceModelID");
const QString InputSourceIDKey = QStringLiteral("inputSourceID");
const QString ProductClassIDKeyPayment = QStringLiteral("productClassID");
const QString AbstractNameKey = QStringLiteral("abstractName");
const QString MultipleShippingFeesKey = QStringLiteral("MultipleShippingFees");
const QString ItemIDKey = QStringLiteral("itemID");
const QString TotalPriceNetKey = QStringLiteral("totalPriceNet");
// A payment method or fee of this shipping id goes with every shipping method.
constexpr int AnyShippingID = 888;
// A product class of this mix id mixes with every class.
constexpr int AnyClassMixID = 888;

// Program payment type -> KORB "paymentID".
constexpr std::array<std::pair<int, int>, 10> PaymentIDs = {{
    {TMSPaymentAtPickup, 1},
    {TMSPaymentCreditCard, 3},
    {TMSPaymentDebit, 4},
    {TMSPaymentInvoice, 2},
    {TMSPaymentCashOnDelivery, 6},
    {TMSPaymentCreditCardForm, 9},
    {TMSPaymentIDEAL, 10},
    {TMSPaymentWebBanking, 13},
    {TMSPaymentPayPal, 17},
    {TMSPaymentNothingToPay, KORBProtocol::ZeroPaymentID},
}};
// These two ids have to agree with the PaymentIDs table, since setPaymentData compares them with
// the id in the stored payment record. The card form has id 9, so it does not count as a card
// payment there.
constexpr int CardPaymentID = 3;
constexpr int DebitPaymentID = 4;

// The program's shipping tag -> KORB shipping id; -1 outside the table.
int number(const QVariant &value)
{
    return int(wholeNumber(value));
}

// deliveryType is the lab's shipping id as stored under KORBDeliveryTypeKey, not the program's
// shipping method. With a delivery type of 5, methods listed for 5 or for 888 pass and one listed
// for 6 does not.
bool offeredForDelivery(const QVariantMap &method, int deliveryType)
{
    const int shippingID = number(method.value(ShippingIDKeyPayment));
    return shippingID == AnyShippingID || shippingID == deliveryType;
}

// A price in currency units as whole cents. The shop model's prices are whole
// cents; rounding, not cutting, gets them back from their float form (9.90
// is 989.99994 cents as a float).
int cents(float units)
{
    return int(std::lround(double(units) * 100.0));
}

int productClassOf(const BRProtocolData &data)
{
    return number(data.parameters().value(ProductClassIDKeyPayment));
}

} // namespace

// ---- Records of this order

bool KORBProtocol::validPriceModelDictionary(const QVariant &record) const
{
    if (!isMap(record))
        return false;
    const QVariantMap dictionary = record.toMap();
    if (dictionary.value(PriceModelIDKeyPayment).toString() != currentPriceModel())
        return false;
    // Below the most recent version the price model alone decides; the input source is compared
    // only after this point.
    if (!isMostRecentVersion())
        return true;
    // A CD order takes the records of input source 1, any other order those of 0.
    // cartCalculationRequest sends the lab the same pair of values.
    return wholeNumber(dictionary.value(InputSourceIDKey)) == (m_isCDOrder ? 1 : 0);
}

// ---- Payment

int KORBProtocol::KORBPaymentIDForPaymentType(int paymentType)
{
    for (const auto &[type, id] : PaymentIDs)
        if (type == paymentType)
            return id;
    // A type outside the table is treated as payment at pickup, whose id is 1.
    return 1;
}

// The reverse search through the same table. An unknown id also yields pickup, just as the genuine
// id 1 does, so only known tells the two apart; callers that don't care may pass null.
int KORBProtocol::paymentTypeForKORBPaymentID(int paymentID, bool *known)
{
    for (const auto &[type, id] : PaymentIDs)
        if (id == paymentID) {
            if (known)
                *known = true;
            return type;
        }
    if (known)
        *known = false;
    return TMSPaymentAtPickup;
}

// Lists the payment types open to this order: records of the current price model whose shipping id
// fits the stored delivery type. The result always holds a list, which is empty when nothing fits.
std::optional<QVariantList> KORBProtocol::paymentInfoList()
{
    const int deliveryType = number(m_attributes.value(KORBDeliveryTypeKey));
    QVariantList types;
    for (const QVariant &entry : listOf(m_shopModel.value(PaymentMethodsKey))) {
        if (!validPriceModelDictionary(entry) || !offeredForDelivery(entry.toMap(), deliveryType))
            continue;
        const int paymentID = number(entry.toMap().value(PaymentIDKey));
        bool known = false;
        const int type = paymentTypeForKORBPaymentID(paymentID, &known);
        if (!known)
            LMLogWarn("KORB found shipping type %d that we dont understand => using pickup", paymentID);
        // An id outside the table is still listed, as pickup, so the list can hold pickup more
        // than once.
        types.append(type);
    }
    return types;
}

std::optional<QVariantList> KORBProtocol::creditCardList()
{
    const QVariant brands = m_shopModel.value(CreditCardBrandsKey);
    LMLogDebug("building creditCardList with card array: %@", korbvalues::text(brands));
    QVariantList cards;
    for (const QVariant &entry : listOf(brands)) {
        if (!validPriceModelDictionary(entry))
            continue;
        const QVariantMap brand = entry.toMap();
        // The "brand" value is the record's abstractName. setPaymentData later hands it to
        // LM_TCreditCardBrandForName, which searches by that same key, so both sides have to
        // change together.
        cards.append(QVariantMap{{QStringLiteral("brand"), brand.value(AbstractNameKey)},
                                 {QStringLiteral("display_string"), brand.value(QStringLiteral("internationalTitle"))}});
    }
    return cards;
}

// Takes the first record of the current price model whose abstractName equals the name, upper and
// lower case included. The result starts from the service's empty brand record, so fields not
// copied here keep that record's values.
std::optional<QVariantMap> KORBProtocol::LM_TCreditCardBrandForName(const QString &name) const
{
    for (const QVariant &entry : listOf(m_shopModel.value(CreditCardBrandsKey))) {
        if (!validPriceModelDictionary(entry) || entry.toMap().value(AbstractNameKey).toString() != name)
            continue;
        const QVariantMap brand = entry.toMap();
        QVariantMap record = KORBTypes::TCreditCardBrand();
        record.insert(QStringLiteral("ID"), wholeNumber(brand.value(QStringLiteral("ID"))));
        for (const QString &key : {AbstractNameKey, QStringLiteral("internationalTitle"), PriceModelIDKeyPayment})
            record.insert(key, brand.value(key));
        return record;
    }
    return std::nullopt;
}

bool KORBProtocol::formBasedPayment(int paymentType)
{
    // A range test on the enum: a type whose value lies between these two counts as form based, so
    // the order of the enum's values matters here.
    return paymentType >= TMSPaymentCreditCardForm && paymentType <= TMSPaymentPayPal;
}

// The payment type plays no part; the lab answers for the session. Each check that fails logs its
// reason and returns an empty address, which the caller has to test for. When the service address
// is https, an http form is refused; when the service itself is http, either scheme passes.
QUrl KORBProtocol::formURLForPayment(int)
{
    if (!m_session) {
        LMLogError("No payment form without a session");
        return {};
    }
    const QVariant reply = KORBService::getPaymentStatus(*m_session);
    // A reply that is not a map becomes an empty address and ends in the same branch as a reply
    // without the field.
    const QUrl url(isMap(reply) ? reply.toMap().value(QStringLiteral("formBasedPaymentURL")).toString() : QString());
    if (url.isEmpty()) {
        LMLogError("The lab named no payment form");
        return {};
    }
    // The address goes to the browser: nothing but a web page.
    if (!korbvalues::isWebAddress(url)) {
        // Only its scheme: a lab's address may carry the session.
        LMLogError("The lab's payment form is no web address (scheme %@)", url.scheme());
        return {};
    }
    // The form takes the card: as the cart page, never in clear from a service that has TLS.
    if (QUrl(m_attributes.value(KORBServiceURLKey).toString()).scheme() == QLatin1String("https")
        && url.scheme() != QLatin1String("https")) {
        LMLogError("The lab's payment form has no TLS, its service has (host %@)", url.host());
        return {};
    }
    return url;
}

// Reads the payment as made when the lab's status reply carries no error. Without a session the
// question is still sent, with an empty session record.
bool KORBProtocol::formBasedPaymentMadeForOrder(Error *error)
{
    return !LM_errorInResult(KORBService::getPaymentStatus(m_session.value_or(QVariantMap())), error);
}

// Turns the program's type into the lab's id and stores the whole matching shop record, not just
// the id, since the fee calculation and orderPaymentID read from it. The loop runs to the end, so
// of several matching records the last one is kept.
void KORBProtocol::setPaymentType(int paymentType)
{
    const int paymentID = KORBPaymentIDForPaymentType(paymentType);
    const int deliveryType = number(m_attributes.value(KORBDeliveryTypeKey));
    for (const QVariant &entry : listOf(m_shopModel.value(PaymentMethodsKey)))
        if (validPriceModelDictionary(entry) && offeredForDelivery(entry.toMap(), deliveryType)
            && number(entry.toMap().value(PaymentIDKey)) == paymentID)
            m_attributes.insert(KORBPaymentTypeKey, entry);
    m_paymentType = paymentType;
    // A payment chosen later is paid: the order must not claim nothing to pay.
    if (paymentType != TMSPaymentNothingToPay)
        m_usesZeroPayment = false;
}

void KORBProtocol::setUsesZeroPayment()
{
    // Only from version 12 on is an order sent as having nothing to pay. With version 11 it goes
    // out as an invoice, id 2, and setPaymentType clears the zero payment flag on the way.
    if (KORBVersionNumber() >= 12) {
        setPaymentType(TMSPaymentNothingToPay);
        m_usesZeroPayment = true;
        return;
    }
    setPaymentType(TMSPaymentInvoice);
}

// Replaces the payment details as a whole: the old ones are dropped first, so an empty map simply
// clears them. Which fields are read depends on the stored payment record, so setPaymentType has
// to come first.
void KORBProtocol::setPaymentData(const QVariantMap &paymentData)
{
    m_paymentInfo.reset();
    if (paymentData.isEmpty())
        return;
    const int paymentID = number(m_attributes.value(KORBPaymentTypeKey).toMap().value(PaymentIDKey));
    QVariantMap record = KORBTypes::TPaymentInfo();
    // Writes a field only if the caller supplied its key; otherwise the value from the empty
    // TPaymentInfo record stands.
    const auto copy = [&](const QString &field, const QString &key) {
        if (paymentData.contains(key))
            record.insert(field, paymentData.value(key));
    };
    if (paymentID == CardPaymentID) {
        if (const std::optional<QVariantMap> brand = LM_TCreditCardBrandForName(paymentData.value(QStringLiteral("brand")).toString()))
            record.insert(QStringLiteral("ccBrand"), *brand);
        copy(QStringLiteral("ccCode"), QStringLiteral("cvv"));
        copy(QStringLiteral("ccMonth"), QStringLiteral("month"));
        copy(QStringLiteral("ccYear"), QStringLiteral("year"));
        copy(QStringLiteral("holder"), QStringLiteral("holder"));
        copy(QStringLiteral("number"), QStringLiteral("number"));
    } else if (paymentID == DebitPaymentID) {
        for (const QString &key : {QStringLiteral("holder"), QStringLiteral("number"), QStringLiteral("bankName"),
                                   QStringLiteral("bankCode")})
            copy(key, key);
    } else {
        // Other payments carry no details. m_paymentInfo stays unset, and cartCalculationRequest
        // then leaves paymentInfo out.
        return;
    }
    m_paymentInfo = record;
}

int KORBProtocol::orderPaymentID() const
{
    // The flag comes before the stored record, so the zero payment id is sent even when the shop
    // model lists no such method.
    if (m_usesZeroPayment)
        return ZeroPaymentID;
    return number(m_attributes.value(KORBPaymentTypeKey).toMap().value(PaymentIDKey));
}

// ---- Product groups and their fees

int KORBProtocol::LM_classMixIDByClassID(int productClass) const
{
    for (const QVariant &entry : listOf(m_shopModel.value(QStringLiteral("productClasses"))))
        if (number(entry.toMap().value(ProductClassIDKeyPayment)) == productClass)
            return number(entry.toMap().value(QStringLiteral("classMixID")));
    // A class the shop model does not list gets -1. Two such classes therefore compare as equal in
    // canMixGroup.
    return -1;
}

// Collects the groups whose mix id equals that of the given group, or where either side is 888.
// With mix ids A 1, B 2 and C 888, group A gives A and C, while group C gives all three. No group
// name gives no answer rather than an empty list.
std::optional<QStringList> KORBProtocol::canMixGroup(const QString &group)
{
    if (group.isEmpty())
        return std::nullopt;
    const int mixID = LM_classMixIDByClassID(number(m_classesMap.value(group)));
    QStringList groups;
    for (auto it = m_classesMap.constBegin(); it != m_classesMap.constEnd(); ++it) {
        const int other = LM_classMixIDByClassID(number(*it));
        if (other == mixID || other == AnyClassMixID || mixID == AnyClassMixID)
            groups.append(it.key());
    }
    return groups;
}

std::optional<QVariantMap> KORBProtocol::calculateFeesForGroup(const QString &group, int shippingMethod)
{
    const int shippingID = korbShippingIDForMethod(shippingMethod);
    // A negative id means the lab has no counterpart for this shipping method, so there are no
    // fees to state.
    if (shippingID < 0)
        return std::nullopt;
    return LM_calculateFeesForClass(number(m_classesMap.value(group)), shippingID);
}

// These fees describe a group before anything is ordered: quantity 0 under the default price
// model, whereas calculateCart uses the current price model and real counts.
QVariantMap KORBProtocol::LM_calculateFeesForClass(int productClass, int shippingID) const
{
    const int shipping = shippingFeeForShippingID(shippingID, productClass, defaultModel, 0);
    QVariantMap fees{{TMSCartBase, baseFeeForShippingID(shippingID, productClass, defaultModel, 0)},
                     {TMSCartShipping, shipping}};
    // A fee that differs between quantity 0 and 2 shows that shipping depends on the count. With
    // 295 for 0 and 495 for 2, the map states 295 and carries the extra key; the key is absent,
    // not false, when both are equal.
    if (shippingFeeForShippingID(shippingID, productClass, defaultModel, 2) != shipping)
        fees.insert(MultipleShippingFeesKey, true);
    return fees;
}

// ---- Cart totals

float KORBProtocol::calculatedPriceForPrints(const QVariantList &printEntries, const BRProductPtr &format)
{
    const BRProtocolDataPtr data = format ? format->protocolData() : nullptr;
    if (!data)
        return 0.0f;
    // The prints a pocket's price covers cost nothing more, however few were
    // ordered: fewer prints never make a price below nothing.
    const qint64 prints = std::max<qint64>(printentries::countPrints(printEntries) - data->coveredByPocket(), 0);
    // The result is in cents although it is a float. 30 prints at 0.15 with 10 covered by the
    // pocket give 20 times 15, which is 300.
    return float(prints) * float(cents(data->defaultPriceForCD(m_isCDOrder)));
}

// Besides returning the totals, this writes a price and an offset to the cart's items, so it
// changes the cart it is given. The steps build on each other: the fees in step 2 start at zero
// and grow while steps 3 and 4 go through the items.
std::optional<QVariantMap> KORBProtocol::calculateCart(BRShoppingCart *cart)
{
    if (!cart)
        return std::nullopt;
    // 1. Let the lab calculate where it does.
    if (calculatesCartOnServer())
        return calculateCartOnServer(cart);
    // 2. Read the payment and shipping fees.
    int payment = paymentFeeForPayment(m_attributes.value(KORBPaymentTypeKey));
    const QString priceModel = currentPriceModel();
    const int shippingID = number(m_attributes.value(KORBDeliveryTypeKey));
    int shipping = 0;
    int base = 0;
    // Shipping and base fees are the highest any item asks for, not a sum: items asking 295 and
    // 495 for shipping cost 495 together. The two maxima are kept apart, so they may come from
    // different items.
    const auto chargeFees = [&](const BRProductPtr &product, const BRProtocolData &data, int quantity) {
        const int productClass = productClassOf(data);
        LMLogDebug("set shipping and set base for class %@ %d", product->productIDPath(), productClass);
        shipping = std::max(shipping, shippingFeeForShippingID(shippingID, productClass, priceModel, quantity));
        base = std::max(base, baseFeeForShippingID(shippingID, productClass, priceModel, quantity));
    };
    // 3. Add up the prints.
    for (const BRPrintsCartItemPtr &item : cart->prints()) {
        const BRProductPtr product = item->product();
        const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
        const LMPrintEntryList entries = item->willOrder() ? item->imagesToOrder() : item->notOrderedImages();
        const qint64 prints = printentries::countPrints(entries);
        // Nothing to price, so both values are set to zero; otherwise the item would keep the
        // amounts of an earlier calculation.
        if (prints == 0 || !data) {
            item->setOffset(0);
            item->setPrice(0);
            continue;
        }
        // Prints carry their offset and price in cents, while the items in step 4 carry them in
        // currency units. Code that reads price() has to know which kind of item it holds.
        item->setOffset(float(cents(data->offsetPriceForProduct(product.get(), m_isCDOrder))));
        item->setPrice(calculatedPriceForPrints(printentries::toVariantList(entries), product));
        if (prints > 0)
            chargeFees(product, *data, printentries::clampedCount(prints));
    }
    // 4. Add up the other items.
    for (const BRCartItemPtr &item : cart->items()) {
        const BRProductPtr product = item->product();
        const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
        const int count = item->count();
        if (count == 0 || !data)
            continue;
        item->setOffset(data->offsetPriceForProduct(product.get(), m_isCDOrder));
        // In currency units and without the offset: 3 pieces at 9.90 with 1 covered by the pocket
        // give 19.80. The maximum keeps the count from going below zero when the pocket covers
        // more than was ordered.
        item->setPrice(float(std::max(count - data->coveredByPocket(), 0)) *
                       data->defaultPriceForProduct(product.get(), m_isCDOrder));
        chargeFees(product, *data, count);
    }
    // 5. In 64 bits: cents times counts pass int long before a cart is absurd.
    qint64 products = 0;
    // Only items to be ordered count here, although the others were priced above as well. The sum
    // is formed in double because a float cannot hold every whole cent beyond 16,777,216.
    for (const BRPrintsCartItemPtr &item : cart->prints())
        if (item->willOrder())
            products = qint64(double(products) + double(item->price()) + double(item->offset()));
    for (const BRCartItemPtr &item : cart->items()) {
        // Priced as its line is: a variant (a calendar's start month) shares
        // its data with its parent, but the cart counts the variant, and a
        // lab whose tiers start at one piece has no price for none.
        const BRProductPtr product = item->product();
        const BRProtocolDataPtr data = product ? product->protocolData() : nullptr;
        // Each unit price is rounded to cents before it is multiplied, so no fraction grows with
        // the count. 3 pieces at 9.90 with an offset of 2.00 add 3 times 990 plus 200, which is
        // 3170. The cast comes first so that the product is formed in 64 bits.
        if (data)
            products += qint64(cents(data->defaultPriceForProduct(product.get(), m_isCDOrder))) * item->count()
                + cents(data->offsetPriceForProduct(product.get(), m_isCDOrder));
    }
    // An empty cart is nothing to send or pay for, whatever was laid on a
    // format or chosen for the last order.
    if (cart->isEmpty())
        payment = shipping = base = 0;
    // 6. Work out the total, less the coupon.
    const int coupon = couponValue();
    // With payment 200, shipping 495, base 100 and products 3170 the total is 3965, and a coupon
    // of 500 leaves 3465. The total without payment and coupon is then 3765.
    qint64 total = qint64(payment) + shipping + base + products;
    // A coupon worth more than the cart brings the total to zero, never below it.
    if (coupon != 0 && usesCoupon())
        total = std::max<qint64>(0, total - coupon);
    // 7. Hand back the totals.
    const QVariantMap totals{{TMSCartBase, base},
                             {TMSCartShipping, shipping},
                             {TMSCartPayment, payment},
                             {TMSCartProducts, qlonglong(products)},
                             {TMSCartCoupon, coupon},
                             {TMSCartTotalWithoutPaymentAndCoupon, qlonglong(shipping + base + products)},
                             {TMSCartTotal, qlonglong(total)}};
    cart->setPriceInfo(totals);
    return totals;
}

// All three must hold: the most recent version, an open session and the bundle's switch. Without a
// session the cart is calculated here even if the switch is on.
bool KORBProtocol::calculatesCartOnServer() const
{
    return isMostRecentVersion() && m_session && BRPreferences::preferences()->bundleBoolValue(LMBundleCalculateCartOnServer);
}

// The first of three steps that together do the work of calculateCartOnServer: build the request,
// ask the lab, apply the reply. No value means the cart is not calculated by the lab. Only the
// first and last step touch the cart and this object's state.
std::optional<QVariant> KORBProtocol::labCartCalculationRequest(BRShoppingCart *cart)
{
    if (!cart || !calculatesCartOnServer())
        return std::nullopt;
    return cartCalculationRequest(cart);
}

QVariant KORBProtocol::askLabForCartCalculation(const QVariant &request)
{
    return KORBService::calculateCart(request);
}

// Needs the cart the request was built from, because the reply's item ids are matched against the
// objects in it.
std::optional<QVariantMap> KORBProtocol::applyLabCartCalculation(BRShoppingCart *cart, const QVariant &reply)
{
    if (!cart)
        return std::nullopt;
    return LM_cartTotalsFromReply(cart, reply);
}

std::optional<QVariantMap> KORBProtocol::calculateCartOnServer(BRShoppingCart *cart)
{
    if (!cart)
        return std::nullopt;
    // 2. Ask the lab.
    return LM_cartTotalsFromReply(cart, KORBService::calculateCart(cartCalculationRequest(cart)));
}

// Starts from the service's empty request and adds optional parts only when they are known, so
// anything not set keeps the value of that record.
QVariantMap KORBProtocol::cartCalculationRequest(BRShoppingCart *cart)
{
    // 1. Build the request.
    QVariantMap request = KORBTypes::TCalculateCart(m_session.value_or(QVariantMap()));
    request.insert(InputSourceIDKey, m_isCDOrder ? QStringLiteral("1") : QStringLiteral("0"));
    if (const std::optional<QVariantMap> billing = billingAddress(nullptr))
        request.insert(QStringLiteral("billingAddress"), *billing);
    if (usesCoupon() && !m_couponCode.isEmpty())
        request.insert(QStringLiteral("couponCode"), m_couponCode);
    if (!m_pickupLocationID.isEmpty())
        request.insert(QStringLiteral("locationID"), m_pickupLocationID);
    // The payment id is sent only once a payment was chosen or zero payment is in force; before
    // that the field is left alone.
    if (m_usesZeroPayment || m_attributes.contains(KORBPaymentTypeKey))
        request.insert(PaymentIDKey, orderPaymentID());
    if (m_paymentInfo)
        request.insert(QStringLiteral("paymentInfo"), *m_paymentInfo);
    // Coupon and cart mode are both on, so the positions hold item ids in place of pictures and no
    // order files are needed. LM_cartTotalsFromReply finds the items again by these ids.
    WSCoreObject::addNamedArray(LM_orderPositionsForCart(cart, true, true), QStringLiteral("cartItems"), request);
    request.insert(PriceModelIDKeyPayment, currentPriceModel());
    if (m_shippingAddress)
        request.insert(QStringLiteral("shippingAddress"), *m_shippingAddress);
    request.insert(ShippingIDKeyPayment, number(m_attributes.value(KORBDeliveryTypeKey)));
    return request;
}

std::optional<QVariantMap> KORBProtocol::LM_cartTotalsFromReply(BRShoppingCart *cart, const QVariant &reply)
{
    Error error;
    if (LM_errorInResult(reply, &error)) {
        LMLogError("The lab could not calculate the cart (%d): %@", error.code(), error.localizedRecoverySuggestion());
        // An empty map stands for a lab that reported an error, while a missing cart gives no
        // value at all. The item prices are left as they were.
        return QVariantMap();
    }
    // 3. Prints prices stay in cents, designed items' are in currency units,
    // as everywhere else; several lines of one cart object add up.
    const QVariantMap result = reply.toMap();
    QHash<BRCartItem *, qlonglong> prices;
    qlonglong products = 0;
    for (const QVariant &entry : listOf(result.value(QStringLiteral("calculatedCartItems")))) {
        // A line whose id matches no object in the cart is skipped and does not count towards the
        // products.
        BRCartItem *object = cartItemWithID(cart, entry.toMap().value(ItemIDKey));
        if (!object)
            continue;
        const qlonglong net = wholeNumber(entry.toMap().value(TotalPriceNetKey));
        // Prints are sent as one line per picture, all with the same item id. Lines of 150 and 250
        // set the price to 150 first and then to 400, so the last line leaves the full sum.
        const qlonglong price = prices[object] += net;
        object->setPrice(dynamic_cast<BRPrintsCartItem *>(object) ? float(price) : float(price) / 100.0f);
        products += net;
    }
    // 4. Read the totals from the reply.
    const auto amount = [&result](const char *key) { return wholeNumber(result.value(QLatin1String(key))); };
    // Products is the sum of the net line prices matched above; the other amounts are taken from
    // the reply as they are. This map has a VAT total and no coupon entry, the local calculation
    // the other way round.
    const QVariantMap totals{{TMSCartBase, amount("totalBaseFeeGross")},
                             {TMSCartShipping, amount("totalShippingFeeGross")},
                             {TMSCartPayment, amount("totalPaymentFeeGross")},
                             {TMSCartProducts, products},
                             {TMSCartTotalWithoutPaymentAndCoupon, amount("totalOrderAmountNet")},
                             {TMSCartTotal, amount("totalOrderAmountGross")},
                             {TMSCartVATTotal, amount("totalVatAmount")}};
    LMLogDebug("Cart calculated with response=%@ result=%@", KORBService::maskedText(korbvalues::text(reply)),
               korbvalues::text(totals));
    return totals;
}

int KORBProtocol::cartObjectID(BRCartItem &item)
{
    // Kept beside the objects rather than on them: a worker thread may ask.
    // A dead object's address, reused by a new one, gets a new number.
    static std::mutex mutex;
    static QHash<const BRCartItem *, std::pair<QPointer<BRCartItem>, int>> numbers;
    static int lastNumber = 0;
    std::lock_guard lock(mutex);
    const auto it = numbers.constFind(&item);
    // The QPointer turns null when its object dies, so an entry left behind under a reused address
    // fails this test.
    if (it != numbers.constEnd() && it->first == &item)
        return it->second;
    // Dead entries are cleared only when a new number is due, which is enough to keep the table
    // from growing without end.
    numbers.removeIf([](const auto &entry) { return entry.value().first.isNull(); });
    // Numbers start at 1 and are not handed out again. If object 1 is deleted and a new one
    // appears at its address after object 2, the new one gets 3.
    numbers.insert(&item, {QPointer<BRCartItem>(&item), ++lastNumber});
    return lastNumber;
}

// The way back from a number to its object, by asking every item for its number, prints first. An
// item that had none gets one during the search. Since numbers start at 1, an id of 0 finds
// nothing.
BRCartItem *KORBProtocol::cartItemWithID(BRShoppingCart *cart, const QVariant &itemID)
{
    if (!cart)
        return nullptr;
    const qlonglong id = wholeNumber(itemID);
    for (const BRPrintsCartItemPtr &item : cart->prints())
        if (cartObjectID(*item) == id)
            return item.get();
    for (const BRCartItemPtr &item : cart->items())
        if (cartObjectID(*item) == id)
            return item.get();
    return nullptr;
}
