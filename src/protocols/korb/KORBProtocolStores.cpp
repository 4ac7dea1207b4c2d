// The store where the customer picks the order up: the edition's preset
// store, and the search of the lab's stores.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"

#include <QFile>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr int NoShopInfoCode = 9999;

// Reply field -> store entry key.
const std::array<std::pair<const char *, const char *>, 8> StoreFields = {{
    {"locationID", "loc_id"},
    {"locationName", "name"},
    {"street", "street"},
    {"zipCode", "zip"},
    {"city", "city"},
    {"phoneNumber", "phone"},
    {"faxNumber", "fax"},
    {"EMailAddress", "email"},
}};

// Names a field in the record's field order right after its session fields.
void appendField(QVariantMap &record, const QString &field)
{
    // A record that has no field order yet gives an empty list here, so the field becomes its
    // first entry.
    QStringList order = record.value(WSCoreObject::RecordFieldOrderKey).toStringList();
    order.append(field);
    record.insert(WSCoreObject::RecordFieldOrderKey, order);
}

// Both ways of failing to read the shop file share this code and title; only the suggestion tells
// them apart.
Error noShopInfo(const QString &suggestion)
{
    return Error::withTexts(TMSErrorDomain, NoShopInfoCode, LMLocalizedString(QStringLiteral("No Shop Info")), suggestion);
}

// The one element the query finds; a null node when it finds none or several.
pugi::xml_node singleElement(const pugi::xml_document &document, const char *query)
{
    // Several matches count as none, so that an ambiguous file is not read from an arbitrary
    // element. The null node converts to false, which the caller tests.
    const pugi::xpath_node_set nodes = document.select_nodes(query);
    return nodes.size() == 1 ? nodes.first().node() : pugi::xml_node();
}

// Gets the country out of a locale id: "de_DE" gives "DE". Only the first underscore counts, so
// "zh_Hans_CN" gives "Hans_CN", and a text without one comes back whole.
QString afterFirstUnderscore(const QString &text)
{
    const qsizetype at = text.indexOf(u'_');
    return at < 0 ? text : text.mid(at + 1);
}

} // namespace

// The file is read as XML. The answer maps the element names of one location to their texts, and
// is nullopt with error set when the file does not parse or has no single locations element.
std::optional<QVariantMap> KORBProtocol::readShopIniFileAtPath(const QString &path, Error *error)
{
    QFile file(path);
    // A file that cannot be opened becomes an empty buffer, which pugixml refuses to parse, so it
    // is reported the same way as malformed XML.
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(data.constData(), size_t(data.size()));
    if (!parsed) {
        setError(error, noShopInfo(QString::fromUtf8(parsed.description())));
        return std::nullopt;
    }
    // XML names are case-sensitive, so the second spelling needs a query of its own.
    pugi::xml_node locations = singleElement(document, "//TLocations");
    if (!locations)
        locations = singleElement(document, "//Tlocations");
    if (!locations) {
        setError(error, noShopInfo(LMLocalizedString(QStringLiteral("No Shop Info available to process your order"))));
        return std::nullopt;
    }
    QVariantMap entries;
    // Of several locations the last one is taken. pugixml answers a null node for the child of a
    // null node, so an empty locations element skips the loop and gives an empty map, not an
    // error.
    for (pugi::xml_node field = locations.last_child().first_child(); field; field = field.next_sibling()) {
        if (field.type() != pugi::node_element)
            continue;
        const pugi::xml_node text = field.first_child();
        // Keeps only fields that begin with text or CDATA; an empty element has a null first child
        // and is skipped, as is one that starts with a nested element.
        if (text.type() != pugi::node_pcdata && text.type() != pugi::node_cdata)
            continue;
        const QString name = QString::fromUtf8(field.name());
        const QString value = QString::fromUtf8(text.value());
        LMLogDebug("read %@ with value %@", name, value);
        // When a name occurs twice, the later value replaces the earlier one.
        entries.insert(name, value);
    }
    return entries;
}

