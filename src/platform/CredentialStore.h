#pragma once

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

// The system's store of secrets (one generic password per service and account).
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The shared store: the desktop keyring, falling back to memory for the run.
    static CredentialStore *shared();
    // Replaces the shared store (tests install a MemoryCredentialStore).
    static void setShared(std::unique_ptr<CredentialStore> store);

    // The password, or nothing when there is no item.
    virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    virtual bool write(const QString &service, const QString &account, const QString &secret) = 0;
    virtual bool remove(const QString &service, const QString &account) = 0;
};

// Secrets held in memory only, for tests and for runs without a keyring.
class MemoryCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QString &secret) override;
    bool remove(const QString &service, const QString &account) override;

private:
    std::mutex m_mutex;
    std::map<std::pair<QString, QString>, QString> m_items;
};

// The desktop keyring through the Secret Service. Where no keyring answers,
// the secret lives in memory for the run; it is never written in clear, and
// the warning that says so never holds it. Each call waits for the keyring
// (at most 10 s) in a local event loop; call from one thread at a time.
class KeyringCredentialStore : public CredentialStore
{
public:
    std::optional<QString> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QString &secret) override;
    bool remove(const QString &service, const QString &account) override;

    // Whether the last operation fell back to memory.
    bool usingMemoryFallback() const { return m_fallbackActive.load(); }

private:
    void fallBack(const QString &why);

    MemoryCredentialStore m_memory;
    std::atomic<bool> m_fallbackActive = false;
};
