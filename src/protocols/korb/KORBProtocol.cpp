#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/WSCoreObject.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstring>

namespace {

const QString ErrorCodeKey = QStringLiteral("errorCode");
const QString ErrorMessageKey = QStringLiteral("errorMessage");
const QString InternationalizedMessageKey = QStringLiteral("internationalizedErrorMessage");
const QString CacheFileName = QStringLiteral("korb_cache.plist");

// A reply value read as a whole number; text and numbers alike, else 0.
int wholeNumber(const QVariant &value)
{
    if (WSCoreObject::isNull(value))
        return 0;
    return value.toString().trimmed().toInt();
}

bool isText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

QString recordText(const QVariantMap &record);

QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return recordText(value.toMap());
    if (value.typeId() == QMetaType::QVariantList) {
        QString text;
        for (const QVariant &entry : value.toList())
            text += QStringLiteral("<item>%1</item>").arg(valueText(entry));
        return text;
    }
    return WSCoreObject::isNull(value) ? QStringLiteral("(null)") : value.toString();
}

// A record as XML text, so that the log masking finds its secrets.
QString recordText(const QVariantMap &record)
{
    QString text;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        text += QStringLiteral("<%1>%2</%1>").arg(it.key(), valueText(*it));
    return text;
}

} // namespace

KORBProtocol::KORBProtocol()
{
    m_attributes.insert(KORBPriceModelKey, defaultModel);
    m_attributes.insert(KORBDeliveryTypeKey, QStringLiteral("2"));
}

bool KORBProtocol::LM_errorInResult(const QVariant &reply, Error *error)
{
    if (!reply.isValid() || WSCoreObject::isNull(reply)) {
        setError(error, Error::withTexts(TMSErrorDomain, NoReplyCode, LMLocalizedString(QStringLiteral("Operation failed")),
                                         LMLocalizedString(QStringLiteral("No response from server"))));
        return true;
    }
    const QVariantMap result = reply.toMap();
    if (!result.contains(ErrorCodeKey))
        return false;
    const int code = wholeNumber(result.value(ErrorCodeKey));
    if (code == 0)
        return false;
    LMLogDebug("Error found in result: %@", KORBService::maskedText(recordText(result)));
    const QVariant message = result.value(ErrorMessageKey);
    const QString text = isText(message) && !message.toString().isEmpty()
                             ? message.toString()
                             : QStringLiteral("Protocol sent error code %1").arg(code);
    const QVariant internationalized = result.value(InternationalizedMessageKey);
    if (isText(internationalized))
        setError(error, Error::withTexts(TMSErrorDomain, code, LMLocalizedString(QStringLiteral("Coupon invalid")),
                                         internationalized.toString()));
    else
        setError(error, Error::withTexts(TMSErrorDomain, code, LMLocalizedString(QStringLiteral("Operation failed")),
                                         LMConfiguration::shared()->localizedString(text)));
    return true;
}

float KORBProtocol::KORBVersionNumber() const
{
    const QVariant version = m_attributes.value(KORBVersionKey);
    const float number = version.isValid() ? version.toString().toFloat() : 1.0f;
    return std::floor(number * 10.0f);
}

bool KORBProtocol::isMostRecentVersion() const
{
    return int(std::floor(KORBVersionNumber())) == 12;
}

QString KORBProtocol::currentPriceModel() const
{
    if (m_attributes.value(KORBVersionKey).toString() == QLatin1String("1.2"))
        return mostRecentModel;
    return m_attributes.value(KORBPriceModelKey).toString();
}

std::optional<QStringList> KORBProtocol::korbVersionParams(const QStringList &names) const
{
    if (!isMostRecentVersion())
        return std::nullopt;
    return names;
}

QString KORBProtocol::serviceURLFromConfiguration(const QString &url)
{
    const qsizetype at = url.indexOf(QLatin1String("swpservice"));
    if (at < 0)
        return url;
    QString fixed = url;
    fixed.replace(at, qsizetype(std::strlen("swpservice")), QStringLiteral("service"));
    LMLogDebug("Warning: service url points to swpservice (likely copy&past error) so modified to point to %@", fixed);
    return fixed;
}

