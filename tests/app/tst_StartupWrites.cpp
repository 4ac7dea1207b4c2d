#include <QtTest>

#include <QProcess>
#include <QtConcurrent>

#include <atomic>
#include <cstdio>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/AppStartup.h"
#include "app/LMInstanceChannel.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include "DemoApplication.h"
#include "QuietServices.h"

namespace {
std::atomic<int> g_flushes{0};
const QString kStartSwitch = QStringLiteral("--start");

QString settingsFile()
{
    return UserDefaults::pathForDomain(UserDefaults::applicationDomain());
}
} // namespace

// Every flush to disk of this program is counted, in place of the C
// library's: a start waits for none.
extern "C" int fdatasync(int file)
{
    ++g_flushes;
    return int(::syscall(SYS_fdatasync, file));
}

extern "C" int fsync(int file)
{
    ++g_flushes;
    return int(::syscall(SYS_fsync, file));
}

// A start takes the single-instance lock and restores its settings without
// writing or flushing anything to disk on the way to its window.
class tst_StartupWrites : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lockIsTakenWithoutAFlush();
    void startRewritesNoUnchangedSettings();
};

void tst_StartupWrites::initTestCase()
{
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
}

void tst_StartupWrites::lockIsTakenWithoutAFlush()
{
    TemporaryHome home;
    const int before = g_flushes;
    LMInstanceChannel first(settingsFile());
    QCOMPARE(first.start({}), LMInstanceChannel::Role::First);
    QCOMPARE(g_flushes.load(), before);
    QVERIFY(!first.isUnlocked());
    // Still one program a settings file: a second start finds the lock taken
    // and hands over to the first.
    QFuture<LMInstanceChannel::Role> later = QtConcurrent::run([path = settingsFile()] {
        LMInstanceChannel second(path);
        return second.start({});
    });
    QTRY_VERIFY_WITH_TIMEOUT(later.isFinished(), 20000);
    QCOMPARE(later.result(), LMInstanceChannel::Role::HandedOver);
}

namespace {
// One start of the program in a process of its own, to its window and out
// again; its exit status the flushes made before the window showed.
int startInAnotherProcess()
{
    QProcess start;
    start.setProcessChannelMode(QProcess::ForwardedChannels);
    start.start(QCoreApplication::applicationFilePath(), {kStartSwitch});
    if (!start.waitForFinished(240000) || start.exitStatus() != QProcess::NormalExit)
        return -1;
    return start.exitCode();
}

int startToTheWindow()
{
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    LMInstanceChannel instance(settingsFile());
    if (instance.start({}) != LMInstanceChannel::Role::First)
        return 100;
    // The picture sources too, which restore the customer's last choices.
    AppStartup::registerServices();
    std::unique_ptr<AppController> controller =
        demoapplication::start(qEnvironmentVariable("LUMARO_BUNDLE"), QStringLiteral("English"),
                               std::make_unique<QuietServices>());
    if (!controller || !QTest::qWaitForWindowExposed(controller->mainWindow()))
        return 101;
    const int flushes = g_flushes;
    controller->applicationWillTerminate();
    controller.reset();
    return flushes;
}
} // namespace

void tst_StartupWrites::startRewritesNoUnchangedSettings()
{
    TemporaryHome home;
    // The first start keeps what a customer's first run keeps.
    QCOMPARE(startInAnotherProcess(), 0);
    const QString path = settingsFile();
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    const QByteArray contents = testsupport::readFile(path);
    struct stat before{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);

    QCOMPARE(startInAnotherProcess(), 0);
    struct stat after{};
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
    // Written again, the file would be a new one (written beside and renamed).
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    QCOMPARE(testsupport::readFile(path), contents);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (app.arguments().value(1) == kStartSwitch)
        return startToTheWindow();
    tst_StartupWrites test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_StartupWrites.moc"
