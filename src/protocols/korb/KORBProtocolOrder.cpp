// The order at a KORB lab: its creation on the server, its files in the
// order folder, and the upload thread that sends what the server still
// lacks, pass after pass, lets the customer pay on the lab's form and
// finishes the order.

#include "protocols/korb/KORBProtocol.h"

#include "protocols/korb/KORBService.h"
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/KORBValues.h"
#include "protocols/korb/WSCoreObject.h"
#include "protocols/http/LMHTTPExchange.h"

#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "model/protocol/TMSProtocolDelegate.h"
#include "model/protocol/TMSProtocolError.h"
#include "platform/Error.h"
#include "platform/MainThread.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QObject>
#include <QSet>

#include <condition_variable>
#include <mutex>
#include <thread>

using korbvalues::isList;
using korbvalues::isMap;
using korbvalues::wholeNumber;

namespace {

const QString OrderIDKey = QStringLiteral("orderID");
const QString NameKeyOrder = QStringLiteral("name");
const QString FilesKey = QStringLiteral("files");

Error uploadEndedError(int code, const QString &suggestion, const QString &name)
{
    return Error::withTexts(TMSErrorDomain, code, LMLocalizedString(QStringLiteral("Operation failed:")),
                            LMLocalizedString(suggestion, name));
}

} // namespace

// What one upload shares between the main thread and the upload thread.
struct KORBUploadState
{
    ~KORBUploadState()
    {
        stop();
        if (thread.joinable())
            thread.join();
    }

    void stop()
    {
        {
            std::lock_guard lock(mutex);
            abort = true;
        }
        if (cancel)
            cancel->cancel();
        woken.notify_all();
    }

    std::atomic<bool> abort = false;
    // Every exchange of the upload thread: a stop closes the one under way.
    LMHTTPExchange::CancelPtr cancel;
    std::atomic<bool> running = false;
    // The form payment: the upload thread waits until the main thread has
    // told the delegate, or until the upload is stopped or the protocol goes.
    std::mutex mutex;
    std::condition_variable woken;
    bool formPaymentDone = false;
    // Reports are queued through it, so none runs once the protocol is gone.
    QObject context;
    std::thread thread;
};

// ---- Order creation; the order thread

