#include "protocols/http/LMHTTPExchange.h"

#include "protocols/http/LMHTTPBody.h"

#include "core/BRPreferences.h"
#include "helpers/LMError.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"

#include <QFile>

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace LMHTTPExchange {
namespace {

const QString kNotSecureTitle = QStringLiteral("No secure connection to %@");
const QString kNotSecureSuggestion =
    QStringLiteral("The lab's server at %@ could not prove its identity, or sent Lumaro on to an address without "
                   "encryption. Nothing was sent without encryption. Please try again later or contact the lab.");

// The last exchange of this thread that could not be made secure.
thread_local QUrl t_notSecureURL;

constexpr int kDefaultConnectSeconds = 30;
constexpr int kDefaultLowSpeedSeconds = 120;
std::atomic<int> g_connectSeconds = kDefaultConnectSeconds;
std::atomic<int> g_lowSpeedSeconds = kDefaultLowSpeedSeconds;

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
                if (!m_file.isOpen()) {
                    m_file.setFileName(piece.filePath);
                    if (!m_file.open(QIODevice::ReadOnly))
                        return -1;
                }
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
    explicit Exchange(const Request &r) : request(r), reader(r.body) {}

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
};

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
    auto *exchange = static_cast<Exchange *>(userdata);
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(exchange->extraTrust.constData(), int(exchange->extraTrust.size())), BIO_free);
    while (X509 *certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
    ERR_clear_error();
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
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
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

void initialize()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    initialize();
    t_notSecureURL = QUrl();
    Exchange exchange(request);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        exchange.result.curlCode = CURLE_FAILED_INIT;
        return exchange.result;
    }
    curl_slist *headers = nullptr;
    for (const QByteArray &line : request.headers)
        headers = curl_slist_append(headers, line.constData());
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, curl_slist_free_all);

    const QByteArray url = request.url.toEncoded();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    if (request.get) {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body ? request.body->length() : 0));
        curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
        curl_easy_setopt(c, CURLOPT_READDATA, &exchange);
    }
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeReply);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, secondsSetting(ConnectTimeoutSettingKey, g_connectSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, secondsSetting(LowSpeedTimeoutSettingKey, g_lowSpeedSeconds));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    exchange.extraTrust = extraTrustFile();
    if (!exchange.extraTrust.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addExtraTrust);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &exchange);
    }
    if (request.maxReplyBytes >= 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxReplyBytes));
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    CURLcode code = curl_easy_perform(c);
    // libcurl takes a connection that closes inside the reply's headers for
    // the reply's end: a reply without its body is no reply.
    if (code == CURLE_OK && exchange.replyStarted && !exchange.headersEnded) {
        code = CURLE_RECV_ERROR;
        std::snprintf(errorBuffer, sizeof errorBuffer, "the reply ended inside its headers");
    }
    exchange.result.curlCode = int(code);
    if (code != CURLE_OK)
        exchange.result.errorText = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    checkSecurity(c, request.url, code, exchange.result);
    if (code == CURLE_FILESIZE_EXCEEDED || exchange.result.replyTooLarge) {
        exchange.result.replyTooLarge = true;
        exchange.result.errorText = QStringLiteral("the reply is larger than %1 bytes, the most accepted")
                                        .arg(request.maxReplyBytes);
    }
    return exchange.result;
}

} // namespace LMHTTPExchange
