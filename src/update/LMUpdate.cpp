/*
 * Asks an update server which program files are out of date, fetches the offered archives into a
 * private staging folder and installs them over the application's folder. The work goes in three
 * phases that the caller starts in order: startUpdate, processDownloadQueue and
 * installUpdatedFiles, each begun after the delegate has heard that the one before ended well.
 * Hashing, network and file work run on one worker at a time, which queues its result back to the
 * object before the delegate hears of it. The phases share the staging folder, the signed manifest
 * and the cancel flag.
 */
#include "update/LMUpdate.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <pugixml.hpp>

#include <sstream>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/MainThread.h"
#include "protocols/http/LMHTTPExchange.h"
#include "protocols/http/LMHTTPReplyFault.h"
#include "protocols/http/LMHTTPXMLRequest.h"
#include "update/LMUpdateArchive.h"
#include "update/LMUpdateDelegate.h"
#include "update/LMUpdateInstaller.h"

namespace {
// Used in two ways that must agree: the root an archive and its manifest have to name, and the
// folder below the bundle path that the install writes to.
const char *const kContentsRoot = "Contents";
const QString kDirectFolder = QStringLiteral("direct");
const QString kIndirectFolder = QStringLiteral("indirect");
const QString kInfoFolder = QStringLiteral("info");
const QString kInfoArchive = QStringLiteral("info.zip");
const QString kUpdateText = QStringLiteral("update.txt");
const QString kCriticalMarker = QStringLiteral("critical.txt");
const QString kInfoRoot = QStringLiteral("info");
const QString kOtherEditionText = QStringLiteral("The offered update is meant for another edition or folder.");
// The first %@ takes the offered version, the second the installed one; refusalOfOffer passes them
// in that order.
const QString kNotNewerText = QStringLiteral(
    "The offered update %@ is not newer than the update %@ installed already: it may be an old update sent again.");

// Missing attributes read as empty text, and a missing or non-numeric size becomes 0. Such an
// archive is then refused in download, where the first byte already exceeds the announced size.
QList<LMUpdate::Archive> archivesAt(const pugi::xml_document &reply, const char *query)
{
    QList<LMUpdate::Archive> archives;
    for (const pugi::xpath_node &node : reply.select_nodes(query)) {
        const pugi::xml_node file = node.node();
        archives.append({QString::fromUtf8(file.attribute("name").value()),
                         QByteArray(file.attribute("size").value()).toLongLong(),
                         QByteArray(file.attribute("signature").value())});
    }
    return archives;
}

// Printing a node adds no XML declaration of its own, which is why updateRequest appends one. The
// encoding is fixed to UTF-8 because fromStdString reads its bytes as UTF-8.
QString serialized(const pugi::xml_node &node)
{
    std::ostringstream out;
    node.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}
} // namespace

LMUpdate::LMUpdate(QString updateServerURL, QString operatorText, QString productVersion, QString programVersion,
                   QString shopID, QString affiliateID, LMUpdateDelegate *delegate)
    : m_updateServerURL(std::move(updateServerURL)), m_operator(std::move(operatorText)),
      m_productVersion(std::move(productVersion)), m_programVersion(std::move(programVersion)),
      m_shopID(std::move(shopID)), m_affiliateID(std::move(affiliateID)), m_bundlePath(Bundle::main().bundlePath()),
      m_delegate(delegate)
{
    LMLogDebug("starting update request with update server %@ and operator %@", m_updateServerURL, m_operator);
    m_cancelObserver = NotificationCenter::defaultCenter()->addObserver(
        this, CancelNotification, [this](const Notification &) { cancelUpdate(); });
}

// The worker's code holds this, so it must have ended before the members go. The flag is set
// before the wait so that a running download stops at its next piece of data rather than at its
// end.
LMUpdate::~LMUpdate()
{
    NotificationCenter::defaultCenter()->removeObserver(m_cancelObserver);
    m_canceled = true;
    if (m_worker)
        m_worker->wait();
}

QString LMUpdate::stagingPath() const
{
    return m_staging ? m_staging->path() : QString();
}

// The way back from the worker: fn is queued with this object as its context, so the worker
// doesn't call the delegate directly. What fn needs is captured by value, as the worker's own
// variables are gone by the time it runs.
void LMUpdate::report(std::function<void()> fn)
{
    platform::invokeQueued(this, std::move(fn));
}

