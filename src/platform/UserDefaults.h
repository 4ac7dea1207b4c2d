#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

// One defaults domain: the user's values kept as an XML property list file
// under $XDG_CONFIG_HOME/Lumaro/, laid over registered defaults. Every write
// goes to disk at once, atomically. Reads are safe from any thread.
class UserDefaults
{
public:
    explicit UserDefaults(QString domain);

    // The application's own domain.
    static UserDefaults *standard();
    // Forgets the shared instance (tests point XDG_CONFIG_HOME elsewhere first).
    static void resetStandardForTests();
    // The whole persistent domain of another name, read from disk now; empty when missing.
    static QVariantMap persistentDomain(const QString &name);
    static QString pathForDomain(const QString &name);
    static QString applicationDomain();

    QString domain() const { return m_domain; }
    QString filePath() const;

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    // The user's value, else the registered default, else an invalid QVariant.
    QVariant value(const QString &key) const;
    // The user's value only.
    QVariant userValue(const QString &key) const;
    bool contains(const QString &key) const;
    QVariantMap userValues() const;

    // Stores and writes to disk; an invalid value removes the key.
    bool setValue(const QString &key, const QVariant &value);
    bool remove(const QString &key);

    // Re-reads the domain from disk (another process may have written it).
    void synchronize();

private:
    bool write();

    QString m_domain;
    mutable std::mutex m_mutex;
    QVariantMap m_values;
    QVariantMap m_defaults;
};
