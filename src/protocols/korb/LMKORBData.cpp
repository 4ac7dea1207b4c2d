/*
 * Answers what a catalogue product costs at the KORB lab, from price tiers kept in the protocol
 * data's parameters. setParameters must run first, once per input source; it labels the entries
 * with their price list and merges them into one list. The price methods turn the cart's state or
 * a given quantity into a request map, entryForRequest picks the matching tier, and the result is
 * converted from cents. Pocket products also have an offset, and working it out notes in
 * m_coveredByPocket where the next tier starts, which coveredByPocket reads later.
 */
#include "protocols/korb/LMKORBData.h"

#include "protocols/korb/KORBValues.h"

#include "helpers/LMLog.h"
#include "model/cart/BRShoppingCart.h"
#include "model/product/BRProduct.h"

using korbvalues::isList;
using korbvalues::isMap;
using korbvalues::listOf;
using korbvalues::wholeNumber;

namespace {

const QString PricesKeyKORBData = QStringLiteral("prices");
const QString InputSourceIDKeyKORBData = QStringLiteral("inputSourceID");
const QString OffsetKey = QStringLiteral("offset");
constexpr int DiscInputSource = 1;
// "Nothing found" of the tier walks.
constexpr int NoNextTier = 30000;
// Larger than the quantities a tier is expected to have; quantityForPriceNumber returns it once
// the tiers are used up.
constexpr int NoFurtherQuantity = 300000;

bool isExclusive(const QVariantMap &entry)
{
    // Compared as text, so a boolean true and the text "true" both count; an entry without the key
    // is not exclusive.
    return entry.value(LMKORBData::KORBPriceExclusiveKey).toString() == QLatin1String("true");
}

// The entries of type a request may use (exclusive ones only when it allows
// them), in list order, with their quantities.
QList<std::pair<qlonglong, QVariantMap>> usableTiers(const QVariantList &prices, const QString &type, bool exclusive)
{
    QList<std::pair<qlonglong, QVariantMap>> tiers;
    for (const QVariant &value : prices) {
        const QVariantMap entry = value.toMap();
        // An entry without a quantity is left out here, as it would otherwise read as a tier for 0
        // pieces.
        if (entry.value(LMKORBData::KORBPriceTypeKey).toString() == type
            && entry.contains(LMKORBData::KORBPriceQuantityKey) && (exclusive || !isExclusive(entry)))
            tiers.append({wholeNumber(entry.value(LMKORBData::KORBPriceQuantityKey)), entry});
    }
    return tiers;
}

// Among those with a quantity not above quantity, the largest (the first of equals).
std::optional<QVariantMap> largestTierUpTo(const QVariantList &prices, const QString &type, qlonglong quantity,
                                           bool exclusive)
{
    std::optional<QVariantMap> best;
    qlonglong bestQuantity = 0;
    for (const auto &[tier, entry] : usableTiers(prices, type, exclusive)) {
        // The test for an empty best lets a tier of 0 be taken, which the comparison with
        // bestQuantity alone would refuse. With tiers 1, 10 and 50, a quantity of 12 gives 10. The
        // strict comparison keeps the first of equal tiers.
        if (tier <= quantity && (!best || tier > bestQuantity)) {
            best = entry;
            bestQuantity = tier;
        }
    }
    return best;
}

// Among those with a quantity above quantity, the smallest (the first of equals).
std::optional<QVariantMap> nextTierAbove(const QVariantList &prices, const QString &type, qlonglong quantity,
                                         bool exclusive)
{
    std::optional<QVariantMap> best;
    // The start value is also a limit: tiers of 30000 and more are not found. With tiers 1, 10 and
    // 50, a quantity of 12 gives 50.
    qlonglong bestQuantity = NoNextTier;
    for (const auto &[tier, entry] : usableTiers(prices, type, exclusive)) {
        if (tier > quantity && tier < bestQuantity) {
            best = entry;
            bestQuantity = tier;
        }
    }
    return best;
}

QVariantMap request(const QString &type, int quantity, bool exclusive)
{
    return {{LMKORBData::KORBPriceTypeKey, type},
            {LMKORBData::KORBPriceQuantityKey, quantity},
            {LMKORBData::KORBPriceExclusiveKey, exclusive}};
}

// The cart takes shared pointers to non-const products, while callers hold a const raw one. The
// product must already be owned by a shared pointer, or shared_from_this fails.
BRProductPtr shared(const BRProduct *product)
{
    return product ? std::const_pointer_cast<BRProduct>(product->shared_from_this()) : nullptr;
}

} // namespace

