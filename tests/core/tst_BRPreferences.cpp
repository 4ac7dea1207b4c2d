/*
 * Drives the settings store BRPreferences from outside and compares its answers with the settings
 * file, the credential store, the company domain and the posted notifications. init() gives each
 * test a temporary home, an in-memory credential store and an activated edition; cleanup() takes
 * the store down before the edition and the home it works with. Files a store should find at its
 * start have to be written before the test first calls preferences(), or be followed by restart(),
 * because a running store keeps the settings it has loaded. Company keys are the exception, as
 * they are read from disk at each lookup.
 */
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <QtTest>

#include "BuildSettings.h"
#include "FixtureEdition.h"
#include "helpers/LMConfiguration.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "core/BRPrefsKeys.h"
#include "platform/CredentialStore.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

namespace {
const QString kCameraEntryLine = QStringLiteral("found old preference for LMCameraDetection - removing");

// Reads the file itself instead of asking UserDefaults, so a test sees what has really reached the
// disk. A file that yields no value gives an empty map.
QVariantMap defaultsFileContents()
{
    return PropertyList::fromFile(UserDefaults::standard()->filePath()).value_or(QVariant()).toMap();
}

// What a user's settings file holds before the store starts.
void writeDefaultsFile(const QVariantMap &values)
{
    // The home is new for each test, so the folder is created before the file is written into it.
    QDir().mkpath(QFileInfo(UserDefaults::standard()->filePath()).absolutePath());
    // A failing QVERIFY returns from this helper only: the reset below is skipped and the calling
    // test goes on, though it is already marked as failed.
    QVERIFY(PropertyList::writeXmlFile(values, UserDefaults::standard()->filePath()));
    // The calls to standard() above have already set up the shared object, so it is dropped here
    // and the next use starts from the new file.
    UserDefaults::resetStandardForTests();
}

// Needs no reset afterwards, unlike writeDefaultsFile(), because the store reads this domain anew
// for each lookup.
void writeCompanyDomain(const QVariantMap &values)
{
    const QString path = UserDefaults::pathForDomain(QString::fromLatin1(buildsettings::companyDomain));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QVERIFY(PropertyList::writeXmlFile(values, path));
}

// Builds one entry of a provider list. The configurable flag also lets a test tell two entries of
// the same class apart.
QVariantMap provider(const QString &className, bool configurable)
{
    return {{QStringLiteral("class"), className}, {QStringLiteral("configurable"), configurable}};
}

// Lines written to the console while it lives.
class ConsoleLines
{
public:
    // The list is shared by all instances, so lines left by an earlier one are cleared before the
    // handler can add new ones.
    ConsoleLines() { s_lines.clear(); m_previous = qInstallMessageHandler(&ConsoleLines::handle); }
    ~ConsoleLines() { qInstallMessageHandler(m_previous); }
    // Counts whole lines equal to the text; a line that merely contains it does not count.
    int count(const QString &line) const { return int(s_lines.count(line)); }

private:
    // Messages are kept and not passed on to the previous handler, so they do not show in the test
    // output meanwhile.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) { s_lines << message; }
    // Static because a Qt message handler is a plain function with no pointer to an object. Two
    // instances alive at once would therefore share one list.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// The store as a new run starts it.
// The keys of the changes posted while it lives.
struct ChangeRecorder
{
    ChangeRecorder()
    {
        // The callback captures this. The QObject member makes the recorder impossible to copy, so
        // the captured address stays right as long as it lives.
        NotificationCenter::defaultCenter()->addObserver(&context, BRPreferences::ChangedNotification,
                                                         [this](const Notification &note) {
            // A change posted without a key is recorded as an empty string, so an unexpected
            // reread of everything would also make a comparison of keys fail.
            keys << note.userInfo.value(BRPreferences::ChangedKeyKey).toString();
        });
    }
    QObject context;
    QStringList keys;
};

// Gives a new store over the same home, edition and credential store. Tests go on with the
// returned pointer and not with one taken before the call.
BRPreferences *restart()
{
    // The store goes first: its reset waits for a write still under way, so the file is complete
    // before UserDefaults is set up again from it.
    BRPreferences::resetForTests();
    UserDefaults::resetStandardForTests();
    return BRPreferences::preferences();
}
} // namespace

// QtTest finds the private slots by name and runs init() and cleanup() around each test, or around
// each row of a test with a table. A slot ending in _data only fills the table for the test of the
// same name.
class tst_BRPreferences : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registeredDefaults_data();
    void registeredDefaults();
    void writeIsOnDiskAtOnceAndOverlaysBundleKey();
    void writtenLaterIsReadAtOnceAndKeptOverARestart();
    void writingNothingRemovesSetting();
    void writeDoesNotHideComputedKey();
    void writePostsChange();

