/*
 * Tests how the settings store builds its bundle dictionary from the files of an edition, and
 * which values it computes on top. Each test gets a fresh home, credential store and writable copy
 * of the fixture edition. It changes files in that copy, calls startWithEdition() to make the
 * store read them anew, and compares the values by key. Files therefore have to be written before
 * that call, except where a test shows that a value is looked up later. The last two tests go
 * further: one reads the edition named by an environment variable, the other searches the log and
 * console output for scrambling keys.
 */
#include <memory>

#include <QtTest>

#include "BuildSettings.h"
#include "FixtureEdition.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMLog.h"
#include "core/BRBundleKeys.h"
#include "core/BRPreferences.h"
#include "platform/CredentialStore.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace {
QString builtInGeneralKey()
{
    return QString::fromLatin1(buildsettings::generalKey);
}

QString builtInPrivateKey()
{
    return QString::fromLatin1(buildsettings::privateKey);
}

// Gives the bytes of a property list file as a scrambled edition would hold it: the dictionary is
// written as XML first, then encrypted with the key. The result goes to writeResource() as it is,
// not to writePropertyList(), which would expect a dictionary.
QByteArray scrambled(const QVariantMap &dictionary, const QString &key)
{
    return LMFileCrypter::defaultEncrypter()->encryptedDataFromData(PropertyList::toXml(dictionary), key);
}
} // namespace

// The edition's bundle dictionary, read from a small fixture edition: its
// property lists sorted by path, later files winning, the information list
// and the localized information strings on top, and the computed keys.
class tst_BRBundleDictionary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergeOrder_data();
    void mergeOrder();
    void scrambledPropertyListMerges();
    void unreadableFilesAddNothing();
    void missingKeyReadsAsNo();
    void boolReadings_data();
    void boolReadings();

    void versionKeys_data();
    void versionKeys();
    void finisherIdentifier();
    void titles_data();
    void titles();
    void cdIsoName();
    void containsEffects();
    void generalKeyOverride_data();
    void generalKeyOverride();
    void scramblingKeysDefaultToBuildSettings();
    void demoEditionReads();
    void scramblingKeysAreNeverLogged();

private:
    BRPreferences *startWithEdition();

    // Declared before the edition so that, even without cleanup(), the edition is destroyed first.
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<FixtureEdition> m_edition;
};

// Qt Test runs this before each test function and again before each data row, so a file written
// for one row is never seen by the next.
void tst_BRBundleDictionary::init()
{
    m_home = std::make_unique<TemporaryHome>();
    CredentialStore::setShared(std::make_unique<MemoryCredentialStore>());
    m_edition = std::make_unique<FixtureEdition>();
}

// Takes things down in the reverse order of init(). The store is reset while the edition's folder
// still exists, and the home goes last.
void tst_BRBundleDictionary::cleanup()
{
    BRPreferences::resetForTests();
    m_edition.reset();
    m_home.reset();
}

// Makes the fixture the main bundle and drops the old store, so the store returned reflects the
// files as they are now. A test may call it again after writing another file; it should then use
// the newly returned pointer, not one from before the reset.
BRPreferences *tst_BRBundleDictionary::startWithEdition()
{
    m_edition->activate();
    return BRPreferences::preferences();
}

void tst_BRBundleDictionary::mergeOrder_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("later path wins") << QStringLiteral("protocol") << QVariant(QStringLiteral("second"));
    // "English.lproj/..." sorts before "a-first.plist": upper case comes first.
    QTest::newRow("sorted by full path, not folder first")
        << QStringLiteral("laterFileWins") << QVariant(QStringLiteral("a-first"));
    QTest::newRow("current localisation merged")
        << QStringLiteral("onlyInLocalization") << QVariant(QStringLiteral("English"));
    // An invalid variant is expected here, meaning that the key must be absent altogether, not
    // present with an empty value.
    QTest::newRow("other localisation not merged") << QStringLiteral("onlyInOtherLocalization") << QVariant();
    QTest::newRow("information list beats property lists")
        << QStringLiteral("layerShown") << QVariant(QStringLiteral("info"));
    QTest::newRow("localized strings beat information list")
        << QStringLiteral("infoOverString") << QVariant(QStringLiteral("English strings"));
    QTest::newRow("strings of the current localisation")
        << QStringLiteral("layerStrings") << QVariant(QStringLiteral("English strings"));
    // The expected map has a single entry. If the dictionaries of two files were merged entry by
    // entry, those of the earlier one would remain and the comparison would fail.
    QTest::newRow("dictionary replaced whole")
        << QStringLiteral("dictionaryReplacedWhole")
        << QVariant(QVariantMap{{QStringLiteral("onlyInSecond"), QStringLiteral("second")}});
}

