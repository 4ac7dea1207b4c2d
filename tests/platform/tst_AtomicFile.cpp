// A write cut short by a full disk leaves the old file as it was and says so:
// this process's file size limit cuts the writes (SIGXFSZ ignored, so a
// write past the limit comes back short and the next one fails).
#include "platform/AtomicFile.h"

#include <QSaveFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class tst_AtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); }
    void cleanupTestCase() { std::signal(SIGXFSZ, m_oldHandler); }
    void cleanup() { limitFileSize(RLIM_INFINITY); }

    void writeCutShortKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("bytes");
        // Below QFileDevice's write buffer the bytes go out at the commit; above it at once.
        QTest::newRow("buffered") << 4000;
        QTest::newRow("unbuffered") << 100000;
    }
    void writeCutShortKeepsTheOldFile()
    {
        QFETCH(int, bytes);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.xml"));
        const QByteArray old(bytes, 'o');
        QVERIFY(atomicfile::write(path, old));
        limitFileSize(rlim_t(bytes / 2));
        QString failure;
        QVERIFY(!atomicfile::write(path, QByteArray(bytes, 'n'), &failure));
        limitFileSize(RLIM_INFINITY);
        QVERIFY2(failure.contains(QLatin1String("too large")), qPrintable(failure));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("list.xml")});
        // Room again: the write goes through.
        QVERIFY(atomicfile::write(path, QByteArray(bytes, 'n')));
        QCOMPARE(QFileInfo(path).size(), qint64(bytes));
    }

    // A caller that writes through its own QSaveFile commits with the check.
    void commitCutShortKeepsTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cache.plist"));
        QVERIFY(atomicfile::write(path, QByteArray(3000, 'o')));
        QSaveFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        limitFileSize(1000);
        QCOMPARE(file.write(QByteArray(3000, 'n')), qint64(3000)); // buffered: the write itself succeeds
        QString failure;
        QVERIFY(!atomicfile::commit(file, &failure));
        limitFileSize(RLIM_INFINITY);
        QVERIFY(!failure.isEmpty());
        QCOMPARE(QFileInfo(path).size(), qint64(3000));
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray(3000, 'o'));
    }

private:
    static void limitFileSize(rlim_t bytes)
    {
        const rlimit limit{bytes, RLIM_INFINITY};
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }

    void (*m_oldHandler)(int) = SIG_DFL;
};

QTEST_GUILESS_MAIN(tst_AtomicFile)
#include "tst_AtomicFile.moc"
