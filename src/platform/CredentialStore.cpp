#include "platform/CredentialStore.h"

#include <QEventLoop>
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
    job.setAutoDelete(false);
    // Never the library's plain-text file when no keyring answers.
    job.setInsecureFallback(false);
    bool finished = false;
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    job.start();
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

void CredentialStore::setShared(std::unique_ptr<CredentialStore> store)
{
    std::lock_guard lock(g_sharedMutex);
    g_shared = std::move(store);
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
    if (!m_fallbackActive.exchange(true))
        qWarning("No keyring answered (%s); the password is kept in memory for this run only.",
                 qPrintable(why));
}

std::optional<QString> KeyringCredentialStore::read(const QString &service, const QString &account)
{
    if (m_fallbackActive)
        return m_memory.read(service, account);
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    const bool finished = runJob(job);
    if (finished && job.error() == QKeychain::NoError)
        return job.textData();
    if (finished && job.error() == QKeychain::EntryNotFound)
        return std::nullopt;
    fallBack(job.errorString());
    return m_memory.read(service, account);
}

bool KeyringCredentialStore::write(const QString &service, const QString &account, const QString &secret)
{
    if (!m_fallbackActive) {
        QKeychain::WritePasswordJob job(service);
        job.setKey(account);
        job.setTextData(secret);
        if (runJob(job) && job.error() == QKeychain::NoError)
            return true;
        fallBack(job.errorString());
    }
    return m_memory.write(service, account, secret);
}

bool KeyringCredentialStore::remove(const QString &service, const QString &account)
{
    if (!m_fallbackActive) {
        QKeychain::DeletePasswordJob job(service);
        job.setKey(account);
        if (runJob(job) && (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound))
            return true;
        fallBack(job.errorString());
    }
    return m_memory.remove(service, account);
}
