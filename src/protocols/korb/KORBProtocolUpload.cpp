/*
 * Sends order files to the lab as multipart forms and passes progress and outcome on to the
 * delegate. uploadFile checks the address and the file's path, builds the body, performs the
 * exchange and fills error at the first failure. Progress runs through m_alreadyUploadedBytes,
 * which carries on from file to file and is measured against m_totalUploadFilesize, so files have
 * to go one after another and the total must be known beforehand. The two finishing methods also
 * decide whether the current order is forgotten or kept for another try.
 */
#include "protocols/korb/KORBProtocol.h"
#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBValues.h"

#include "protocols/http/LMHTTPBody.h"
#include "protocols/http/LMHTTPExchange.h"

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString OperationFailedWithColon = QStringLiteral("Operation failed:");
const QString OperationFailed = QStringLiteral("Operation failed");
const QString ErrorDuringUpload = QStringLiteral("Error during upload");

Error uploadError(int code, const QString &description = OperationFailedWithColon)
{
    return Error::withTexts(TMSErrorDomain, code, LMLocalizedString(description),
                            LMLocalizedString(ErrorDuringUpload));
}

// The leading line break belongs to the delimiter and not to the file's content; the two dashes at
// the end close the form. The boundary "abc" gives "--abc--" on a line of its own.
QByteArray closingDelimiter(const QByteArray &boundary)
{
    return "\r\n--" + boundary + "--\r\n";
}

} // namespace

// Ends with the blank line that closes the part's headers, so the value must be appended directly.
QByteArray KORBProtocol::stringMessageWithName(const QString &name)
{
    return "Content-Disposition: form-data; name=\"" + name.toUtf8()
           + "\"\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
}

// Ends after one header line, unlike stringMessageWithName: the caller still has to add the
// content type and the blank line.
QByteArray KORBProtocol::fileMessageWithFileName(const QString &fileName)
{
    return "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName.toUtf8() + "\"\r\n";
}

// Lays out three parts in the order session, file name, file. The text before the file goes in as
// one piece, and it must stay the first, because uploadFile takes that piece's size as the length
// of the head. On failure *body is left untouched.
bool KORBProtocol::postBodyForSession(const QString &sessionID, const QString &path, const QString &folder,
                                      const QByteArray &boundary, LMHTTPBody *body)
{
    // Between parts the delimiter starts with a line break that ends the part before; the very
    // first one, below, has no part before it and goes without.
    const QByteArray delimiter = "\r\n--" + boundary + "\r\n";
    QByteArray head = "--" + boundary + "\r\n";
    head += stringMessageWithName(QStringLiteral("KORBSession")) + sessionID.toUtf8();
    head += delimiter;
    head += stringMessageWithName(QStringLiteral("FileName")) + path.toUtf8();
    head += delimiter;
    head += fileMessageWithFileName(path) + "Content-Type: application/octet-stream\r\n\r\n";
    LMHTTPBody built;
    built.appendBytes(head);
    if (!built.appendFile(QDir(folder).filePath(path)))
        return false;
    built.appendBytes(closingDelimiter(boundary));
    *body = built;
    return true;
}

// Answers the path to read, or nullopt when the name leads out of the folder. The name is checked
// as text first, then as the place it really resolves to, since a link inside the folder can point
// elsewhere.
std::optional<QString> KORBProtocol::orderFilePath(const QString &folder, const QString &path)
{
    // Whole path components are compared, so "a/../b" is refused while a name such as "a..b"
    // passes.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.split(u'/').contains(QStringLiteral("..")))
        return std::nullopt;
    const QString joined = QDir::cleanPath(folder + u'/' + path);
    const QFileInfo file(joined);
    if (!file.exists())
        return joined; // nothing to follow; reading it fails later with its own error
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString resolved = file.canonicalFilePath();
    // The added slash matters: without it the root "/orders/12" would also accept "/orders/123/x".
    // The root is empty when the folder itself does not exist.
    if (root.isEmpty() || !resolved.startsWith(root + u'/'))
        return std::nullopt;
    return resolved;
}

