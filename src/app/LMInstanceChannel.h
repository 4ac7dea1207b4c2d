#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>

class QSocketNotifier;

// One running program a settings file (so one an edition). The first start
// holds a lock beside the settings file and listens on a local socket named
// after it. The lock is an advisory lock on the open file: the system drops
// it with the process, so a crashed program leaves none behind, and taking
// it writes nothing, so the start never waits for the disk; a later start on the same settings hands its documents over that
// socket and ends, so two programs never write one settings file. The socket
// is a plain Unix socket (only its owner may connect), which spares the start
// Qt Network and the libraries it links. Where the
// settings folder cannot be written the lock cannot be taken either: the
// program then runs (its settings are not kept anyway) and still takes the
// documents of a later start. Main thread of its process.
class LMInstanceChannel : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        First,      // this process runs the program and receives documents
        HandedOver, // the running program took the documents; this one ends
        Failed      // another program holds the settings but did not answer
    };

    explicit LMInstanceChannel(const QString &settingsFile, QObject *parent = nullptr);
    ~LMInstanceChannel() override;

    // Decides the role; paths go to the running program when there is one.
    Role start(const QStringList &paths);
    // The socket's path (in the XDG runtime folder when there is one).
    QString serverPath() const { return m_serverPath; }
    // Whether start() ran without the lock, the settings folder being unwritable.
    bool isUnlocked() const { return m_unlocked; }

signals:
    // Documents handed over by a later start (possibly none: just come forward).
    void documentsReceived(const QStringList &paths);

private:
    struct Client
    {
        QSocketNotifier *notifier = nullptr;
        QByteArray received;
    };

    bool listen(QString *failure);
    bool handOver(const QStringList &paths, int listenerWaitMs);
    void acceptClients();
    void readFrom(int client);
    void closeClient(int client);

    QString m_serverPath;
    QString m_lockPath;
    // Open for as long as this program holds the lock; -1 when it does not.
    int m_lockFile = -1;
    bool m_unlocked = false;
    int m_listener = -1;
    QSocketNotifier *m_listening = nullptr;
    // The later starts connected now, by their socket.
    std::map<int, Client> m_clients;
};
