/*
 * Checks a settings store that keeps the user's values in one property list per domain and lays
 * registered defaults under them in memory. init gives each test a fresh temporary home and
 * cleanup takes it away, so no settings pass from one test to the next. To tell memory from disk,
 * tests write through one UserDefaults and then read the file itself or open a second store on the
 * same domain. Other tests put a damaged, unusual or obstructing file in place first and watch how
 * the store copes.
 */
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <chrono>
#include <future>

class tst_UserDefaults : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void registeredDefaultsLieUnderUserValues_data();
    void registeredDefaultsLieUnderUserValues();
    void writeIsOnDiskAtOnceAndAtomic();
    void fileIsTheOwnersAlone();
    void synchronizeRereads();
    void removalFallsBackToDefault();
    void valuesOfEveryKindSurviveARestart();
    void persistentDomainOfAnotherName();
    void standardFollowsTheConfigFolder();
    void failedWriteIsReported();
    void writtenLaterIsReadAtOnceAndKeepsTheLastValue();
    void writtenLaterReportsAFailure();
    void damagedFileIsMovedAsideNotLost_data();
    void damagedFileIsMovedAsideNotLost();
    void valueBeyondSixtyFourBitsIsWrittenBackUnchanged();
    void relativeConfigHomeIsIgnored();

private:
    // Held by pointer so that its life can match one test: QtTest calls init and cleanup around
    // every test function and every data row, and cleanup also runs after a failed check.
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_UserDefaults::init()
{
    m_home = std::make_unique<TemporaryHome>();
}

void tst_UserDefaults::cleanup()
{
    m_home.reset();
}

// An invalid QVariant stands for "not set" in all three columns.
void tst_UserDefaults::registeredDefaultsLieUnderUserValues_data()
{
    QTest::addColumn<QVariant>("registered");
    QTest::addColumn<QVariant>("user");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("default only") << QVariant(2) << QVariant() << QVariant(2);
    // The user's value is expected as qlonglong because it has been through the file, which knows
    // only one kind of integer. A registered default stays the int it was.
    QTest::newRow("user value wins") << QVariant(2) << QVariant(5) << QVariant(qlonglong(5));
    QTest::newRow("user value without default") << QVariant() << QVariant("x") << QVariant("x");
    QTest::newRow("neither") << QVariant() << QVariant() << QVariant();
    // A stored false must count as set; a store that tested the value instead of its presence
    // would fall back to true.
    QTest::newRow("user false over default true") << QVariant(true) << QVariant(false) << QVariant(false);
}

void tst_UserDefaults::registeredDefaultsLieUnderUserValues()
{
    QFETCH(QVariant, registered);
    QFETCH(QVariant, user);
    QFETCH(QVariant, expected);
    const QString key = QStringLiteral("BRPrefsLogLevel");
    {
        // The writer is gone before the second store opens, so that one can know the user's value
        // only from the file.
        UserDefaults writer(QStringLiteral("test.domain"));
        if (user.isValid())
            QVERIFY(writer.setValue(key, user));
    }
    UserDefaults defaults(QStringLiteral("test.domain"));
    if (registered.isValid())
        defaults.registerDefaults({{key, registered}});
    QCOMPARE(defaults.value(key), expected);
    // contains() speaks of user values alone: for the row with only a default, value() gives 2 and
    // contains() is still false.
    QCOMPARE(defaults.contains(key), user.isValid());
    QCOMPARE(defaults.userValue(key).isValid(), user.isValid());
    // Registering never writes: the file holds only what the user set.
    QCOMPARE(PropertyList::fromFile(defaults.filePath()).value_or(QVariantMap()).toMap().contains(key), user.isValid());
}

