/*
 * Keeps secrets by service and account behind one shared store, which is backed by the system's
 * keyring unless another is set. Callers either block until the keyring has answered or use the
 * "Later" calls, which return at once. What the keyring says is remembered, both a secret and its
 * absence, so later reads need no new job. The first failure switches the keyring store to memory
 * for the rest of its life, and from then on no new keyring job is started.
 */
#include "platform/CredentialStore.h"

#include <QEventLoop>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QtCore/qglobal.h>

#include <qt6keychain/keychain.h>

namespace {
std::mutex g_sharedMutex;
std::unique_ptr<CredentialStore> g_shared;

// Runs a keychain job to its end; a keyring that does not answer in time counts as none.
// Answers whether the job finished at all; its error() tells how.
bool runJob(QKeychain::Job &job)
{
    // The callers keep the job on their stack and read its error() afterwards, so it must not
    // delete itself.
    job.setAutoDelete(false);
    // Never the library's plain-text file when no keyring answers.
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Ends the wait after ten seconds. The timer is tied to the loop, so it is dropped when the
    // job ends earlier.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). Its quit() then comes before exec() and has no effect, and
    // the loop would run until the timer. While it runs, other events are handled, so callers can
    // be entered again.
    if (!finished)
        loop.exec();
    return finished;
}
} // namespace

CredentialStore *CredentialStore::shared()
{
    std::lock_guard lock(g_sharedMutex);
    if (!g_shared)
        g_shared = std::make_unique<KeyringCredentialStore>();
    return g_shared.get();
}

// Deletes the store before it, so pointers from shared() end here. After a null store the next
// shared() makes a new keyring store.
void CredentialStore::setShared(std::unique_ptr<CredentialStore> store)
{
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::move(store);
}

// A Lookup has two levels: the outer one tells whether the answer is known without waiting, the
// inner one whether there is a secret. This version always knows, because it simply reads.
CredentialStore::Lookup CredentialStore::readAtHand(const QString &service, const QString &account)
{
    return Lookup(std::in_place, read(service, account));
}

// Queued, so the callback never runs inside this call, and not at all if context is destroyed
// first. It carries no secret; the caller reads it again then.
void CredentialStore::readLater(const QString &, const QString &, QObject *context, std::function<void()> answered)
{
    QMetaObject::invokeMethod(context, std::move(answered), Qt::QueuedConnection);
}

void CredentialStore::writeLater(const QString &service, const QString &account, const QString &secret)
{
    write(service, account, secret);
}

void CredentialStore::removeLater(const QString &service, const QString &account)
{
    remove(service, account);
}

std::optional<QString> MemoryCredentialStore::read(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    auto it = m_items.find({service, account});
    if (it == m_items.end())
        return std::nullopt;
    return it->second;
}

bool MemoryCredentialStore::write(const QString &service, const QString &account, const QString &secret)
{
    std::lock_guard lock(m_mutex);
    m_items[{service, account}] = secret;
    return true;
}

// Removing what is not there is a success, as it is in the keyring store.
bool MemoryCredentialStore::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_items.erase({service, account});
    return true;
}

// The platform layer sits below the logger, so the warning goes to Qt's
// message handler (the console). It names the reason, never the secret.
void KeyringCredentialStore::fallBack(const QString &why)
{
    // exchange() returns the old value, so of several failures, even at the same moment on two
    // threads, only one prints the warning.
    if (!m_fallbackActive.exchange(true))
        qWarning("No keyring answered (%s); the password is kept in memory for this run only.",
                 qPrintable(why));
}

// The answers waited for on the main thread: one keyring read per account,
// however many ask. The jobs delete themselves when done; a job that ends
// after its store is gone finds no Pending and touches nothing.
struct KeyringCredentialStore::Pending
{
    std::map<std::pair<QString, QString>, QList<std::pair<QPointer<QObject>, std::function<void()>>>> waiting;
};

KeyringCredentialStore::KeyringCredentialStore()
    : m_pending(std::make_shared<Pending>())
{
}

KeyringCredentialStore::~KeyringCredentialStore() = default;

// Keeps an account in one place only, either with its secret in m_memory or in m_knownAbsent. Both
// change under m_knownMutex, so readAtHand cannot see the step between.
void KeyringCredentialStore::remember(const QString &service, const QString &account,
                                      const std::optional<QString> &secret)
{
    std::lock_guard lock(m_knownMutex);
    if (secret) {
        m_memory.write(service, account, *secret);
        m_knownAbsent.erase({service, account});
    } else {
        m_memory.remove(service, account);
        m_knownAbsent.insert({service, account});
    }
}