// Prices accumulate over calls while the other parameters are replaced. A lone price record
// becomes a list of one, and new entries stand before the known ones, so of two equal tiers in the
// same list the lookups take the newer.
void LMKORBData::setParameters(const QVariantMap &parameters)
{
    // 1./2.
    const QString type =
        wholeNumber(parameters.value(InputSourceIDKeyKORBData)) == DiscInputSource ? defaultModelCD : defaultModelPrices;
    QVariantList prices;
    for (const QVariant &value : listOf(parameters.value(PricesKeyKORBData))) {
        if (!isMap(value))
            continue;
        QVariantMap entry = value.toMap();
        // Overwrites a price type the entry may have brought along; the input source alone decides
        // the list.
        entry.insert(KORBPriceTypeKey, type);
        prices.append(entry);
    }
    // 3. Add the prices known already.
    prices += listOf(this->parameters().value(PricesKeyKORBData));
    // 4. Store the parameters.
    QVariantMap stored = parameters;
    stored.insert(PricesKeyKORBData, prices);
    // The merged data covers several input sources, and each entry now carries its own label, so a
    // single source number would no longer describe it.
    stored.remove(InputSourceIDKeyKORBData);
    BRProtocolData::setParameters(stored);
    // 5. Read the print's resolution and size.
    m_dotsPerMM = int(wholeNumber(parameters.value(QStringLiteral("printDotsPerMM"))));
    m_pictureSize = QSizeF(qreal(wholeNumber(parameters.value(QStringLiteral("printWidth")))),
                           qreal(wholeNumber(parameters.value(QStringLiteral("printHeight")))));
}

QString LMKORBData::productPath() const
{
    const BRProductPtr owner = product();
    return owner ? owner->productIDPath() : QString();
}

// The later passes ask for 0 pieces and also admit exclusive entries, so they find base tiers
// only. For a disc request for 5 pieces with nothing but default tiers 0 and 1, the first two
// passes find nothing and the third gives tier 0, not tier 1. A single stored record is returned
// without looking at type, quantity or exclusiveness. lookup is set on each path.
std::optional<QVariantMap> LMKORBData::entryForRequest(const QVariantMap &request, Lookup *lookup) const
{
    const QVariant prices = parameters().value(PricesKeyKORBData);
    // 1. A single price is the price.
    if (isMap(prices)) {
        *lookup = Lookup::Found;
        return prices.toMap();
    }
    const QVariantList list = listOf(prices);
    if (list.isEmpty()) {
        *lookup = Lookup::NoPrices;
        return std::nullopt;
    }
    const QString type = request.value(KORBPriceTypeKey).toString();
    // 2. Take the largest tier up to the quantity.
    std::optional<QVariantMap> entry = largestTierUpTo(list, type, wholeNumber(request.value(KORBPriceQuantityKey)),
                                                       request.value(KORBPriceExclusiveKey).toBool());
    // 3. Else the type's tier for no quantity.
    if (!entry)
        entry = largestTierUpTo(list, type, 0, true);
    // 4. Else the default model's tier for no quantity.
    if (!entry)
        entry = largestTierUpTo(list, defaultModelPrices, 0, true);
    // 5. Report whether one was found.
    *lookup = entry ? Lookup::Found : Lookup::NoEntry;
    return entry;
}

// The invalid answer turns into an empty map and then 0 in the price methods, so a product without
// a matching entry is priced at 0.0 and leaves only the log entry.
QVariant LMKORBData::priceInfo(const QVariant &request) const
{
    Lookup lookup;
    const std::optional<QVariantMap> entry = entryForRequest(request.toMap(), &lookup);
    if (!entry) {
        LMLogError("No price for product %@", productPath());
        return {};
    }
    // 6. Hand back the price.
    return QVariantMap{{KORBPriceKey, entry->value(KORBPriceKey)}};
}

