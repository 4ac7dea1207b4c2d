#pragma once

#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The fake lab of tools/fakelab that the lab tests talk to: the one CTest
// started (its address file named by LUMARO_FAKELAB), else one started for
// this test process and stopped when it ends. Each test works under a prefix
// of its own, with its own data, records and fault switches.
class FakeLab
{
public:
    static FakeLab &shared();

    bool isRunning() const { return !m_http.isEmpty(); }
    // Base URLs: plain HTTP; TLS with the lab's certificate; TLS with a
    // certificate of another CA; TLS with a certificate for another host.
    QString http() const { return m_http; }
    QString https() const { return m_https; }
    QString httpsUnrelated() const { return m_httpsUnrelated; }
    QString httpsOtherHost() const { return m_httpsOtherHost; }
    // The PEM file of the lab's CA.
    QString caFile() const { return m_caFile; }
    // The PEM file of the update service's public key.
    QString updatePublicKey() const { return m_updatePublicKey; }

    // A prefix name no other test of any process uses.
    static QString uniqueName(const QString &stem);
    // base + "/t/" + name.
    static QString prefixed(const QString &base, const QString &name);
    // base + "/t/" + name + "/dodi2.0/controller".
    static QString controllerURL(const QString &base, const QString &name);

    // Adds switches to the prefix (a null value removes one); false when the lab did not answer.
    bool setSwitches(const QString &name, const QVariantMap &switches) const;
    // Every request recorded under the prefix, oldest first: maps with
    // "method", "path", "headers" (list of [name, value]), "body" (text, or
    // null when it went to "body_file"), "size", "sha256" and "complete".
    QVariantList records(const QString &name) const;
    QVariantMap lastRecord(const QString &name) const;
    // The DODI orders declared under the prefix, by order id: "files" (names
    // in declaration order), "sizes", "received" (name -> "size", "sha256",
    // "path" of the stored file) and "finished" (the finish mode, or null).
    QVariantMap orders(const QString &name) const;
    // What a GET of "<prefix>/_control/<what>" answers, read as JSON; invalid when the lab did not answer.
    QVariant controlState(const QString &name, const QString &what) const;
    // A GET of one of the lab's plain HTTP pages, as a browser opens it; its body, or nothing.
    std::optional<QByteArray> fetch(const QUrl &url) const;
    // The value of one header of a record; null when it is absent.
    static QString header(const QVariantMap &record, const QString &name);
    // TLS with a certificate of the lab's CA for localhost that expired before the lab started.
    QString httpsExpired() const;

    ~FakeLab();

private:
    FakeLab();
    bool readAddressFile(const QString &path);

    QString m_http, m_https, m_httpsUnrelated, m_httpsOtherHost, m_caFile, m_updatePublicKey;
    QString m_ownFolder; // set when this process started the lab
};
