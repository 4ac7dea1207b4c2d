#include "app/LMInstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "helpers/LMLog.h"

namespace {
constexpr int AnswerWaitMs = 5000;
// How long a start waits for the first program to begin listening.
constexpr int ListenerWaitMs = 5000;
constexpr char Accepted = 'A';
// No list of documents comes near this; a connection sending more is dropped.
constexpr qsizetype MostRequestBytes = qsizetype(1) << 20;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// False when the path does not fit a socket address.
bool addressFor(const QString &path, sockaddr_un *address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof address->sun_path))
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

bool waitFor(int socket, short events, int timeoutMs)
{
    pollfd watched{socket, events, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

bool sendAll(int socket, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(socket, POLLOUT, AnswerWaitMs))
            return false;
        const ssize_t count = ::send(socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        sent += qMax<ssize_t>(count, 0);
    }
    return true;
}

// Whether the process at the other end of socket runs as this user.
bool peerIsThisUser(int socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

QString serverPathFor(const QString &settingsFile)
{
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(settingsFile).toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(16);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime + QStringLiteral("/lumaro-") + QString::fromLatin1(hash);
    return QDir::tempPath() + QStringLiteral("/lumaro-") + QString::number(::getuid()) + u'-'
           + QString::fromLatin1(hash);
}

// ".org.lumaro.Lumaro.lock" beside "org.lumaro.Lumaro.plist".
QString lockPathFor(const QString &settingsFile)
{
    const QFileInfo file(settingsFile);
    QDir().mkpath(file.path());
    return file.path() + QStringLiteral("/.") + file.completeBaseName() + QStringLiteral(".lock");
}

// The lock at path, held by the open file returned; -1 with errno
// EWOULDBLOCK when another program holds it, -1 with another errno when no
// lock can be had there.
int takeLock(const QString &path)
{
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0)
        return -1;
    int result = 0;
    do {
        result = ::flock(file, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return file;
    const int error = errno;
    ::close(file);
    errno = error;
    return -1;
}
} // namespace

LMInstanceChannel::LMInstanceChannel(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_serverPath(serverPathFor(settingsFile)), m_lockPath(lockPathFor(settingsFile))
{
}

LMInstanceChannel::~LMInstanceChannel()
{
    while (!m_clients.empty())
        closeClient(m_clients.begin()->first);
    if (m_listener >= 0) {
        delete m_listening;
        ::close(m_listener);
        QFile::remove(m_serverPath);
    }
    // The file stays: a later start may have it open already, waiting for the lock.
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

LMInstanceChannel::Role LMInstanceChannel::start(const QStringList &paths)
{
    m_lockFile = takeLock(m_lockPath);
    if (m_lockFile < 0 && errno == EWOULDBLOCK)
        return handOver(paths, ListenerWaitMs) ? Role::HandedOver : Role::Failed;
    if (m_lockFile < 0) {
        // No lock can be made where the settings cannot be written: a program
        // already running there listens all the same.
        const QString reason = systemError();
        if (handOver(paths, 0))
            return Role::HandedOver;
        m_unlocked = true;
        LMLogError("The settings folder can't be locked (%@); running without the lock", reason);
    }
    QString failure;
    if (!listen(&failure))
        LMLogError("Documents opened later can't reach this program: %@", failure);
    return Role::First;
}

bool LMInstanceChannel::listen(QString *failure)
{
    sockaddr_un address;
    if (!addressFor(m_serverPath, &address)) {
        *failure = QStringLiteral("the path %1 is too long for a socket").arg(m_serverPath);
        return false;
    }
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0) {
        *failure = systemError();
        return false;
    }
    // We hold the lock (or none can be had, and no one answered): a socket
    // left behind is no one's.
    ::unlink(address.sun_path);
    // Only this user may connect; connections are checked as well, since the
    // socket is open to others for the moment between bind and chmod.
    if (::bind(m_listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(m_listener, SOMAXCONN) != 0) {
        *failure = systemError();
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_listening = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_listening, &QSocketNotifier::activated, this, &LMInstanceChannel::acceptClients);
    return true;
}

void LMInstanceChannel::acceptClients()
{
    for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (!peerIsThisUser(client)) {
            ::close(client);
            continue;
        }
        Client &entry = m_clients[client];
        entry.notifier = new QSocketNotifier(client, QSocketNotifier::Read, this);
        connect(entry.notifier, &QSocketNotifier::activated, this, [this, client] { readFrom(client); });
        readFrom(client);
    }
}

void LMInstanceChannel::readFrom(int client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return;
    QByteArray &received = found->second.received;
    bool ended = false;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::recv(client, buffer, sizeof buffer, 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // Nothing more for now, or the other end went (what came may still be whole).
            ended = count == 0 || errno != EAGAIN;
            break;
        }
        received.append(buffer, qsizetype(count));
        if (received.size() > MostRequestBytes) {
            closeClient(client);
            return;
        }
    }
    // Each document takes at least its length's four bytes: a count that no
    // request within the limit can hold would have the list reserve gigabytes.
    if (received.size() >= 4 && qint64(qFromBigEndian<quint32>(received.constData())) * 4 > MostRequestBytes) {
        closeClient(client);
        return;
    }
    QDataStream stream(received);
    QStringList paths;
    stream.startTransaction();
    stream >> paths;
    if (!stream.commitTransaction()) {
        if (ended)
            closeClient(client);
        return;
    }
    ::send(client, &Accepted, 1, MSG_NOSIGNAL);
    // Closed before the signal: its receivers may run event loops of their own.
    closeClient(client);
    emit documentsReceived(paths);
}

void LMInstanceChannel::closeClient(int client)
{
    const auto found = m_clients.find(client);
    if (found == m_clients.end())
        return;
    delete found->second.notifier;
    m_clients.erase(found);
    ::close(client);
}

bool LMInstanceChannel::handOver(const QStringList &paths, int listenerWaitMs)
{
    sockaddr_un address;
    if (!addressFor(m_serverPath, &address))
        return false;
    const QDeadlineTimer listening(listenerWaitMs);
    int socket = -1;
    for (;;) {
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        if (::connect(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        ::close(socket);
        if (listening.hasExpired())
            return false;
        QThread::msleep(100);
    }
    const auto closeSocket = qScopeGuard([socket] { ::close(socket); });
    // In the shared temporary folder another user could have made the
    // socket first: the documents' paths go only to this user's program.
    if (!peerIsThisUser(socket)) {
        LMLogError("The program listening for documents runs as another user; not handing them over");
        return false;
    }
    QByteArray request;
    QDataStream stream(&request, QIODevice::WriteOnly);
    stream << paths;
    if (!sendAll(socket, request) || !waitFor(socket, POLLIN, AnswerWaitMs))
        return false;
    char answer = 0;
    return ::recv(socket, &answer, 1, 0) == 1 && answer == Accepted;
}
