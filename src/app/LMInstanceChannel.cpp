#include "app/LMInstanceChannel.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <unistd.h>

#include "helpers/LMLog.h"

namespace {
constexpr int AnswerWaitMs = 5000;
// How long a start waits for the first program to begin listening.
constexpr int ListenerWaitMs = 5000;
constexpr char Accepted = 'A';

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
} // namespace

LMInstanceChannel::LMInstanceChannel(const QString &settingsFile, QObject *parent)
    : QObject(parent), m_serverPath(serverPathFor(settingsFile)), m_lock(lockPathFor(settingsFile))
{
}

LMInstanceChannel::~LMInstanceChannel()
{
    if (m_server)
        m_server->close();
}

LMInstanceChannel::Role LMInstanceChannel::start(const QStringList &paths)
{
    // A lock left by a program that is gone is taken over.
    const bool locked = m_lock.tryLock(0);
    if (!locked && m_lock.error() == QLockFile::LockFailedError)
        return handOver(paths, ListenerWaitMs) ? Role::HandedOver : Role::Failed;
    if (!locked) {
        // No lock can be made where the settings cannot be written: a program
        // already running there listens all the same.
        if (handOver(paths, 0))
            return Role::HandedOver;
        m_unlocked = true;
        LMLogError("The settings folder can't be locked (%d); running without the lock", int(m_lock.error()));
    }
    if (!listen())
        LMLogError("Documents opened later can't reach this program: %@", m_server->errorString());
    return Role::First;
}

bool LMInstanceChannel::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock (or none can be had, and no one answered): a socket
    // left behind is no one's.
    QLocalServer::removeServer(m_serverPath);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
    return m_server->listen(m_serverPath);
}

void LMInstanceChannel::readFrom(QLocalSocket *socket)
{
    QDataStream stream(socket);
    stream.startTransaction();
    QStringList paths;
    stream >> paths;
    if (!stream.commitTransaction())
        return;
    socket->write(&Accepted, 1);
    socket->flush();
    emit documentsReceived(paths);
}

bool LMInstanceChannel::handOver(const QStringList &paths, int listenerWaitMs)
{
    QLocalSocket socket;
    const QDeadlineTimer listening(listenerWaitMs);
    socket.connectToServer(m_serverPath);
    while (!socket.waitForConnected(200)) {
        if (listening.hasExpired())
            return false;
        QThread::msleep(100);
        socket.connectToServer(m_serverPath);
    }
    QDataStream stream(&socket);
    stream << paths;
    socket.flush();
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(AnswerWaitMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(AnswerWaitMs))
            return false;
    }
    char answer = 0;
    return socket.read(&answer, 1) == 1 && answer == Accepted;
}
