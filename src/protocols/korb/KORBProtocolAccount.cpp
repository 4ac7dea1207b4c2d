// The customer's account at a KORB lab, the addresses of an order, and the
// countries and states the address forms offer.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/LMCountryNames.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMExtensions.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "platform/Error.h"

#include <QRegularExpression>

#include <array>
#include <utility>

using extensions::nil2String;
using korbvalues::isList;
using korbvalues::isMap;
using korbvalues::listOf;

namespace {

// Keys of the lab's records as this code reads and writes them: AddressesKey leads to a user's
// address records and AddressTypeKey tells those apart. IsoCodeKey and NameKey serve both
// countries and their subdivisions.
const QString AddressesKey = QStringLiteral("addresses");
const QString AddressTypeKey = QStringLiteral("addressType");
// Values of addressType. LM_TUserFromLMAUser writes one record for each of the three, and the
// methods that look for an address compare with these letters exactly.
const QString BillingType = QStringLiteral("B");
const QString PostalType = QStringLiteral("P");
const QString ShippingType = QStringLiteral("S");
const QString IsoCodeKey = QStringLiteral("isoCode");
const QString NameKey = QStringLiteral("internationalizedName");
const QString StateListFileName = QStringLiteral("StateList.xml");

// Client key -> field of the address records.
const std::array<std::pair<const char *, const char *>, 11> AddressFields = {{
    {"firstname", "firstName"},
    {"lastname", "lastName"},
    {"company_name", "companyName"},
    {"salutation", "salutation"},
    {"street", "street"},
    {"zip", "zipCode"},
    {"city", "city"},
    {"state_province", "stateProvince"},
    {"iso_country", "countryISOCode"},
    {"phoneNumber", "phoneNumber"},
    {nullptr, nullptr},
}};

// The client keys a delivery address map may change.
const QStringList ShippingKeys = {QStringLiteral("city"),     QStringLiteral("iso_country"), QStringLiteral("firstname"),
                                  QStringLiteral("lastname"), QStringLiteral("salutation"),  QStringLiteral("state_province"),
                                  QStringLiteral("street"),   QStringLiteral("zip")};

// Translates a client key through AddressFields and yields an empty string for an unknown key.
// setShippingAddress uses the result as a map key without checking it, so each entry of
// ShippingKeys needs a row in AddressFields.
QString addressField(const QString &clientKey)
{
    for (const auto &[client, field] : AddressFields)
        if (client && clientKey == QLatin1String(client))
            return QString::fromLatin1(field);
    return {};
}

// True only when the variant really holds a QString. A missing value, a map or a number does not
// count, although toString might still make text of some of them; callers then fall back to a
// localized name.
bool isTextAccount(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

QString afterLast(const QString &text, QChar separator)
{
    // Without the separator lastIndexOf gives -1, so mid starts at 0 and the whole text comes
    // back: "de_AT" yields "AT", and "AT" stays "AT".
    return text.mid(text.lastIndexOf(separator) + 1);
}

QString localized(const QString &key)
{
    return LMConfiguration::shared()->localizedString(key);
}

// An e-mail given as 'Name <address>' yields the address.
QString plainEmail(const QString &text)
{
    const qsizetype open = text.indexOf(u'<');
    if (open < 0)
        return text;
    const qsizetype close = text.indexOf(u'>', open + 1);
    if (close < 0)
        return text;
    // Both brackets were found by now. Text with no bracket, or with an opening one that is never
    // closed, was returned unchanged above.
    return text.mid(open + 1, close - open - 1);
}

// A field of a state list entry, as a child element or an attribute.
std::optional<QString> stateField(const XMLTreePtr &state, const QString &name)
{
    // A child element wins over an attribute of the same name.
    if (const XMLTreePtr element = state->childNamed(name))
        return element->description();
    const QString attribute = state->attributeNamed(name);
    // Null means the attribute is absent and gives nullopt, which lets callers skip the entry or
    // use a fallback. An attribute that is present but empty still counts as a value.
    if (attribute.isNull())
        return std::nullopt;
    return XMLTree::decodedText(attribute);
}

} // namespace

// Switches between CD and online order. The flag also decides where setShippingAddress takes its
// starting record from and which countries and states the lists below offer.
void KORBProtocol::setCDOrder(bool cdOrder)
{
    m_isCDOrder = cdOrder;
    // Older protocol versions get one of two fixed price models and no input source; the return
    // keeps KORBInputSourceIDKey untouched for them.
    if (!isMostRecentVersion()) {
        m_attributes.insert(KORBPriceModelKey, cdOrder ? defaultModelCD : defaultModel);
        return;
    }
    m_attributes.insert(KORBInputSourceIDKey, cdOrder ? QStringLiteral("1") : QStringLiteral("0"));
    m_attributes.insert(KORBPriceModelKey, currentPriceModel());
}

QString KORBProtocol::operatorLocale() const
{
    // Each step tolerates a missing value: without an operator map or a locale in it, the result
    // is an empty string.
    return m_attributes.value(KORBOperatorKey).toMap().value(QStringLiteral("locale")).toString();
}

QString KORBProtocol::sessionLocale() const
{
    // The lab's refusals and messages reach the customer as the lab writes
    // them: in the interface's language where the lab has it, else in its own.
    const QString locale = operatorLocale();
    const QString language = LMCountryNames::languageOfLocalization(LMConfiguration::shared()->currentLocalization())
                                 .section(u'_', 0, 0);
    const QStringList offered = m_attributes.value(KORBOperatorKey).toMap().value(QStringLiteral("languages")).toString()
                                    .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    // The operator's locale stands when the interface language is unknown, is already the locale's
    // language, or is not among the offered ones. The underscore in the comparison makes sure that
    // a whole language code matches and not just the start of a longer one.
    if (language.isEmpty() || locale.startsWith(language + u'_') || !offered.contains(language, Qt::CaseInsensitive))
        return locale;
    const qsizetype separator = locale.indexOf(u'_');
    // Only the language part is exchanged and the region stays: with locale "de_CH", languages
    // "de, fr" and a French interface the result is "fr_CH". A locale without a region becomes the
    // bare language.
    return separator < 0 ? language : language + locale.mid(separator);
}

// Fetches the operator configuration on first use and keeps it in m_opConfiguration. Without a
// session, or after a failed request, callers get an empty map and no error.
QVariantMap KORBProtocol::opConfiguration()
{
    if (!m_session)
        return {};
    if (!m_opConfiguration) {
        const QVariant reply = KORBService::getOpConfiguration(*m_session);
        Error error;
        if (LM_errorInResult(reply, &error)) {
            LMLogError("Could not read the operator configuration: %@", error.localizedRecoverySuggestion());
            // Nothing is stored on failure, so the next call asks the lab again.
            return {};
        }
        m_opConfiguration = reply.toMap();
    }
    return *m_opConfiguration;
}

// ---- Account

void KORBProtocol::loginUser(const QVariantMap &login, Error *error)
{
    QVariantMap user = KORBTypes::TUser(m_session.value_or(QVariantMap()));
    if (login.contains(TMSUsername))
        user.insert(QStringLiteral("name"), login.value(TMSUsername));
    if (login.contains(TMSUserEmail))
        user.insert(QStringLiteral("EMailAddress"), login.value(TMSUserEmail));
    user.insert(QStringLiteral("password"), nil2String(login.value(TMSUserPassword)));
    const QVariant reply = KORBService::login(user);
    // The previous user is dropped before the reply is checked, so a failed login leaves no user
    // data behind. registerUser and LM_updateUserData follow the same rule.
    m_userData.reset();
    if (!LM_errorInResult(reply, error))
        m_userData = LM_LMAUserFromTUser(reply.toMap());
}

void KORBProtocol::registerUser(const QVariantMap &userData, Error *error)
{
    // Address records go along only if userData has both name keys; see LM_TUserFromLMAUser.
    const QVariant reply = KORBService::registerUser(LM_TUserFromLMAUser(userData));
    m_userData.reset();
    if (!LM_errorInResult(reply, error))
        m_userData = LM_LMAUserFromTUser(reply.toMap());
}

void KORBProtocol::updateUserData(const QVariantMap &userData, Error *error)
{
    LM_updateUserData(LM_TUserFromLMAUser(userData), error);
}

// Takes a record already in the lab's form, which lets billingAddress send one with a changed
// shipping entry. On success the lab's reply, not the record sent, becomes the new user data.
void KORBProtocol::LM_updateUserData(const QVariantMap &user, Error *error)
{
    // The record includes the password field, hence the detour through maskedText before it is
    // logged.
    LMLogDebug("updating user data with %@", KORBService::maskedText(korbvalues::text(user)));
    const QVariant reply = KORBService::updateUser(user);
    m_userData.reset();
    if (!LM_errorInResult(reply, error))
        m_userData = LM_LMAUserFromTUser(reply.toMap());
}

QString KORBProtocol::securityQuestionForUser(const QVariantMap &, Error *)
{
    // Both parameters are ignored; the answer comes from the user data kept by the last successful
    // login, registration or update.
    return nil2String(m_userData.value_or(QVariantMap()).value(QStringLiteral("sec_question")));
}

void KORBProtocol::requestNewPasswordForUser(const QVariantMap &user, const QString &, Error *error)
{
    const QVariantMap session = m_session.value_or(QVariantMap());
    QVariantMap record = KORBTypes::TUser(session);
    // These session values are copied onto the record only where the session has them, so that no
    // entry with an invalid value is added.
    for (const QString &key : {QStringLiteral("sessionID"), QStringLiteral("opID"), QStringLiteral("korbVersion")})
        if (session.contains(key))
            record.insert(key, session.value(key));
    if (user.contains(TMSUsername))
        record.insert(QStringLiteral("name"), user.value(TMSUsername));
    if (user.contains(TMSUserEmail))
        record.insert(QStringLiteral("EMailAddress"), user.value(TMSUserEmail));
    record.insert(QStringLiteral("password"), nil2String(user.value(TMSUserPassword)));
    // The reply is examined only for an error; the stored user data stays as it is.
    LM_errorInResult(KORBService::requestNewPassword(record), error);
}

// Builds the lab's user record from the client's map, on top of the session's base record.
// LM_LMAUserFromTUser is the way back.
QVariantMap KORBProtocol::LM_TUserFromLMAUser(const QVariantMap &user) const
{
    QVariantMap record = KORBTypes::TUser(m_session.value_or(QVariantMap()));
    if (user.contains(TMSUsername))
        record.insert(QStringLiteral("name"), user.value(TMSUsername));
    if (user.contains(TMSUserEmail))
        record.insert(QStringLiteral("EMailAddress"), user.value(TMSUserEmail));
    const QVariant newsletter = user.value(QStringLiteral("accepts_newsletter"));
    record.insert(QStringLiteral("acceptNewsletter"), newsletter.isValid() && newsletter.toBool());
    record.insert(QStringLiteral("password"), nil2String(user.value(TMSUserPassword)));
    record.insert(QStringLiteral("sex"), nil2String(user.value(QStringLiteral("sex"))));
    // The presence of the keys counts, not their content: empty names still produce addresses. If
    // either key is missing, the record is returned without the three address records, and
    // billingAddress then finds no list.
    if (!user.contains(QStringLiteral("firstname")) || !user.contains(QStringLiteral("lastname")))
        return record;
    record.insert(QStringLiteral("firstname"), user.value(QStringLiteral("firstname")));
    record.insert(QStringLiteral("lastname"), user.value(QStringLiteral("lastname")));
    QVariantMap billing = KORBTypes::TUserAddress();
    billing.insert(AddressTypeKey, BillingType);
    // All mapped fields are written, also those the client left out. The check on client skips the
    // null pair that closes the table.
    for (const auto &[client, field] : AddressFields)
        if (client)
            billing.insert(QString::fromLatin1(field), nil2String(user.value(QString::fromLatin1(client))));
    // The client knows a single address, so the postal and shipping records are copies of billing
    // that differ only in addressType. A separate delivery address comes in later through
    // setShippingAddress and billingAddress.
    QVariantMap postal = billing;
    postal.insert(AddressTypeKey, PostalType);
    QVariantMap shipping = billing;
    shipping.insert(AddressTypeKey, ShippingType);
    WSCoreObject::addNamedArray({billing, postal, shipping}, AddressesKey, record);
    return record;
}

QVariantMap KORBProtocol::LM_LMAUserFromTUser(const QVariantMap &reply)
{
    // Works on a copy because the nulls are replaced in place and the reply is const.
    QVariantMap tuser = reply;
    replaceNullsWithStringInDict(tuser);
    QVariantMap user;
    if (tuser.contains(QStringLiteral("name")))
        user.insert(TMSUsername, tuser.value(QStringLiteral("name")));
    if (tuser.contains(QStringLiteral("EMailAddress")))
        user.insert(TMSUserEmail, plainEmail(tuser.value(QStringLiteral("EMailAddress")).toString()));
    // Typed replies decode "true" as a boolean; either form counts.
    const QVariant newsletter = tuser.value(QStringLiteral("acceptNewsletter"));
    user.insert(QStringLiteral("accepts_newsletter"),
                newsletter.typeId() == QMetaType::Bool ? newsletter.toBool() : newsletter.toString() == QLatin1String("true"));
    user.insert(TMSUserPassword, nil2String(tuser.value(QStringLiteral("password"))));
    user.insert(QStringLiteral("sex"), nil2String(tuser.value(QStringLiteral("sex"))));
    const QVariant addresses = tuser.value(AddressesKey);
    std::optional<QVariantMap> address;
    // From a list the first billing record is taken. A single map is accepted whatever its
    // addressType. If neither is there, the address keys are left out of the client's map.
    if (isList(addresses)) {
        for (const QVariant &entry : addresses.toList())
            if (isMap(entry) && entry.toMap().value(AddressTypeKey).toString() == BillingType) {
                address = entry.toMap();
                break;
            }
    } else if (isMap(addresses)) {
        address = addresses.toMap();
    }
    if (address)
        for (const auto &[client, field] : AddressFields)
            if (client)
                user.insert(QString::fromLatin1(client), nil2String(address->value(QString::fromLatin1(field))));
    user.insert(QStringLiteral("sec_question"), QString());
    user.insert(QStringLiteral("sec_answer"), QString());
    return user;
}

// ---- Order addresses

void KORBProtocol::setShippingAddress(const QVariantMap &address)
{
    m_shippingAddress.reset();
    QVariantMap record;
    if (m_isCDOrder) {
        record = KORBTypes::TUserAddress();
    } else {
        // An online order starts from the user's billing record. If the user data lacks the names
        // there are no addresses, the loop finds nothing and the record stays empty.
        const QVariant addresses = LM_TUserFromLMAUser(m_userData.value_or(QVariantMap())).value(AddressesKey);
        for (const QVariant &entry : addresses.toList())
            if (isMap(entry) && entry.toMap().value(AddressTypeKey).toString() == BillingType) {
                record = entry.toMap();
                break;
            }
    }
    if (!address.isEmpty()) {
        record.insert(AddressTypeKey, ShippingType);
        for (const QString &key : ShippingKeys) {
            const QString value = nil2String(address.value(key));
            // Empty values do not overwrite, so a map with only a new city keeps the street and
            // zip of the starting record. Company name and phone number are not in ShippingKeys
            // and always stay as they were there.
            if (!value.isEmpty())
                record.insert(addressField(key), value);
        }
    }
    m_shippingAddress = record;
}

// Returns the user's billing record and, on the way, places the delivery address in the user's
// shipping record and may upload the user. Callers should expect a network request and replaced
// m_userData, not a plain getter. It gives nullopt if no billing record exists or the upload
// fails.
std::optional<QVariantMap> KORBProtocol::billingAddress(Error *error)
{
    QVariantMap user = LM_TUserFromLMAUser(m_userData.value_or(QVariantMap()));
    const QVariant addresses = user.value(AddressesKey);
    if (!isList(addresses)) {
        // Without names the record's addresses stay nil: no billing address.
        if (isMap(addresses) && !WSCoreObject::isSpecialValue(addresses.toMap()))
            return addresses.toMap();
        return std::nullopt;
    }
    QVariantList records = addresses.toList();
    std::optional<QVariantMap> billing;
    for (QVariant &entry : records) {
        if (!isMap(entry))
            continue; // the named array's name
        const QString type = entry.toMap().value(AddressTypeKey).toString();
        if (type == BillingType) {
            billing = entry.toMap();
        } else if (type == ShippingType) {
            // entry is a reference, so this changes the list in place. Without a prepared delivery
            // address the shipping record remains the copy of billing.
            if (m_shippingAddress)
                entry = *m_shippingAddress;
            // user holds its own copy of the list, so the changed one has to be put back before it
            // is sent.
            user.insert(AddressesKey, records);
            // With this preference set the changed user is not uploaded here, and the loop just
            // goes on to the billing result.
            if (BRPreferences::preferences()->bundleBoolValue(BRBundleUploadDirectlyAfterOrderLogin))
                continue;
            LMLogWarn("Updating user addresses");
            // A local error makes the outcome testable even if the caller passed no error pointer.
            Error updateError;
            LM_updateUserData(user, &updateError);
            if (!updateError.isNull()) {
                LMLogError("Error while updating user addresses");
                setError(error, updateError);
                // A failed upload discards the billing address already found, so the caller cannot
                // go on with the order as if the lab knew the delivery address. LM_updateUserData
                // has also cleared m_userData by then.
                return std::nullopt;
            }
        }
    }
    return billing;
}

// ---- Countries and states

std::optional<QVariantMap> KORBProtocol::countryList()
{
    QVariantMap countries;
    // A CD order, or a missing session, offers just the operator's own country. With locale
    // "de_DE" the key is "DE", while the name is looked up under the full "de_DE".
    if (m_isCDOrder || !m_session) {
        const QString locale = operatorLocale();
        LMLogDebug("Country code for CD order is %@", locale);
        const QString name = localized(locale);
        LMLogDebug("Country name is %@", name);
        countries.insert(afterLast(locale, u'_'), name);
        return countries;
    }
    for (const QVariant &entry : listOf(opConfiguration().value(QStringLiteral("countries")))) {
        const QVariantMap country = entry.toMap();
        const QString code = afterLast(country.value(IsoCodeKey).toString(), u'_');
        const QVariant name = country.value(NameKey);
        // The lab's name is used if it is text; otherwise the short code serves as the key for a
        // localized name.
        countries.insert(code, isTextAccount(name) ? name.toString() : localized(code));
    }
    return countries;
}

std::optional<QVariantMap> KORBProtocol::extendedCountryList()
{
    const QString locale = operatorLocale();
    QVariantMap countries;
    if (m_isCDOrder) {
        // For a CD order the entry holds the locale ID alone, without the name and ISO code that
        // the entries below carry.
        countries.insert(afterLast(locale, u'_'), QVariantMap{{TMSCountryLocaleID, locale}});
        return countries;
    }
    for (const QVariant &entry : listOf(opConfiguration().value(QStringLiteral("countries")))) {
        const QVariantMap country = entry.toMap();
        const QString isoCode = country.value(IsoCodeKey).toString();
        QString code = isoCode;
        // A bare code borrows the operator's language: locale "de_DE" and code "AT" give "de_AT".
        // A code that already has a language, such as "fr_CH", is kept as the locale ID and
        // shortened to "CH" for the key.
        QString localeID = locale.left(2) + u'_' + code;
        if (code.contains(u'_')) {
            localeID = isoCode;
            code = afterLast(isoCode, u'_');
        }
        countries.insert(code, QVariantMap{{TMSCountryName, country.value(NameKey)},
                                           {TMSCountryISOCode, code},
                                           {TMSCountryLocaleID, localeID}});
    }
    return countries;
}

// Maps state codes to names, from the operator configuration for online orders and from the
// bundled state list otherwise. An empty map means that a source was read but held no states;
// nullopt means that there was no source.
std::optional<QVariantMap> KORBProtocol::subdivisionsForCountry(const QVariant &country)
{
    QVariantMap subdivisions;
    if (!m_isCDOrder && m_session) {
        for (const QVariant &entry : listOf(opConfiguration().value(QStringLiteral("countries")))) {
            const QVariantMap record = entry.toMap();
            // country has to be the short code, as countryList uses it for its keys: "DE" matches
            // a record with "de_DE", but "de_DE" matches nothing.
            if (afterLast(record.value(IsoCodeKey).toString(), u'_') != country.toString())
                continue;
            for (const QVariant &item : listOf(record.value(QStringLiteral("subdivisions")))) {
                const QVariantMap subdivision = item.toMap();
                // Subdivision codes are split at a hyphen, so "DE-BY" becomes "BY". The state list
                // below uses an underscore instead.
                const QString code = afterLast(subdivision.value(IsoCodeKey).toString(), u'-');
                const QVariant name = subdivision.value(NameKey);
                subdivisions.insert(code, isTextAccount(name) ? name.toString() : localized(code));
            }
        }
        return subdivisions;
    }
    // Only the most recent protocol version falls back on the state list file. The country
    // parameter plays no part from here on: all states of the file are returned.
    if (!isMostRecentVersion())
        return std::nullopt;
    const QString path = pathForResourceOfName(StateListFileName);
    LMLogDebug("Using state list configuration file: %@", path);
    const XMLTreePtr document = XMLTree::treeWithData(cryptography::dataWithContentsOfEncryptedPrivateFile(path));
    const XMLTreePtr states = document ? document->childNamed(QStringLiteral("states")) : nullptr;
    if (!states)
        return std::nullopt;
    for (const XMLTreePtr &state : states->children()) {
        // Children can be other nodes than elements, and those carry no state.
        if (state->type() != XMLTree::Element)
            continue;
        const std::optional<QString> code = stateField(state, QStringLiteral("code"));
        // A state without a code would have no key, so it is skipped; one without a description
        // gets the localized name of its code.
        if (!code)
            continue;
        const QString stateCode = afterLast(*code, u'_');
        subdivisions.insert(stateCode, stateField(state, QStringLiteral("description")).value_or(localized(stateCode)));
    }
    return subdivisions;
}