int KORBProtocol::createOrderForCart(BRShoppingCart *cart, Error *error)
{
    const QStringList inputSource{QStringLiteral("inputSourceID")};
    QVariantMap order =
        KORBTypes::TOrder(m_session.value_or(QVariantMap()), korbVersionParams(inputSource).value_or(QStringList()));
    if (isMostRecentVersion())
        order.insert(QStringLiteral("inputSourceID"), isCDOrder() ? QStringLiteral("1") : QStringLiteral("0"));
    LMLogDebug("Session is %@", KORBService::maskedText(korbvalues::text(m_session.value_or(QVariantMap()))));

    // An edition that uploads right after the lab's log-in keeps the
    // customer's addresses as the lab has them.
    const bool direct = BRPreferences::preferences()->bundleBoolValue(BRBundleUploadDirectlyAfterOrderLogin)
                        && isList(LM_TUserFromLMAUser(m_userData.value_or(QVariantMap())).value(QStringLiteral("addresses")));
    Error addressError;
    const std::optional<QVariantMap> billing = billingAddress(&addressError);
    if (!addressError.isNull()) {
        setError(error, addressError);
        return 0;
    }
    if (!direct && billing)
        order.insert(QStringLiteral("billingAddress"), *billing);
    {
        const QString code = couponCode();
        if (usesCoupon() && !code.isEmpty())
            order.insert(QStringLiteral("couponCode"), code);
    }
    if (!m_pickupLocationID.isEmpty())
        order.insert(QStringLiteral("locationID"), m_pickupLocationID);
    order.insert(QStringLiteral("paymentID"), orderPaymentID());
    if (m_paymentInfo)
        order.insert(QStringLiteral("paymentInfo"), *m_paymentInfo);

    QVariantList positions;
    platform::runOnMainThread([this, cart, &positions] { positions = LM_orderPositionsForCart(cart, false, false); },
                              true);
    QSet<QString> declared;
    for (const QVariant &position : positions) {
        const QVariantMap record = position.toMap();
        declared.insert(record.value(QStringLiteral("metaInfFile")).toMap().value(NameKeyOrder).toString());
        const QVariant pictures = record.value(QStringLiteral("pictures"));
        for (const QVariant &file : isMap(pictures) ? QVariantList{pictures} : pictures.toList())
            if (isMap(file))
                declared.insert(file.toMap().value(NameKeyOrder).toString());
    }
    declared.remove(QString());
    WSCoreObject::addNamedArray(positions, QStringLiteral("positions"), order);
    order.insert(QStringLiteral("priceModelID"), currentPriceModel());
    if (!direct && m_shippingAddress)
        order.insert(QStringLiteral("shippingAddress"), *m_shippingAddress);
    order.insert(QStringLiteral("shippingID"), int(wholeNumber(m_attributes.value(KORBDeliveryTypeKey))));

    m_orderInSession = false;
    const QString session = m_session.value_or(QVariantMap()).value(QStringLiteral("sessionID")).toString();
    if (!m_unansweredOrderSession.isEmpty() && m_unansweredOrderSession == session) {
        // The lab lists the files of the session's order, or answers with an
        // error when the session holds none.
        Error asked;
        const bool none = LM_errorInResult(KORBService::getOrderResumeInfo(*m_session), &asked);
        if (!none || isUnanswered(asked)) {
            if (none) {
                setError(error, asked);
                return m_currentOrderID;
            }
            m_unansweredOrderSession.clear();
            {
                std::lock_guard lock(m_declaredMutex);
                m_declaredFiles = declared;
            }
            m_orderInSession = true;
            LMLogWarn("the lab holds the order made before; not making it again");
            return m_currentOrderID;
        }
    }
    m_unansweredOrderSession.clear();
    const QVariant reply = KORBService::startOrder(order);
    Error started;
    if (LM_errorInResult(reply, &started)) {
        // Without an answer the lab may have made the order all the same.
        if (isUnanswered(started))
            m_unansweredOrderSession = session;
        setError(error, started);
        return m_currentOrderID;
    }
    {
        std::lock_guard lock(m_declaredMutex);
        m_declaredFiles = declared;
    }
    m_currentOrderID = int(wholeNumber(reply.toMap().value(OrderIDKey)));
    LMLogDebug("Made Order");
    return m_currentOrderID;
}

void KORBProtocol::createOrderImagesForCart(BRShoppingCart *cart, const QString &folder, Error *error)
{
    setBaseDirectory(folder);
    Error printsError;
    const int prints = createImagesForPrintsInCart(cart, folder, 1, &printsError);
    if (!printsError.isNull()) {
        setError(error, printsError);
        return;
    }
    createImagesForProductsInCart(cart, folder, prints + 1, error);
}

// ---- The upload; started and stopped on the main thread

QVariant KORBProtocol::startUpload(TMSProtocolDelegate *delegate, Error *error)
{
    if (!m_upload)
        m_upload = std::make_shared<KORBUploadState>();
    KORBUploadState &state = *m_upload;
    if ((m_currentOrderID == -1 && !m_orderInSession && !isCDOrder()) || state.running) {
        LMLogException("Could not start order");
        if (error && error->isNull())
            *error = Error(TMSErrorDomain, NoOrderCode);
        return {};
    }
    // A thread that has ended still needs its join.
    if (state.thread.joinable())
        state.thread.join();
    setUploadDelegate(delegate);
    state.abort = false;
    state.formPaymentDone = false;
    state.cancel = std::make_shared<LMHTTPExchange::Cancel>();
    state.running = true;
    state.thread = std::thread([this, attributes = m_attributes] { LM_uploadThread(attributes); });
    return QStringLiteral("only_upload_korb");
}

void KORBProtocol::stopUpload(const QVariant &, Error *)
{
    if (m_upload)
        m_upload->stop();
}

