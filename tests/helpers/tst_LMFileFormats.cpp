/*
 * Checks where LMFileFormats looks for resources, caches and temporary files, and how it deletes
 * files and keeps backups around a save. init() builds a small bundle, a temporary home and a fake
 * configuration before each row, and cleanup() takes them down, so rows can add files or change
 * keys freely. Lookup tests compare returned paths with res(), which maps a relative name into the
 * bundle's resource folder. The directory and backup tests work on real files, links, locks and
 * permissions below m_tmp.
 */
#include <QtTest>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FakeConfiguration.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

using testsupport::readFile;
using testsupport::writeFile;

class tst_LMFileFormats : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void resolvesStoredPicturePaths_data();
    void resolvesStoredPicturePaths();
    void localePath_data();
    void localePath();
    void fixedLocations();
    void xchgFileName_data();
    void xchgFileName();
    void makePathRelativeToBundle_data();
    void makePathRelativeToBundle();

    void cachesDirectory();
    void temporaryDirectoryIsPrivateAndKeptForTheRun();
    void temporaryDirectoryRemovesEndedRunsWithoutFollowingLinks();
    void removeFileAtPathNeverFollowsLinks();

    void backupAroundSavingAFile();
    void backupOfAPackageIsRestoredAfterAFailedWrite();
    void earlierBackupIsMovedAsideNotDeleted();
    void backupFailureIsError5006();
    void backupWithoutDocumentIsNothingToDo();

private:
    QString res(const QString &relative = {}) const
    {
        return relative.isEmpty() ? m_bundle.path() + "/Contents/Resources"
                                  : m_bundle.path() + "/Contents/Resources/" + relative;
    }
    // Writes the file's own relative name as its content. A failing QVERIFY marks the test as
    // failed but returns just from this helper, not from its caller.
    void touch(const QString &relative) { QVERIFY(writeFile(res(relative), relative.toUtf8())); }

    std::unique_ptr<TemporaryHome> m_home;
    // This folder and m_tmp last as long as the test object, unlike m_home and m_config, which are
    // renewed for each row, so cleanup() has to empty them itself.
    QTemporaryDir m_bundle;
    QTemporaryDir m_tmp;
    std::unique_ptr<FakeConfiguration> m_config;
    QByteArray m_oldTmpDir;
};

void tst_LMFileFormats::init()
{
    m_home = std::make_unique<TemporaryHome>();
    m_config = std::make_unique<FakeConfiguration>();
    m_config->localization = QStringLiteral("de");
    Bundle::setMainBundlePath(m_bundle.path());
    touch("pics/a.jpg");
    touch("pics/de.lproj/only_de.jpg");
    // Same name under another language: a lookup that took any .lproj folder instead of the
    // current one, de, could return this file.
    touch("pics/fr.lproj/only_de.jpg");
    touch("English.lproj/moved.png");
    touch("de.lproj/products.xml");
    touch("products.xml");
    touch("DecoInventory.xml");
    // Lands in Contents, beside the resource folder, so a stored path that escaped would find a
    // real file there.
    touch("../secret.jpg");
    touch("de.lproj/EffectsThumbnails/t.png");
    m_oldTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", m_tmp.path().toUtf8());
    // temporaryDirectory() keeps its first answer for the run, so it must forget that before it
    // can pick a folder below the new TMPDIR.
    LMFileFormats::resetTemporaryDirectoryForTests();
}

void tst_LMFileFormats::cleanup()
{
    LMFileFormats::resetTemporaryDirectoryForTests();
    qputenv("TMPDIR", m_oldTmpDir);
    m_config.reset();
    m_home.reset();
    QDir(res()).removeRecursively();
    // Removes the folder itself too, so it is made again at once: m_tmp goes on naming the same
    // path for the next row.
    QDir(m_tmp.path()).removeRecursively();
    QDir().mkpath(m_tmp.path());
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
}

