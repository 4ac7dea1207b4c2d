#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// The request records of the KORB service: their types, their fields in the
// order the service reads them, and their builders. Every field of a built
// record is present: given values from the value source, an empty named array
// for "additionalParams", a nil special value otherwise. Any thread.
namespace KORBTypes {

// Record type -> own fields in order; built once and kept for the run.
const QVariantMap &KORBKeys();
// The own fields of one type; nullopt for a type not in the table.
std::optional<QStringList> keysForType(const QString &type);
// The own fields of the types in order; unknown types add nothing.
QStringList keysForTypes(const QStringList &types);
// The fields of "m:TSession" followed by the type's own fields.
QStringList sessionBasedKeys(const QString &type);

// A record of type with the fields keywords then additionalParams, values
// taken from session where it has them; the field order is additionalParams
// then keywords.
QVariantMap KORBDictForType(const QString &type, const QStringList &keywords, const QStringList &additionalParams,
                            const QVariantMap &session);
QVariantMap KORBDictForType(const QString &type, const QStringList &additionalParams = {});
QVariantMap KORBDictWithSession(const QVariantMap &session, const QString &type,
                                const QStringList &additionalParams = {});

// Plain records.
QVariantMap TSession(const QStringList &additionalParams = {});
QVariantMap TUserAddress(const QStringList &additionalParams = {});
QVariantMap TOrderPosition(const QStringList &additionalParams = {});
QVariantMap TAdditionalParam(const QStringList &additionalParams = {});
QVariantMap TFile(const QStringList &additionalParams = {});
QVariantMap TPaymentInfo(const QStringList &additionalParams = {});
QVariantMap TCreditCardBrand(const QStringList &additionalParams = {});
QVariantMap TCartItem();
// Session-based records.
QVariantMap TUser(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TLocations(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TOrder(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TCouponValidationData(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TPaymentStatus(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TLocationSearch(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TAddressSearch(const QVariantMap &session, const QStringList &additionalParams = {});
QVariantMap TCalculateCart(const QVariantMap &session, const QStringList &additionalParams = {});

} // namespace KORBTypes