void tst_BRBundleDictionary::mergeOrder()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    QCOMPARE(startWithEdition()->bundlekeyValue(key), expected);
}

void tst_BRBundleDictionary::scrambledPropertyListMerges()
{
    // The leading "e" matters: the file has to sort after the one that sets protocol to "second",
    // or its value would be overwritten and the test could not tell whether it was read.
    m_edition->writeResource(QStringLiteral("e-scrambled.plist"),
                             scrambled({{QStringLiteral("protocol"), QStringLiteral("scrambled")}}, builtInGeneralKey()));
    // A file in the binary format sorts after the scrambled one, so all formats are shown to merge
    // in one pass.
    m_edition->writeResource(QStringLiteral("z-binary.plist"),
                             PropertyList::toBinary(QVariantMap{{QStringLiteral("binary"), 42}}));
    BRPreferences *preferences = startWithEdition();
    QCOMPARE(preferences->bundlekeyValue(QStringLiteral("protocol")), QVariant(QStringLiteral("scrambled")));
    QCOMPARE(preferences->bundlekeyValue(QStringLiteral("binary")).toInt(), 42);
}

void tst_BRBundleDictionary::unreadableFilesAddNothing()
{
    // Scrambled with another key, it parses as nothing; the later files still merge.
    m_edition->writeResource(QStringLiteral("e-wrong-key.plist"),
                             scrambled({{QStringLiteral("protocol"), QStringLiteral("wrong key")}}, QStringLiteral("XYZ")));
    m_edition->writeResource(QStringLiteral("g-empty.plist"), QByteArray());
    // Sorting after both unusable files, this one proves that reading goes on past them.
    m_edition->writePropertyList(QStringLiteral("h-last.plist"), {{QStringLiteral("last"), QStringLiteral("merged")}});
    BRPreferences *preferences = startWithEdition();
    QCOMPARE(preferences->bundlekeyValue(QStringLiteral("protocol")), QVariant(QStringLiteral("second")));
    QCOMPARE(preferences->bundlekeyValue(QStringLiteral("last")), QVariant(QStringLiteral("merged")));
}

void tst_BRBundleDictionary::missingKeyReadsAsNo()
{
    BRPreferences *preferences = startWithEdition();
    // The three ways to ask must agree on an unknown key: the value is invalid, the key is not
    // reported as present, and the boolean reading is false.
    QVERIFY(!preferences->bundlekeyValue(QStringLiteral("noSuchKey")).isValid());
    QVERIFY(!preferences->hasBundleKey(QStringLiteral("noSuchKey")));
    QVERIFY(!preferences->bundleBoolValue(QStringLiteral("noSuchKey")));
}

// Keys are picked for the kind of value the fixture holds under them, not for their meaning; the
// window width, for example, serves as a number.
void tst_BRBundleDictionary::boolReadings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("expected");
    QTest::newRow("boolean YES") << BRBundleAllowsCDOrder << true;
    QTest::newRow("text yes") << BRBundleHidePricesInPrints << true;
    // Text is compared with case: "yes" counts as true but "YES" does not, although a real boolean
    // YES does.
    QTest::newRow("text YES reads NO") << BRBundleHidePricesInProducts << false;
    QTest::newRow("number 1") << BRBundleMainWindowWidth << true;
    QTest::newRow("text other than yes") << BRBundleProtocol << false;
}

