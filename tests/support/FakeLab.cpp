/*
 * Connects a test process to a lab server and exchanges control messages with it over HTTP. The
 * first call of shared() either reads the address file it is given or starts a server and reads
 * the file that one leaves behind. The control methods then build an address from the plain HTTP
 * base and the test's prefix, send it through control() and parse the JSON reply, turning a failed
 * exchange into an empty or false result. A lab that could not be started raises no error here;
 * its addresses just stay empty, so tests have to ask isRunning() first.
 */
#include "support/FakeLab.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <optional>

namespace {

QString labScript()
{
    return testsupport::sourceDir() + QStringLiteral("/../tools/fakelab/fakelab.py");
}

// curl may deliver one reply in several pieces, hence the append. Returning a count other than the
// one handed in would make curl abort the transfer.
size_t collect(char *data, size_t size, size_t count, void *userdata)
{
    static_cast<QByteArray *>(userdata)->append(data, qsizetype(size * count));
    return size * count;
}

// One control exchange with the lab; the reply body, or nothing when it failed.
std::optional<QByteArray> control(const QString &url, const QByteArray *postBody)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    QByteArray reply;
    const QByteArray encoded = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, encoded.constData());
    // The asterisk rules out a proxy for every host, whatever the environment says.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
    // Setting the fields turns the request into a POST; without them it stays a GET. curl keeps
    // the pointer and does not copy the bytes, so the body has to outlive curl_easy_perform.
    if (postBody) {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(postBody->size()));
    }
    long status = 0;
    if (curl_easy_perform(curl.get()) != CURLE_OK)
        return std::nullopt;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Any other status counts as a failure even if a body came with it. That includes redirects,
    // which curl does not follow unless told to.
    if (status != 200)
        return std::nullopt;
    return reply;
}

} // namespace

FakeLab &FakeLab::shared()
{
    static FakeLab lab;
    return lab;
}

FakeLab::FakeLab()
{
    // The tests reach the lab on loopback only, never through a proxy.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Both spellings are set because programs differ in the one they read. The processes started
    // from here inherit them.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    const QString addressFile = qEnvironmentVariable("LUMARO_FAKELAB");
    // m_ownFolder stays empty on this path, which later tells the destructor that the server is
    // not its own to stop.
    if (!addressFile.isEmpty()) {
        readAddressFile(addressFile);
        return;
    }
    // This static is complete before the lab's constructor ends, so it is destroyed after the lab:
    // the folder still exists when the destructor passes it to the stop command.
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/lumaro-fakelab-XXXXXX"));
    m_ownFolder = folder.path();
    // execute() waits for the command to end, so the start command has to return while the server
    // runs on. A missing python3 gives a negative code and leaves the addresses empty.
    const int code = QProcess::execute(QStringLiteral("python3"),
                                       {labScript(), QStringLiteral("start"), QStringLiteral("--dir"), m_ownFolder,
                                        QStringLiteral("--idle-exit"), QStringLiteral("600")});
    if (code == 0)
        readAddressFile(m_ownFolder + QStringLiteral("/address.json"));
}

FakeLab::~FakeLab()
{
    // The folder is set before the start is tried, so the stop command also runs after a start
    // that failed.
    if (!m_ownFolder.isEmpty())
        QProcess::execute(QStringLiteral("python3"),
                          {labScript(), QStringLiteral("stop"), QStringLiteral("--dir"), m_ownFolder});
}

bool FakeLab::readAddressFile(const QString &path)
{
    // A missing or malformed file gives an empty object and thus empty addresses; the result only
    // tells whether the plain HTTP one was there.
    const QJsonObject address = QJsonDocument::fromJson(testsupport::readFile(path)).object();
    m_http = address.value(QStringLiteral("http")).toString();
    m_https = address.value(QStringLiteral("https")).toString();
    m_httpsUnrelated = address.value(QStringLiteral("https_unrelated")).toString();
    m_httpsOtherHost = address.value(QStringLiteral("https_otherhost")).toString();
    m_caFile = address.value(QStringLiteral("ca")).toString();
    m_updatePublicKey = address.value(QStringLiteral("update_public_key")).toString();
    return isRunning();
}

QString FakeLab::uniqueName(const QString &stem)
{
    static std::atomic<int> counter = 0;
    // The process id separates processes and the counter the calls within one: "order" in process
    // 812 gives "order-812-1", then "order-812-2".
    return QStringLiteral("%1-%2-%3").arg(stem).arg(QCoreApplication::applicationPid()).arg(++counter);
}

QString FakeLab::prefixed(const QString &base, const QString &name)
{
    return base + QStringLiteral("/t/") + name;
}

QString FakeLab::controllerURL(const QString &base, const QString &name)
{
    return prefixed(base, name) + QStringLiteral("/dodi2.0/controller");
}

bool FakeLab::setSwitches(const QString &name, const QVariantMap &switches) const
{
    const QByteArray body = QJsonDocument(QJsonObject::fromVariantMap(switches)).toJson(QJsonDocument::Compact);
    return control(prefixed(m_http, name) + QStringLiteral("/_control/switches"), &body).has_value();
}

QVariantList FakeLab::records(const QString &name) const
{
    const std::optional<QByteArray> reply = control(prefixed(m_http, name) + QStringLiteral("/_control/records"), nullptr);
    // An empty list means either that nothing was recorded or that the exchange failed.
    return reply ? QJsonDocument::fromJson(*reply).array().toVariantList() : QVariantList();
}

QVariantMap FakeLab::orders(const QString &name) const
{
    return controlState(name, QStringLiteral("orders")).toMap();
}

QVariant FakeLab::controlState(const QString &name, const QString &what) const
{
    const std::optional<QByteArray> reply = control(prefixed(m_http, name) + QStringLiteral("/_control/") + what, nullptr);
    return reply ? QJsonDocument::fromJson(*reply).toVariant() : QVariant();
}

std::optional<QByteArray> FakeLab::fetch(const QUrl &url) const
{
    return control(url.toString(), nullptr);
}

QVariantMap FakeLab::lastRecord(const QString &name) const
{
    const QVariantList all = records(name);
    return all.isEmpty() ? QVariantMap() : all.last().toMap();
}

QString FakeLab::header(const QVariantMap &record, const QString &name)
{
    for (const QVariant &pair : record.value(QStringLiteral("headers")).toList()) {
        const QVariantList fields = pair.toList();
        // HTTP header names ignore case. When a header occurs more than once, the first one is
        // returned.
        if (fields.size() == 2 && fields.at(0).toString().compare(name, Qt::CaseInsensitive) == 0)
            return fields.at(1).toString();
    }
    return {};
}

// Picks the same file as the constructor did, using m_ownFolder to tell the two cases apart.
QString FakeLab::httpsExpired() const
{
    // Read when asked, so that the address file's other readers stay as they are.
    const QString path = m_ownFolder.isEmpty() ? qEnvironmentVariable("LUMARO_FAKELAB")
                                               : m_ownFolder + QStringLiteral("/address.json");
    return QJsonDocument::fromJson(testsupport::readFile(path)).object().value(QStringLiteral("https_expired")).toString();
}