// Only one worker exists at a time. A call while the last one is still busy blocks the caller
// until it is done, since a QThread must not be destroyed while it runs. The phases start from
// queued results, when the previous worker has nothing left to do but return.
void LMUpdate::runOnWorker(std::function<void()> work)
{
    if (m_worker)
        m_worker->wait();
    m_worker.reset(QThread::create(std::move(work)));
    m_worker->start();
}

// Maps each file's path relative to folder to its MD5. Hidden files count, symbolic links don't,
// and a file that can't be read is left out, so the request doesn't mention it.
QMap<QString, QString> LMUpdate::md5TableFromRootDirectory(const QString &folder)
{
    LMLogWarn("building md5 table...\n");
    QMap<QString, QString> table;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<QString> md5 = updatearchive::md5OfFile(path);
        if (!md5) {
            LMLogError("can't read %@ for its md5", path);
            continue;
        }
        table.insert(root.relativeFilePath(path), *md5);
    }
    LMLogWarn("built md5 sums for %d files", int(table.size()));
    return table;
}

// Runs on the worker, as it hashes the whole bundle. The text is empty only after a cancel.
QString LMUpdate::updateRequest() const
{
    // 1. Start the request document.
    LMLogDebug("build attributes for request node");
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    const QString doctype = QStringLiteral("update_request SYSTEM \"%1\"").arg(m_doctypeSystemID);
    // pugixml writes a doctype node's value as it stands after the DOCTYPE keyword, so the root
    // name, SYSTEM and the quoted identifier are put together by hand.
    document.append_child(pugi::node_doctype).set_value(doctype.toUtf8().constData());
    pugi::xml_node root = document.append_child("update_request");
    root.append_attribute("version") = "2.2";
    root.append_attribute("product") = "LMA";
    const std::pair<const char *, QString> children[] = {
        {"operator", m_operator},          {"software", QStringLiteral("deprecated")},
        {"version", QStringLiteral("deprecated")}, {"product_version", m_productVersion},
        {"program_version", m_programVersion}, {"shop_id", m_shopID},
        {"affiliate_id", m_affiliateID}};
    for (const auto &[name, text] : children) {
        pugi::xml_node child = root.append_child(name);
        if (!text.isEmpty()) // an empty element stays in its compact form
            child.text().set(text.toUtf8().constData());
    }
    // 2. List the checksums of the installed files.
    const QMap<QString, QString> table = md5TableFromRootDirectory(m_bundlePath);
    // 3. Group the files by folder.
    QMap<QString, QList<std::pair<QString, QString>>> folders;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        // The empty text tells startUpdate to report a cancel instead of sending a request.
        if (m_canceled)
            return {};
        const QFileInfo path(it.key());
        // QFileInfo only splits the text here. For a key without a slash its path() would be ".",
        // so such files get an empty folder name instead, which the next loop skips.
        folders[it.key().contains(u'/') ? path.path() : QString()].append({path.fileName(), it.value()});
    }
    // 4. Files directly in the application folder are not the service's business.
    for (auto it = folders.cbegin(); it != folders.cend(); ++it) {
        if (it.key().isEmpty())
            continue;
        // The first component becomes the root and the rest the name: "Contents/Resources/de"
        // gives root "Contents" and name "Resources/de", while plain "Contents" gives an empty
        // name.
        QStringList components = it.key().split(u'/');
        const QString first = components.takeFirst();
        pugi::xml_node dir = root.append_child("dir");
        dir.append_attribute("root") = first.toUtf8().constData();
        dir.append_attribute("name") = components.join(u'/').toUtf8().constData();
        for (const auto &[name, md5] : it.value()) {
            pugi::xml_node file = dir.append_child("file");
            file.append_attribute("name") = name.toUtf8().constData();
            file.append_attribute("md5") = md5.toUtf8().constData();
        }
    }
    // 5. Hand back its text.
    return serialized(document);
}