// Unlike priceInfo, a missing entry is answered with zeros, and only a completely empty price list
// is logged. An entry without an "offset" reads as 0 later.
QVariant LMKORBData::offsetPriceInfo(const QVariant &request) const
{
    Lookup lookup;
    const std::optional<QVariantMap> entry = entryForRequest(request.toMap(), &lookup);
    if (!entry) {
        if (lookup == Lookup::NoPrices)
            LMLogDebug("No offset for product %@", productPath());
        return QVariantMap{{KORBPriceKey, 0}, {KORBPriceQuantityKey, 0}};
    }
    // 6. Hand back the offset and its quantity.
    return QVariantMap{{KORBPriceKey, entry->value(OffsetKey)}, {KORBPriceQuantityKey, entry->value(KORBPriceQuantityKey)}};
}

// The flag filled by containsProduct becomes the request's "exclusive", which opens the exclusive
// tiers. The quantity is also handed out separately, because callers treat 0 pieces specially.
QVariantMap LMKORBData::cartRequest(const BRProduct *product, bool forCD, int *quantity)
{
    const BRShoppingCart *cart = BRShoppingCart::sharedShoppingCart();
    const BRProductPtr owner = shared(product);
    bool only = false;
    cart->containsProduct(owner, &only);
    *quantity = cart->quantityOfProduct(owner);
    return request(forCD ? defaultModelCD : defaultModelPrices, *quantity, only);
}

bool LMKORBData::isPocket(const BRProduct *product)
{
    // The attribute is read as a number, so "1" marks a pocket product while a word such as "true"
    // reads as 0 and does not.
    return product && wholeNumber(product->attribute(QStringLiteral("is_pocket"))) != 0;
}

float LMKORBData::defaultPriceForProduct(const BRProduct *product) const
{
    return defaultPriceForProduct(product, false);
}

// The tier depends on how many pieces the cart holds, but the result is for one piece: an entry of
// 1299 cents gives 12.99.
float LMKORBData::defaultPriceForProduct(const BRProduct *product, bool forCD) const
{
    // 1./2.
    int quantity = 0;
    QVariantMap request = cartRequest(product, forCD, &quantity);
    // The price of one piece: one not in the cart yet costs what its first
    // piece would, also at a lab whose tiers start at one piece.
    if (quantity < 1)
        request.insert(KORBPriceQuantityKey, 1);
    // 3. Convert cents to the price.
    return float(wholeNumber(priceInfo(request).toMap().value(KORBPriceKey))) / 100.0f;
}

float LMKORBData::offsetPriceForProduct(const BRProduct *product) const
{
    return offsetPriceForProduct(product, false);
}

// Besides returning the offset, this updates m_coveredByPocket, even when the cart holds no piece
// and the offset is 0. With tiers 0 and 11 and 5 pieces in the cart, the offset comes from tier 0
// and the member becomes 11. Other products leave the member untouched.
float LMKORBData::offsetPriceForProduct(const BRProduct *product, bool forCD) const
{
    // 1. Only a pocket product has an offset.
    int quantity = 0;
    const QVariantMap request = cartRequest(product, forCD, &quantity);
    if (!isPocket(product))
        return 0.0f;
    // 2./3.
    const QVariantMap info = offsetPriceInfo(request).toMap();
    const int offset = quantity >= 1 ? int(wholeNumber(info.value(KORBPriceKey))) : 0;
    // 4. Note how many the offset covers.
    m_coveredByPocket = int(wholeNumber(info.value(KORBPriceQuantityKey)));
    // The entry's own quantity set above stays only when no higher tier exists. With 12 pieces and
    // a top tier of 11, the member is therefore 11 as well.
    const QVariant next = coveredQuantityForPrice(request);
    if (next.isValid())
        m_coveredByPocket = int(wholeNumber(next.toMap().value(KORBPriceQuantityKey)));
    // 5. Say what was found.
    LMLogTrace("offsetprice %d with covered set to %d for quantity %d,e:%d and product %@", offset, m_coveredByPocket,
               quantity, int(request.value(KORBPriceExclusiveKey).toBool()), product ? product->productIDPath() : QString());
    // 6. Convert cents to the price.
    return float(offset) / 100.0f;
}

