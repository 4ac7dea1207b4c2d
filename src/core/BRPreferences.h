#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <mutex>

// The one place every part of the system reads its configuration: user
// settings over registered defaults, the edition's bundle dictionary and the
// maker's shared defaults domain. Created on the main thread at start-up;
// reads are safe from any thread, writes happen on the main thread.
class BRPreferences
{
public:
    static BRPreferences *preferences();
    // Forgets the shared store (tests change HOME or the bundle first).
    static void resetForTests();

    // Posted on the main thread after a setting changed, with the key under
    // ChangedKeyKey; without it when the settings were re-read from disk.
    static inline const QString ChangedNotification = QStringLiteral("BRPreferencesDidChangeNotification");
    static inline const QString ChangedKeyKey = QStringLiteral("key");
    // Posted when a setting could not be written to disk, with the settings
    // file under NotWrittenPathKey and the system's reason under NotWrittenReasonKey.
    static inline const QString NotWrittenNotification = QStringLiteral("BRPreferencesNotWrittenNotification");
    static inline const QString NotWrittenPathKey = QStringLiteral("path");
    static inline const QString NotWrittenReasonKey = QStringLiteral("reason");

    ~BRPreferences();

    // User settings.
    QVariant keyValue(const QString &key) const;
    // Written to disk at once; an invalid value removes the setting. Main thread.
    void setValue(const QVariant &value, const QString &key);
    // The same, read back at once but written to disk on a thread of its own:
    // for a setting changed where the disk's flush would hold up the screen.
    // Not for the password. Main thread.
    void setValueWrittenLater(const QVariant &value, const QString &key);
    // The beta-test tool changed our settings on disk: re-read them. Main thread.
    void updatePrefsByTool(const QString &notificationName);

    // The edition's bundle dictionary; a missing key reads as an invalid QVariant / NO.
    QVariant bundlekeyValue(const QString &key) const;
    QVariant specialBundleKeyValue(const QString &key) const;
    bool hasBundleKey(const QString &key) const;
    bool bundleBoolValue(const QString &key) const;
    QString productTitleLong() const;
    QString BR_encryptionKey() const;
    QString BR_privateEncryptionKey() const;

    // The maker's shared defaults domain, read from disk at each call.
    QVariant objectForCompanyKey(const QString &key) const;
    bool boolForCompanyKey(const QString &key) const;
    QVariantList autoUpgradedArrayForCompanyKey(const QString &key) const;

private:
    BRPreferences();
    void init();
    QVariantMap bundleDictionary() const;
    // The bundle dictionary's copy of a setting, and its change posted.
    void takeValue(const QVariant &value, const QString &key);
    QStringList versionComponents() const;

    struct Private;
    std::unique_ptr<Private> d;
};