void tst_BRBundleDictionary::boolReadings()
{
    QFETCH(QString, key);
    QFETCH(bool, expected);
    QCOMPARE(startWithEdition()->bundleBoolValue(key), expected);
}

// The version is split at the dots into three components kept as text, while the long version uses
// their numeric reading and ends with the build number. So "2.3" with build 117 gives the
// components 2, 3 and 0, and the long version 2.3.0.117.
void tst_BRBundleDictionary::versionKeys_data()
{
    QTest::addColumn<QVariant>("version");
    QTest::addColumn<QVariant>("build");
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QString>("longVersion");
    QTest::newRow("two components") << QVariant(QStringLiteral("2.3")) << QVariant(QStringLiteral("117"))
                                    << QStringList{"2", "3", "0"} << QStringLiteral("2.3.0.117");
    // The component keeps its text "03", yet the long version shows 3. The fourth part, 9, is
    // dropped and the build number 5 takes its place.
    QTest::newRow("leading zero, fourth dropped") << QVariant(QStringLiteral("2.03.7.9")) << QVariant(QStringLiteral("5"))
                                                  << QStringList{"2", "03", "7"} << QStringLiteral("2.3.7.5");
    QTest::newRow("one component") << QVariant(QStringLiteral("4")) << QVariant(QStringLiteral("1"))
                                   << QStringList{"4", "0", "0"} << QStringLiteral("4.0.0.1");
    // Only leading digits count in the long version: "3b" becomes 3, and "x", which has none,
    // becomes 0.
    QTest::newRow("letters after digits") << QVariant(QStringLiteral("1.3b.x")) << QVariant(QStringLiteral("2"))
                                          << QStringList{"1", "3b", "x"} << QStringLiteral("1.3.0.2");
    QTest::newRow("no build") << QVariant(QStringLiteral("1.2.3")) << QVariant()
                              << QStringList{"1", "2", "3"} << QStringLiteral("1.2.3.0");
    // Without a version the components are empty rather than "0". The long version then starts
    // with a dot, because its first part stays empty while the second and third read as 0.
    QTest::newRow("no version") << QVariant() << QVariant(QStringLiteral("8"))
                                << QStringList{"", "", ""} << QStringLiteral(".0.0.8");
}

void tst_BRBundleDictionary::versionKeys()
{
    QFETCH(QVariant, version);
    QFETCH(QVariant, build);
    QFETCH(QStringList, components);
    QFETCH(QString, longVersion);
    // An invalid variant makes setInfo() remove the key, which is how the rows without a version
    // or build are set up.
    m_edition->setInfo(BRBundleAppVersion, version);
    m_edition->setInfo(BRBundleBuildAppVersion, build);
    // Removing the build from the information list is not enough, since a property list could
    // still provide one. With a-first.plist gone too, the row's long version ends in 0.
    if (!build.isValid())
        m_edition->removeResource(QStringLiteral("a-first.plist"));
    BRPreferences *preferences = startWithEdition();

    QCOMPARE(preferences->bundlekeyValue(BRBundleMajorAppVersion).toString(), components.at(0));
    QCOMPARE(preferences->bundlekeyValue(BRBundleMinorAppVersion).toString(), components.at(1));
    QCOMPARE(preferences->bundlekeyValue(BRBundleReleaseAppVersion).toString(), components.at(2));
    QCOMPARE(preferences->bundlekeyValue(BRBundleLongAppVersion).toString(), longVersion);
}

void tst_BRBundleDictionary::finisherIdentifier()
{
    QCOMPARE(startWithEdition()->bundlekeyValue(BRBundleFinisherIdentifier), QVariant(QStringLiteral("quarnest")));
    // Once a property list names a finisher, its value replaces the one read above; the second
    // start is needed for the new file to be seen.
    m_edition->writePropertyList(QStringLiteral("finisher.plist"), {{BRBundleFinisherIdentifier, QStringLiteral("lab7")}});
    QCOMPARE(startWithEdition()->bundlekeyValue(BRBundleFinisherIdentifier), QVariant(QStringLiteral("lab7")));
}