void LMUpdate::startUpdate()
{
    runOnWorker([this] {
        // 1. Build the request; none means nothing to ask.
        LMLogDebug("starting update request");
        const QString request = updateRequest();
        if (request.isEmpty()) {
            report([this] { reportCanceled(); });
            return;
        }
        // 2. Send it to the update server.
        LMLogDebug("sending updateRequest to server %@", m_updateServerURL);
        LMHTTPXMLRequest exchange;
        exchange.setRequest(request);
        const std::shared_ptr<pugi::xml_document> reply = exchange.sendRequestToURL(QUrl(m_updateServerURL));
        // 3. Read the reply.
        if (reply)
            LMLogDebug("result document is: %@", serialized(*reply));
        // Takes a null reply too, and then returns a result that is not ok. The fault text is
        // added below, because only the exchange knows why there was no usable answer.
        Reply result = processServerResponse(reply.get());
        const QUrl server(m_updateServerURL);
        // No answer at all is the connection page's own message.
        if (!exchange.fault().isNull() && !exchange.fault().noAnswer)
            result.fault = exchange.fault().describe(server);
        else if (!result.ok && !reply && exchange.fault().isNull())
            result.fault = LMHTTPReplyFault::notWellFormed().describe(server);
        // Taken on the worker right after the exchange and handed over by value, so m_notSecureURL
        // itself changes only in the queued call.
        const QUrl notSecure = LMHTTPExchange::takeNotSecureURL();
        report([this, result, notSecure] {
            m_notSecureURL = notSecure;
            handleReply(result);
        });
    });
}

// Turns the answer into plain values without touching any member, so it can run on the worker. The
// result is ok only with a result code of exactly "0"; an ok result may still offer nothing.
LMUpdate::Reply LMUpdate::processServerResponse(const pugi::xml_document *reply)
{
    Reply result;
    // 1., 2. Read the result code; none means no answer.
    const pugi::xpath_node code = reply ? reply->select_node("//result/@code") : pugi::xpath_node();
    if (!code) {
        LMLogError("could not get DRAVO update result code!");
        return result;
    }
    // 3. Refuse a reply that signals an error.
    if (QByteArray(code.attribute().value()) != "0") {
        const pugi::xpath_node text = reply->select_node("//result/@text");
        LMLogError("DRAVO update result code signalled an error: %@",
                   QString::fromUtf8(text ? text.attribute().value() : ""));
        return result;
    }
    // 4. Collect the archives offered.
    result.ok = true;
    // Only files below the Contents root are collected as program archives; an entry with another
    // root is passed over.
    result.direct = archivesAt(*reply, "//direct/file[@root=\"Contents\"]");
    result.indirect = archivesAt(*reply, "//indirect/file[@root=\"Contents\"]");
    result.info = archivesAt(*reply, "//indirect/file[@root=\"info\"]");
    // The info archive may be listed in either group: the indirect one is searched first, the
    // direct one only when that has none.
    if (result.info.isEmpty())
        result.info = archivesAt(*reply, "//direct/file[@root=\"info\"]");
    // The manifest's text is decoded from Base64 while its signature stays as sent. Without a
    // manifest both stay empty, and refusalOfOffer decides about the offer.
    if (const pugi::xpath_node manifest = reply->select_node("//manifest")) {
        result.manifest = QByteArray::fromBase64(QByteArray(manifest.node().text().get()));
        result.manifestSignature = QByteArray(manifest.node().attribute("signature").value());
    }
    LMLogWarn(">>>>>>>>> direct updates: %d, indirect updates: %d, info archives: %d", int(result.direct.size()),
              int(result.indirect.size()), int(result.info.size()));
    return result;
}

// Decides how the run goes on once the answer is in. Staging has to exist before the info file or
// the queue can be fetched, and the manifest must be accepted before any archive is, since
// download checks each archive against it.
void LMUpdate::handleReply(const Reply &reply)
{
    if (m_canceled) {
        reportCanceled();
        return;
    }
    if (!reply.ok) {
        m_faultDescription = reply.fault;
        m_delegate->updateNoConnection(this);
        return;
    }
    // 5. A private folder of this run in place of shared temporary paths.
    QDir().mkpath(QFileInfo(LMUpdateInstaller::stagingTemplate()).path());
    m_staging = std::make_unique<QTemporaryDir>(LMUpdateInstaller::stagingTemplate());
    if (!m_staging->isValid()) {
        LMLogError("can't create the update staging folder: %@", m_staging->errorString());
        m_delegate->errorInstallingFiles();
        return;
    }
    m_stagingLock = std::make_unique<QLockFile>(LMUpdateInstaller::stagingLockPath(m_staging->path()));
    // 0 means not to wait for the lock. It is kept in a member and so outlives this call along
    // with the staging folder.
    m_stagingLock->tryLock(0);
    // Nothing is fetched for an offer the service did not sign for this edition and a newer version.
    if (!reply.direct.isEmpty() || !reply.indirect.isEmpty()) {
        // Besides giving the reason, this call sets m_manifest, which download and
        // installUpdatedFiles use later.
        m_faultDescription = refusalOfOffer(reply);
        if (!m_faultDescription.isEmpty()) {
            m_delegate->errorInstallingFiles();
            return;
        }
    }
    // 6. Keep the archives and their total size.
    m_direct = reply.direct;
    m_indirect = reply.indirect;
    // Starts again from 0 for each reply and counts the direct and indirect archives, not the info
    // archive.
    m_bytesExpected = 0;
    for (const Archive &archive : m_direct + m_indirect)
        m_bytesExpected += archive.size;
    LMLogWarn("available downloads: %d. bytes excepted: %lld", int(m_direct.size() + m_indirect.size()),
              m_bytesExpected);
    // 7. Fetch the info file, or report that nothing more is needed.
    if (!reply.info.isEmpty() && (hasDirectUpdates() || hasIndirectUpdates()))
        downloadInfoFile(reply.info.first());
    else
        m_delegate->finishedGettingUpdateInformation(this);
}

