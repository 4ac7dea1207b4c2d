#include "protocols/http/LMHTTPExchange.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/curl/LMCurlModule.h"

#include "core/BRPreferences.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Modules.h"
#include "platform/RegularFile.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace LMHTTPExchange {
namespace {

const QString kNotSecureTitle = QStringLiteral("No secure connection to %@");
const QString kNotSecureSuggestion =
    QStringLiteral("The lab's server at %@ could not prove its identity, or sent Lumaro on to an address without "
                   "encryption. Nothing was sent without encryption. Please try again later or contact the lab.");

// The last exchange of this thread that could not be made secure.
thread_local QUrl t_notSecureURL;

const QString kCurlModuleName = QStringLiteral("lumaro_curl.so");

constexpr int kDefaultConnectSeconds = 30;
constexpr int kDefaultLowSpeedSeconds = 120;
std::atomic<int> g_connectSeconds = kDefaultConnectSeconds;
std::atomic<int> g_lowSpeedSeconds = kDefaultLowSpeedSeconds;

// libcurl, loaded and set up by the first exchange of the run; null (logged)
// when its module cannot be loaded. The function-local static makes every
// other thread's first exchange wait for that set-up, which libcurl itself
// does not guard against a second thread.
const LMCurlFunctions *curlLibrary()
{
    static const LMCurlFunctions *const library = [] {
        QString failure;
        const auto *loaded = modules::functionTable<LMCurlFunctions>(kCurlModuleName, LUMARO_CURL_ENTRY, &failure);
        if (loaded)
            loaded->globalInit(CURL_GLOBAL_DEFAULT);
        else
            LMLogError("No exchange with a lab is possible: %@", failure);
        return loaded;
    }();
    return library;
}

// Who may shut a socket: the Cancel of the exchange using it now. A kept
// connection outlives its exchange, so a socket names its handle's slot,
// which each exchange fills while it runs (under the sockets' lock).
struct SocketOwner
{
    const Cancel *cancel = nullptr;
};

// The sockets of libcurl's connections, each with its owner; a socket is
// shut and closed only under the lock, so a cancel never reaches a number
// the system has handed out again.
struct Sockets
{
    std::mutex mutex;
    std::unordered_map<curl_socket_t, const SocketOwner *> owners;
    std::atomic<bool> allCancelled = false;
};

Sockets &sockets()
{
    static Sockets registry;
    return registry;
}

thread_local CancelPtr t_cancel;

// Hands the body's pieces to libcurl in order, reading files as they go out.
class BodyReader
{
public:
    explicit BodyReader(const LMHTTPBody *body) : m_body(body) {}

    // Bytes copied into buffer; 0 at the end; -1 when a file cannot be read
    // or came out shorter than announced (the length is already on the wire).
    qint64 read(char *buffer, qint64 capacity)
    {
        if (!m_body)
            return 0;
        const auto &pieces = m_body->pieces();
        while (m_index < pieces.size()) {
            const LMHTTPBody::Piece &piece = pieces.at(m_index);
            if (m_offset >= piece.size) {
                nextPiece();
                continue;
            }
            const qint64 wanted = qMin(capacity, piece.size - m_offset);
            qint64 got = 0;
            if (piece.filePath.isEmpty()) {
                std::memcpy(buffer, piece.bytes.constData() + m_offset, size_t(wanted));
                got = wanted;
            } else {
                if (!m_file.isOpen() && !regularfile::open(m_file, piece.filePath))
                    return -1;
                got = m_file.read(buffer, wanted);
                if (got <= 0)
                    return -1;
            }
            m_offset += got;
            return got;
        }
        return 0;
    }

private:
    void nextPiece()
    {
        m_file.close();
        ++m_index;
        m_offset = 0;
    }

    const LMHTTPBody *m_body;
    qsizetype m_index = 0;
    qint64 m_offset = 0;
    QFile m_file;
};

struct Exchange
{
    explicit Exchange(const Request &r) : request(r), reader(r.body), cancel(r.cancel ? r.cancel : t_cancel)
    {
        ownSockets.cancel = cancel.get();
    }

    const Request &request;
    BodyReader reader;
    Result result;
    bool replyStarted = false;
    // The blank line that ends the final reply's headers has come.
    bool headersEnded = false;
    qint64 lastSent = 0;
    qint64 lastReceived = 0;
    qint64 received = 0;
    QByteArray extraTrust;
    CancelPtr cancel;
    // The owner of this exchange's sockets: its own, or its kept handle's.
    SocketOwner ownSockets;
    SocketOwner *socketOwner = &ownSockets;