// The retailer's name replaces the edition's title unless it is empty. The long product title
// follows the resulting title, so "Corner Shop" alone gives both, and a long title of its own
// changes only the product title.
void tst_BRBundleDictionary::titles_data()
{
    QTest::addColumn<QVariant>("retailer");
    QTest::addColumn<QVariant>("titleLong");
    QTest::addColumn<QString>("appTitle");
    QTest::addColumn<QString>("productTitleLong");
    QTest::newRow("edition title") << QVariant() << QVariant() << "Fixture Prints" << "Fixture Prints";
    QTest::newRow("retailer name") << QVariant("Corner Shop") << QVariant() << "Corner Shop" << "Corner Shop";
    QTest::newRow("empty retailer name") << QVariant("") << QVariant() << "Fixture Prints" << "Fixture Prints";
    QTest::newRow("long title") << QVariant("Corner Shop") << QVariant("Corner Shop Photo Service")
                                << "Corner Shop" << "Corner Shop Photo Service";
}

void tst_BRBundleDictionary::titles()
{
    QFETCH(QVariant, retailer);
    QFETCH(QVariant, titleLong);
    QFETCH(QString, appTitle);
    QFETCH(QString, productTitleLong);
    QVariantMap keys;
    // An empty name is still a valid variant and is written to the file, whereas an invalid one
    // leaves the key out. That keeps the rows "empty retailer name" and "edition title" apart.
    if (retailer.isValid())
        keys.insert(LMBundleASPRetailerName, retailer);
    if (titleLong.isValid())
        keys.insert(BRBundleAppTitleLong, titleLong);
    m_edition->writePropertyList(QStringLiteral("titles.plist"), keys);
    BRPreferences *preferences = startWithEdition();

    QCOMPARE(preferences->bundlekeyValue(BRBundleAppTitle).toString(), appTitle);
    QCOMPARE(preferences->productTitleLong(), productTitleLong);
}

// Without a disc name of its own, the edition's long title is used. The second part leaves
// titles.plist in place, so it shows that a given name beats the long title and not merely that it
// is read.
void tst_BRBundleDictionary::cdIsoName()
{
    m_edition->writePropertyList(QStringLiteral("titles.plist"), {{BRBundleAppTitleLong, QStringLiteral("Long Title")}});
    QCOMPARE(startWithEdition()->bundlekeyValue(BRBundleCDISOName), QVariant(QStringLiteral("Long Title")));
    m_edition->writePropertyList(QStringLiteral("disc.plist"), {{BRBundleCDISOName, QStringLiteral("PHOTOS")}});
    QCOMPARE(startWithEdition()->bundlekeyValue(BRBundleCDISOName), QVariant(QStringLiteral("PHOTOS")));
}

void tst_BRBundleDictionary::containsEffects()
{
    BRPreferences *preferences = startWithEdition();
    // The key counts as present even while its answer is no, so presence must not be taken to mean
    // that there are effects.
    QVERIFY(preferences->hasBundleKey(BRBundleContainsEffects));
    QVERIFY(!preferences->bundleBoolValue(BRBundleContainsEffects));

    // Asked of the file system each time.
    m_edition->writeResource(QStringLiteral("English.lproj/DecoInventory.xml"), "<inventory/>");
    // The store is deliberately not restarted: the same object has to notice the file that was
    // added after it was created.
    QVERIFY(preferences->bundleBoolValue(BRBundleContainsEffects));
}

