/*
 * Runs the restartApp program as a child process and judges it by its exit code and by a marker
 * file that a small shell script leaves behind. The program takes a process id and the absolute
 * path of a bundle; it exits with 0 after a restart and with 2 for bad arguments. LUMARO_BUNDLE
 * must point to a bundle that contains it.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The restart program of the application folder: it starts the client again
// only once the old one has ended.
class tst_restartApp : public QObject
{
    Q_OBJECT

private slots:
    void startsTheBundleAfterTheProcessEnded();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    static QString program()
    {
        return qEnvironmentVariable("LUMARO_BUNDLE") + QStringLiteral("/Contents/Resources/restartApp");
    }
};

void tst_restartApp::startsTheBundleAfterTheProcessEnded()
{
    QVERIFY(QFileInfo(program()).isExecutable());
    QTemporaryDir folder;
    const QString marker = folder.filePath(QStringLiteral("started"));
    // The program is given only the Lumaro folder and has to find Contents/bin/lumaro below it by
    // itself.
    const QString client = folder.filePath(QStringLiteral("Lumaro/Contents/bin/lumaro"));
    QVERIFY(QDir().mkpath(QFileInfo(client).path()));
    QVERIFY(testsupport::writeFile(client, "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n"));
    QVERIFY(QFile::setPermissions(client, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // A stand-in for the old client: it ends when its input closes.
    QProcess old;
    // Without arguments cat reads its input until the end, so the test decides when this process
    // stops.
    old.start(QStringLiteral("cat"), {});
    QVERIFY(old.waitForStarted());
    QProcess restart;
    restart.start(program(), {QString::number(old.processId()), folder.filePath(QStringLiteral("Lumaro"))});
    QVERIFY(restart.waitForStarted());
    // While the old client runs, nothing is started.
    QTest::qWait(500);
    QVERIFY(!QFileInfo::exists(marker));
    // Still running means it is waiting; a program that had given up would leave no marker either.
    QCOMPARE(restart.state(), QProcess::Running);

    old.closeWriteChannel();
    QVERIFY(old.waitForFinished(30000));
    QVERIFY(restart.waitForFinished(30000));
    QCOMPARE(restart.exitCode(), 0);
    // The program may exit before the script it started has run, so the marker is polled for.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 30000);
}

void tst_restartApp::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("none") << QStringList();
    // The leading digits would pass a lenient parser, so the whole text has to be a number. The
    // path is absolute, which leaves the id as the only fault.
    QTest::newRow("process id not a number") << QStringList{QStringLiteral("12x"), QStringLiteral("/tmp")};
    QTest::newRow("relative bundle") << QStringList{QStringLiteral("1"), QStringLiteral("Lumaro")};
}

void tst_restartApp::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QProcess restart;
    restart.start(program(), arguments);
    // Process 1 lives as long as the system, so the row that names it finishes in time only if the
    // path is refused before any waiting.
    QVERIFY(restart.waitForFinished(30000));
    QCOMPARE(restart.exitCode(), 2);
}

QTEST_GUILESS_MAIN(tst_restartApp)
#include "tst_restartApp.moc"