KORBProtocol::~KORBProtocol()
{
    endUpload();
}

void KORBProtocol::endUpload()
{
    if (!m_upload)
        return;
    // Joined before the state goes: the thread reads m_upload itself.
    m_upload->stop();
    if (m_upload->thread.joinable())
        m_upload->thread.join();
    m_upload.reset();
}

bool KORBProtocol::uploadAborted() const
{
    return m_upload && m_upload->abort;
}

void KORBProtocol::reportOnMainThread(std::function<void()> report)
{
    if (m_upload)
        platform::invokeQueued(&m_upload->context, std::move(report));
    else
        platform::runOnMainThread(std::move(report));
}

bool KORBProtocol::waitForFormPayment()
{
    KORBUploadState &state = *m_upload;
    if (platform::isMainThread()) {
        // Never block the thread that has to answer.
        protocolNeedsFormPayment();
        return !state.abort;
    }
    reportOnMainThread([this, &state] {
        protocolNeedsFormPayment();
        {
            std::lock_guard lock(state.mutex);
            state.formPaymentDone = true;
        }
        state.woken.notify_all();
    });
    std::unique_lock lock(state.mutex);
    state.woken.wait(lock, [&state] { return state.formPaymentDone || state.abort; });
    // A customer who gave up on the payment stopped the upload before the
    // answer came: that order must not be finished unpaid.
    return state.formPaymentDone && !state.abort;
}

std::optional<QStringList> KORBProtocol::LM_missingFilesFromReply(const QVariant &reply, Error *error,
                                                                  const std::function<bool()> &stopped)
{
    if (LM_errorInResult(reply, error))
        return std::nullopt;
    const QVariant files = isMap(reply) ? reply.toMap().value(FilesKey) : QVariant();
    const QVariantList listed = isMap(files) ? QVariantList{files} : isList(files) ? files.toList() : QVariantList();
    QStringList names;
    QSet<QString> seen;
    for (const QVariant &file : listed) {
        if (stopped && stopped()) {
            setError(error, Error(TMSErrorDomain, UploadStoppedCode));
            return std::nullopt;
        }
        const QString name = isMap(file) ? file.toMap().value(NameKeyOrder).toString() : QString();
        if (!name.isEmpty() && !seen.contains(name)) {
            seen.insert(name);
            names.append(name);
        }
    }
    return names;
}