// The key is chosen in steps: a usable override first, then the edition's key, then the built-in
// one. An override that is empty, or has a brace at its start or its end, is passed over, so
// "{GenEncKey" and "GenEncKey}" both lead to "EDTKEY".
void tst_BRBundleDictionary::generalKeyOverride_data()
{
    QTest::addColumn<QVariant>("override");
    QTest::addColumn<QVariant>("editionKey");
    QTest::addColumn<QString>("expected");
    QTest::newRow("override used") << QVariant("OVRKEY") << QVariant("EDTKEY") << "OVRKEY";
    QTest::newRow("no override") << QVariant() << QVariant("EDTKEY") << "EDTKEY";
    QTest::newRow("placeholder start ignored") << QVariant("{GenEncKey") << QVariant("EDTKEY") << "EDTKEY";
    QTest::newRow("placeholder end ignored") << QVariant("GenEncKey}") << QVariant("EDTKEY") << "EDTKEY";
    QTest::newRow("empty override ignored") << QVariant("") << QVariant("EDTKEY") << "EDTKEY";
    QTest::newRow("placeholder, no edition key") << QVariant("{KEY}") << QVariant() << builtInGeneralKey();
    QTest::newRow("nothing given") << QVariant() << QVariant() << builtInGeneralKey();
}

void tst_BRBundleDictionary::generalKeyOverride()
{
    QFETCH(QVariant, override);
    QFETCH(QVariant, editionKey);
    QFETCH(QString, expected);
    QVariantMap keys;
    if (override.isValid())
        keys.insert(LMBundleGenEncKeyOverride, override);
    if (editionKey.isValid())
        keys.insert(BRBundleEncKey, editionKey);
    m_edition->writePropertyList(QStringLiteral("keys.plist"), keys);
    BRPreferences *preferences = startWithEdition();

    QCOMPARE(preferences->BR_encryptionKey(), expected);
    // Falling back to the built-in key must not make it show up in the bundle dictionary, where
    // the edition never put one.
    if (!editionKey.isValid() && expected == builtInGeneralKey())
        QVERIFY(!preferences->hasBundleKey(BRBundleEncKey));
}

void tst_BRBundleDictionary::scramblingKeysDefaultToBuildSettings()
{
    BRPreferences *preferences = startWithEdition();
    QCOMPARE(preferences->BR_encryptionKey(), builtInGeneralKey());
    QCOMPARE(preferences->BR_privateEncryptionKey(), builtInPrivateKey());

    // The edition's private key takes precedence over the built-in one, but only after a restart
    // of the store, which had already been read without this file.
    m_edition->writePropertyList(QStringLiteral("keys.plist"), {{BRBundlePrivateEncKey, QStringLiteral("edition0private1")}});
    QCOMPARE(startWithEdition()->BR_privateEncryptionKey(), QStringLiteral("edition0private1"));
}

void tst_BRBundleDictionary::demoEditionReads()
{
    // The same three steps as FixtureEdition::activate(), but for the folder named by the
    // environment variable; the fixture copy made in init() is not used here.
    Bundle::setMainBundlePath(qEnvironmentVariable("LUMARO_BUNDLE"));
    Bundle::main().setPreferredLocalizations({QStringLiteral("English")});
    BRPreferences::resetForTests();
    BRPreferences *preferences = BRPreferences::preferences();
    QCOMPARE(preferences->productTitleLong(), QStringLiteral("Lumaro Photo Service"));
    QCOMPARE(preferences->bundlekeyValue(BRBundleAppTitle), QVariant(QStringLiteral("Lumaro")));
    // The project's version, without a build number of the edition's own.
    const QString version = QString::fromLatin1(buildsettings::version);
    QCOMPARE(preferences->bundlekeyValue(QStringLiteral("CFBundleVersion")).toString(), version);
    // With no build number the fourth part is 0, so a version of 1.2.3 must read 1.2.3.0. The
    // comparison counts on the project's version having three plain numbers, as a shorter one
    // would be filled up with zeros.
    QCOMPARE(preferences->bundlekeyValue(BRBundleLongAppVersion).toString(), version + QStringLiteral(".0"));
    QCOMPARE(preferences->BR_encryptionKey(), builtInGeneralKey());
}