void tst_LMFileFormats::resolvesStoredPicturePaths_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("{Data} with backslashes") << "{Data}\\pics\\a.jpg" << "pics/a.jpg";
    QTest::newRow("{Data} with slashes") << "{Data}/pics/a.jpg" << "pics/a.jpg";
    QTest::newRow("relative") << "pics/a.jpg" << "pics/a.jpg";
    QTest::newRow("relative with backslashes") << "pics\\a.jpg" << "pics/a.jpg";
    QTest::newRow("absolute taken as relative") << "/pics/a.jpg" << "pics/a.jpg";
    QTest::newRow("only in the current localisation") << "pics/only_de.jpg" << "pics/de.lproj/only_de.jpg";
    // Nothing exists at old/place, so the file is found by its name elsewhere among the resources.
    QTest::newRow("folder changed, found among resources") << "{Data}/old/place/moved.png" << "English.lproj/moved.png";
    QTest::newRow("missing stays below its folder") << "{Data}/x/missing.jpg" << "x/missing.jpg";
    // Contents/secret.jpg exists next to the resource folder: no stored path reaches it.
    QTest::newRow("{Data} leading out") << "{Data}/../secret.jpg" << "secret.jpg";
    // A path leading out is cut down to its file name inside the resource folder, so etc is lost
    // here, whereas the missing file above keeps its folder x.
    QTest::newRow("{Data} leading far out") << "{Data}/../../../../../etc/secret.jpg" << "secret.jpg";
    QTest::newRow("relative leading out") << "pics/../../secret.jpg" << "secret.jpg";
    QTest::newRow("absolute leading out") << "/../secret.jpg" << "secret.jpg";
    QTest::newRow("backslashes leading out") << "{Data}\\..\\secret.jpg" << "secret.jpg";
    QTest::newRow("out and back in") << "{Data}/../Resources/pics/a.jpg" << "pics/a.jpg";
}

void tst_LMFileFormats::resolvesStoredPicturePaths()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QCOMPARE(LMFileFormats::pathForImageWithPath(stored), res(expected));
}

// Rows follow the order of the search: the current localisation, the folder itself, the rest of
// the bundle, and at last the path the file would have. products.xml exists both in de.lproj and
// at the top, so the first row shows which wins.
void tst_LMFileFormats::localePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("expected");
    QTest::newRow("current localisation first") << QString() << "products" << "xml" << "de.lproj/products.xml";
    QTest::newRow("then the folder itself") << QString() << "DecoInventory" << "xml" << "DecoInventory.xml";
    QTest::newRow("relative base") << "pics" << "only_de" << "jpg" << "pics/de.lproj/only_de.jpg";
    // ABS: is a mark of this table alone; localePath() replaces it with the full path of the
    // resource folder before the call.
    QTest::newRow("absolute base") << "ABS:pics" << "a" << "jpg" << "pics/a.jpg";
    QTest::newRow("no type: a folder") << QString() << "EffectsThumbnails" << QString() << "de.lproj/EffectsThumbnails";
    QTest::newRow("elsewhere in the bundle") << "pics" << "moved" << "png" << "English.lproj/moved.png";
    QTest::newRow("missing: its path in the folder") << "pics" << "none" << "png" << "pics/none.png";
}

void tst_LMFileFormats::localePath()
{
    QFETCH(QString, base);
    QFETCH(QString, resource);
    QFETCH(QString, type);
    QFETCH(QString, expected);
    if (base.startsWith("ABS:"))
        base = res(base.mid(4));
    QCOMPARE(LMFileFormats::localePath(base, resource, type), res(expected));
}

void tst_LMFileFormats::fixedLocations()
{
    QCOMPARE(LMFileFormats::productsFilePath(), res("de.lproj/products.xml"));
    // Once Products.dat exists it goes before the XML file. The same call now answers differently,
    // so the earlier result is not remembered.
    touch("Products.dat");
    QCOMPARE(LMFileFormats::productsFilePath(), res("Products.dat"));
    QCOMPARE(LMFileFormats::productsInfoFilePath(), res("productinfo.xml"));
    QCOMPARE(LMFileFormats::qualityLevelsFilePath(), res("quality.xml"));
    QCOMPARE(LMFileFormats::decoInventoryPath(), res("DecoInventory.xml"));
    QCOMPARE(LMFileFormats::effectsThumbnailsPath(), res("de.lproj/EffectsThumbnails"));
    QCOMPARE(LMFileFormats::backgroundsFilePath(), res("photobook_backgrounds.xml"));
    touch("Backgrounds.dat");
    QCOMPARE(LMFileFormats::backgroundsFilePath(), res("Backgrounds.dat"));
    // Backgrounds.dat now lies in the resource folder but not in pics, so the XML name is used
    // here; the trailing slash of the base is not doubled.
    QCOMPARE(LMFileFormats::backgroundsFilePathWithBasePath(res("pics/")), res("pics/photobook_backgrounds.xml"));
}

