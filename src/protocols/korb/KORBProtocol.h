#pragma once

#include "model/protocol/TMSProtocol.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// Attribute keys of the KORB protocol (the values are the texts shown).
inline const QString KORBVersionKey = QStringLiteral("KorbVersion");
inline const QString KORBServiceURLKey = QStringLiteral("Service");
inline const QString KORBUploadURLKey = QStringLiteral("Upload");
inline const QString KORBOperatorKey = QStringLiteral("Operator");
inline const QString KORBSessionKey = QStringLiteral("Session");
inline const QString KORBPriceModelKey = QStringLiteral("PriceModel");
inline const QString KORBDeliveryTypeKey = QStringLiteral("DeliveryType");
inline const QString KORBPaymentTypeKey = QStringLiteral("PaymentType");

// Edition keys of retailer-branded (ASP) editions that only the KORB protocol reads.
inline const QString LMBundleASPRetailerOpID = QStringLiteral("LMBundleASPRetailerOpID");
inline const QString LMBundleASPExternalRetailerID = QStringLiteral("LMBundleASPExternalRetailerID");

// The lab protocol of KORB order services. The rules every later operation
// builds on: the service version and what it switches on, and the one check
// that turns every reply into success or an error. Main thread unless said.
class KORBProtocol : public TMSProtocol
{
public:
    // Price model ids: upload and disc orders before service version 1.2, and from 1.2 on.
    static inline const QString defaultModel = QStringLiteral("korb");
    static inline const QString defaultModelCD = QStringLiteral("korb_cd");
    static inline const QString mostRecentModel = QStringLiteral("default");
    static constexpr int NoReplyCode = 1000;

    KORBProtocol();

    QVariantMap *attributes() override { return &m_attributes; }

    // True when the reply means failure; then error (when given) holds a
    // TMSErrorDomain error with the reply's code, 1000 for no reply. Any thread.
    static bool LM_errorInResult(const QVariant &reply, Error *error);

    // The "KorbVersion" attribute as tenths, rounded down: "1.2" gives 12, absent 10.
    float KORBVersionNumber() const;
    // Version 1.2 exactly (1.25 is, 1.3 is not).
    bool isMostRecentVersion() const;
    // "default" when the version text is "1.2", else the "PriceModel" attribute.
    QString currentPriceModel() const;
    // names on the most recent version, else none.
    std::optional<QStringList> korbVersionParams(const QStringList &names) const;

    // The configured service address with a first "swpservice" made "service" (logged).
    static QString serviceURLFromConfiguration(const QString &url);

    // "tesmor LMA", on ASP editions followed by "_" and the retailer's operator and external ids.
    QString clientName() const;

    // Sessions: called on the order wizard's worker threads.
    void createSession(Error *error) override;
    void createSessionForProductsGroup(const QString &group, Error *error) override;
    void closeSession(Error *error) override;
    std::optional<QVariantMap> sessionResult() override;
    // The open session's record; none without one.
    std::optional<QVariantMap> session() const { return m_session; }

    void setUpdateTimeInterval(double seconds) override { m_updateInterval = seconds; }
    // Yes when the cached shop model is missing or older than the update interval.
    bool updateAvailable(Error *error) override;
    // The cached shop model's file.
    QString cacheFilePath();

private:
    // The operator number: the retailer's on ASP editions, else the operator's "id".
    int operatorNumber() const;

    QVariantMap m_attributes;
    std::optional<QVariantMap> m_session;
    std::optional<QVariantMap> m_sessionResult;
    std::optional<QVariantMap> m_opConfiguration;
    double m_updateInterval = 0;
};
