/*
 * Turns the service's signed JSON into a manifest and answers questions about it. The signature is
 * checked over the raw bytes before they are parsed, so no field comes from unverified text.
 * Parsing itself is lenient: absent or mistyped values become empty ones, and a check at the end
 * refuses a manifest without a usable version, root or issue date. The archive and version tests
 * afterwards only compare values and change nothing.
 */
#include "update/LMUpdateManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"
#include "update/LMUpdateArchive.h"

namespace {
const QString kNotSignedText = QStringLiteral("The update service's list of this update is missing or not signed by it.");
} // namespace

std::optional<LMUpdateManifest> LMUpdateManifest::fromSignedData(const QByteArray &json,
                                                                 const QByteArray &signatureBase64,
                                                                 const QByteArray &publicKey, QString *reason)
{
    // Both refusals log their own cause, while the user gets the same translated text; reason may
    // be null.
    const auto refuse = [reason](const QString &log) {
        LMLogError("refusing the update manifest: %@", log);
        if (reason)
            *reason = LMLocalizedString(kNotSignedText);
        return std::nullopt;
    };
    if (!updatearchive::verifySignatureOfData(json, signatureBase64, publicKey))
        return refuse(QStringLiteral("it is missing or its signature does not verify"));
    // Malformed JSON yields an empty object here, which the check after the loop refuses.
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    LMUpdateManifest manifest;
    manifest.m_edition = object.value(QStringLiteral("edition")).toString();
    manifest.m_version = object.value(QStringLiteral("version")).toString();
    manifest.m_root = object.value(QStringLiteral("root")).toString();
    manifest.m_issued = QDateTime::fromString(object.value(QStringLiteral("issued")).toString(), Qt::ISODate);
    for (const QJsonValue &value : object.value(QStringLiteral("archives")).toArray()) {
        const QJsonObject archive = value.toObject();
        // A missing size becomes -1, which no real file has; the digest is lower-cased because
        // lists() compares it that way.
        manifest.m_archives.append({archive.value(QStringLiteral("root")).toString(),
                                    archive.value(QStringLiteral("sha256")).toString().toLower(),
                                    qint64(archive.value(QStringLiteral("size")).toDouble(-1))});
    }
    if (QVersionNumber::fromString(manifest.m_version).isNull() || manifest.m_root.isEmpty()
        || !manifest.m_issued.isValid())
        return refuse(QStringLiteral("it lacks its version, root or issue date"));
    return manifest;
}

bool LMUpdateManifest::lists(const QString &root, const QString &sha256, qint64 size) const
{
    // One entry must match in all three values.
    for (const Archive &archive : m_archives)
        if (archive.root == root && archive.sha256 == sha256.toLower() && archive.size == size)
            return true;
    return false;
}

bool LMUpdateManifest::isNewer(const QString &version, const QString &installed)
{
    const QVersionNumber offered = QVersionNumber::fromString(version);
    if (offered.isNull())
        return false;
    // Segments compare as numbers: 1.10 is newer than 1.9, while an equal version is not newer.
    return installed.isEmpty() || QVersionNumber::compare(offered, QVersionNumber::fromString(installed)) > 0;
}
