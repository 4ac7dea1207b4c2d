/*
 * Checks the in-memory and the keyring credential stores, and that a secret does not leak into
 * files or messages. Each keyring test has two halves: the parent prepares an environment and
 * starts this same program for the one function, and the child finds kChildVariable set and does
 * the actual checks. The environment must be complete before the child starts, since the session
 * bus is chosen from it. The parent then judges by the exit code and by the result line in the
 * output, because a skipped test exits with 0 too.
 */
#include "platform/CredentialStore.h"

#include "support/TestSupport.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("Lumaro");
const QString kAccount = QStringLiteral("BRPrefsPassword");
// A secret no file or message of the run may hold.
const QString kSecret = QStringLiteral("s3cr%t-Pässwort-4711");
// Unset in the parent; "keyring" or "nobus" sends the child into its half of the matching test.
const char *kChildVariable = "LUMARO_CREDENTIAL_CHILD";

QStringList g_messages;

// While this handler is installed, Qt messages land in g_messages instead of being printed, so
// they can be searched for the secret.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}

// Every file below folder whose bytes hold text (UTF-8 or UTF-16).
QStringList filesHolding(const QString &folder, const QString &text)
{
    QStringList found;
    // QDir::Hidden brings in dot files, which a plain QDir::Files search would pass over.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = testsupport::readFile(path);
        // A UTF-16 unit takes two bytes, hence size() * 2. The 20 characters of kSecret give 40
        // bytes here, in the machine's byte order, but 21 in UTF-8, where the umlaut takes two;
        // either form counts as a hit.
        if (bytes.contains(text.toUtf8())
            || bytes.contains(QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2)))
            found << path;
    }
    return found;
}
} // namespace

class tst_CredentialStore : public QObject
{
    Q_OBJECT
private slots:
    void memoryStore();
    void sharedStoreCanBeReplaced();
    void keyringRoundTrip();
    void withoutSessionBusTheSecretStaysInMemory();

private:
    // Runs this test function again in a child process with env changes; answers its output.
    QString runChild(const QString &function, const QStringList &command, const QProcessEnvironment &env,
                     int *exitCode);
};

void tst_CredentialStore::memoryStore()
{
    MemoryCredentialStore store;
    QCOMPARE(store.read(kService, kAccount), std::nullopt);
    QVERIFY(store.write(kService, kAccount, kSecret));
    QVERIFY(store.write(kService, QStringLiteral("other"), QStringLiteral("x")));
    QCOMPARE(store.read(kService, kAccount), std::optional<QString>(kSecret));
    // A second write under the same service and account replaces the first value.
    QVERIFY(store.write(kService, kAccount, QStringLiteral("new")));
    QCOMPARE(store.read(kService, kAccount), std::optional<QString>(QStringLiteral("new")));
    QVERIFY(store.remove(kService, kAccount));
    QCOMPARE(store.read(kService, kAccount), std::nullopt);
    // Removing an entry that is already gone still counts as success.
    QVERIFY(store.remove(kService, kAccount));
    QCOMPARE(store.read(kService, QStringLiteral("other")), std::optional<QString>(QStringLiteral("x")));
    // The service is part of the key: the same account under another service has no entry.
    QCOMPARE(store.read(QStringLiteral("Other service"), QStringLiteral("other")), std::nullopt);
    // An empty password is a password, not a missing one.
    QVERIFY(store.write(kService, kAccount, QString()));
    // A null QString goes in, and the optional that comes back must still be engaged.
    QVERIFY(store.read(kService, kAccount).has_value());
}

void tst_CredentialStore::sharedStoreCanBeReplaced()
{
    auto memory = std::make_unique<MemoryCredentialStore>();
    // Taken before the move, which empties memory. From then on the store is owned by
    // CredentialStore, and raw serves only for the comparison below.
    CredentialStore *raw = memory.get();
    CredentialStore::setShared(std::move(memory));
    QCOMPARE(CredentialStore::shared(), raw);
    QVERIFY(CredentialStore::shared()->write(kService, kAccount, kSecret));
    QCOMPARE(CredentialStore::shared()->read(kService, kAccount), std::optional<QString>(kSecret));
    // Null drops the replacement, after which shared() answers a keyring store again; raw must not
    // be used from here on.
    CredentialStore::setShared(nullptr);
    QVERIFY(dynamic_cast<KeyringCredentialStore *>(CredentialStore::shared()));
}

// An empty command starts this program directly. Otherwise its first entry is the program to
// start, and this program's path and the function name follow the remaining entries. The output is
// returned whole, and exitCode is -1 if the child did not end normally.
QString tst_CredentialStore::runChild(const QString &function, const QStringList &command,
                                      const QProcessEnvironment &env, int *exitCode)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList arguments = command.mid(1) + QStringList{QCoreApplication::applicationFilePath(), function};
    child.start(command.value(0, QCoreApplication::applicationFilePath()),
                command.isEmpty() ? QStringList{function} : arguments);
    // After two minutes the child is killed; the second wait collects it, so that its exit status
    // and output can be read.
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
    }
    *exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return QString::fromUtf8(child.readAll());
}

