// The DODI upload: the lab names the files it still needs one by one, and
// each goes out as a multipart form on a thread of the protocol's own.
#include "protocols/dodi/DODIProtocol.h"

#include "protocols/dodi/DODICore.h"
#include "protocols/http/LMLogMasking.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPMultipartBody.h"
#include "protocols/http/LMHTTPPostMessage.h"

#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "model/protocol/TMSProtocolError.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <optional>
#include <thread>

namespace {

constexpr int kStoppedByUser = 1;
constexpr int kNoOrder = 2;
constexpr int kAllFilesReceived = 53;
constexpr int kNoReplyUpload = 1000;
const QString kStart = QStringLiteral("start");
const QString kPathKey = QStringLiteral("path");
const QString kCDOrderInfo = QStringLiteral("CD");

const QString kNotInOrder =
    QStringLiteral("The lab asked for the file “%@”, which is not one of this order's pictures. The upload was stopped.");
const QString kUnreadable = QStringLiteral("The order picture “%@” could not be read. The upload was stopped.");
const QString kRepeated = QStringLiteral("The lab keeps asking for the file “%@”. The upload was stopped.");
// How often one file goes out: a lab that lost it may ask again, one that
// keeps asking would get it for ever.
constexpr int kMaxSendsOfAFile = 3;
const QString kInsecureURL =
    QStringLiteral("The lab named an upload address without encryption (%@). The upload was stopped.");

bool isSinglePathComponent(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(0));
}

} // namespace

// What one upload shares between the main thread and the upload thread.
struct DODIUploadState
{
    ~DODIUploadState()
    {
        stop();
        if (thread.joinable())
            thread.join();
    }

    void stop()
    {
        abort = true;
        if (cancel)
            cancel->cancel();
    }

    std::atomic<bool> abort = false;
    std::atomic<bool> running = false;
    // Every exchange of the upload thread: a stop closes the one under way.
    LMHTTPExchange::CancelPtr cancel;
    // The customer stopped the upload and the lab still holds the order open:
    // trying again sends the files it lacks; giving up (the session's end)
    // tells the lab the order is aborted.
    std::atomic<bool> abortedOrderOpen = false;
    std::atomic<qint64> alreadyUploaded = 0;
    // Reports are queued through it, so none runs once the protocol is gone.
    QObject context;
    TMSProtocolDelegate *delegate = nullptr;
    std::thread thread;
};

// The transport's progress while one file goes out, turned into the bytes of
// the order sent so far. Only the file's own bytes count, so that the form
// around it never pushes the figure past the declared total.
class DODIUploadProgress : public LMHTTPPostMessageDelegate
{
public:
    DODIUploadProgress(DODIProtocol &protocol, qint64 fileOffset, qint64 fileSize)
        : m_protocol(protocol), m_fileOffset(fileOffset), m_fileSize(fileSize)
    {
    }

    bool postMessage(LMHTTPPostMessage *, qint64 posted, qint64) override
    {
        // -1 while the reply is read.
        if (posted < 1)
            return true;
        const qint64 already = m_protocol.alreadyUploadedBytes();
        const qint64 fileBytes = qBound(qint64(0), posted - m_fileOffset, m_fileSize);
        const qint64 sent = already + fileBytes;
        const qint64 total = m_protocol.totalUploadFilesize();
        const double percent = total > 0 ? qBound(0.0, double(sent) / double(total) * 100.0, 100.0) : 0.0;
        if (m_protocol.core().isVerbose())
            LMLogDebug("%ld+%ld=%ld %ld/%ld*100=%f%%", already, fileBytes, sent, sent, total, percent);
        m_protocol.updateLoad(sent, percent);
        return m_protocol.BR_continueUpload();
    }

private:
    DODIProtocol &m_protocol;
    qint64 m_fileOffset;
    qint64 m_fileSize;
};

namespace {

// The file the lab asks for: only a name the last declaration gave, a single
// path component, lying in the order folder (a link out of it is refused).
std::optional<QString> orderFileNamed(const DODICore &core, const QString &name, Error *error)
{
    const QString folder = core.orderImageFolder();
    if (folder.isEmpty() || !isSinglePathComponent(name) || !core.declaredFileNames().contains(name)) {
        setError(error, LMError::error(LMErrorUploadFileNotInOrder, kNotInOrder, name));
        return std::nullopt;
    }
    const QString path = QDir(folder).filePath(name);
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) {
        setError(error, LMError::error(LMErrorUploadFileUnreadable, kUnreadable, name));
        return std::nullopt;
    }
    if (QFileInfo(info.canonicalFilePath()).absolutePath() != QDir(folder).canonicalPath()) {
        setError(error, LMError::error(LMErrorUploadFileNotInOrder, kNotInOrder, name));
        return std::nullopt;
    }
    return path;
}

