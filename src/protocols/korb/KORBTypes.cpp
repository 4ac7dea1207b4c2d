/*
 * Builds the request records of the KORB service as variant maps, driven by one table of field
 * names per record type. A builder picks its type name, collects that type's names from the table
 * (with the session's in front for session-based records) and passes them to the four-argument
 * KORBDictForType, which puts a value or a placeholder under each name and adds the namespace,
 * type and field order. The table is the only shared state; it is built on first use and only read
 * afterwards, so the builders can be called in any order.
 */
#include "protocols/korb/KORBTypes.h"

#include "protocols/korb/WSCoreObject.h"

namespace {

const QString SessionType = QStringLiteral("m:TSession");
const QString AdditionalParams = QStringLiteral("additionalParams");

// The order inside each list matters because it ends up in the record's field order; the order of
// the types does not, since the map sorts them by key. Lookups are case-sensitive, so
// "m:tLocationSearch" and "m:tAddressSearch" depend on their small t.
QVariantMap buildKORBKeys()
{
    auto l = [](std::initializer_list<const char *> names) {
        QStringList list;
        for (const char *name : names)
            list << QString::fromLatin1(name);
        return list;
    };
    return {
        {SessionType, l({"clientLogInfo", "clientName", "clientVersion", "errorCode", "errorMessage", "localeID",
                         "opID", "sessionID", "korbVersion"})},
        {QStringLiteral("m:TUser"),
         l({"EMailAddress", "acceptNewsletter", "acceptPromotion", "addresses", "customerCardID", "firstname",
            "lastname", "loyaltyID", "name", "orderTrackingInfo", "password", "paybackID", "sex"})},
        {QStringLiteral("m:TUserAddress"),
         l({"addressType", "city", "companyName", "countryISOCode", "firstName", "lastName", "phoneNumber",
            "salutation", "stateProvince", "street", "zipCode"})},
        {QStringLiteral("m:TLocations"), l({"city", "locationID", "locations", "zip"})},
        {QStringLiteral("m:TOrder"),
         l({"billingAddress", "couponCode", "indexTitle", "locationID", "paymentID", "paymentInfo", "positions",
            "priceModelID", "shippingAddress", "shippingID", "userAccAltData"})},
        {QStringLiteral("m:TOrderPosition"),
         l({"additionalParams", "metaInfFile", "paperType", "pictures", "productID", "quantity"})},
        {QStringLiteral("m:TAdditionalParam"), l({"name", "value"})},
        {QStringLiteral("m:TFile"), l({"filesize", "intoAlbum", "name", "optimize", "orgFilename"})},
        {QStringLiteral("m:TPaymentInfo"),
         l({"bankCode", "bankName", "ccBrand", "ccCode", "ccMonth", "ccYear", "holder", "number"})},
        {QStringLiteral("m:TCreditCardBrand"), l({"ID", "abstractName", "internationalTitle", "priceModelID"})},
        {QStringLiteral("m:TCouponValidationData"),
         l({"couponCode", "orderPositions", "paymentID", "priceModelID", "shippingID"})},
        {QStringLiteral("m:TPaymentStatus"), l({"formBasedPaymentURL", "additionalParams"})},
        {QStringLiteral("m:tLocationSearch"),
         l({"city", "externalID", "locationID", "shopID", "zip", "searchType", "additionalParams"})},
        {QStringLiteral("m:tAddressSearch"), l({"zip", "countryIsoCode"})},
        {QStringLiteral("m:TShoppingCart"),
         l({"inputSourceID", "priceModelID", "paymentID", "shippingID", "locationID", "billingAddress",
            "shippingAddress", "couponCode", "cartItems"})},
        {QStringLiteral("m:TCartItem"), l({"itemID", "productID", "quantity", "paperType", "additionalParams"})},
    };
}

// Names are looked up in source whichever type they belong to, so a session that carries "city"
// also fills the own field "city" of "m:TLocations".
void fill(QVariantMap &record, const QStringList &names, const QVariantMap &source)
{
    for (const QString &name : names) {
        // Presence decides, not the value: an entry that exists but is invalid is copied as it is
        // and does not become nil.
        if (source.contains(name))
            record.insert(name, source.value(name));
        else if (name == AdditionalParams)
            WSCoreObject::addNamedArray({}, name, record);
        else
            WSCoreObject::addSpecialValue(WSCoreObject::null(), WSCoreObject::NilType, name, record);
    }
}

} // namespace