void tst_UserDefaults::writeIsOnDiskAtOnceAndAtomic()
{
    UserDefaults defaults(QStringLiteral("test.domain"));
    QCOMPARE(defaults.filePath(), m_home->configPath() + QStringLiteral("/Lumaro/test.domain.plist"));
    QVERIFY(defaults.setValue(QStringLiteral("a"), QStringLiteral("one")));
    // The file is read directly after setValue, with the store still open and without
    // synchronize(), so the write must be complete when the call returns.
    QCOMPARE(PropertyList::fromFile(defaults.filePath())->toMap(), (QVariantMap{{"a", "one"}}));

    QFile reader(defaults.filePath());
    QVERIFY(reader.open(QIODevice::ReadOnly));
    const QByteArray before = testsupport::readFile(defaults.filePath());
    QVERIFY(defaults.setValue(QStringLiteral("b"), QString(4000, u'b')));
    // The handle opened before the second write still gives the old bytes, which shows that the
    // file was replaced and not written over.
    QCOMPARE(reader.readAll(), before);
    QCOMPARE(PropertyList::fromFile(defaults.filePath())->toMap().size(), 2);
    QCOMPARE(QDir(m_home->configPath() + QStringLiteral("/Lumaro")).entryList(QDir::Files),
             QStringList{"test.domain.plist"});
}

