#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// What the update service signs for one offer, so that nothing the unsigned
// reply says can send an older signed archive again, to another edition or
// into another folder: the edition (the operator text of the request), the
// update's version, the destination root, the issue date and each archive's
// root, SHA-256 and size. It travels in the reply as
// <manifest signature="Ed25519, Base64">the JSON text, Base64</manifest>,
// the signature made over the JSON text's bytes. Any thread.
class LMUpdateManifest
{
public:
    struct Archive
    {
        QString root; // "Contents" or "info", as the reply's file elements
        QString sha256;
        qint64 size = 0;
    };

    // The manifest when signature is the service's signature of its bytes
    // (publicKey: PEM) and every field is there; nothing, with the user's
    // reason (translated), otherwise.
    static std::optional<LMUpdateManifest> fromSignedData(const QByteArray &json, const QByteArray &signatureBase64,
                                                          const QByteArray &publicKey, QString *reason);

    QString edition() const { return m_edition; }
    QString version() const { return m_version; }
    QString root() const { return m_root; }
    QDateTime issued() const { return m_issued; }
    // Whether the manifest lists an archive of that root, digest and size.
    bool lists(const QString &root, const QString &sha256, qint64 size) const;

    // Whether version is a later update than installed (dotted numbers);
    // any version is later than none.
    static bool isNewer(const QString &version, const QString &installed);

private:
    QString m_edition;
    QString m_version;
    QString m_root;
    QDateTime m_issued;
    QList<Archive> m_archives;
};