// Ignores the cart: the caller's quantity is priced from the upload list as if the product were
// ordered alone.
float LMKORBData::defaultPriceForExclusivlyOrderedProductOfQuantity(int quantity) const
{
    return float(wholeNumber(priceInfo(request(defaultModelPrices, quantity, true)).toMap().value(KORBPriceKey))) / 100.0f;
}

// Does not touch m_coveredByPocket, so a trial quantity leaves the cart-based value alone.
float LMKORBData::offsetPriceForExclusivlyOrderedProductOfQuantity(int quantity) const
{
    if (!isPocket(product().get()))
        return 0.0f;
    const QVariant info = offsetPriceInfo(request(defaultModelPrices, quantity, true));
    return float(wholeNumber(info.toMap().value(KORBPriceKey))) / 100.0f;
}

// The default list is tried with the same quantity when the requested list has no higher tier: 20
// discs with disc tiers 1 and 10 and default tiers 1 and 50 give 50. A single stored record
// answers with its own quantity, whatever was requested.
QVariant LMKORBData::coveredQuantityForPrice(const QVariant &priceRequest) const
{
    const QVariant prices = parameters().value(PricesKeyKORBData);
    // 3. (a single entry)
    if (isMap(prices))
        return QVariantMap{{KORBPriceQuantityKey, prices.toMap().value(KORBPriceQuantityKey)}};
    const QVariantList list = listOf(prices);
    const QVariantMap request = priceRequest.toMap();
    const qlonglong quantity = wholeNumber(request.value(KORBPriceQuantityKey));
    const bool exclusive = request.value(KORBPriceExclusiveKey).toBool();
    // 1. Take the next tier of the type.
    std::optional<QVariantMap> entry = nextTierAbove(list, request.value(KORBPriceTypeKey).toString(), quantity, exclusive);
    // 2. Else the next default tier.
    if (!entry)
        entry = nextTierAbove(list, defaultModelPrices, quantity, exclusive);
    // 3. Hand back its quantity.
    if (!entry)
        return {};
    return QVariantMap{{KORBPriceQuantityKey, entry->value(KORBPriceQuantityKey)}};
}

int LMKORBData::coveredByPocket() const
{
    const BRProductPtr owner = product();
    if (!isPocket(owner.get()))
        return 0;
    // Zero means not worked out yet; the call is made for its side effect and its price is
    // dropped. A value already noted is used as it is, so it reflects the cart at the last
    // offsetPriceForProduct.
    if (m_coveredByPocket == 0)
        offsetPriceForProduct(owner.get(), false);
    // The member holds the first quantity beyond the covered range, so 11 means 10 pieces are
    // covered.
    return m_coveredByPocket > 0 ? m_coveredByPocket - 1 : 0;
}

// Only upload tiers count; disc entries are skipped. Without a list the answer is 1, which stands
// for a single price, while an empty list gives 0.
int LMKORBData::numberOfPrices() const
{
    const QVariant prices = parameters().value(PricesKeyKORBData);
    if (!isList(prices))
        return 1;
    int count = 0;
    for (const QVariant &entry : prices.toList())
        if (entry.toMap().value(KORBPriceTypeKey).toString() == defaultModelPrices)
            ++count;
    return count;
}

// Numbers start at 1 and go by rising quantity, whatever the order in the list; equal quantities
// share one number.
int LMKORBData::quantityForPriceNumber(int number) const
{
    const QVariant prices = parameters().value(PricesKeyKORBData);
    if (!isList(prices))
        return 1;
    QList<qlonglong> quantities;
    for (const QVariant &entry : prices.toList())
        if (entry.toMap().value(KORBPriceTypeKey).toString() == defaultModelPrices)
            quantities.append(wholeNumber(entry.toMap().value(KORBPriceQuantityKey)));
    // Starting at -1 lets a tier of 0 be the first. With quantities 10, 1 and 50 and number 2,
    // result goes from -1 to 1 to 10. Number 4 gives 300000, where further steps stay, and number
    // 0 gives -1.
    qlonglong result = -1;
    for (int step = 0; step < number; ++step) {
        qlonglong next = NoFurtherQuantity;
        for (qlonglong quantity : quantities)
            if (quantity > result && quantity < next)
                next = quantity;
        result = next;
    }
    return int(result);
}