// Settings remember the customer's address: neither the umask nor a file
// left readable by an older version may open them to other users.
void tst_UserDefaults::fileIsTheOwnersAlone()
{
    UserDefaults defaults(QStringLiteral("test.domain"));
    // The store has written nothing yet, so its folder has to be made before a file can be placed
    // there by hand.
    QVERIFY(QDir().mkpath(QFileInfo(defaults.filePath()).path()));
    testsupport::writeFile(defaults.filePath(), "<plist version=\"1.0\"><dict/></plist>\n");
    QVERIFY(QFile::setPermissions(defaults.filePath(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    // The store was opened before this file existed; only rereading makes it take the file in.
    defaults.synchronize();
    QVERIFY(defaults.setValue(QStringLiteral("address"), QStringLiteral("Ann, 1 Main Street")));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // None of the six group and other bits may survive the write, though two were set on the old
    // file. A replacement that copied the old permissions would fail here.
    QCOMPARE(QFile::permissions(defaults.filePath()) & others, QFile::Permissions());
    QCOMPARE(PropertyList::fromFile(defaults.filePath())->toMap().value("address"), QVariant("Ann, 1 Main Street"));
}

void tst_UserDefaults::synchronizeRereads()
{
    UserDefaults first(QStringLiteral("test.domain"));
    UserDefaults second(QStringLiteral("test.domain"));
    QVERIFY(second.setValue(QStringLiteral("k"), 7));
    // A store does not notice what another one writes to the same domain until it is told to
    // reread.
    QVERIFY(!first.value(QStringLiteral("k")).isValid());
    first.synchronize();
    QCOMPARE(first.value(QStringLiteral("k")).toInt(), 7);
    QFile::remove(first.filePath());
    // A missing file counts as having no settings: rereading drops the values held in memory
    // instead of keeping them.
    first.synchronize();
    QVERIFY(first.userValues().isEmpty());
}

void tst_UserDefaults::removalFallsBackToDefault()
{
    UserDefaults defaults(QStringLiteral("test.domain"));
    defaults.registerDefaults({{"BRPrefsLogToFile", false}});
    QVERIFY(defaults.setValue(QStringLiteral("BRPrefsLogToFile"), true));
    // The second key shows that remove() takes only its own entry out of the file.
    QVERIFY(defaults.setValue(QStringLiteral("other"), 1));
    QVERIFY(defaults.remove(QStringLiteral("BRPrefsLogToFile")));
    QCOMPARE(defaults.value(QStringLiteral("BRPrefsLogToFile")), QVariant(false));
    QVERIFY(!defaults.contains(QStringLiteral("BRPrefsLogToFile")));
    QCOMPARE(PropertyList::fromFile(defaults.filePath())->toMap().keys(), QStringList{"other"});
    // An invalid value removes, too.
    QVERIFY(defaults.setValue(QStringLiteral("other"), QVariant()));
    QVERIFY(defaults.userValues().isEmpty());
}

void tst_UserDefaults::valuesOfEveryKindSurviveARestart()
{
    // Integers are given as qlonglong, the type that reading the file yields, so that the whole
    // maps can be compared.
    const QVariantMap values{{"string", "s"},
                             {"integer", qlonglong(-3)},
                             {"real", 1.5},
                             {"bool", true},
                             {"data", QByteArray("\x01\x02", 2)},
                             {"date", QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc())},
                             {"list", QVariantList{"a", qlonglong(1)}},
                             {"dict", QVariantMap{{"x", "y"}}}};
    {
        UserDefaults defaults(QStringLiteral("test.domain"));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            QVERIFY(defaults.setValue(it.key(), it.value()));
    }
    UserDefaults reread(QStringLiteral("test.domain"));
    QCOMPARE(reread.userValues(), values);
}

void tst_UserDefaults::persistentDomainOfAnotherName()
{
    // A domain without a file gives an empty map, not an error.
    QVERIFY(UserDefaults::persistentDomain(QStringLiteral("org.lumaro.shared")).isEmpty());
    UserDefaults other(QStringLiteral("org.lumaro.shared"));
    QVERIFY(other.setValue(QStringLiteral("Debug"), true));
    // Here the domain is read by name alone, without going through the store that wrote it.
    QCOMPARE(UserDefaults::persistentDomain(QStringLiteral("org.lumaro.shared")), (QVariantMap{{"Debug", true}}));
}

void tst_UserDefaults::standardFollowsTheConfigFolder()
{
    UserDefaults *standard = UserDefaults::standard();
    QCOMPARE(standard->domain(), UserDefaults::applicationDomain());
    QVERIFY(standard->setValue(QStringLiteral("k"), 1));
    QVERIFY(QFile::exists(m_home->configPath() + QStringLiteral("/Lumaro/") + UserDefaults::applicationDomain()
                          + QStringLiteral(".plist")));
    // A second home moves the config folder while the first still exists. standard() is asked
    // again instead of using the pointer from above, and the value written in the first folder
    // must not show.
    TemporaryHome other;
    QVERIFY(!UserDefaults::standard()->value(QStringLiteral("k")).isValid());
}

void tst_UserDefaults::failedWriteIsReported()
{
    // A file where the settings folder belongs makes every write fail, even for root.
    QVERIFY(testsupport::writeFile(m_home->configPath() + QStringLiteral("/Lumaro"), "in the way"));
    UserDefaults defaults(QStringLiteral("test.domain"));
    QVERIFY(!defaults.setValue(QStringLiteral("k"), 1));
}

void tst_UserDefaults::writtenLaterIsReadAtOnceAndKeepsTheLastValue()
{
    const QString key = QStringLiteral("k");
    // Declared outside the block because the callback refers to it and may run as late as the
    // store's destruction. A promise can be set only once, so a callback called twice would throw.
    std::promise<bool> told;
    std::future<bool> written = told.get_future();
    {
        UserDefaults defaults(QStringLiteral("test.domain"));
        defaults.setValueWrittenLater(key, 1, [&told](bool done) { told.set_value(done); });
        QCOMPARE(defaults.value(key), QVariant(1));
        // Whichever reaches the disk first, the file ends with the last value.
        QVERIFY(defaults.setValue(key, 2));
        defaults.setValueWrittenLater(key, 3);
        QCOMPARE(defaults.value(key), QVariant(3));
    }
    // The store waited for its writes as it went.
    QVERIFY(written.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
    // The first write must report success even though later values have overtaken it.
    QVERIFY(written.get());
    // The 3 was the int given last; read by a new store it comes from the file and is a qlonglong.
    QCOMPARE(UserDefaults(QStringLiteral("test.domain")).value(key), QVariant(qlonglong(3)));
}

void tst_UserDefaults::writtenLaterReportsAFailure()
{
    QVERIFY(testsupport::writeFile(m_home->configPath() + QStringLiteral("/Lumaro"), "in the way"));
    UserDefaults defaults(QStringLiteral("test.domain"));
    std::promise<bool> told;
    std::future<bool> written = told.get_future();
    defaults.setValueWrittenLater(QStringLiteral("k"), 1, [&told](bool done) { told.set_value(done); });
    // The store is still alive here, so its destructor has not waited for the write. The time
    // limit turns a callback that never comes into a failure instead of a hang.
    QVERIFY(written.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(!written.get());
    QVERIFY(!defaults.lastWriteError().isEmpty());
    // A failed write does not take the value back: it stays in memory and can still be read.
    QCOMPARE(defaults.value(QStringLiteral("k")), QVariant(1));
}

void tst_UserDefaults::damagedFileIsMovedAsideNotLost_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated XML") << QByteArray("<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n<key>a</key><integ");
    // The length is needed because the fourth byte is zero and would otherwise end the array: 4 +
    // 7 + 2 = 13.
    QTest::newRow("random bytes") << QByteArray("\x8f\x01\xfe\x00garbage\x7f\x13", 13);
    // This is a well-formed property list, but settings need a dictionary at the top, so it is
    // treated like a damaged file.
    QTest::newRow("a list, not a dictionary") << PropertyList::toXml(QVariantList{1, 2});
}

void tst_UserDefaults::damagedFileIsMovedAsideNotLost()
{
    QFETCH(QByteArray, content);
    const QString path = UserDefaults::pathForDomain(QStringLiteral("test.domain"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // The file has to be in place before the store is opened, as it is opening that finds the
    // damage and moves the file.
    QVERIFY(testsupport::writeFile(path, content));

    UserDefaults defaults(QStringLiteral("test.domain"));
    const QString aside = defaults.damagedFilePath();
    // Only the beginning of the name is fixed; what follows the dash is left to the store.
    QVERIFY(aside.startsWith(path + QStringLiteral(".damaged-")));
    QCOMPARE(testsupport::readFile(aside), content);
    QVERIFY(defaults.userValues().isEmpty());

    // Writing starts a fresh file and leaves the old one where it was put.
    QVERIFY(defaults.setValue(QStringLiteral("k"), 1));
    QCOMPARE(testsupport::readFile(aside), content);
    QCOMPARE(UserDefaults(QStringLiteral("test.domain")).value(QStringLiteral("k")).toInt(), 1);
}

void tst_UserDefaults::valueBeyondSixtyFourBitsIsWrittenBackUnchanged()
{
    const QString path = UserDefaults::pathForDomain(QStringLiteral("test.domain"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Twenty nines exceed even the unsigned 64-bit limit of 18446744073709551615. The line break
    // and tab belong to the text searched for later, so the entry must come back in this very
    // layout.
    const QByteArray entry = "<key>LogLevel</key>\n\t<integer>99999999999999999999</integer>";
    QVERIFY(testsupport::writeFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t"
                                             + entry + "\n\t<key>kept</key>\n\t<string>yes</string>\n</dict>\n</plist>\n"));

    UserDefaults defaults(QStringLiteral("test.domain"));
    defaults.registerDefaults({{QStringLiteral("LogLevel"), 2}});
    // One value that cannot be held does not make the file damaged: it stays in place, the key is
    // listed as unreadable, the default shows through and the other keys read as usual.
    QVERIFY(defaults.damagedFilePath().isEmpty());
    QCOMPARE(defaults.unreadableKeys(), QStringList{QStringLiteral("LogLevel")});
    QCOMPARE(defaults.value(QStringLiteral("LogLevel")).toInt(), 2);
    QCOMPARE(defaults.value(QStringLiteral("kept")).toString(), QStringLiteral("yes"));

    // Setting any key writes the whole file anew, so this is where an entry the store could not
    // read would be lost or turned into -1 unless its text is carried along.
    QVERIFY(defaults.setValue(QStringLiteral("other"), 3));
    const QByteArray written = testsupport::readFile(path);
    QVERIFY2(written.contains(entry), written.constData());
    QVERIFY(!written.contains("<integer>-1</integer>"));
    UserDefaults reread(QStringLiteral("test.domain"));
    QCOMPARE(reread.value(QStringLiteral("other")).toInt(), 3);
    QCOMPARE(reread.value(QStringLiteral("kept")).toString(), QStringLiteral("yes"));

    // Once the user sets it, the new value replaces the old text.
    QVERIFY(reread.setValue(QStringLiteral("LogLevel"), 4));
    QVERIFY(!testsupport::readFile(path).contains("99999999999999999999"));
    QCOMPARE(UserDefaults(QStringLiteral("test.domain")).value(QStringLiteral("LogLevel")).toInt(), 4);
}

void tst_UserDefaults::relativeConfigHomeIsIgnored()
{
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    const QString path = UserDefaults::pathForDomain(QStringLiteral("test.domain"));
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // the tests after it would run with the relative folder.
    qputenv("XDG_CONFIG_HOME", old);
    // A relative XDG_CONFIG_HOME counts as not set, which leads to the usual .config below the
    // home folder.
    QCOMPARE(path, QDir::homePath() + QStringLiteral("/.config/Lumaro/test.domain.plist"));
}

QTEST_GUILESS_MAIN(tst_UserDefaults)
#include "tst_UserDefaults.moc"