    bool stopped() const
    {
        return (cancel && cancel->isCancelled()) || sockets().allCancelled;
    }
};

curl_socket_t openSocket(void *userdata, curlsocktype, curl_sockaddr *address)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    Sockets &registry = sockets();
    std::lock_guard lock(registry.mutex);
    if (registry.allCancelled || (exchange->cancel && exchange->cancel->isCancelled()))
        return CURL_SOCKET_BAD;
    const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket != CURL_SOCKET_BAD)
        registry.owners[socket] = exchange->socketOwner;
    return socket;
}

int closeSocket(void *, curl_socket_t socket)
{
    Sockets &registry = sockets();
    std::lock_guard lock(registry.mutex);
    registry.owners.erase(socket);
    return ::close(socket);
}

size_t readBody(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    const qint64 got = exchange->reader.read(buffer, qint64(size * count));
    return got < 0 ? CURL_READFUNC_ABORT : size_t(got);
}

size_t writeReply(char *data, size_t size, size_t count, void *userdata)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    // Counted here as well: a reply without a length passes libcurl's own check.
    exchange->received += qint64(size * count);
    const qint64 cap = exchange->request.maxReplyBytes;
    if (cap >= 0 && exchange->received > cap) {
        exchange->result.replyTooLarge = true;
        return 0;
    }
    if (exchange->request.sink) {
        if (!exchange->request.sink(data, qint64(size * count))) {
            exchange->result.stoppedWhileReading = true;
            return 0;
        }
        return size * count;
    }
    QByteArray &body = exchange->result.body;
    // Grow in powers of two and never past the cap, so a reply near the cap
    // holds less than twice the cap while it is copied (old and new buffer).
    if (cap >= 0 && exchange->received > body.capacity()) {
        qint64 capacity = 64 * 1024;
        while (capacity < exchange->received)
            capacity *= 2;
        body.reserve(qsizetype(qMin(cap, capacity)));
    }
    body.append(data, qsizetype(size * count));
    return size * count;
}

// A final status line (not "100 Continue") means the reply has begun; the
// blank line after it, that its headers are whole.
size_t readHeader(char *data, size_t size, size_t count, void *userdata)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    const QByteArray line(data, qsizetype(size * count));
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.split(' ');
        const long status = parts.size() > 1 ? parts.at(1).toLong() : 0;
        if (status >= 200) {
            exchange->result.status = status;
            exchange->replyStarted = true;
        }
        exchange->headersEnded = false;
    } else if (exchange->replyStarted && (line == "\r\n" || line == "\n")) {
        exchange->headersEnded = true;
    }
    return size * count;
}

int reportProgress(void *userdata, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    // Asked on every call, also while nothing moves.
    if (exchange->stopped()) {
        exchange->result.cancelled = true;
        return 1;
    }
    const Progress &progress = exchange->request.progress;
    if (!progress)
        return 0;
    if (!exchange->replyStarted) {
        if (sent == exchange->lastSent)
            return 0;
        exchange->lastSent = sent;
        if (!progress(sent, -1)) {
            exchange->result.stoppedWhileSending = true;
            return 1;
        }
        return 0;
    }
    if (received == exchange->lastReceived)
        return 0;
    exchange->lastReceived = received;
    if (!progress(-1, received)) {
        exchange->result.stoppedWhileReading = true;
        return 1;
    }
    return 0;
}

// Adds the extra CA file's certificates to the system's roots.
CURLcode addExtraTrust(CURL *, void *sslContext, void *userdata)
{
    const auto *exchange = static_cast<Exchange *>(userdata);
    curlLibrary()->addTrustedCertificates(sslContext, exchange->extraTrust.constData(),
                                          std::size_t(exchange->extraTrust.size()));
    return CURLE_OK;
}

// libcurl's codes for a TLS handshake or a certificate it refused.
bool isTLSFailure(CURLcode code)
{
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

// A failed TLS handshake, or a redirect from https to an address without
// TLS: marks the result and names the lab in its error text.
void checkSecurity(CURL *curl, const QUrl &url, CURLcode code, Result &result)
{
    if (url.scheme() != QLatin1String("https"))
        return;
    QString why;
    if (isTLSFailure(code)) {
        why = result.errorText;
    } else if (code == CURLE_OK && result.status >= 300 && result.status < 400) {
        char *location = nullptr;
        curlLibrary()->easyGetinfo(curl, CURLINFO_REDIRECT_URL, &location);
        const QUrl target(location ? QString::fromUtf8(location) : QString());
        if (target.scheme() == QLatin1String("https"))
            return;
        why = QStringLiteral("redirected to %1 without TLS (not followed)").arg(target.toString(QUrl::RemoveQuery));
    } else {
        return;
    }
    result.notSecure = true;
    result.errorText = QStringLiteral("no secure connection to %1: %2").arg(url.authority(), why);
    t_notSecureURL = url;
    LMLogError("%@", result.errorText);
}

// The user's setting when it holds a positive whole number, else fallback.
long secondsSetting(const QString &key, int fallback)
{
    bool ok = false;
    const qlonglong seconds = BRPreferences::preferences()->keyValue(key).toLongLong(&ok);
    return ok && seconds > 0 ? long(qMin<qlonglong>(seconds, 24 * 3600)) : long(fallback);
}

QByteArray extraTrustFile()
{
    QByteArray certificates;
    for (const QString &path : {BRPreferences::preferences()->keyValue(CAFileSettingKey).toString(),
                                qEnvironmentVariable(CAFileEnvironmentVariable)}) {
        if (path.isEmpty())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            LMLogWarn("cannot read the trusted certificates at %@", path);
            continue;
        }
        certificates += file.readAll() + '\n';
    }
    return certificates;
}

} // namespace