void tst_LMFileFormats::xchgFileName_data()
{
    QTest::addColumn<QVariantMap>("keys");
    QTest::addColumn<bool>("hasXchgDat");
    QTest::addColumn<QString>("expected");
    // The first row has all three sources at once and the alternate configuration wins. Without it
    // Xchg.dat comes next, and only then does the protocol choose between korb_xchg.xml and
    // xchg.xml.
    QTest::newRow("alternate configuration wins") << QVariantMap{{"alternateProtocolConfiguration", "lab.xml"}, {"protocol", "korb"}}
                                                  << true << "lab.xml";
    QTest::newRow("scrambled file in the bundle") << QVariantMap{{"protocol", "korb"}} << true << "Xchg.dat";
    QTest::newRow("korb") << QVariantMap{{"protocol", "korb"}} << false << "korb_xchg.xml";
    QTest::newRow("korb variant, any case") << QVariantMap{{"protocol", "DivUroDu"}} << false << "korb_xchg.xml";
    QTest::newRow("dodi") << QVariantMap{{"protocol", "dodi"}} << false << "xchg.xml";
    QTest::newRow("no protocol") << QVariantMap{} << false << "xchg.xml";
}

void tst_LMFileFormats::xchgFileName()
{
    QFETCH(QVariantMap, keys);
    QFETCH(bool, hasXchgDat);
    QFETCH(QString, expected);
    m_config->bundleKeys = keys;
    if (hasXchgDat)
        touch("Xchg.dat");
    QCOMPARE(LMFileFormats::xchgFileName(), expected);
}

void tst_LMFileFormats::makePathRelativeToBundle_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << "/b/Resources/pics/a.jpg" << "/b/Resources" << "pics/a.jpg";
    QTest::newRow("base with slash") << "/b/Resources/pics/a.jpg" << "/b/Resources/" << "pics/a.jpg";
    QTest::newRow("the base itself") << "/b/Resources" << "/b/Resources" << "";
    QTest::newRow("outside keeps the path") << "/c/x.jpg" << "/b/Resources" << "c/x.jpg";
    // The path begins with the characters of the base but the next one is a space, not a slash, so
    // it lies outside and loses just its leading slash. Cutting by prefix would give "
    // Disabled/x".
    QTest::newRow("sibling with the same start") << "/b/Resources Disabled/x" << "/b/Resources"
                                                 << "b/Resources Disabled/x";
    QTest::newRow("empty stays empty") << "" << "/b/Resources" << "";
}

void tst_LMFileFormats::makePathRelativeToBundle()
{
    QFETCH(QString, path);
    QFETCH(QString, base);
    QFETCH(QString, expected);
    QCOMPARE(LMFileFormats::makePathRelativeToBundle(path, base), expected);
    // Without a second argument the base is the resource folder of the main bundle.
    QCOMPARE(LMFileFormats::makePathRelativeToBundle(res("pics/a.jpg")), QStringLiteral("pics/a.jpg"));
}

void tst_LMFileFormats::cachesDirectory()
{
    // Two editions installed side by side keep their lab data apart.
    m_config->bundleKeys.insert("CFBundleIdentifier", "org.example.Second");
    QCOMPARE(LMFileFormats::cachesDirectory(), m_home->cachePath() + "/org.example.Second");
    m_config->bundleKeys.insert("CFBundleIdentifier", "org.example.First");
    const QString plain = m_home->cachePath() + "/org.example.First";
    QCOMPARE(LMFileFormats::cachesDirectory(), plain);
    QVERIFY(QFileInfo(plain).isDir());
    QVERIFY(QFileInfo(m_home->cachePath() + "/org.example.Second").isDir());

    // A relative XDG_CACHE_HOME is not a base folder.
    const QByteArray old = qgetenv("XDG_CACHE_HOME");
    // The XDG rules ask for an absolute path here, so the relative value is ignored and .cache in
    // the home folder takes its place.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    QCOMPARE(LMFileFormats::cachesDirectory(), QDir::homePath() + "/.cache/org.example.First");
    qputenv("XDG_CACHE_HOME", old);

    // The override adds one more folder below the edition's own, and the log file moves there with
    // it.
    m_config->bundleKeys.insert("operatorLocaleOverride", "at");
    QCOMPARE(LMFileFormats::cachesDirectory(), plain + "/at");
    QVERIFY(QFileInfo(plain + "/at").isDir());
    QCOMPARE(LMLog::logFilePath(), plain + "/at/log_file.txt");
}

