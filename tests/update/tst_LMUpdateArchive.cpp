/*
 * Exercises the update archive helpers: the filter for entry names, the unpacking of a zip and the
 * MD5 of a file. The tests that touch the disk each work in a QTemporaryDir of their own, so they
 * share no state and need no order. The unpacking test has python3 write its archive, so that
 * interpreter must be on the path.
 */
#include "update/LMUpdateArchive.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class tst_LMUpdateArchive : public QObject
{
    Q_OBJECT

private slots:
    void entryNames_data();
    void entryNames();
    void laterEntryReplacesEarlier();
    void md5OfFile();
};

void tst_LMUpdateArchive::entryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("plain") << QByteArray("Resources/a.txt") << true;
    QTest::newRow("hidden file") << QByteArray("Resources/.keep") << true;
    // Only a whole component of two dots is a step upwards. A plain search for ".." would wrongly
    // refuse this name.
    QTest::newRow("dot-dot inside a name") << QByteArray("a..b") << true;
    QTest::newRow("parent") << QByteArray("../a") << false;
    // Goes down one level and up two, so it ends one level above the target although it starts
    // with a good folder.
    QTest::newRow("parent in the middle") << QByteArray("Resources/../../a") << false;
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << false;
    QTest::newRow("dot") << QByteArray("./a") << false;
    QTest::newRow("empty component") << QByteArray("a//b") << false;
    QTest::newRow("backslash") << QByteArray("..\\a") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void tst_LMUpdateArchive::entryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, safe);
    QCOMPARE(updatearchive::isSafeEntryName(name), safe);
}

void tst_LMUpdateArchive::laterEntryReplacesEarlier()
{
    QTemporaryDir folder;
    const QString archive = folder.filePath(QStringLiteral("twice.zip"));
    const QString script = QStringLiteral(
        "import sys, zipfile, warnings\nwarnings.simplefilter('ignore')\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    z.writestr('Resources/a.txt', 'first')\n    z.writestr('Resources/a.txt', 'second')\n");
    // Python's zipfile merely warns about a repeated name and writes both entries. A missing
    // python3 gives a negative result here, so it fails this line and not the unpacking.
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-c"), script, archive}), 0);
    const QString staging = folder.filePath(QStringLiteral("staging"));
    QString error;
    QVERIFY2(updatearchive::unpack(archive, staging, &error), qPrintable(error));
    QCOMPARE(testsupport::readFile(staging + QStringLiteral("/Resources/a.txt")), QByteArray("second"));
}

void tst_LMUpdateArchive::md5OfFile()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("a"));
    QVERIFY(testsupport::writeFile(path, "abc"));
    QCOMPARE(*updatearchive::md5OfFile(path), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // A missing file has to give an empty result, not the digest of zero bytes.
    QVERIFY(!updatearchive::md5OfFile(folder.filePath(QStringLiteral("missing"))));
}

QTEST_GUILESS_MAIN(tst_LMUpdateArchive)
#include "tst_LMUpdateArchive.moc"