// Builds one request, sends it through one of three service operations and translates the found
// locations into store entries. A failed call gives nullopt with error filled from the reply; a
// search that finds nothing gives an empty list.
std::optional<QVariantList> KORBProtocol::pickupStoreListForFindMask(const QString &mask, int method, Error *error)
{
    const QVariantMap session = m_session.value_or(QVariantMap());
    const bool recent = isMostRecentVersion();
    // Used twice, once to put the field's name into the order and once to insert its value. Both
    // must depend on the same condition, or the order would name a field without a value.
    const bool byCountry = recent && (method == SearchByZip || method == SearchByExternalID);
    const QStringList extraFields = korbVersionParams({QStringLiteral("clientID")}).value_or(QStringList());
    // The record type has to fit the operation chosen further down: getLocationList3 and
    // getLocationList2 take a TLocationSearch, getLocationList a TLocations. A change to this
    // condition needs the same change there.
    QVariantMap request = recent || method == SearchByExternalID ? KORBTypes::TLocationSearch(session, extraFields)
                                                                 : KORBTypes::TLocations(session);
    // The search's country is no field of the record's type: it follows all
    // of them, so that a service checking the order finds the type's fields
    // where it expects them, and it is named so that the serializer sends it.
    if (byCountry)
        appendField(request, QStringLiteral("countryIsoCode"));
    request.insert(QStringLiteral("sessionID"), session.value(QStringLiteral("sessionID")));
    request.insert(QStringLiteral("opID"), session.value(QStringLiteral("opID")));
    if (recent)
        request.insert(QStringLiteral("searchType"), 1);
    switch (method) {
    case SearchByCity: {
        request.insert(QStringLiteral("city"), mask);
        if (!recent)
            break;
        // "Springfield,Ohio" gives the city "Springfield", the province "Ohio" and search type 3;
        // ",Ohio" leaves the city empty and gives type 2. Without a comma the type stays 1. Parts
        // after the second are ignored, and spaces around the comma are kept. Splitting an empty
        // mask still gives one empty part, so first() has something to return.
        const QStringList parts = mask.split(u',');
        request.insert(QStringLiteral("city"), parts.first());
        if (parts.size() >= 2) {
            QVariantMap province = KORBTypes::TAdditionalParam();
            province.insert(QStringLiteral("name"), QStringLiteral("province"));
            province.insert(QStringLiteral("value"), parts.at(1));
            WSCoreObject::addNamedArray({province}, QStringLiteral("additionalParams"), request);
            request.insert(QStringLiteral("searchType"), parts.first().isEmpty() ? 2 : 3);
        }
        break;
    }
    case SearchByZip:
        request.insert(QStringLiteral("zip"), mask);
        break;
    case SearchByExternalID:
        request.insert(QStringLiteral("externalID"), mask);
        break;
    default:
        break;
    }
    if (byCountry)
        request.insert(QStringLiteral("countryIsoCode"), afterFirstUnderscore(session.value(QStringLiteral("localeID")).toString()));

    QString operation;
    QVariant reply;
    if (recent) {
        operation = QStringLiteral("getLocationList3");
        reply = KORBService::getLocationList3(request);
    } else if (method == SearchByExternalID) {
        operation = QStringLiteral("getLocationList2");
        reply = KORBService::getLocationList2(request);
    } else {
        operation = QStringLiteral("getLocationList");
        reply = KORBService::getLocationList(request);
    }
    LMLogDebug("%@ request=%@ result=%@", operation, KORBService::maskedText(korbvalues::text(request)),
               KORBService::maskedText(korbvalues::text(reply)));
    if (LM_errorInResult(reply, error))
        return std::nullopt;
    QVariantList stores;
    for (const QVariant &entry : korbvalues::listOf(reply.toMap().value(QStringLiteral("locations")))) {
        const QVariantMap location = entry.toMap();
        QVariantMap store;
        // Every key is present in each store entry; a field the lab left out has an invalid value.
        for (const auto &[field, key] : StoreFields)
            store.insert(QString::fromLatin1(key), location.value(QString::fromLatin1(field)));
        stores.append(store);
    }
    return stores;
}

// The id is taken as given, without a look at the stores found before.
void KORBProtocol::setPickupLocationID(const QString &locationID)
{
    m_pickupLocationID = locationID;
    LMLogDebug("set branch To: %@", locationID);
}