void tst_LMFileFormats::temporaryDirectoryIsPrivateAndKeptForTheRun()
{
    const QString first = LMFileFormats::temporaryDirectory();
    QVERIFY(!first.isEmpty());
    QCOMPARE(QFileInfo(first).absolutePath(), m_tmp.path());
    QVERIFY(QFileInfo(first).fileName() != Bundle::main().bundleIdentifier()); // not a name others can guess
    // lstat() does not follow links, so a link to a folder would fail S_ISDIR. The mask 07777
    // includes the set-id and sticky bits, so the mode must be exactly 0700.
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(first).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(st.st_uid, ::geteuid());

    QVERIFY(writeFile(first + "/download.jpg", "x"));
    // A second call returns the same folder and leaves what was stored in it.
    QCOMPARE(LMFileFormats::temporaryDirectory(), first);
    QVERIFY(QFileInfo::exists(first + "/download.jpg"));
}

void tst_LMFileFormats::temporaryDirectoryRemovesEndedRunsWithoutFollowingLinks()
{
    const QString prefix = m_tmp.path() + "/" + Bundle::main().bundleIdentifier() + "-";
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.path() + "/keep.txt", "precious"));

    // A run that has ended: its lock is free. A link inside points at a folder of the user's.
    const QString ended = prefix + "ended1";
    QVERIFY(writeFile(ended + "/.lock", ""));
    QVERIFY(writeFile(ended + "/sub/old.jpg", "x"));
    QVERIFY(QFile::link(outside.path(), ended + "/sub/link"));
    // A run still going: it holds its lock.
    const QString live = prefix + "live12";
    QVERIFY(writeFile(live + "/.lock", ""));
    // flock() ties a lock to the opened file, not to the process, so a separate open of .lock in
    // this same process is still kept out. That lets one test play the part of another running
    // program.
    const int liveFd = ::open(QFile::encodeName(live + "/.lock").constData(), O_RDONLY);
    QVERIFY(liveFd >= 0 && ::flock(liveFd, LOCK_EX) == 0);
    // A link with our name is no folder of ours.
    QVERIFY(QFile::link(outside.path(), prefix + "linked"));

    // The sweep happens inside this call, so the three folders and links must be ready before it
    // and liveFd may be closed only after it.
    const QString mine = LMFileFormats::temporaryDirectory();
    ::close(liveFd);
    QVERIFY(!QFileInfo::exists(ended));
    QVERIFY(QFileInfo::exists(live + "/.lock"));
    // isSymLink() looks at the link itself, so this shows that the link survived and not merely
    // its target.
    QVERIFY(QFileInfo(prefix + "linked").isSymLink());
    QCOMPARE(readFile(outside.path() + "/keep.txt"), QByteArray("precious"));
    QVERIFY(QFileInfo(mine).isDir() && mine != live);
}

void tst_LMFileFormats::removeFileAtPathNeverFollowsLinks()
{
    QTemporaryDir outside;
    QVERIFY(writeFile(outside.path() + "/keep.txt", "precious"));
    const QString package = m_tmp.path() + "/Book.pbf";
    QVERIFY(writeFile(package + "/pages/1.xml", "x"));
    // One link leads to a folder, the next to a single file. Deleting the package has to remove
    // the links themselves and leave keep.txt as it was.
    QVERIFY(QFile::link(outside.path(), package + "/pages/pictures"));
    QVERIFY(QFile::link(outside.path() + "/keep.txt", package + "/keep.txt"));

    QVERIFY(LMFileFormats::removeFileAtPath(package));
    QVERIFY(!QFileInfo::exists(package));
    QCOMPARE(readFile(outside.path() + "/keep.txt"), QByteArray("precious"));

    const QString file = m_tmp.path() + "/single.txt";
    QVERIFY(writeFile(file, "x"));
    QVERIFY(LMFileFormats::removeFileAtPath(file));
    QVERIFY(!QFileInfo::exists(file));
}

void tst_LMFileFormats::backupAroundSavingAFile()
{
    const QString doc = m_tmp.path() + "/cart.vkt";
    QVERIFY(writeFile(doc, "old"));
    Error error;
    // The backup is made by moving: the document is gone from its own path afterwards and stands
    // at the same path with "_" added, leaving the name free for the new version.
    QVERIFY(LMFileFormats::createBackupFromFileAtPath(doc, &error));
    QVERIFY(error.isNull());
    QVERIFY(!QFileInfo::exists(doc));
    QCOMPARE(readFile(doc + "_"), QByteArray("old"));

    QVERIFY(writeFile(doc, "new"));
    QVERIFY(LMFileFormats::removeBackupFromFileAtPath(doc));
    QVERIFY(!QFileInfo::exists(doc + "_"));
    QCOMPARE(readFile(doc), QByteArray("new"));
}