CredentialStore::Lookup KeyringCredentialStore::readAtHand(const QString &service, const QString &account)
{
    // In fallback the memory is the only source, so a missing entry is a final answer and
    // m_knownAbsent is not asked.
    if (m_fallbackActive)
        return Lookup(std::in_place, m_memory.read(service, account));
    std::lock_guard lock(m_knownMutex);
    if (std::optional<QString> known = m_memory.read(service, account))
        return Lookup(std::in_place, known);
    // "Known to be absent" is a filled Lookup with an empty inside; the plain nullopt below means
    // that the keyring has to be asked.
    if (m_knownAbsent.count({service, account}))
        return Lookup(std::in_place, std::nullopt);
    return std::nullopt;
}

std::optional<QString> KeyringCredentialStore::read(const QString &service, const QString &account)
{
    if (const Lookup atHand = readAtHand(service, account))
        return *atHand;
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    const bool finished = runJob(job);
    // An entry not found is an answer and is remembered. A timeout or any other error is none, and
    // leads to the fallback.
    if (finished && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)) {
        const std::optional<QString> secret
            = job.error() == QKeychain::NoError ? std::optional<QString>(job.textData()) : std::nullopt;
        remember(service, account, secret);
        return secret;
    }
    fallBack(job.errorString());
    return m_memory.read(service, account);
}

void KeyringCredentialStore::readLater(const QString &service, const QString &account, QObject *context,
                                       std::function<void()> answered)
{
    if (readAtHand(service, account)) {
        CredentialStore::readLater(service, account, context, std::move(answered));
        return;
    }
    const std::pair<QString, QString> item{service, account};
    auto &waiting = m_pending->waiting[item];
    waiting.append({QPointer<QObject>(context), std::move(answered)});
    // Only the first to ask starts a job: three calls for one account before the answer make one
    // keyring read and three callbacks.
    if (waiting.size() > 1)
        return;
    auto *job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [this, alive = std::weak_ptr(m_pending), job, item] {
        // Must come before any use of this, which is gone when m_pending is.
        if (!alive.lock())
            return;
        // Whichever way it ends, readAtHand can answer afterwards: from the remembered result, or
        // from memory because the fallback is on. The callbacks rely on that, so this comes before
        // them.
        if (job->error() == QKeychain::NoError)
            remember(item.first, item.second, job->textData());
        else if (job->error() == QKeychain::EntryNotFound)
            remember(item.first, item.second, std::nullopt);
        else
            fallBack(job->errorString());
        // Takes the list out of the map first, so a callback that calls readLater cannot change
        // the list being walked.
        auto waiters = m_pending->waiting.extract(item);
        if (!waiters)
            return;
        for (const auto &[context, answered] : std::as_const(waiters.mapped())) {
            if (context)
                answered();
        }
    });
    job->start();
}

void KeyringCredentialStore::writeLater(const QString &service, const QString &account, const QString &secret)
{
    // Remembered before the keyring has it, so a read right after this call gets the new secret.
    // In fallback, or if the job fails, this is the copy that remains.
    remember(service, account, secret);
    if (m_fallbackActive)
        return;
    auto *job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setTextData(secret);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [this, alive = std::weak_ptr(m_pending), job] {
        if (alive.lock() && job->error() != QKeychain::NoError)
            fallBack(job->errorString());
    });
    job->start();
}

void KeyringCredentialStore::removeLater(const QString &service, const QString &account)
{
    // Marks the account absent at once, so a read made while the job still runs does not bring the
    // old secret back.
    remember(service, account, std::nullopt);
    if (m_fallbackActive)
        return;
    auto *job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [this, alive = std::weak_ptr(m_pending), job] {
        if (alive.lock() && job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            fallBack(job->errorString());
    });
    job->start();
}

// Blocks until the keyring has answered. The secret is remembered as the keyring's only after it
// took it; otherwise it goes to memory, and the result then speaks for this run alone.
bool KeyringCredentialStore::write(const QString &service, const QString &account, const QString &secret)
{
    if (!m_fallbackActive) {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setTextData(secret);
        if (runJob(job) && job.error() == QKeychain::NoError) {
            remember(service, account, secret);
            return true;
        }
        fallBack(job.errorString());
    }
    return m_memory.write(service, account, secret);
}

bool KeyringCredentialStore::remove(const QString &service, const QString &account)
{
    if (!m_fallbackActive) {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        // An entry that was not there counts as removed, and its absence is remembered.
        if (runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)) {
            remember(service, account, std::nullopt);
            return true;
        }
        fallBack(job.errorString());
    }
    return m_memory.remove(service, account);
}