namespace KORBTypes {

const QVariantMap &KORBKeys()
{
    // A local static is initialised once even if several threads make the first call together, and
    // the returned reference stays good until the program ends.
    static const QVariantMap keys = buildKORBKeys();
    return keys;
}

std::optional<QStringList> keysForType(const QString &type)
{
    const auto it = KORBKeys().constFind(type);
    if (it == KORBKeys().constEnd())
        return std::nullopt;
    return it->toStringList();
}

// Repeats are kept: a field that two of the types share, or a type given twice, appears twice in
// the result.
QStringList keysForTypes(const QStringList &types)
{
    QStringList keys;
    for (const QString &type : types)
        keys += keysForType(type).value_or(QStringList());
    return keys;
}

// For "m:tAddressSearch" this gives the nine session fields, then "zip" and "countryIsoCode",
// eleven in all.
QStringList sessionBasedKeys(const QString &type)
{
    return keysForTypes({SessionType, type});
}

QVariantMap KORBDictForType(const QString &type, const QStringList &keywords, const QStringList &additionalParams,
                            const QVariantMap &session)
{
    QVariantMap record;
    // A name in both lists gets the same value twice and stays one map entry, but the field order
    // below then lists it twice.
    fill(record, keywords, session);
    fill(record, additionalParams, session);
    // These three go in after the fields, so a field with the same key cannot replace them.
    record.insert(WSCoreObject::RecordNamespaceKey, QString(""));
    record.insert(WSCoreObject::RecordTypeKey, type);
    // The map sorts by key and forgets the order of insertion, so the order has to travel as a
    // value of its own. With the additional field "x", a plain "m:tAddressSearch" record is
    // ordered "x", "zip", "countryIsoCode".
    record.insert(WSCoreObject::RecordFieldOrderKey, additionalParams + keywords);
    return record;
}

// With no value source the fields are placeholders only. An unknown type is not an error: the
// record then holds just the additional fields and the three describing entries.
QVariantMap KORBDictForType(const QString &type, const QStringList &additionalParams)
{
    return KORBDictForType(type, keysForType(type).value_or(QStringList()), additionalParams, {});
}

// An unknown type still yields the session's fields here, because only its own part of the key
// list is empty.
QVariantMap KORBDictWithSession(const QVariantMap &session, const QString &type, const QStringList &additionalParams)
{
    return KORBDictForType(type, sessionBasedKeys(type), additionalParams, session);
}

QVariantMap TSession(const QStringList &p) { return KORBDictForType(SessionType, p); }
QVariantMap TUserAddress(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TUserAddress"), p); }
QVariantMap TOrderPosition(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TOrderPosition"), p); }
QVariantMap TAdditionalParam(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TAdditionalParam"), p); }
QVariantMap TFile(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TFile"), p); }
QVariantMap TPaymentInfo(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TPaymentInfo"), p); }
QVariantMap TCreditCardBrand(const QStringList &p) { return KORBDictForType(QStringLiteral("m:TCreditCardBrand"), p); }
QVariantMap TCartItem() { return KORBDictForType(QStringLiteral("m:TCartItem")); }

QVariantMap TUser(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:TUser"), p); }
QVariantMap TLocations(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:TLocations"), p); }
QVariantMap TOrder(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:TOrder"), p); }
QVariantMap TCouponValidationData(const QVariantMap &s, const QStringList &p)
{
    return KORBDictWithSession(s, QStringLiteral("m:TCouponValidationData"), p);
}
QVariantMap TPaymentStatus(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:TPaymentStatus"), p); }
QVariantMap TLocationSearch(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:tLocationSearch"), p); }
QVariantMap TAddressSearch(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:tAddressSearch"), p); }
QVariantMap TCalculateCart(const QVariantMap &s, const QStringList &p) { return KORBDictWithSession(s, QStringLiteral("m:TShoppingCart"), p); }

} // namespace KORBTypes