// The kept libcurl handle of a thread, made by its first exchange.
struct KeptConnection::Handle
{
    CURL *curl = nullptr;
    SocketOwner sockets;
};

namespace {

thread_local KeptConnection::Handle *t_kept = nullptr;

// The handle an exchange runs on: the thread's kept one, or one of its own
// that closes its connection with it.
class ExchangeHandle
{
public:
    ExchangeHandle(const LMCurlFunctions &api, Exchange &exchange) : m_api(api), m_kept(t_kept)
    {
        if (!m_kept) {
            m_curl = api.easyInit();
            return;
        }
        if (!m_kept->curl)
            m_kept->curl = api.easyInit();
        m_curl = m_kept->curl;
        Sockets &registry = sockets();
        std::lock_guard lock(registry.mutex);
        m_kept->sockets.cancel = exchange.cancel.get();
        exchange.socketOwner = &m_kept->sockets;
    }

    ~ExchangeHandle()
    {
        if (!m_kept) {
            if (m_curl)
                m_api.easyCleanup(m_curl);
            return;
        }
        // The kept handle points at no exchange once this one has gone; its
        // connections keep what they need of the options.
        if (m_curl)
            m_api.easyReset(m_curl);
        Sockets &registry = sockets();
        std::lock_guard lock(registry.mutex);
        m_kept->sockets.cancel = nullptr;
    }

    ExchangeHandle(const ExchangeHandle &) = delete;
    ExchangeHandle &operator=(const ExchangeHandle &) = delete;

    CURL *get() const { return m_curl; }

private:
    const LMCurlFunctions &m_api;
    KeptConnection::Handle *m_kept;
    CURL *m_curl = nullptr;
};

} // namespace

KeptConnection::KeptConnection()
{
    if (!t_kept) {
        m_handle = std::make_unique<Handle>();
        t_kept = m_handle.get();
    }
}

KeptConnection::~KeptConnection()
{
    if (!m_handle)
        return;
    t_kept = nullptr;
    if (m_handle->curl)
        curlLibrary()->easyCleanup(m_handle->curl);
}

void Cancel::cancel()
{
    Sockets &registry = sockets();
    std::lock_guard lock(registry.mutex);
    m_cancelled = true;
    for (const auto &[socket, owner] : registry.owners)
        if (owner->cancel == this)
            ::shutdown(socket, SHUT_RDWR);
}

void setThreadCancel(CancelPtr cancel)
{
    t_cancel = std::move(cancel);
}

void cancelAll()
{
    Sockets &registry = sockets();
    std::lock_guard lock(registry.mutex);
    registry.allCancelled = true;
    for (const auto &[socket, owner] : registry.owners)
        ::shutdown(socket, SHUT_RDWR);
}

void resetCancelAllForTests()
{
    sockets().allCancelled = false;
}

void initialize()
{
    curlLibrary();
}

void setTimeouts(int connectSeconds, int lowSpeedSeconds)
{
    g_connectSeconds = connectSeconds;
    g_lowSpeedSeconds = lowSpeedSeconds;
}

void resetTimeouts()
{
    setTimeouts(kDefaultConnectSeconds, kDefaultLowSpeedSeconds);
}

bool warnIfPlainHTTP(const QString &what, const QUrl &url)
{
    if (url.scheme() != QLatin1String("http"))
        return false;
    LMLogWarn("The edition names its %@ at %@ over plain http: what is sent there, passwords and payment data "
              "included, travels unencrypted",
              what, url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery));
    return true;
}

Error notSecureError(const QUrl &url, const QString &domain, int code)
{
    const QString lab = url.authority();
    return Error::withTexts(domain.isEmpty() ? LMError::Domain : domain, domain.isEmpty() ? NotSecureErrorCode : code,
                            LMLocalizedString(kNotSecureTitle, lab), LMLocalizedString(kNotSecureSuggestion, lab));
}