// The lab's upload address: over TLS whenever the controller is reached over TLS.
std::optional<QUrl> uploadURLFor(const DODICore &core, const QString &text, Error *error)
{
    const QUrl url(text);
    const bool controllerOverTLS = !core.controllerURL().startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    if (controllerOverTLS && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        LMLogError("the lab named the upload address %@ without TLS", text);
        setError(error, LMError::error(LMErrorUploadURLInsecure, kInsecureURL, text));
        return std::nullopt;
    }
    return url;
}

// The head error code of the lab's reply to one file, and its text; no
// reply, or one that is not XML, counts as no answer. The code is read below
// the root element wherever it stands: a lab that leaves out the document
// type still refuses a file with it, and that must not pass for a success.
int uploadResult(const std::optional<QByteArray> &reply, QString *labText)
{
    const XMLTreePtr tree = reply && !reply->isEmpty() ? XMLTree::treeWithData(*reply) : nullptr;
    const QList<XMLTreePtr> roots = childElements(tree);
    if (roots.isEmpty())
        return kNoReplyUpload;
    LMLogDebug("Upload response is %@", LMLogMasking::maskedText(tree->xml()));
    return DODICore::errorCodeOfRoot(roots.first(), labText);
}

} // namespace

QVariant DODIProtocol::startUpload(TMSProtocolDelegate *delegate, Error *error)
{
    if (!m_upload)
        m_upload = std::make_shared<DODIUploadState>();
    DODIUploadState &state = *m_upload;
    if ((m_orderID.isEmpty() && !m_orderInSession) || state.running) {
        LMLogError("Could not start order");
        if (error && error->isNull())
            *error = Error(TMSErrorDomain, kNoOrder);
        return {};
    }
    // A thread that has ended still needs its join.
    if (state.thread.joinable())
        state.thread.join();
    state.delegate = delegate;
    state.abort = false;
    state.abortedOrderOpen = false;
    state.cancel = std::make_shared<LMHTTPExchange::Cancel>();
    state.running = true;
    state.thread = std::thread([this] { uploadThread(); });
    return m_orderID.isEmpty() ? QVariant() : QVariant(m_orderID);
}

void DODIProtocol::stopUpload(const QVariant &, Error *)
{
    if (m_upload)
        m_upload->stop();
}

void DODIProtocol::abortOrderLeftOpen()
{
    if (!m_upload)
        return;
    // The session ends: an upload still under way cannot go on without it,
    // whether or not its stop has been asked for yet. It ends at once.
    if (m_upload->running)
        m_upload->stop();
    if (m_upload->abort && m_upload->thread.joinable())
        m_upload->thread.join();
    if (!m_upload->abortedOrderOpen.exchange(false))
        return;
    Error error;
    if (m_core->orderfinish_request(QStringLiteral("abort"), nullptr, &error) != 0)
        LMLogError("Error ocured while aborting: %@", error.localizedDescription());
}

bool DODIProtocol::BR_continueUpload() const
{
    return !m_upload || !m_upload->abort;
}

qint64 DODIProtocol::alreadyUploadedBytes() const
{
    return m_upload ? m_upload->alreadyUploaded.load() : 0;
}

void DODIProtocol::uploadThread()
{
    DODIUploadState &state = *m_upload;
    state.alreadyUploaded = 0;
    LMHTTPExchange::setThreadCancel(state.cancel);
    // A disc order's pictures go onto the disc.
    const std::function<void()> report = isCDOrder() ? [this] { uploadFinishedSuccessfully(kCDOrderInfo); } : [this] {
        // Two requests a file, the control request and the form: one connection for all where the lab allows it.
        const LMHTTPExchange::KeptConnection connection;
        return uploadFiles();
    }();
    LMHTTPExchange::setThreadCancel(nullptr);
    m_core->setKeyAccount(m_masterKeyAccount);
    state.running = false;
    report();
}