void tst_CredentialStore::keyringRoundTrip()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("keyring")) {
        KeyringCredentialStore store;
        // Clears an older entry and also makes the store turn to the keyring, so that the fallback
        // question below has an answer.
        store.remove(kService, kAccount);
        if (store.usingMemoryFallback())
            QSKIP("No keyring answers on this session bus");
        QVERIFY(store.write(kService, kAccount, kSecret));
        QVERIFY(!store.usingMemoryFallback());
        QCOMPARE(store.read(kService, kAccount), std::optional<QString>(kSecret));
        // A second store (the next run) finds it in the keyring, not in memory.
        KeyringCredentialStore later;
        QCOMPARE(later.read(kService, kAccount), std::optional<QString>(kSecret));
        QVERIFY(later.remove(kService, kAccount));
        QCOMPARE(later.read(kService, kAccount), std::nullopt);
        QVERIFY(!later.usingMemoryFallback());
        QVERIFY(filesHolding(qEnvironmentVariable("HOME"), kSecret).isEmpty());
        // Without this return the child would go on into the parent's half and start a child of
        // its own.
        return;
    }
    const QString runSession = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (runSession.isEmpty() || daemon.isEmpty())
        QSKIP("No dbus-run-session or gnome-keyring-daemon to start a keyring with");
    // A private bus and an unlocked keyring in a private home, for this check only.
    TemporaryHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QStringLiteral("keyring"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    QDir().mkpath(home.path() + QStringLiteral("/run"));
    // The runtime folder is for its owner alone, mode 0700, as the XDG rules demand.
    QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.remove(QStringLiteral("DISPLAY"));
    // bash takes the first argument after the script as $0, here this program, and the function
    // name as $@. The echo has no newline, since that would become part of the keyring password.
    // exec puts the test in the place of bash, so its exit code is the one handed on.
    const QString script = QStringLiteral(
        "echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec \"$0\" \"$@\"");
    int exitCode = 0;
    const QString output = runChild(QStringLiteral("keyringRoundTrip"),
                                    {runSession, QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script},
                                    env, &exitCode);
    // Exit code first, then the skip line, then the pass line: a child that skipped also gets past
    // the first check. The spaces before the colons must match what QtTest prints.
    QVERIFY2(exitCode == 0, qPrintable(output));
    if (output.contains(QStringLiteral("SKIP   : tst_CredentialStore::keyringRoundTrip()")))
        QSKIP("The keyring that was started did not answer");
    QVERIFY2(output.contains(QStringLiteral("PASS   : tst_CredentialStore::keyringRoundTrip()")), qPrintable(output));
}

void tst_CredentialStore::withoutSessionBusTheSecretStaysInMemory()
{
    if (qEnvironmentVariable(kChildVariable) == QLatin1String("nobus")) {
        // Installed before the store exists, so that messages from its construction are caught as
        // well.
        qInstallMessageHandler(collectMessage);
        KeyringCredentialStore store;
        // These three results are kept and checked further down, once the message handler has been
        // reset.
        const bool written = store.write(kService, kAccount, kSecret);
        const bool fellBack = store.usingMemoryFallback();
        const auto readBack = store.read(kService, kAccount);
        // The calls that never wait: the answer comes through the event loop.
        KeyringCredentialStore later;
        // A new store has nothing at hand for this entry before a lookup has been answered.
        QVERIFY(!later.readAtHand(kService, kAccount));
        QObject context;
        bool answered = false;
        later.readLater(kService, kAccount, &context, [&answered] { answered = true; });
        // The callback must not run inside readLater; QTRY_VERIFY then runs the event loop until
        // it does.
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
        QVERIFY(later.readAtHand(kService, kAccount).has_value());
        later.writeLater(kService, kAccount, kSecret);
        // The written value is at hand straight away, with no event loop run in between.
        QCOMPARE(later.readAtHand(kService, kAccount), CredentialStore::Lookup(std::in_place, kSecret));
        qInstallMessageHandler(nullptr);
        QVERIFY(written);
        QVERIFY(fellBack);
        QCOMPARE(readBack, std::optional<QString>(kSecret));
        QVERIFY(store.remove(kService, kAccount));
        QCOMPARE(store.read(kService, kAccount), std::nullopt);
        const QString joined = g_messages.join(u'\n');
        QVERIFY2(joined.contains(QStringLiteral("kept in memory for this run only")), qPrintable(joined));
        QVERIFY(!joined.contains(kSecret));
        QCOMPARE(filesHolding(qEnvironmentVariable("HOME"), kSecret), QStringList());
        return;
    }
    TemporaryHome home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kChildVariable, QStringLiteral("nobus"));
    // Names a socket in the fresh folder where no bus listens. Merely removing the variable could
    // let the bus library look for a session bus elsewhere.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.path() + QStringLiteral("/no-bus"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.remove(QStringLiteral("DISPLAY"));
    int exitCode = 0;
    const QString output = runChild(QStringLiteral("withoutSessionBusTheSecretStaysInMemory"), {}, env, &exitCode);
    QVERIFY2(exitCode == 0, qPrintable(output));
    QVERIFY2(output.contains(QStringLiteral("PASS   : tst_CredentialStore::withoutSessionBusTheSecretStaysInMemory()")),
             qPrintable(output));
    // Checked again from outside after the child has ended, which also covers what it wrote or
    // printed while closing down.
    QVERIFY(!output.contains(kSecret));
    QCOMPARE(filesHolding(home.path(), kSecret), QStringList());
}

QTEST_GUILESS_MAIN(tst_CredentialStore)
#include "tst_CredentialStore.moc"
