#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

class QObject;

// The system's store of secrets (one generic password per service and account).
// The plain operations may wait for the keyring: call them from worker
// threads. The main thread uses the ones that never wait.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // An answer at hand: the password, or none when there is no item; or
    // nothing at all when only the keyring can tell.
    using Lookup = std::optional<std::optional<QString>>;

    // The shared store: the desktop keyring, falling back to memory for the run.
    static CredentialStore *shared();
    // Replaces the shared store (tests install a MemoryCredentialStore).
    static void setShared(std::unique_ptr<CredentialStore> store);

    // The password, or nothing when there is no item.
    virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    virtual bool write(const QString &service, const QString &account, const QString &secret) = 0;
    virtual bool remove(const QString &service, const QString &account) = 0;

    // Without waiting. The plain stores always have the answer at hand.
    virtual Lookup readAtHand(const QString &service, const QString &account);
    // Asks in the background; answered runs on the main thread, unless context
    // is gone, once readAtHand() has the answer. Main thread.
    virtual void readLater(const QString &service, const QString &account, QObject *context,
                           std::function<void()> answered);
    // Hand a change over without waiting: readAtHand() has it at once, and a
    // keyring that refuses it leaves it in memory for the run. Main thread.
    virtual void writeLater(const QString &service, const QString &account, const QString &secret);
    virtual void removeLater(const QString &service, const QString &account);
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
// the warning that says so never holds it. What was read or written once is
// remembered for the run. The plain operations wait for the keyring (at
// most 10 s) in a local event loop; call them from one thread at a time.
class KeyringCredentialStore : public CredentialStore
{
public:
    KeyringCredentialStore();
    ~KeyringCredentialStore() override;

    std::optional<QString> read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QString &secret) override;
    bool remove(const QString &service, const QString &account) override;

    Lookup readAtHand(const QString &service, const QString &account) override;
    void readLater(const QString &service, const QString &account, QObject *context,
                   std::function<void()> answered) override;
    void writeLater(const QString &service, const QString &account, const QString &secret) override;
    void removeLater(const QString &service, const QString &account) override;

    // Whether the last operation fell back to memory.
    bool usingMemoryFallback() const { return m_fallbackActive.load(); }

private:
    struct Pending;
    void fallBack(const QString &why);
    void remember(const QString &service, const QString &account, const std::optional<QString> &secret);

    // Items known this run (and all of them once fallen back), and the
    // accounts known to have none.
    MemoryCredentialStore m_memory;
    std::mutex m_knownMutex;
    std::set<std::pair<QString, QString>> m_knownAbsent;
    std::atomic<bool> m_fallbackActive = false;
    // Reads under way on the main thread, and who waits for them.
    std::shared_ptr<Pending> m_pending;
};
