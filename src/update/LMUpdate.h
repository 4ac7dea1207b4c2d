#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

#include "update/LMUpdateManifest.h"

#include "update/LMUpdateInstaller.h"

class LMUpdateDelegate;
class QLockFile;
class QTemporaryDir;
class QThread;
namespace pugi {
class xml_document;
}

// One run of the software and content update: lists the application's files
// with their MD5s, asks the update service which archives are newer, checks
// the offer's signed manifest (this edition, the "Contents" root, a version
// later than the highest installed), then downloads, checks (size, the
// service's signature, the manifest's SHA-256, entry names) and unpacks them
// into a private staging folder, and installs them all or nothing. The
// object lives on the main thread; the request, the downloads and the
// install run on worker threads, and every report reaches the delegate on
// the main thread.
class LMUpdate : public QObject
{
    Q_OBJECT
public:
    // The notification that cancels every running update.
    static inline const QString CancelNotification = QStringLiteral("cancelUpdate");

    struct Archive
    {
        QString url;
        qint64 size = 0;
        QByteArray signature; // Base64
    };

    LMUpdate(QString updateServerURL, QString operatorText, QString productVersion, QString programVersion,
             QString shopID, QString affiliateID, LMUpdateDelegate *delegate);
    ~LMUpdate() override;

    // The document type's system identifier and the service's public key (PEM): edition settings.
    void setDoctypeSystemID(const QString &systemID) { m_doctypeSystemID = systemID; }
    void setPublicKey(const QByteArray &pem) { m_publicKey = pem; }
    // The application folder (holding "Contents"); the main bundle's unless set.
    void setBundlePath(const QString &path) { m_bundlePath = path; }
    QString bundlePath() const { return m_bundlePath; }

    // Sends the request on a worker thread.
    void startUpdate();
    // Downloads, checks and unpacks the offered archives on a worker thread.
    void processDownloadQueue();
    // Installs the unpacked files on a worker thread.
    void installUpdatedFiles();
    void cancelUpdate();

    // The request document as text; empty when the run was cancelled meanwhile. Any thread.
    QString updateRequest() const;
    // Relative path of every file below folder → MD5 of its bytes.
    static QMap<QString, QString> md5TableFromRootDirectory(const QString &folder);

    bool hasDirectUpdates() const { return !m_direct.isEmpty(); }
    bool hasIndirectUpdates() const { return !m_indirect.isEmpty(); }
    bool isCriticalUpdate() const { return m_isCriticalUpdate; }
    QList<Archive> directArchives() const { return m_direct; }
    QList<Archive> indirectArchives() const { return m_indirect; }
    qint64 bytesExpected() const { return m_bytesExpected; }
    // When the run ended with updateNoConnection because the service (or an
    // archive's server) could not prove itself or redirected to plain http:
    // that address, for the error to show; empty otherwise. Main thread.
    QUrl notSecureURL() const { return m_notSecureURL; }
    // The private staging folder of this run; empty before the reply was read.
    QString stagingPath() const;
    // Why the service's reply could not be used (naming the service and the
    // fault, translated) when updateNoConnection followed a bad reply, or why
    // its offer was refused when errorInstallingFiles followed the reply
    // (an offer not signed for, of another edition, or not newer than what
    // is installed); empty otherwise.
    QString faultDescription() const { return m_faultDescription; }
    // Why the last install failed (which file, what went wrong); null when it did not.
    LMUpdateInstaller::Failure installFailure() const { return m_installFailure; }

    // What a reply offers; ok is false without a result code or with an error code.
    struct Reply
    {
        bool ok = false;
        QList<Archive> direct;
        QList<Archive> indirect;
        QList<Archive> info;
        QByteArray manifest;          // the signed JSON text, decoded from its Base64
        QByteArray manifestSignature; // Base64
        QString fault; // the user's text when the reply is unusable
    };
    // Reads the update service's reply (nullptr: none came). Any thread.
    static Reply processServerResponse(const pugi::xml_document *reply);

private:
    struct Download
    {
        Archive archive;
        QString path;   // where the archive is written
        QString folder; // where it is unpacked
        QString root;   // its root in the manifest
    };
    enum class DownloadResult { Done, Failed, Refused, Canceled };

    void handleReply(const Reply &reply);
    // The reason the offer may not be taken; empty when the manifest holds.
    QString refusalOfOffer(const Reply &reply);
    void downloadInfoFile(const Archive &info);
    void infoFileArrived();
    // On the main thread once a worker's downloads ended; done runs when they all succeeded.
    void downloadsEnded(DownloadResult result, const std::function<void()> &done);
    DownloadResult download(const Download &item);
    void clearStaging();
    void reportCanceled();
    void runOnWorker(std::function<void()> work);
    // Queues fn to run on the main thread while this run lives.
    void report(std::function<void()> fn);

    QString m_updateServerURL;
    QString m_operator;
    QString m_productVersion;
    QString m_programVersion;
    QString m_shopID;
    QString m_affiliateID;
    QString m_doctypeSystemID;
    QByteArray m_publicKey;
    QString m_bundlePath;
    QString m_faultDescription;
    LMUpdateInstaller::Failure m_installFailure;
    LMUpdateDelegate *m_delegate;

    QList<Archive> m_direct;
    QList<Archive> m_indirect;
    qint64 m_bytesExpected = 0;
    std::atomic<qint64> m_bytesReceived = 0;
    std::atomic<bool> m_canceled = false;
    bool m_isCriticalUpdate = false;
    bool m_cancelReported = false;
    QUrl m_notSecureURL;
    std::unique_ptr<QTemporaryDir> m_staging;
    // Held while the staging folder lives, so that a start finds the
    // folders of dead runs; gone before the folder.
    std::unique_ptr<QLockFile> m_stagingLock;
    std::optional<LMUpdateManifest> m_manifest;
    std::unique_ptr<QThread> m_worker;
    int m_cancelObserver = -1;
};