// Every scrambled file of an edition is read, the damaged ones too, with the
// most detailed log there is: neither the built-in keys nor the edition's
// appear in the log file or on the console.
void tst_BRBundleDictionary::scramblingKeysAreNeverLogged()
{
    // Both values are distinctive enough to be searched for as plain text in the output below.
    const QString general = QStringLiteral("Gk7Qz2edition");
    const QString privateKey = QStringLiteral("Pk2Bi5Su5Iq0Wl5C");
    LMFileCrypter *crypter = LMFileCrypter::defaultEncrypter();
    // The file that carries the edition's keys is itself scrambled with the built-in one, as the
    // store cannot know the edition's keys before reading it.
    m_edition->writeResource(QStringLiteral("keys.plist"),
                             scrambled({{BRBundleEncKey, general}, {BRBundlePrivateEncKey, privateKey}}, builtInGeneralKey()));
    m_edition->writeResource(QStringLiteral("data.xml"), crypter->encryptedDataFromData("<data/>", general));
    m_edition->writeResource(QStringLiteral("wrong.xml"), crypter->encryptedDataFromData("<data/>", QStringLiteral("XYZ")));
    // This one decrypts with the private key, but what comes out is no image, so the image readers
    // fail after decryption instead of during it.
    m_edition->writeResource(QStringLiteral("picture.png"), crypter->encryptedDataFromData("not a picture", privateKey));
    QByteArray tmsk = cryptography::deflate("<gzip/>");
    // The first four bytes are replaced by the marker and the rest of the packed data is kept.
    m_edition->writeResource(QStringLiteral("packed.dat"), "TMSK" + tmsk.mid(4));
    // The listed sums are too short to be real MD5 sums, which have 32 hexadecimal digits, so the
    // two files named cannot match them.
    m_edition->writeResource(QStringLiteral("checksums.md5"),
                             crypter->encryptedDataFromData("MD5 (data.xml) = 0123\nMD5 (picture.png) = 4567\n", general));

    // The log file lives in the edition's cache folder: make it the main bundle first.
    m_edition->activate();
    LMLog::sharedLogger()->setLogLevel(LMLog::Trace);
    LMLog::sharedLogger()->setLogToFile(true);
    ConsoleCapture console;
    // Starting again resets the store while the console is being captured, so the reading of
    // keys.plist and of the keys in it falls under the check as well.
    BRPreferences *preferences = startWithEdition();
    QCOMPARE(preferences->BR_encryptionKey(), general);
    // Forgets checksums held from before, so that the ones used below come from this edition.
    cryptography::resetChecksumsForTests();
    QDirIterator it(m_edition->resources(), QDir::Files, QDirIterator::Subdirectories);
    // Each file goes through all five readers, whether or not its content suits them, because the
    // messages about failures are the ones most likely to mention a key.
    while (it.hasNext()) {
        const QString path = it.next();
        cryptography::dataWithContentsOfEncryptedFile(path);
        cryptography::dataWithContentsOfEncryptedPrivateFile(path);
        cryptography::imageWithContentsOfEncryptedFile(path);
        cryptography::imageWithContentsOfEncryptedPrivateFile(path);
        cryptography::fileHasValidMD5Sum(path);
    }
    // The result is ignored; the call is made for what it may log when given no key.
    LMFileCrypter::applyXORMaskToData("data", QString(), 0);
    const QString printed = console.text();
    // Writing to the file ends before it is read back.
    LMLog::sharedLogger()->setLogToFile(false);
    const QString logged = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
    // The logger and checksums are put back before the checks, because a failing QVERIFY2 returns
    // from the function at once and would leave the detailed log level to later tests.
    LMLog::releaseSharedLogger();
    cryptography::resetChecksumsForTests();
    // Guards against an empty success: if nothing had been logged, the searches for the keys would
    // pass without proving anything.
    QVERIFY(logged.contains(QStringLiteral("md5")) || logged.contains(QStringLiteral("encrypted")));
    for (const QString &key : {general, privateKey, builtInGeneralKey(), builtInPrivateKey()}) {
        QVERIFY2(!logged.contains(key), qPrintable(QStringLiteral("the log file holds a key: ") + key));
        QVERIFY2(!printed.contains(key), qPrintable(QStringLiteral("the console shows a key: ") + key));
    }
}

// These tests show no windows, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_BRBundleDictionary)
#include "tst_BRBundleDictionary.moc"
