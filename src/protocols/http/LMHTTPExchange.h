#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

class Error;
class LMHTTPBody;

// The one place the system talks HTTP: a single POST exchange on libcurl, run
// synchronously on the caller's thread (a worker thread; never the main
// thread). The lab protocols, their uploads, the lab log-in and the update
// client all go through it, so every exchange gets the same safety:
// - TLS peer and host checks are always on;
// - trust is the system's roots plus the extra CA files the user setting
//   CAFileSettingKey and, for one run, the environment variable
//   CAFileEnvironmentVariable name (they only add trust, they never turn a
//   check off);
// - proxies come from the environment (http_proxy, https_proxy, no_proxy);
// - connect and low-speed time-outs are on.
namespace LMHTTPExchange {

// The path of an extra PEM file of trusted certificates (the test and demo lab's CA).
inline const QString CAFileSettingKey = QStringLiteral("BRPrefsTrustedCAFile");
// The same for one run, never stored: the demo started beside its own lab
// trusts that lab's CA without a trace in the user's settings.
inline const char *const CAFileEnvironmentVariable = "LUMARO_TRUSTED_CA_FILE";
// Whole seconds until connecting gives up, and without a byte moving until the
// exchange gives up. Absent or not above 0: the program's own values (30 and
// 120, or what setTimeouts chose).
inline const QString ConnectTimeoutSettingKey = QStringLiteral("BRPrefsConnectTimeout");
inline const QString LowSpeedTimeoutSettingKey = QStringLiteral("BRPrefsLowSpeedTimeout");

// Stops exchanges from any thread at once: their connections are shut down,
// so a lab that has stopped reading or answering never holds the one who
// stops them (an abort, the quitting program) until a time-out.
class Cancel
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled; }

private:
    std::atomic<bool> m_cancelled = false;
};
using CancelPtr = std::shared_ptr<Cancel>;

// Exchanges made on the calling thread from now on stop when cancel is
// cancelled (unless their request names one of its own); null ends that.
// For a worker whose every exchange belongs to one task, such as an upload.
void setThreadCancel(CancelPtr cancel);
// While one lives, the exchanges of the thread that made it go through one
// libcurl handle, which keeps its connections: a lab that leaves them open
// (HTTP/1.1's default) serves a task's requests, such as an upload's control
// request and form file after file, over one connection instead of a new
// one each. Every new connection is checked as any exchange's is; the
// connections close when it goes. A request is never sent twice: one whose
// kept connection closes before the reply fails as a lost reply does. Made
// and dropped on the same thread; one made while another lives on the thread
// does nothing.
class KeptConnection
{
public:
    KeptConnection();
    ~KeptConnection();
    KeptConnection(const KeptConnection &) = delete;
    KeptConnection &operator=(const KeptConnection &) = delete;

    struct Handle;

private:
    std::unique_ptr<Handle> m_handle;
};

// The program quits: every exchange under way stops at once, later ones at their start.
void cancelAll();
// Exchanges may run again after cancelAll; for tests.
void resetCancelAllForTests();

// Answer false to stop the exchange. Called on the exchange's thread with
// (sent, -1) while sending and (-1, received) once the reply has begun, each
// only when the count changed.
using Progress = std::function<bool(qint64 sent, qint64 received)>;

// No lab reply the client reads in memory comes near this; a larger one is
// refused before it can exhaust memory.
constexpr qint64 DefaultReplyCap = qint64(16) << 20;
constexpr qint64 NoReplyCap = -1;

struct Request
{
    QUrl url;
    // Complete header lines ("Accept: */*"); "Name:" suppresses a header libcurl would add.
    QList<QByteArray> headers;
    const LMHTTPBody *body = nullptr; // nullptr posts an empty body
    Progress progress;
    // A GET in place of the POST (the body is then not sent).
    bool get = false;
    // When set, the reply body goes here piece by piece instead of into
    // Result::body; answer false to stop the exchange.
    std::function<bool(const char *data, qint64 length)> sink;
    // The most reply bytes taken before the exchange stops with replyTooLarge:
    // DefaultReplyCap unless a reader needs another; NoReplyCap only where the
    // sink checks a size of its own.
    qint64 maxReplyBytes = DefaultReplyCap;
    // Stops this exchange at once when cancelled; else the thread's (setThreadCancel).
    CancelPtr cancel;
};

struct Result
{
    QByteArray body;      // the reply body read so far, also after a failure
    long status = 0;      // the final HTTP status; 0 when none came
    bool stoppedWhileSending = false;
    bool stoppedWhileReading = false;
    int curlCode = 0;     // 0 when the exchange ran to its end
    QString errorText;
    // The lab's certificate was refused, or an https exchange was redirected
    // to an address without TLS (never followed); errorText then names the lab.
    bool notSecure = false;
    // The reply was (announced as) larger than Request::maxReplyBytes.
    bool replyTooLarge = false;
    // Stopped through a Cancel or by cancelAll: nobody waits for the reply.
    bool cancelled = false;
};

Result perform(const Request &request);

// The code, in the "Lumaro" domain, of an exchange that could not be made secure.
constexpr int NotSecureErrorCode = 8320;
// The error to show for an exchange with url that could not be made secure:
// its title and suggestion name the lab (host and port). Callers that must
// keep their own code pass their domain and code.
Error notSecureError(const QUrl &url, const QString &domain = QString(), int code = 0);
// Writes a warning line when the edition names a lab service (what) at a
// plain http address: whatever the customer sends there travels in clear.
// Answers whether it did.
bool warnIfPlainHTTP(const QString &what, const QUrl &url);
// The address of this thread's last exchange when it ended as notSecure, and
// forgets it; empty otherwise. For the callers that only see "no reply".
QUrl takeNotSecureURL();

// Loads libcurl and sets it up once for the process; the first perform() does
// it too. Not called at start-up: libcurl and its libraries load with the first exchange.
void initialize();
// Seconds until connecting gives up, and seconds without a byte moving until
// the exchange gives up, when the settings above name none. Tests lower them.
void setTimeouts(int connectSeconds, int lowSpeedSeconds);
void resetTimeouts();

} // namespace LMHTTPExchange