QUrl takeNotSecureURL()
{
    return std::exchange(t_notSecureURL, QUrl());
}

Result perform(const Request &request)
{
    t_notSecureURL = QUrl();
    Exchange exchange(request);
    if (exchange.stopped()) {
        exchange.result.cancelled = true;
        exchange.result.curlCode = CURLE_ABORTED_BY_CALLBACK;
        exchange.result.errorText = QStringLiteral("stopped before it began");
        return exchange.result;
    }
    const LMCurlFunctions *api = curlLibrary();
    std::optional<ExchangeHandle> curl;
    if (api)
        curl.emplace(*api, exchange);
    if (!curl || !curl->get()) {
        exchange.result.curlCode = CURLE_FAILED_INIT;
        exchange.result.errorText = QStringLiteral("the HTTP library could not be loaded");
        return exchange.result;
    }
    curl_slist *headers = nullptr;
    for (const QByteArray &line : request.headers)
        headers = api->slistAppend(headers, line.constData());
    std::unique_ptr<curl_slist, decltype(api->slistFreeAll)> headerList(headers, api->slistFreeAll);

    const QByteArray url = request.url.toEncoded();
    CURL *c = curl->get();
    api->easySetopt(c, CURLOPT_URL, url.constData());
    api->easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easySetopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    api->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    if (request.get) {
        api->easySetopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        api->easySetopt(c, CURLOPT_POST, 1L);
        api->easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body ? request.body->length() : 0));
        api->easySetopt(c, CURLOPT_READFUNCTION, readBody);
        api->easySetopt(c, CURLOPT_READDATA, &exchange);
        // No way back to the body's start: libcurl would otherwise send a
        // request again, unasked, when a kept connection closes before any
        // reply, and the lab may have done the work of the first (an order
        // finished, a file taken). Such an exchange fails as a lost reply does.
    }
    api->easySetopt(c, CURLOPT_WRITEFUNCTION, writeReply);
    api->easySetopt(c, CURLOPT_WRITEDATA, &exchange);
    api->easySetopt(c, CURLOPT_HEADERFUNCTION, readHeader);
    api->easySetopt(c, CURLOPT_HEADERDATA, &exchange);
    api->easySetopt(c, CURLOPT_HTTPHEADER, headers);
    api->easySetopt(c, CURLOPT_NOPROGRESS, 0L);
    api->easySetopt(c, CURLOPT_XFERINFOFUNCTION, reportProgress);
    api->easySetopt(c, CURLOPT_XFERINFODATA, &exchange);
    api->easySetopt(c, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    api->easySetopt(c, CURLOPT_OPENSOCKETDATA, &exchange);
    api->easySetopt(c, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    // A connection keeps this until it closes, maybe after the exchange has gone.
    api->easySetopt(c, CURLOPT_CLOSESOCKETDATA, nullptr);
    api->easySetopt(c, CURLOPT_CONNECTTIMEOUT, secondsSetting(ConnectTimeoutSettingKey, g_connectSeconds));
    api->easySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easySetopt(c, CURLOPT_LOW_SPEED_TIME, secondsSetting(LowSpeedTimeoutSettingKey, g_lowSpeedSeconds));
    api->easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    api->easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    exchange.extraTrust = extraTrustFile();
    if (!exchange.extraTrust.isEmpty()) {
        api->easySetopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraTrust);
        api->easySetopt(c, CURLOPT_SSL_CTX_DATA, &exchange);
    }
    if (request.maxReplyBytes >= 0)
        api->easySetopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxReplyBytes));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    api->easySetopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = api->easyPerform(c);
    if (code != CURLE_OK && exchange.stopped())
        exchange.result.cancelled = true;
    // libcurl takes a connection that closes inside the reply's headers for
    // the reply's end: a reply without its body is no reply.
    if (code == CURLE_OK && exchange.replyStarted && !exchange.headersEnded) {
        code = CURLE_RECV_ERROR;
        std::snprintf(errorBuffer, sizeof errorBuffer, "the reply ended inside its headers");
    }
    if (code == CURLE_SEND_FAIL_REWIND)
        std::snprintf(errorBuffer, sizeof errorBuffer, "the connection closed before the reply came");
    exchange.result.curlCode = int(code);
    if (code != CURLE_OK)
        exchange.result.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : api->easyStrerror(code));
    checkSecurity(c, request.url, code, exchange.result);
    if (code == CURLE_FILESIZE_EXCEEDED || exchange.result.replyTooLarge) {
        exchange.result.replyTooLarge = true;
        exchange.result.errorText = QStringLiteral("the reply is larger than %1 bytes, the most accepted")
                                        .arg(request.maxReplyBytes);
    }
    return exchange.result;
}

} // namespace LMHTTPExchange