std::function<void()> DODIProtocol::uploadFiles()
{
    DODIUploadState &state = *m_upload;
    Error error;
    int result = 0;
    QHash<QString, int> sends;
    while (true) {
        error = Error();
        QString uploadID, uploadURL, name;
        qint64 submitted = 0, total = 0;
        result = m_core->uploadctrl_request(kStart, &uploadID, &uploadURL, &name, QString(), &submitted, &total, &error);
        if (!BR_continueUpload())
            return abortedByUser();
        if (result == 0 && !error.isNull())
            result = error.code();
        if (result != 0)
            break;
        state.alreadyUploaded = submitted;
        LMLogDebug("_alreadyUploadedBytes before file %@: %ld", name, submitted);
        LMLogDebug("_totalUploadFilesize before file %@: %ld = %ld", name, m_totalUploadFilesize, total);

        // Nothing of a file is read before the lab's name and address are checked.
        std::optional<QString> path = orderFileNamed(*m_core, name, &error);
        if (path && ++sends[name] > kMaxSendsOfAFile) {
            LMLogError("the lab asks for %@ once more after %d sends", name, kMaxSendsOfAFile);
            error = LMError::errorWithTitle(LMError::Domain, UploadRepeatedFileCode,
                                            LMError::titleKeyForCode(LMErrorUploadFileNotInOrder), kRepeated, name);
            path.reset();
        }
        const std::optional<QUrl> url = path ? uploadURLFor(*m_core, uploadURL, &error) : std::nullopt;
        LMHTTPMultipartBody form;
        form.appendField(QStringLiteral("uplid"), uploadID);
        if (url && !form.appendFile(QStringLiteral("uploadfile"), *path, name))
            error = LMError::error(LMErrorUploadFileUnreadable, kUnreadable, name);
        if (!error.isNull())
            return [this, error] { uploadFinishedUnsuccessfully(error); };
        form.appendField(QStringLiteral("filename"), name);

        DODIUploadProgress progress(*this, form.fileOffset(), form.fileSize());
        LMHTTPPostMessage message;
        message.setPostBody(form.finish());
        message.setDelegate(&progress);
        uploadStartedForImage(*path);
        progress.postMessage(&message, 1, -1);
        QString labText;
        result = uploadResult(message.executeRequestFor(*url, 0), &labText);
        // Stopped while the file went out: the lab keeps what it had, the file is sent again.
        if (!BR_continueUpload())
            return abortedByUser();
        if (result != 0) {
            if (const QUrl notSecure = LMHTTPExchange::takeNotSecureURL(); !notSecure.isEmpty())
                error = LMHTTPExchange::notSecureError(notSecure);
            else if (result != kNoReplyUpload)
                error = labError(result, labText);
            break;
        }
    }
    if (result == kAllFilesReceived) {
        Error finishError;
        QString orderID;
        const int finished = m_core->orderfinish_request(QStringLiteral("normal"), &orderID, &finishError);
        if (finished != 0 && !BR_continueUpload())
            return abortedByUser();
        if (finished == 0)
            return [this, orderID] { uploadFinishedSuccessfully(orderID); };
        finishError = finishError.isNull() ? labError(finished) : described(finishError);
        // The request went out: without its answer the lab may have completed the order.
        if (m_core->lastRequestWentUnanswered())
            finishError = TMSProtocolErrors::withUnconfirmedOrder(finishError, m_orderID);
        return [this, finishError] { uploadFinishedUnsuccessfully(finishError); };
    }
    error = error.isNull() ? labError(result) : described(error);
    return [this, error] { uploadFinishedUnsuccessfully(error); };
}

std::function<void()> DODIProtocol::abortedByUser()
{
    // The lab is told only when the customer gives the order up: until then
    // trying again goes on where the upload stopped.
    m_upload->abortedOrderOpen = true;
    return [this] { uploadAbortedByUser(); };
}

// ---- reports, each handed to the main thread without waiting

void DODIProtocol::reportToDelegate(std::function<void(TMSProtocolDelegate &)> report)
{
    DODIUploadState &state = *m_upload;
    TMSProtocolDelegate *delegate = state.delegate;
    if (!delegate)
        return;
    platform::invokeQueued(&state.context, [delegate, report = std::move(report)] { report(*delegate); });
}

void DODIProtocol::updateLoad(qint64 bytes, double percent)
{
    reportToDelegate([bytes, percent](TMSProtocolDelegate &delegate) {
        delegate.protocolUploadReachedKiloBytes(bytes, percent);
    });
}

void DODIProtocol::uploadStartedForImage(const QString &path)
{
    reportToDelegate([path](TMSProtocolDelegate &delegate) {
        delegate.protocolUploadStartedForImage({{kPathKey, path}});
    });
}

void DODIProtocol::uploadFinishedSuccessfully(const QVariant &info)
{
    reportToDelegate([info](TMSProtocolDelegate &delegate) {
        delegate.protocolUploadFinishedSuccessfully(true, nullptr, info);
    });
}

void DODIProtocol::uploadFinishedUnsuccessfully(const Error &error)
{
    reportToDelegate([error](TMSProtocolDelegate &delegate) {
        delegate.protocolUploadFinishedSuccessfully(false, &error, QVariant());
    });
}

void DODIProtocol::uploadAbortedByUser()
{
    uploadFinishedUnsuccessfully(Error(TMSErrorDomain, kStoppedByUser));
}