void KORBProtocol::uploadFile(const QString &sessionID, const QString &path, const QString &folder,
                              const QString &url, Error *error)
{
    const QUrl address(url, QUrl::StrictMode);
    if (!korbvalues::isWebAddress(address)) {
        LMLogException("NSURL URLWithString failed");
        setError(error, uploadError(UploadStreamErrorBase));
        return;
    }
    // Only a file of the order folder leaves the computer, whatever name the lab asked for.
    const std::optional<QString> file = orderFilePath(folder, path);
    if (!file) {
        LMLogError("refusing to upload %@: it is no file of the order folder", path);
        setError(error, uploadError(UploadUnsafeFileCode));
        return;
    }
    const qint64 fileSize = QFileInfo(*file).size();
    LMLogDebug("file size for %@: %d", path, fileSize);
    LMHTTPBody body;
    if (!postBodyForSession(sessionID, path, folder, UploadBoundary, &body)) {
        LMLogError("cannot read the order file %@", *file);
        setError(error, uploadError(UploadUnreadableFileCode));
        return;
    }
    LMLogDebug("%d bytes in file at path: %@", fileSize, *file);

    // Progress counts the file's own bytes, so that the order's total is
    // reached, and never passed, when the last file has gone out.
    const qint64 headLength = body.pieces().constFirst().size;
    // The count before this file, fixed for the whole transfer; each progress report is computed
    // from it anew.
    const qint64 base = m_alreadyUploadedBytes;
    LMHTTPExchange::Request request;
    request.url = address;
    // In libcurl a header line with nothing after its colon leaves that header out; an "Expect"
    // header could make the upload wait for the server's go-ahead before the body is sent.
    request.headers = {"Content-Type: multipart/form-data; boundary=" + UploadBoundary, "Accept:", "Expect:"};
    // The request holds only a pointer, so body has to outlive the exchange.
    request.body = &body;
    request.progress = [this, base, headLength, fileSize](qint64 sent, qint64) {
        if (sent >= 0) {
            // sent counts from the start of the body, so the total is set and not added to. With a
            // base of 1000, a head of 400 and a file of 5000 bytes, 300 sent gives 1000, 2400
            // gives 3000, and the closing delimiter cannot push it past 6000.
            m_alreadyUploadedBytes = base + std::clamp<qint64>(sent - headLength, 0, fileSize);
            uploadReportProgress();
        }
        return true;
    };
    LMLogDebug("Connected to %@", url);
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);

    // Checked first because such a result can come with or without a curl error, and the branches
    // below would report it as an ordinary failure.
    if (result.notSecure) {
        const Error plain = uploadError(result.curlCode != 0 ? UploadStreamErrorBase + UploadStreamErrorStatus : UploadRefusedCode);
        setError(error, LMHTTPExchange::notSecureError(request.url, plain.domain(), plain.code()));
        return;
    }
    // A curl error without an HTTP status means that no answer began; with a status, handled next,
    // the transfer broke off after the answer had started.
    if (result.curlCode != 0 && result.status == 0) {
        LMLogDebug("Read stream is not accessible with status %d !!!", UploadStreamErrorStatus);
        LMLogError("upload of %@ failed: %@", path, result.errorText);
        setError(error, uploadError(UploadStreamErrorBase + UploadStreamErrorStatus));
        return;
    }
    if (result.curlCode != 0) {
        LMLogError("stream error: %d in domain: %@", result.curlCode, result.errorText);
        setError(error, uploadError(UploadReadErrorBase + result.curlCode));
        return;
    }
    const bool accepted = result.status >= 200 && result.status < 300;
    if (!accepted)
        LMLogError("Server error ---> HTTP status %d", int(result.status));
    if (!result.body.isEmpty())
        LMLogError("Server error ---> Response from server was: %@", KORBService::maskedText(QString::fromUtf8(result.body)));
    // Success is a 2xx status with an empty body. A 200 that carries any text counts as a refusal.
    if (!accepted || !result.body.isEmpty())
        setError(error, uploadError(UploadRefusedCode, OperationFailed));
}

// The delegate is told before the order is forgotten, so m_currentOrderID still holds during the
// callback; after a failure it happens the other way round.
void KORBProtocol::uploadFinishedSuccessfully(const QVariant &info)
{
    if (m_delegate)
        m_delegate->protocolUploadFinishedSuccessfully(true, nullptr, info);
    m_currentOrderID = -1;
    m_orderInSession = false;
}

void KORBProtocol::uploadFinishedUnsuccessfully(const Error &error)
{
    // Without an answer the order may stand at the lab, its files too; a
    // stopped one stands there for certain. It is kept, so that trying again
    // finishes that order and creates none.
    if (!isUnanswered(error) && !(error.domain() == TMSErrorDomain && error.code() == UploadStoppedCode)) {
        m_currentOrderID = -1;
        m_orderInSession = false;
    }
    // The delegate gets a pointer to the caller's error, good only for the length of this call.
    if (m_delegate)
        m_delegate->protocolUploadFinishedSuccessfully(false, &error, QVariant());
}

void KORBProtocol::uploadOfFileStarted(const QVariantMap &info)
{
    if (m_delegate)
        m_delegate->protocolUploadStartedForImage(info);
}

void KORBProtocol::protocolNeedsFormPayment()
{
    if (m_delegate)
        m_delegate->protocolNeedsFormPayment();
}

void KORBProtocol::uploadReportProgress()
{
    // 2500000 of 10000000 bytes gives 25.0. A total of 0 reports 0 percent instead of dividing by
    // it, and the cap keeps the figure at 100 or below.
    const qint64 bytes = m_alreadyUploadedBytes;
    const qint64 total = m_totalUploadFilesize;
    const double percent = total > 0 ? std::min(100.0, double(bytes) / double(total) * 100.0) : 0.0;
    const QVariantList report{bytes, percent};
    // The report is copied into the lambda, so it keeps its figures even if the count has moved on
    // by the time it runs.
    reportOnMainThread([this, report] { uploadProgressed(report); });
}

void KORBProtocol::uploadProgressed(const QVariantList &report)
{
    // The first figure is the plain byte count, passed on without scaling.
    if (m_delegate && report.size() == 2)
        m_delegate->protocolUploadReachedKiloBytes(report.at(0).toLongLong(), report.at(1).toDouble());
}