    void passwordLivesInCredentialStore();
    void passwordLeftInDefaultsFileMovesOnFirstRead();
    void passwordInStoreBeatsOneLeftInFile();

    void noEditionProvidersRegistersNoDefault();
    void editionProvidersBecomeDefault();
    void userCameraEntriesRemovedOnePerStart();

    void companyKeys_data();
    void companyKeys();
    void companyArrayUpgrade();
    void missingCompanyDomainReadsNothing();

    void toolNotificationRereadsSettings();
    void toolNotificationOverSessionBus();
    void readersOnWorkerThreadsDuringWrites();
    void registersAsConfiguration();

private:
    // Declared before m_edition, so the home is destroyed after the edition even without
    // cleanup().
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<FixtureEdition> m_edition;
};

void tst_BRPreferences::init()
{
    // The home comes first, so that settings paths asked for from here on lie inside it.
    m_home = std::make_unique<TemporaryHome>();
    // A new store for each test keeps passwords in memory and carries none over from the test
    // before.
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_edition = std::make_unique<FixtureEdition>();
    m_edition->activate();
}

void tst_BRPreferences::cleanup()
{
    // Resetting the store waits for a pending write, which still needs the home that is removed
    // last.
    BRPreferences::resetForTests();
    m_edition.reset();
    m_home.reset();
}

void tst_BRPreferences::registeredDefaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("log level") << BRPrefsLogLevel << QVariant(2);
    QTest::newRow("log to file") << BRPrefsLogToFile << QVariant(false);
    QTest::newRow("image size") << BRPrefsImageViewImageSize << QVariant(50.0);
    QTest::newRow("autosave interval") << BRPrefsAutoSaveInterval << QVariant(15);
    QTest::newRow("grid grey") << BRPrefsImageViewBackgroundColorWhite << QVariant(16.5);
    QTest::newRow("shadows") << BRPrefsImageViewDrawsShadows << QVariant(true);
    QTest::newRow("update interval never") << BRPrefsUpdateCheckInterval << QVariant(3);
    // An empty text and an empty list are registered values and therefore valid. The QVariant() of
    // the last row means something else: the key has no default at all.
    QTest::newRow("empty login") << BRPrefsEmail << QVariant(QString());
    QTest::newRow("empty source folders") << BRPrefsUserSourceFolders << QVariant(QVariantList());
    QTest::newRow("unregistered") << BRPrefsForcedEULAAgreed << QVariant();
}

void tst_BRPreferences::registeredDefaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    const QVariant value = BRPreferences::preferences()->keyValue(key);
    // Validity is compared on its own first, so a missing default and a registered empty value
    // cannot be taken for each other.
    QCOMPARE(value.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(value, expected);
    // Defaults are answered from memory; looking one up must not write it into the user's file.
    QVERIFY(!defaultsFileContents().contains(key));
}