// An empty text means the offer is accepted. The signature is checked first, so the edition, root
// and version compared afterwards come from signed data. m_manifest stays set even when one of
// those comparisons refuses the offer.
QString LMUpdate::refusalOfOffer(const Reply &reply)
{
    QString reason;
    m_manifest = LMUpdateManifest::fromSignedData(reply.manifest, reply.manifestSignature, m_publicKey, &reason);
    if (!m_manifest)
        return reason;
    LMLogWarn("the update service offers update %@ of %@ for %@, issued %@", m_manifest->version(),
              m_manifest->edition(), m_manifest->root(), m_manifest->issued().toString(Qt::ISODate));
    if (m_manifest->edition() != m_operator || m_manifest->root() != QLatin1String(kContentsRoot)) {
        LMLogError("refusing update %@: it is for %@ in %@, not for %@ in %@", m_manifest->version(),
                   m_manifest->edition(), m_manifest->root(), m_operator, QString::fromLatin1(kContentsRoot));
        return LMLocalizedString(kOtherEditionText);
    }
    const QString installed =
        LMUpdateInstaller::installedVersion(QDir(m_bundlePath).filePath(QString::fromLatin1(kContentsRoot)));
    if (!LMUpdateManifest::isNewer(m_manifest->version(), installed)) {
        LMLogError("refusing update %@: update %@ is installed already", m_manifest->version(), installed);
        return LMLocalizedString(kNotNewerText, m_manifest->version(), installed);
    }
    return {};
}