void tst_LMFileFormats::backupOfAPackageIsRestoredAfterAFailedWrite()
{
    const QString book = m_tmp.path() + "/Holiday.pbf";
    QVERIFY(writeFile(book + "/book.xml", "good"));
    // With the trailing slash the backup must still be Holiday.pbf_ and not an entry inside the
    // package. A caller that wants no error details may pass nullptr.
    QVERIFY(LMFileFormats::createBackupFromFileAtPath(book + "/", nullptr));
    QCOMPARE(readFile(book + "_/book.xml"), QByteArray("good"));

    QVERIFY(writeFile(book + "/book.xml", "half writ"));
    // The half-written package goes first, so that its path is free for the backup to be moved
    // back to.
    QVERIFY(LMFileFormats::removeFileAtPath(book));
    QVERIFY(LMFileFormats::restoreBackupFromFileAtPath(book));
    QCOMPARE(readFile(book + "/book.xml"), QByteArray("good"));
    QVERIFY(!QFileInfo::exists(book + "_"));
    // Restoring used up the backup, so a second try has nothing to move and returns false.
    QVERIFY(!LMFileFormats::restoreBackupFromFileAtPath(book));
}

void tst_LMFileFormats::earlierBackupIsMovedAsideNotDeleted()
{
    const QString book = m_tmp.path() + "/Holiday.pbf";
    QVERIFY(writeFile(book + "/book.xml", "current"));
    // The backup name is taken, and so is the first spare name, "_1". The old backup therefore
    // moves on to "_2" before the current book takes "_".
    QVERIFY(writeFile(book + "_/book.xml", "left by a crash"));
    QVERIFY(writeFile(book + "_1", "an earlier aside"));

    Error error;
    QVERIFY(LMFileFormats::createBackupFromFileAtPath(book, &error));
    QVERIFY(error.isNull());
    QCOMPARE(readFile(book + "_/book.xml"), QByteArray("current"));
    QCOMPARE(readFile(book + "_2/book.xml"), QByteArray("left by a crash"));
    QCOMPARE(readFile(book + "_1"), QByteArray("an earlier aside"));
}

void tst_LMFileFormats::backupFailureIsError5006()
{
    const QString doc = m_tmp.path() + "/full.vkt";
    QVERIFY(writeFile(doc, "document"));
    QVERIFY(writeFile(doc + "_", "earlier backup"));
    // Every name to move the earlier backup to is taken.
    for (int n = 1; n <= 1000; ++n)
        QVERIFY(writeFile(doc + "_" + QString::number(n), ""));
    // Only the title gets a translation, so the suggestion checked below stays in English. The key
    // has two spaces before Photobook and must match exactly.
    m_config->strings.insert("Could not save  Photobook", "Fotobuch nicht gesichert");

    Error error;
    QVERIFY(!LMFileFormats::createBackupFromFileAtPath(doc, &error));
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), 5006);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Fotobuch nicht gesichert"));
    QCOMPARE(error.localizedRecoverySuggestion(),
             QStringLiteral("The old Photobook could not be deleted. Please check your permissions."));
    QCOMPARE(readFile(doc), QByteArray("document"));
    QCOMPARE(readFile(doc + "_"), QByteArray("earlier backup"));

    // The document itself cannot be moved to its backup name (one character
    // longer than a file name may be): a failure that holds for root too,
    // which folder permissions would not stop.
    const QString longest = m_tmp.path() + u'/' + QString(251, u'n') + ".vkt";
    QVERIFY(writeFile(longest, "document"));
    // Cleared so that the 5006 checked next comes from this call and not from the one before.
    error = Error();
    QVERIFY(!LMFileFormats::createBackupFromFileAtPath(longest, &error));
    QCOMPARE(error.code(), 5006);
    QCOMPARE(readFile(longest), QByteArray("document"));
}

void tst_LMFileFormats::backupWithoutDocumentIsNothingToDo()
{
    const QString doc = m_tmp.path() + "/new.vkt";
    Error error;
    // A document saved for the first time has nothing to back up, which counts as success;
    // removing the backup that was never made succeeds as well.
    QVERIFY(LMFileFormats::createBackupFromFileAtPath(doc, &error));
    QVERIFY(error.isNull());
    QVERIFY(!QFileInfo::exists(doc + "_"));
    QVERIFY(LMFileFormats::removeBackupFromFileAtPath(doc));
}

QTEST_MAIN(tst_LMFileFormats)
#include "tst_LMFileFormats.moc"