void tst_BRPreferences::writeIsOnDiskAtOnceAndOverlaysBundleKey()
{
    BRPreferences *preferences = BRPreferences::preferences();
    preferences->setValue(QStringLiteral("12345"), BRPrefsZip);

    // The four checks ask four places: the plain lookup, the bundle lookup, the file, and a store
    // started anew. The file is read with no waiting in between, so setValue() must have written
    // it before returning.
    QCOMPARE(preferences->keyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
    QCOMPARE(preferences->bundlekeyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
    QCOMPARE(defaultsFileContents().value(BRPrefsZip), QVariant(QStringLiteral("12345")));
    QCOMPARE(restart()->keyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
}

void tst_BRPreferences::writtenLaterIsReadAtOnceAndKeptOverARestart()
{
    BRPreferences *preferences = BRPreferences::preferences();
    // Created after the store, so that only changes made by the test itself are recorded.
    const ChangeRecorder changed;
    preferences->setValueWrittenLater(QStringLiteral("12345"), BRPrefsZip);

    QCOMPARE(preferences->keyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
    QCOMPARE(preferences->bundlekeyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
    // No event loop has run since the call, so the change has to be posted directly, and exactly
    // once, whatever the state of the delayed write.
    QCOMPARE(changed.keys, QStringList{BRPrefsZip});
    // The store's reset waits for the write.
    QCOMPARE(restart()->keyValue(BRPrefsZip), QVariant(QStringLiteral("12345")));
    QCOMPARE(defaultsFileContents().value(BRPrefsZip), QVariant(QStringLiteral("12345")));
}

void tst_BRPreferences::writingNothingRemovesSetting()
{
    BRPreferences *preferences = BRPreferences::preferences();
    // 7 differs from the registered default 15, so the removal below shows as a return to 15 and
    // not as an invalid value.
    preferences->setValue(7, BRPrefsAutoSaveInterval);
    preferences->setValue(QVariant(), BRPrefsAutoSaveInterval);

    QCOMPARE(preferences->keyValue(BRPrefsAutoSaveInterval), QVariant(15));
    QVERIFY(!preferences->hasBundleKey(BRPrefsAutoSaveInterval));
    QVERIFY(!defaultsFileContents().contains(BRPrefsAutoSaveInterval));

    // Nothing written over an edition key removes it from the bundle lookups too.
    preferences->setValue(QVariant(), BRBundleProtocol);
    QVERIFY(!preferences->hasBundleKey(BRBundleProtocol));
}

void tst_BRPreferences::writeDoesNotHideComputedKey()
{
    BRPreferences *preferences = BRPreferences::preferences();
    // The two lookups part here: bundlekeyValue() keeps the computed "2" while keyValue() gives
    // the written "9". For an ordinary key such as BRPrefsZip both give the written value.
    preferences->setValue(QStringLiteral("9"), BRBundleMajorAppVersion);
    QCOMPARE(preferences->bundlekeyValue(BRBundleMajorAppVersion), QVariant(QStringLiteral("2")));
    QCOMPARE(preferences->keyValue(BRBundleMajorAppVersion), QVariant(QStringLiteral("9")));
}

void tst_BRPreferences::writePostsChange()
{
    BRPreferences *preferences = BRPreferences::preferences();
    const ChangeRecorder changed;
    preferences->setValue(4, BRPrefsLogLevel);
    // The password is kept outside the settings file, yet its change is announced like any other.
    // The recorder sees the keys in the order of the writes.
    preferences->setValue(QStringLiteral("secret"), BRPrefsPassword);
    QCOMPARE(changed.keys, QStringList({BRPrefsLogLevel, BRPrefsPassword}));
}

void tst_BRPreferences::passwordLivesInCredentialStore()
{
    BRPreferences *preferences = BRPreferences::preferences();
    // With no password stored the lookup gives an empty text, not an invalid value.
    QCOMPARE(preferences->keyValue(BRPrefsPassword), QVariant(QString()));

    preferences->setValue(QStringLiteral("s3cret"), BRPrefsPassword);
    QCOMPARE(preferences->keyValue(BRPrefsPassword), QVariant(QStringLiteral("s3cret")));
    QVERIFY(!defaultsFileContents().contains(BRPrefsPassword));
    // The raw bytes are searched as well, which would also find the password under another key.
    QVERIFY(!testsupport::readFile(UserDefaults::standard()->filePath()).contains("s3cret"));
    QVERIFY(!preferences->hasBundleKey(BRPrefsPassword));

    // Writing an empty password deletes the stored entry: read() then gives no value at all, while
    // the lookup still answers with an empty text.
    preferences->setValue(QString(), BRPrefsPassword);
    QCOMPARE(preferences->keyValue(BRPrefsPassword), QVariant(QString()));
    QVERIFY(!CredentialStore::shared()->read(UserDefaults::applicationDomain(), BRPrefsPassword));
}

void tst_BRPreferences::passwordLeftInDefaultsFileMovesOnFirstRead()
{
    // The second entry is there to show that moving the password leaves the rest of the file
    // alone.
    writeDefaultsFile({{BRPrefsPassword, QStringLiteral("older")}, {BRPrefsZip, QStringLiteral("1")}});
    BRPreferences *preferences = restart();

    // The lookup itself causes the move, so the file and the credential store are examined only
    // after it.
    QCOMPARE(preferences->keyValue(BRPrefsPassword), QVariant(QStringLiteral("older")));
    QVERIFY(!defaultsFileContents().contains(BRPrefsPassword));
    QCOMPARE(defaultsFileContents().value(BRPrefsZip), QVariant(QStringLiteral("1")));
    QCOMPARE(CredentialStore::shared()->read(UserDefaults::applicationDomain(), BRPrefsPassword),
             std::optional<QString>(QStringLiteral("older")));
    // The file no longer holds the password, so after this restart it can only come from the
    // credential store, which restart() leaves in place.
    QCOMPARE(restart()->keyValue(BRPrefsPassword), QVariant(QStringLiteral("older")));
}

void tst_BRPreferences::passwordInStoreBeatsOneLeftInFile()
{
    // Both places hold a password before the store starts. The credential store wins, and the
    // older one is removed from the file instead of merely being ignored.
    CredentialStore::shared()->write(UserDefaults::applicationDomain(), BRPrefsPassword, QStringLiteral("newer"));
    writeDefaultsFile({{BRPrefsPassword, QStringLiteral("older")}});

    QCOMPARE(restart()->keyValue(BRPrefsPassword), QVariant(QStringLiteral("newer")));
    QVERIFY(!defaultsFileContents().contains(BRPrefsPassword));
}

void tst_BRPreferences::noEditionProvidersRegistersNoDefault()
{
    // The edition set up by init() lists no providers. The key then has no default, which differs
    // from an empty list.
    QVERIFY(!BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders).isValid());
}

void tst_BRPreferences::editionProvidersBecomeDefault()
{
    const QVariantList providers{provider(QStringLiteral("LMFolderProvider"), true),
                                 provider(QStringLiteral("LMCameraDetection"), true)};
    m_edition->writePropertyList(QStringLiteral("imageProviders.plist"), {{BRBundleAvailableProviders, providers}});
    // init() activated the edition before this file existed, so it is activated again, and before
    // the first call of preferences().
    m_edition->activate();

    // An outdated camera entry of the edition is only logged: the list stays as it is.
    QCOMPARE(BRPreferences::preferences()->keyValue(BRPrefsAvailableProviders), QVariant(providers));
    QVERIFY(!defaultsFileContents().contains(BRPrefsAvailableProviders));
}

void tst_BRPreferences::userCameraEntriesRemovedOnePerStart()
{
    const QVariantMap folder = provider(QStringLiteral("LMFolderProvider"), true);
    const QVariantMap firstCamera = provider(QStringLiteral("LMCameraDetection"), true);
    // Only the flag differs from the first camera entry, which makes it visible which of the two
    // has been removed.
    const QVariantMap secondCamera = provider(QStringLiteral("LMCameraDetection"), false);
    writeDefaultsFile({{BRPrefsAvailableProviders, QVariantList{firstCamera, folder, secondCamera}}});

    // Set up before the restart, because the line is logged while the store starts.
    ConsoleLines console;
    // Each start removes the first camera entry only: camera, folder, camera becomes folder,
    // camera, and the next start leaves just the folder.
    QCOMPARE(restart()->keyValue(BRPrefsAvailableProviders), QVariant(QVariantList{folder, secondCamera}));
    // The shortened list is written back to the file, so the next start continues from there.
    QCOMPARE(defaultsFileContents().value(BRPrefsAvailableProviders), QVariant(QVariantList{folder, secondCamera}));
    QCOMPARE(console.count(kCameraEntryLine), 1);

    QCOMPARE(restart()->keyValue(BRPrefsAvailableProviders), QVariant(QVariantList{folder}));
    QCOMPARE(console.count(kCameraEntryLine), 2);

    // With no camera entry left, a third start changes nothing and logs nothing, so the count
    // stays at 2.
    QCOMPARE(restart()->keyValue(BRPrefsAvailableProviders), QVariant(QVariantList{folder}));
    QCOMPARE(console.count(kCameraEntryLine), 2);
}

void tst_BRPreferences::companyKeys_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("missing") << QVariant() << false;
    QTest::newRow("YES") << QVariant(true) << true;
    QTest::newRow("NO") << QVariant(false) << false;
    QTest::newRow("number 1") << QVariant(1) << true;
    // Text is compared with regard to case: "yes" counts as true while "YES" in the next row does
    // not. The rows named YES and NO hold real booleans instead.
    QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << true;
    QTest::newRow("text YES is no") << QVariant(QStringLiteral("YES")) << false;
    // An array is not looked into, so it reads as false even though its one element is true.
    QTest::newRow("array") << QVariant(QVariantList{true}) << false;
}

void tst_BRPreferences::companyKeys()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);
    // The other entry keeps the domain file in place in the "missing" row, so that row tests a
    // missing key and not a missing file.
    QVariantMap domain{{QStringLiteral("other"), true}};
    if (stored.isValid())
        domain.insert(LMTestMenuEnabled, stored);
    writeCompanyDomain(domain);

    BRPreferences *preferences = BRPreferences::preferences();
    QCOMPARE(preferences->boolForCompanyKey(LMTestMenuEnabled), expected);
    // The value comes back as it was stored: the text "yes" stays a text here, although it reads
    // as true above.
    QCOMPARE(preferences->objectForCompanyKey(LMTestMenuEnabled), stored);
}

void tst_BRPreferences::companyArrayUpgrade()
{
    const QVariantList locations{QStringLiteral("/a"), QStringLiteral("/b")};
    writeCompanyDomain({{QStringLiteral("list"), locations}, {QStringLiteral("single"), QStringLiteral("/c")}});
    BRPreferences *preferences = BRPreferences::preferences();
    QCOMPARE(preferences->autoUpgradedArrayForCompanyKey(QStringLiteral("list")), locations);
    // A single value is wrapped into a list of one, so "/c" becomes a list holding "/c". A real
    // list is returned unchanged, and a missing key gives an empty one.
    QCOMPARE(preferences->autoUpgradedArrayForCompanyKey(QStringLiteral("single")),
             QVariantList{QStringLiteral("/c")});
    QVERIFY(preferences->autoUpgradedArrayForCompanyKey(QStringLiteral("missing")).isEmpty());

    // Read from disk each time: a change made by another program shows at once.
    writeCompanyDomain({{QStringLiteral("single"), QStringLiteral("/d")}});
    QCOMPARE(preferences->autoUpgradedArrayForCompanyKey(QStringLiteral("single")),
             QVariantList{QStringLiteral("/d")});
}

void tst_BRPreferences::missingCompanyDomainReadsNothing()
{
    // This test writes no company domain, so the file does not exist in the new home. That must
    // read just like a missing key.
    BRPreferences *preferences = BRPreferences::preferences();
    QVERIFY(!preferences->objectForCompanyKey(LMTestMenuEnabled).isValid());
    QVERIFY(!preferences->boolForCompanyKey(LMTestMenuEnabled));
}

void tst_BRPreferences::toolNotificationRereadsSettings()
{
    BRPreferences *preferences = BRPreferences::preferences();
    QCOMPARE(preferences->keyValue(BRPrefsLogLevel), QVariant(2));

    // The beta-test tool writes our settings file itself.
    UserDefaults tool(UserDefaults::applicationDomain());
    QVERIFY(tool.setValue(BRPrefsLogLevel, 5));
    QCOMPARE(preferences->keyValue(BRPrefsLogLevel), QVariant(2));

    int wholeRereads = 0;
    QObject context;
    NotificationCenter::defaultCenter()->addObserver(&context, BRPreferences::ChangedNotification,
                                                     [&](const Notification &note) {
        // A reread of all settings is posted without a key, which tells it apart from the change
        // of a single setting.
        if (!note.userInfo.contains(BRPreferences::ChangedKeyKey))
            ++wholeRereads;
    });
    // Called directly, so this test needs no session bus; the way over the bus has a test of its
    // own below.
    preferences->updatePrefsByTool(BRPreferencesExternalNotification);
    QCOMPARE(preferences->keyValue(BRPrefsLogLevel).toInt(), 5);
    QCOMPARE(wholeRereads, 1);
}

void tst_BRPreferences::toolNotificationOverSessionBus()
{
    BRPreferences *preferences = BRPreferences::preferences();
    DistributedNotificationCenter *center = DistributedNotificationCenter::defaultCenter();
    if (!center->isConnected())
        QSKIP("no D-Bus session bus");
    UserDefaults tool(UserDefaults::applicationDomain());
    // The new value is on disk before the first message, so a message wrongly acted upon would
    // show as 5 instead of 2.
    QVERIFY(tool.setValue(BRPrefsLogLevel, 5));

    // Only the beta-test tool is listened to.
    center->post(BRPreferencesExternalNotification, QStringLiteral("Someone Else"));
    // There is no event to wait for when nothing should happen, so the event loop runs for a fixed
    // time in which the message could arrive.
    QTest::qWait(300);
    QCOMPARE(preferences->keyValue(BRPrefsLogLevel).toInt(), 2);

    center->post(BRPreferencesExternalNotification, BRPreferencesExternalTool);
    // Delivery over the bus takes a while, so the comparison is repeated, with events processed in
    // between, until it holds or times out.
    QTRY_COMPARE(preferences->keyValue(BRPrefsLogLevel).toInt(), 5);
}

// Worker threads look keys up while the main thread writes: each lookup sees
// a whole dictionary, never one being changed.
void tst_BRPreferences::readersOnWorkerThreadsDuringWrites()
{
    BRPreferences *preferences = BRPreferences::preferences();
    std::atomic<bool> stop{false};
    // Counted here and compared after the threads have ended, because QCOMPARE inside the lambda
    // would only return from the lambda.
    std::atomic<int> wrongProtocol{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                // The writes touch another key, so the edition's value must come out as "second"
                // at each lookup.
                if (preferences->bundlekeyValue(BRBundleProtocol) != QVariant(QStringLiteral("second")))
                    ++wrongProtocol;
                // The results of these two lookups do not matter; they only have to run at the
                // same time as the writes.
                preferences->keyValue(BRPrefsZip);
                preferences->BR_encryptionKey();
            }
        });
    }
    for (int i = 0; i < 50; ++i)
        preferences->setValue(QString::number(i), BRPrefsZip);
    // No QtTest macro may stand between starting the threads and joining them: an early return
    // would destroy threads that can still be joined, which ends the program.
    stop = true;
    for (std::thread &reader : readers)
        reader.join();
    QCOMPARE(wrongProtocol.load(), 0);
    // The loop writes "0" to "49", so the last write must be the one that remains.
    QCOMPARE(preferences->bundlekeyValue(BRPrefsZip), QVariant(QStringLiteral("49")));
}

void tst_BRPreferences::registersAsConfiguration()
{
    BRPreferences *preferences = BRPreferences::preferences();
    LMConfiguration *configuration = LMConfiguration::shared();
    // Creating the store is enough to register it: the helper classes reach the edition's values
    // and both keys through LMConfiguration without knowing BRPreferences.
    QCOMPARE(configuration->bundleKeyValue(BRBundleProtocol), QVariant(QStringLiteral("second")));
    QCOMPARE(configuration->generalKey(), preferences->BR_encryptionKey());
    QCOMPARE(configuration->privateKey(), preferences->BR_privateEncryptionKey());

    BRPreferences::resetForTests();
    // shared() is asked again instead of using the pointer from before the reset. Without a store
    // a lookup gives an invalid value.
    QVERIFY(!LMConfiguration::shared()->bundleKeyValue(BRBundleProtocol).isValid());
}

// No window is needed, but the bus test needs the event loop of the core application this macro
// creates.
QTEST_GUILESS_MAIN(tst_BRPreferences)
#include "tst_BRPreferences.moc"