// Empties the staging folder but keeps the folder itself, so that a later step can still use its
// path.
void LMUpdate::clearStaging()
{
    if (!m_staging)
        return;
    QDir staging(m_staging->path());
    for (const QString &name : staging.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // A journal left by an install that could not be undone stays for the next start.
        if (name == LMUpdateInstaller::JournalName)
            continue;
        const QFileInfo info(staging.filePath(name));
        // isDir follows links, so a link to a folder would count as one. The second test makes
        // sure that only the link is removed and not what it points to.
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

// Fetches, checks and unpacks one archive, blocking the worker meanwhile. Done means its content
// is in item.folder. The other results may leave a partial file behind, which downloadsEnded
// clears away with the rest of the staging folder.
LMUpdate::DownloadResult LMUpdate::download(const Download &item)
{
    const QUrl server(m_updateServerURL);
    // A relative name is resolved against the server's address, while a complete address replaces
    // it. That is why the scheme is checked on the result: a server asked over https can't send
    // the download to http, and schemes other than these two are refused.
    const QUrl url = server.resolved(QUrl(item.archive.url));
    // An archive may not be fetched less safely than the request was sent.
    const bool schemeOK = url.scheme() == QStringLiteral("https")
        || (url.scheme() == QStringLiteral("http") && server.scheme() != QStringLiteral("https"));
    if (!schemeOK) {
        LMLogError("refusing update archive address %@", url.toString());
        return DownloadResult::Refused;
    }
    LMLogWarn("downloading %@ to %@", url.toString(), item.path);
    QFile file(item.path);
    if (!QDir().mkpath(QFileInfo(item.path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        LMLogError("update download could not be instantiated!");
        return DownloadResult::Failed;
    }
    qint64 written = 0;
    // A sink that returns false only ends the transfer; these two flags keep the reason, so that
    // an oversized archive counts as refused and a full disk as failed.
    bool tooLong = false;
    bool writeFailed = false;
    LMHTTPExchange::Request request;
    request.url = url;
    request.get = true;
    // The sink holds the archive to the size the offer announced.
    request.maxReplyBytes = LMHTTPExchange::NoReplyCap;
    request.sink = [&](const char *data, qint64 length) {
        if (m_canceled)
            return false;
        // Counted before the comparison, so the excess never reaches the disk: with 100 bytes
        // announced and 90 written, a piece of 20 makes 110 and stops the transfer.
        written += length;
        // More than announced is not the archive the service signed for.
        if (written > item.archive.size) {
            tooLong = true;
            return false;
        }
        if (file.write(data, length) != length) {
            writeFailed = true;
            return false;
        }
        const qint64 received = (m_bytesReceived += length);
        // Guards the division when the offered sizes add up to 0.
        if (m_bytesExpected > 0) {
            const double percent = double(received) / double(m_bytesExpected) * 100.0;
            report([this, percent] { m_delegate->updateCompletePercentage(percent); });
        }
        return true;
    };
    const LMHTTPExchange::Result result = LMHTTPExchange::perform(request);
    file.close();
    // The order matters: a transfer stopped by the sink doesn't end normally either, so cancel and
    // excess length are asked about before the general failure.
    if (m_canceled)
        return DownloadResult::Canceled;
    if (tooLong)
        return DownloadResult::Refused;
    if (writeFailed || result.curlCode != 0 || result.status != 200) {
        LMLogError("Download failed! Error - %@ %@ (status %d)", result.errorText, url.toString(), int(result.status));
        return DownloadResult::Failed;
    }
    // The size, the signature and every entry name, before anything is unpacked.
    QString reason;
    // Each test runs only if those before it passed, and the last condition does the unpacking
    // itself. So nothing is unpacked unless size, signature and manifest entry all hold, and an
    // empty reason at the end means the content is in place.
    if (written != item.archive.size)
        reason = QStringLiteral("its size is %1, not %2").arg(written).arg(item.archive.size);
    else if (!updatearchive::verifySignature(item.path, item.archive.signature, m_publicKey))
        reason = QStringLiteral("it is not signed by the update service");
    else if (const std::optional<QString> sha256 = updatearchive::sha256OfFile(item.path);
             !sha256 || !m_manifest || !m_manifest->lists(item.root, *sha256, written))
        reason = QStringLiteral("it is not an archive of the update's signed manifest");
    else if (!updatearchive::unpack(item.path, item.folder, &reason))
        reason = QStringLiteral("it can't be unpacked: ") + reason;
    // The archive is no longer needed, whether it was unpacked or refused.
    QFile::remove(item.path);
    if (!reason.isEmpty()) {
        LMLogError("refusing update archive %@: %@", url.toString(), reason);
        return DownloadResult::Refused;
    }
    LMLogWarn("finished unzipping received data.");
    return DownloadResult::Done;
}

void LMUpdate::downloadInfoFile(const Archive &info)
{
    const QDir staging(m_staging->path());
    const Download item{info, staging.filePath(QStringLiteral("download/") + kInfoArchive), staging.filePath(kInfoFolder),
                        kInfoRoot};
    runOnWorker([this, item] {
        const DownloadResult result = download(item);
        const QUrl notSecure = LMHTTPExchange::takeNotSecureURL();
        report([this, result, notSecure] {
            m_notSecureURL = notSecure;
            downloadsEnded(result, [this] { infoFileArrived(); });
        });
    });
}

// Shared end of both download phases: done runs only when everything arrived. Otherwise staging is
// emptied before the delegate hears of it, with a failed transfer reported as no connection and a
// refused archive as an install error.
void LMUpdate::downloadsEnded(DownloadResult result, const std::function<void()> &done)
{
    if (result == DownloadResult::Done) {
        done();
        return;
    }
    clearStaging();
    switch (result) {
    case DownloadResult::Failed:
        // A download that failed ends the run: nothing half-fetched is installed.
        m_delegate->updateNoConnection(this);
        break;
    case DownloadResult::Refused:
        m_delegate->errorInstallingFiles();
        break;
    default:
        reportCanceled();
        break;
    }
}

// Both files are optional. The text is handed over and the critical flag set before the delegate
// learns that the information is complete, so it can rely on them then. For the marker only its
// existence counts, not its content.
void LMUpdate::infoFileArrived()
{
    LMLogDebug("this is an update info file");
    const QDir info(QDir(m_staging->path()).filePath(kInfoFolder));
    QFile text(info.filePath(kUpdateText));
    if (text.open(QIODevice::ReadOnly)) {
        LMLogDebug("setting update info");
        m_delegate->setUpdateInfoText(QString::fromUtf8(text.readAll()));
    }
    if (QFileInfo(info.filePath(kCriticalMarker)).isFile()) {
        m_isCriticalUpdate = true;
        LMLogWarn("** THIS IS A CRITICAL UPDATE.");
    }
    m_delegate->finishedGettingUpdateInformation(this);
}

// Does nothing before handleReply has made the staging folder. With no archives offered the queue
// is empty and the delegate is told at once that the downloads are finished.
void LMUpdate::processDownloadQueue()
{
    if (!m_staging)
        return;
    QList<Download> queue;
    const QDir staging(m_staging->path());
    // Files are numbered rather than named after the server's text: the first direct archive
    // becomes download/direct/0.zip. All archives of one kind unpack into the same folder, in the
    // order of the list.
    const auto add = [&](const QList<Archive> &archives, const QString &kind) {
        for (int i = 0; i < archives.size(); ++i)
            queue.append({archives.at(i), staging.filePath(QStringLiteral("download/%1/%2.zip").arg(kind).arg(i)),
                          staging.filePath(kind), QString::fromLatin1(kContentsRoot)});
    };
    add(m_direct, kDirectFolder);
    add(m_indirect, kIndirectFolder);
    runOnWorker([this, queue] {
        DownloadResult result = DownloadResult::Done;
        // The first archive that isn't Done ends the queue, and its result stands for the whole
        // phase.
        for (const Download &item : queue) {
            result = download(item);
            if (result != DownloadResult::Done)
                break;
        }
        const QUrl notSecure = LMHTTPExchange::takeNotSecureURL();
        report([this, result, notSecure] {
            m_notSecureURL = notSecure;
            downloadsEnded(result, [this] {
                LMLogWarn("should copy updates now!");
                m_delegate->finishedDownloadingUpdates(this);
            });
        });
    });
}

// Hands the unpacked folders to the installer, direct before indirect, and leaves out a kind that
// was not offered. The paths are worked out before the worker starts, so it needs no access to
// m_staging.
void LMUpdate::installUpdatedFiles()
{
    if (!m_staging)
        return;
    const QDir staging(m_staging->path());
    QStringList sources;
    if (hasDirectUpdates())
        sources << staging.filePath(kDirectFolder);
    if (hasIndirectUpdates())
        sources << staging.filePath(kIndirectFolder);
    const QString contents = QDir(m_bundlePath).filePath(QString::fromLatin1(kContentsRoot));
    const QString journal = staging.filePath(LMUpdateInstaller::JournalName);
    const QString version = m_manifest ? m_manifest->version() : QString();
    runOnWorker([this, sources, contents, journal, version] {
        QString errorText;
        LMUpdateInstaller installer(sources, contents, journal);
        installer.setUpdateVersion(m_operator, version);
        const bool installed = installer.install(&errorText);
        if (!installed)
            LMLogError("update install failed and was rolled back: %@", errorText);
        // The journal's presence after the install decides whether the staging folder outlives
        // this object: automatic removal is then switched off, and clearStaging leaves the journal
        // in place.
        const bool journalKept = QFileInfo::exists(journal);
        report([this, installed, journalKept, failure = installer.failure()] {
            m_installFailure = failure;
            if (journalKept)
                m_staging->setAutoRemove(false);
            clearStaging();
            if (installed)
                m_delegate->updateCompleted();
            else
                m_delegate->errorInstallingFiles();
        });
    });
}

void LMUpdate::cancelUpdate()
{
    // exchange returns the earlier value, so a second cancel ends here.
    if (m_canceled.exchange(true))
        return;
    // A running worker reports the cancel itself once it stops.
    if (!m_worker || m_worker->isFinished())
        reportCanceled();
}

// A cancel can arrive when the worker has finished but its queued result hasn't run yet. Then
// cancelUpdate reports it at once and handleReply comes here again, so the flag keeps the delegate
// from hearing it twice.
void LMUpdate::reportCanceled()
{
    if (m_cancelReported)
        return;
    m_cancelReported = true;
    m_delegate->updateCanceled();
}