QString KORBProtocol::cacheFilePath()
{
    return QDir(cacheDirectory()).filePath(CacheFileName);
}

bool KORBProtocol::updateAvailable(Error *)
{
    const QFileInfo cache(cacheFilePath());
    const QDateTime modified = cache.exists() ? cache.lastModified() : QDateTime();
    if (!modified.isValid())
        return true;
    const QDateTime limit = QDateTime::currentDateTime().addMSecs(qint64(-m_updateInterval * 1000.0));
    LMLogDebug("Compare modification date: %@ to date: %@", modified.toString(Qt::ISODate), limit.toString(Qt::ISODate));
    return modified <= limit;
}

QString KORBProtocol::clientName() const
{
    QString name = QStringLiteral("tesmor LMA");
    const BRPreferences *preferences = BRPreferences::preferences();
    if (!preferences->bundleBoolValue(LMBundleASPClientFlag))
        return name;
    for (const QString &key : {LMBundleASPRetailerOpID, LMBundleASPExternalRetailerID}) {
        const QString value = preferences->bundlekeyValue(key).toString();
        if (!value.isEmpty() && !value.startsWith(u'{'))
            name += u'_' + value;
    }
    return name;
}

int KORBProtocol::operatorNumber() const
{
    const BRPreferences *preferences = BRPreferences::preferences();
    if (preferences->bundleBoolValue(LMBundleASPClientFlag))
        return preferences->bundlekeyValue(LMBundleASPRetailerOpID).toString().toInt();
    return m_attributes.value(KORBOperatorKey).toMap().value(QStringLiteral("id")).toString().toInt();
}

void KORBProtocol::createSession(Error *error)
{
    QVariantMap record = KORBTypes::TSession(korbVersionParams({QStringLiteral("clientID")}).value_or(QStringList()));
    const int opID = operatorNumber();
    record.insert(QStringLiteral("clientName"), clientName());
    record.insert(QStringLiteral("clientVersion"), BRPreferences::preferences()->bundlekeyValue(BRBundleLongAppVersion).toString());
    const QVariant version = m_attributes.value(KORBVersionKey);
    record.insert(QStringLiteral("korbVersion"), version.isValid() ? version.toString() : QStringLiteral("1"));
    if (isMostRecentVersion())
        record.insert(QStringLiteral("clientID"), QStringLiteral("100002"));
    record.insert(QStringLiteral("localeID"), m_attributes.value(KORBOperatorKey).toMap().value(QStringLiteral("locale")).toString());
    record.insert(QStringLiteral("opID"), opID);

    KORBService::setEndpoint(m_attributes.value(KORBServiceURLKey).toString());
    KORBService::setVerbose(false);
    const QVariant reply = KORBService::startSession(record);
    m_sessionResult = reply.typeId() == QMetaType::QVariantMap ? std::optional(reply.toMap()) : std::nullopt;
    if (!LM_errorInResult(reply, error)) {
        record.insert(QStringLiteral("sessionID"), reply.toMap().value(QStringLiteral("sessionID")));
        record.insert(QStringLiteral("opID"), opID);
        LMLogDebug("Session is %@", KORBService::maskedText(recordText(record)));
    }
    m_session = record;
    m_attributes.insert(KORBSessionKey, record);
}

void KORBProtocol::createSessionForProductsGroup(const QString &, Error *error)
{
    createSession(error);
}

void KORBProtocol::closeSession(Error *error)
{
    if (m_session)
        LM_errorInResult(KORBService::closeSession(*m_session), error);
    m_attributes.remove(KORBSessionKey);
    m_session.reset();
    m_opConfiguration.reset();
}

std::optional<QVariantMap> KORBProtocol::sessionResult()
{
    return m_sessionResult;
}