Error KORBProtocol::LM_uploadPasses(const QString &url, const QVariantMap &session)
{
    const QString sessionID = session.value(QStringLiteral("sessionID")).toString();
    const QString folder = m_baseDirectory;
    QSet<QString> declared;
    {
        std::lock_guard lock(m_declaredMutex);
        declared = m_declaredFiles;
    }
    // A file the lab lists again is counted once; each file has its own
    // tries, and one that keeps failing (or that the lab keeps asking for)
    // ends the upload.
    QSet<QString> counted;
    QHash<QString, qint64> sent;
    QHash<QString, int> tries;
    // Files whose last try failed; one the lab does not list again reached it
    // all the same (its answer was lost), and its bytes count as sent.
    QHash<QString, qint64> failed;
    while (!uploadAborted()) {
        Error error;
        const std::optional<QStringList> missing = LM_missingFilesFromReply(KORBService::getOrderResumeInfo(session), &error,
                                                                            [this] { return uploadAborted(); });
        if (!missing)
            return error;
        const QStringList names = *missing;
        const QSet<QString> listed(names.cbegin(), names.cend());
        for (auto it = failed.begin(); it != failed.end();) {
            if (listed.contains(it.key())) {
                ++it;
                continue;
            }
            sent.insert(it.key(), it.value());
            m_alreadyUploadedBytes += it.value();
            it = failed.erase(it);
            uploadReportProgress();
        }
        if (names.isEmpty())
            return {};
        for (const QString &name : std::as_const(names)) {
            if (uploadAborted())
                break;
            // Nothing but this order's own files leaves the computer.
            if (!declared.contains(name) || !orderFilePath(folder, name)) {
                LMLogError("the lab asked for %@, which is no file of this order", name);
                return uploadEndedError(UploadUnsafeFileCode,
                                        QStringLiteral("The lab asked for the file “%@”, which is not part of this order. The upload was stopped."),
                                        name);
            }
            if (!counted.contains(name)) {
                counted.insert(name);
                m_totalUploadFilesize += QFileInfo(QDir(folder).filePath(name)).size();
            }
            // A file the lab lost goes out again: its earlier bytes no longer count.
            m_alreadyUploadedBytes -= sent.take(name);
        }
        for (const QString &name : std::as_const(names)) {
            if (uploadAborted())
                break;
            int &tried = tries[name];
            if (tried >= MaxFileTries) {
                LMLogError("the lab asks for %@ once more after %d tries", name, tried);
                return uploadEndedError(UploadRepeatedFileCode,
                                        QStringLiteral("The lab keeps asking for the file “%@”. The upload was stopped."),
                                        name);
            }
            ++tried;
            const qint64 before = m_alreadyUploadedBytes;
            const QVariantMap started{{QStringLiteral("path"), QStringLiteral("%1/%2").arg(folder, name)}};
            reportOnMainThread([this, started] { uploadOfFileStarted(started); });
            Error fileError;
            uploadFile(sessionID, name, folder, url, &fileError);
            const qint64 size = QFileInfo(QDir(folder).filePath(name)).size();
            if (!fileError.isNull()) {
                m_alreadyUploadedBytes = before;
                failed.insert(name, size);
                LMLogError("upload of %@ failed (try %d): %@", name, tried, fileError.localizedRecoverySuggestion());
                if (tried >= MaxFileTries)
                    return fileError;
                continue; // the lab lists it again in the next pass
            }
            // The file counts once, whatever the lab said while it went out.
            failed.remove(name);
            sent.insert(name, size);
            m_alreadyUploadedBytes = before + size;
            uploadReportProgress();
        }
    }
    return {};
}

void KORBProtocol::LM_uploadThread(const QVariantMap &attributes)
{
    KORBUploadState &state = *m_upload;
    LMHTTPExchange::setThreadCancel(state.cancel);
    const QVariantMap session = attributes.value(KORBSessionKey).toMap();
    // Each upload counts its own bytes.
    m_totalUploadFilesize = 0;
    m_alreadyUploadedBytes = 0;
    Error error;
    if (!isCDOrder()) {
        // The service's questions and the files, a request each: one connection for all where the lab allows it.
        const LMHTTPExchange::KeptConnection connection;
        error = LM_uploadPasses(attributes.value(KORBUploadURLKey).toString(), session);
    }
    // The customer's stop closes the exchange under way, whose failure is no news.
    if (state.abort)
        error = Error(TMSErrorDomain, UploadStoppedCode);

    std::function<void()> report;
    if (!error.isNull()) {
        report = [this, error] { uploadFinishedUnsuccessfully(error); };
    } else if (!waitForFormPayment()) {
        report = [this] { uploadFinishedUnsuccessfully(Error(TMSErrorDomain, UploadStoppedCode)); };
    } else {
        const QVariant reply = KORBService::finishOrder(session);
        Error finishError;
        if (LM_errorInResult(reply, &finishError)) {
            if (state.abort)
                finishError = Error(TMSErrorDomain, UploadStoppedCode);
            // The request went out: without its answer the lab may have completed the order.
            else if (isUnanswered(finishError))
                finishError = TMSProtocolErrors::withUnconfirmedOrder(
                    finishError, m_currentOrderID > 0 ? QString::number(m_currentOrderID) : QString());
            report = [this, finishError] { uploadFinishedUnsuccessfully(finishError); };
        } else {
            const QVariant orderID = reply.toMap().value(OrderIDKey);
            m_currentOrderID = int(wholeNumber(orderID));
            report = [this, orderID] { uploadFinishedSuccessfully(orderID); };
        }
    }
    LMHTTPExchange::setThreadCancel(nullptr);
    state.running = false;
    reportOnMainThread(report);
}
