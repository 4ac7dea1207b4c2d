#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// The KORB order service: one synchronous SOAP call per operation, each
// taking one record and answering the reply's "result" (a record, a list or a
// simple value), or an invalid QVariant when the call produced none. Calls
// block their thread (a worker thread, or the main thread where the protocol
// says so). The endpoint, the types namespace and the verbose flag are set by
// the protocol before the calls that use them; any thread may read them.
class KORBService
{
public:
    static QString getEndpoint();
    static void setEndpoint(const QString &endpoint);
    static bool getVerbose();
    static void setVerbose(bool verbose);
    // The namespace URI of the KORB types (an edition setting).
    static QString typesNamespace();
    static void setTypesNamespace(const QString &uri);

    // The elements whose content never reaches a log line.
    static const QStringList &secretElementNames();
    // text (a request, a reply or a record as XML) with those elements and the
    // customer's personal data masked.
    static QString maskedText(const QString &text);

    // One call of the operation method with its record passed as parameterName.
    static QVariant call(const QString &method, const QString &parameterName, const QVariant &record);
    // Why this thread's last call gave no result: its user text, naming the
    // lab and the fault; empty after a result.
    static QString lastFaultDescription();

    static QVariant startSession(const QVariant &record) { return call(QStringLiteral("startSession"), S(), record); }
    static QVariant closeSession(const QVariant &record) { return call(QStringLiteral("closeSession"), S(), record); }
    static QVariant getShopModel(const QVariant &record);
    static QVariant getOpConfiguration(const QVariant &record) { return call(QStringLiteral("getOpConfiguration"), S(), record); }
    static QVariant getOrderResumeInfo(const QVariant &record) { return call(QStringLiteral("getOrderResumeInfo"), S(), record); }
    static QVariant finishOrder(const QVariant &record) { return call(QStringLiteral("finishOrder"), S(), record); }
    static QVariant getPaymentStatus(const QVariant &record) { return call(QStringLiteral("getPaymentStatus"), S(), record); }
    static QVariant getUserInfo(const QVariant &record) { return call(QStringLiteral("getUserInfo"), S(), record); }
    static QVariant login(const QVariant &record) { return call(QStringLiteral("login"), U(), record); }
    static QVariant registerUser(const QVariant &record) { return call(QStringLiteral("registerUser"), U(), record); }
    static QVariant updateUser(const QVariant &record) { return call(QStringLiteral("updateUser"), U(), record); }
    static QVariant requestNewPassword(const QVariant &record) { return call(QStringLiteral("requestNewPassword"), U(), record); }
    static QVariant startOrder(const QVariant &record) { return call(QStringLiteral("startOrder"), QStringLiteral("TOrder_1"), record); }
    static QVariant checkCoupon(const QVariant &record)
    {
        return call(QStringLiteral("checkCoupon"), QStringLiteral("TCouponValidationData_1"), record);
    }
    static QVariant getLocationList(const QVariant &record)
    {
        return call(QStringLiteral("getLocationList"), QStringLiteral("TLocations_1"), record);
    }
    static QVariant getLocationList2(const QVariant &record)
    {
        return call(QStringLiteral("getLocationList2"), QStringLiteral("TLocationSearch_1"), record);
    }
    static QVariant getLocationList3(const QVariant &record)
    {
        return call(QStringLiteral("getLocationList3"), QStringLiteral("TLocationSearch_1"), record);
    }
    static QVariant findAddress(const QVariant &record)
    {
        return call(QStringLiteral("findAddress"), QStringLiteral("TAddressSearch_1"), record);
    }
    static QVariant calculateCart(const QVariant &record)
    {
        return call(QStringLiteral("calculateCart"), QStringLiteral("TShoppingCart_1"), record);
    }

private:
    static QString S() { return QStringLiteral("TSession_1"); }
    static QString U() { return QStringLiteral("TUser_1"); }
};
