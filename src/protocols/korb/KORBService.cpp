/*
 * Passes KORB operations to WSGeneratedObj, using an endpoint, a types namespace and a verbose
 * flag shared by the whole process, and masks texts for the log. One mutex guards the three
 * settings, but call reads each under a lock of its own, so a change made meanwhile can reach one
 * call in part. The fault text is kept per thread: ask lastFaultDescription on the thread that
 * made the call, before its next one.
 */
#include "protocols/korb/KORBService.h"

#include "protocols/korb/WSGeneratedObj.h"

#include "protocols/http/LMLogMasking.h"

#include "helpers/LMLog.h"

#include <QUrl>

#include <mutex>

namespace {

struct ServiceSettings
{
    std::mutex mutex;
    QString endpoint;
    QString typesNamespace;
    bool verbose = false;
};

ServiceSettings &settings()
{
    // Built on first use, which C++ guarantees to happen once even with several threads, and
    // independent of the order in which other files' globals are set up.
    static ServiceSettings s;
    return s;
}

} // namespace

QString KORBService::getEndpoint()
{
    // The returned copy is made before the lock is released.
    std::lock_guard lock(settings().mutex);
    return settings().endpoint;
}

void KORBService::setEndpoint(const QString &endpoint)
{
    std::lock_guard lock(settings().mutex);
    settings().endpoint = endpoint;
}

bool KORBService::getVerbose()
{
    std::lock_guard lock(settings().mutex);
    return settings().verbose;
}

void KORBService::setVerbose(bool verbose)
{
    std::lock_guard lock(settings().mutex);
    settings().verbose = verbose;
}

QString KORBService::typesNamespace()
{
    std::lock_guard lock(settings().mutex);
    return settings().typesNamespace;
}

void KORBService::setTypesNamespace(const QString &uri)
{
    std::lock_guard lock(settings().mutex);
    settings().typesNamespace = uri;
}

const QStringList &KORBService::secretElementNames()
{
    static const QStringList names = {QStringLiteral("password"), QStringLiteral("sessionID"),
                                      QStringLiteral("ccCode"), QStringLiteral("number"),
                                      QStringLiteral("bankCode"), QStringLiteral("holder")};
    return names;
}

QString KORBService::maskedText(const QString &text)
{
    // The customer's personal data too; "name" is the KORB log-in name.
    static const QStringList masked =
        secretElementNames() + LMLogMasking::personalElementNames() + QStringList{QStringLiteral("name")};
    return LMLogMasking::maskedText(text, masked);
}

namespace {
thread_local QString t_lastFaultDescription;
}

QVariant KORBService::call(const QString &method, const QString &parameterName, const QVariant &record)
{
    WSGeneratedObj call(method, parameterName);
    call.setVerbose(getVerbose());
    call.setEndpoint(getEndpoint());
    call.setTypesNamespace(typesNamespace());
    call.setParameters(record);
    const QVariant result = call.resultValue();
    // A fault marked noAnswer is stored as an empty text as well, so an empty description does not
    // prove that a result came. The text is replaced after each call, which keeps an old fault
    // from outliving a later success.
    t_lastFaultDescription = call.fault().isNull() || call.fault().noAnswer ? QString() : call.fault().describe(QUrl(call.getEndpoint()));
    return result;
}

QString KORBService::lastFaultDescription()
{
    return t_lastFaultDescription;
}

QVariant KORBService::getShopModel(const QVariant &record)
{
    LMLogDebug("Get result");
    return call(QStringLiteral("getShopModel"), S(), record);
}
