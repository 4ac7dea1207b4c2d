/*
 * Tests how background inventories are read from XML, filtered by product and used to replace
 * stored picture paths. Most tests write an XML file to a temporary folder, load it into the
 * shared controller and compare group sizes or names. The start-up tests instead install a whole
 * edition, so that the controller finds the file itself in the resource folder. The controller is
 * shared and adds to what it holds with each successful load, so it is reset around every test to
 * keep the expected counts independent of test order.
 */
#include <QtTest>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMError.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "helpers/XMLTree.h"
#include "layouts/BackgroundInventoryController.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace {

// Takes the place of the shared alert presenter while it lives, answering with the default button
// so that a test can count alerts without waiting for a user.
class BackgroundAlertRecorder : public LMAlertPresenter
{
public:
    BackgroundAlertRecorder() { LMAlertPresenter::setShared(this); }
    ~BackgroundAlertRecorder() override { LMAlertPresenter::setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
};

// An edition of its own whose resource folder holds the given files.
class BackgroundEdition
{
public:
    // Builds the edition on disk first and switches the main bundle to it afterwards, so nothing
    // looks into a half-written folder. Keys of the map are paths relative to the resource folder,
    // subfolders included.
    explicit BackgroundEdition(const QMap<QString, QByteArray> &files)
    {
        const QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        testsupport::writeFile(m_dir.path() + QStringLiteral("/Edition/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(resources() + QStringLiteral("/English.lproj"));
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            testsupport::writeFile(resources() + u'/' + file.key(), file.value());
        // Must be read before the switch below, or the destructor would restore the temporary
        // edition.
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(m_dir.path() + QStringLiteral("/Edition"));
        // Preferences, locale and inventory are shared state that may stem from the former bundle,
        // so they are dropped once the new path is in force.
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        BackgroundInventoryController::resetForTests();
    }
    ~BackgroundEdition()
    {
        // The path goes back before the resets, so anything built anew afterwards reads the
        // restored bundle. The temporary folders still exist here, because members are destroyed
        // after this body.
        Bundle::setMainBundlePath(m_oldBundle);
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        BackgroundInventoryController::resetForTests();
    }
    QString resources() const { return m_dir.path() + QStringLiteral("/Edition/Contents/Resources"); }

private:
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
};

// Encrypts with the general key of the shared configuration. When used in the argument of a
// BackgroundEdition, it runs before that edition is installed, so the key must be the same before
// and after the switch.
QByteArray scrambled(const QByteArray &plain)
{
    return LMFileCrypter::defaultEncrypter()->encryptedDataFromData(plain, LMConfiguration::shared()->generalKey());
}

// Sky holds 2 backgrounds and Wood 1, since its comment element does not count. Sand, Grass and
// Stone stand outside any group and make 3 loose ones, while the note is skipped, which gives
// sizes 2, 1, 3. The raw string keeps the backslashes single and must start with the XML
// declaration, which may have nothing before it.
const QByteArray kTwoGroupsAndLoose = R"(<?xml version="1.0" encoding="UTF-8"?>
<backgrounds>
  <group name="Sky"><background imageName="Blue"/><background file="{Data}\Images\PBCvrBkg\Cloud.jpg"/></group>
  <background imageName="Sand"/>
  <note text="ignored"/>
  <group name="Wood"><background imageName="Oak" exclusive_product_ids="FOLDED"/><comment/></group>
  <background imageName="Grass" exclusive_product_ids="card_a5"/>
  <background imageName="Stone"/>
</backgrounds>
)";

// Keeps order and duplicates, so comparing the result also checks the sequence.
QStringList namesOf(const QList<BRBackgroundPtr> &backgrounds)
{
    QStringList names;
    for (const BRBackgroundPtr &background : backgrounds)
        names.append(background->name());
    return names;
}

// One number per group in inventory order, empty groups included as 0.
QList<int> groupSizes(const BackgroundInventoryController &inventory)
{
    QList<int> sizes;
    for (const BRBackgroundGroupPtr &group : inventory.availableBackgroundGroups())
        sizes.append(group->countOfBackgrounds());
    return sizes;
}

} // namespace

// Qt Test runs the private slots and feeds the rows of a function ending in _data to the test of
// the same name. The init and cleanup slots run around each row too, so rows don't see each
// other's groups.
class tst_BackgroundInventoryController : public QObject
{
    Q_OBJECT

private slots:
    void init() { BackgroundInventoryController::resetForTests(); }
    void cleanup() { BackgroundInventoryController::resetForTests(); }

    void readsGroupsInFileOrder_data();
    void readsGroupsInFileOrder();
    void backgroundNames_data();
    void backgroundNames();
    void refusesFileWithoutItsRoot_data();
    void refusesFileWithoutItsRoot();
    void keepsGroupsBeforeAFailure();
    void groupFromElementOfAnotherName();
    void backgroundsForProduct_data();
    void backgroundsForProduct();
    void replacementForStoredPath_data();
    void replacementForStoredPath();
    void scrambledFileWinsOverPlain();
    void startUpLoadsOnceAndRegistersReplacement();
    void startUpShowsAnUnreadableFileOnce();
};

// The loose backgrounds of a file form a group of their own after its named groups, even when
// there are none.
void tst_BackgroundInventoryController::readsGroupsInFileOrder_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("loads");
    QTest::addColumn<QList<int>>("sizes");
    QTest::newRow("two groups and three loose: the loose last") << kTwoGroupsAndLoose << 1 << QList<int>{2, 1, 3};
    // The named group gives 1 and the empty loose group gives 0, so the result is 1, 0 and not
    // just 1.
    QTest::newRow("only groups: an empty last group")
        << QByteArray("<background_inventory><group><background imageName=\"A\"/></group></background_inventory>") << 1
        << QList<int>{1, 0};
    // Loading appends without looking for duplicates: 2, 1, 3 from the first pass is followed by
    // the same three sizes from the second.
    QTest::newRow("loaded twice: every group twice") << kTwoGroupsAndLoose << 2 << QList<int>{2, 1, 3, 2, 1, 3};
    // The root must be found behind the comment. With no named group, the single loose background
    // yields one group of 1.
    QTest::newRow("a comment before the root") << QByteArray("<!-- edition --><backgrounds><background imageName=\"A\"/></backgrounds>")
                                               << 1 << QList<int>{1};
}

void tst_BackgroundInventoryController::readsGroupsInFileOrder()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, loads);
    QFETCH(QList<int>, sizes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photobook_backgrounds.xml"));
    QVERIFY(testsupport::writeFile(path, xml));
    const auto inventory = BackgroundInventoryController::sharedController();
    for (int load = 0; load < loads; ++load) {
        Error error;
        QVERIFY(inventory->loadBackgroundInventoryFromFile(path, &error));
    }
    QCOMPARE(groupSizes(*inventory), sizes);
}

// A file attribute takes precedence over imageName and is returned as stored, with its placeholder
// and backslashes. Otherwise .jpg is appended to imageName, even if that is absent.
void tst_BackgroundInventoryController::backgroundNames_data()
{
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<QString>("name");
    QTest::newRow("file: the stored path unchanged")
        << QVariantMap{{"file", "{Data}\\Images\\PBCvrBkg\\White.bmp"}, {"imageName", "Other"}}
        << QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp");
    QTest::newRow("imageName gets .jpg") << QVariantMap{{"imageName", "Blue"}} << QStringLiteral("Blue.jpg");
    QTest::newRow("neither: .jpg alone") << QVariantMap{} << QStringLiteral(".jpg");
}

void tst_BackgroundInventoryController::backgroundNames()
{
    QFETCH(QVariantMap, attributes);
    QFETCH(QString, name);
    BRBackground background;
    background.setAttributes(attributes);
    QCOMPARE(background.name(), name);
}

// Three ways to be refused: well-formed XML with an unaccepted root, XML cut off inside a tag, and
// bytes that cannot be descrambled. An empty logged column means the log text is not checked for
// that row.
void tst_BackgroundInventoryController::refusesFileWithoutItsRoot_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logged");
    QTest::newRow("another root") << QByteArray("<inventory><background imageName=\"A\"/></inventory>")
                                  << QStringLiteral("Found no backgroundsInventory or backgrounds item");
    QTest::newRow("not XML") << QByteArray("<backgrounds><background") << QString();
    // The length counts four letters, two control bytes and seven letters. The second escape ends
    // before the g, which is not a hexadecimal digit.
    QTest::newRow("does not descramble") << QByteArray("TMCr\x01\x02garbage", 13) << QString();
}

void tst_BackgroundInventoryController::refusesFileWithoutItsRoot()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Backgrounds.dat"));
    QVERIFY(testsupport::writeFile(path, bytes));
    const auto inventory = BackgroundInventoryController::sharedController();
    Error error;
    // Created just before the load, so the text read after it holds the messages of this load.
    ConsoleCapture console;
    QVERIFY(!inventory->loadBackgroundInventoryFromFile(path, &error));
    const QString log = console.text();
    // All three causes must end in the same domain and code, so a caller can't tell them apart by
    // these. The recovery suggestion has to name the file concerned.
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), 5131);
    QVERIFY(!error.localizedDescription().isEmpty());
    QVERIFY(error.localizedRecoverySuggestion().contains(QStringLiteral("Backgrounds.dat")));
    QVERIFY(inventory->availableBackgroundGroups().isEmpty());
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log));
}

void tst_BackgroundInventoryController::keepsGroupsBeforeAFailure()
{
    // The inventory is never cleared: a refused file leaves what earlier loads read.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.xml"));
    const QString bad = dir.filePath(QStringLiteral("bad.xml"));
    QVERIFY(testsupport::writeFile(good, kTwoGroupsAndLoose));
    QVERIFY(testsupport::writeFile(bad, "<nothing/>"));
    const auto inventory = BackgroundInventoryController::sharedController();
    // A null error pointer is allowed for success and, in the next line, for failure; the return
    // value alone tells the result.
    QVERIFY(inventory->loadBackgroundInventoryFromFile(good, nullptr));
    QVERIFY(!inventory->loadBackgroundInventoryFromFile(bad, nullptr));
    QCOMPARE(groupSizes(*inventory), (QList<int>{2, 1, 3}));
}

// An element with the wrong name is logged but still yields an object, not null. The group stays
// empty although the element has a background child, so callers can't take a non-null result as
// proof of a match.
void tst_BackgroundInventoryController::groupFromElementOfAnotherName()
{
    const XMLTreePtr document = XMLTree::treeWithData("<set><background imageName=\"A\"/></set>");
    ConsoleCapture console;
    const BRBackgroundGroupPtr group = BRBackgroundGroup::initWithInventoryXML(document->children().first(), nullptr);
    const BRBackgroundPtr background = BRBackground::initWithInventoryXML(document->children().first(), nullptr);
    const QString log = console.text();
    QVERIFY(group);
    QCOMPARE(group->countOfBackgrounds(), 0);
    QVERIFY(log.contains(QStringLiteral("Tried to init background group with xml element named set")));
    QVERIFY(background && background->attributes().isEmpty());
    QVERIFY(log.contains(QStringLiteral("Tried to init background with xml element named set")));
}

// With a product id, a background is returned if its exclusive_product_ids text occurs within the
// id, ignoring case. Folded_Card_A5 contains both FOLDED and card_a5, so Oak and Grass match.
void tst_BackgroundInventoryController::backgroundsForProduct_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QStringList>("names");
    // Sand stands between the two groups in the file but comes after Oak here, because loose
    // backgrounds follow the named groups.
    QTest::newRow("no id: all, groups in order")
        << QString() << QStringList{"Blue.jpg", "{Data}\\Images\\PBCvrBkg\\Cloud.jpg", "Oak.jpg", "Sand.jpg", "Grass.jpg", "Stone.jpg"};
    QTest::newRow("an id containing the attribute, ignoring case") << QStringLiteral("Folded_Card_A5")
                                                                   << QStringList{"Oak.jpg", "Grass.jpg"};
    // Backgrounds without the attribute, such as Blue, are left out as well: an id gives just the
    // exclusive ones, and an empty id gives all.
    QTest::newRow("an id containing none") << QStringLiteral("poster") << QStringList{};
}

void tst_BackgroundInventoryController::backgroundsForProduct()
{
    QFETCH(QString, productId);
    QFETCH(QStringList, names);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xml"));
    QVERIFY(testsupport::writeFile(path, kTwoGroupsAndLoose));
    const auto inventory = BackgroundInventoryController::sharedController();
    QVERIFY(inventory->loadBackgroundInventoryFromFile(path, nullptr));
    QCOMPARE(namesOf(inventory->availableBackgroundsForProductId(productId)), names);
}

// The folder of the stored path is ignored and its last component is compared, with backslash or
// slash as separator. The result is the inventory's own name for the background: Cloud.jpg from an
// old folder gives the full stored path of the Cloud entry, whereas Sand.jpg has no folder to
// give. No match, or a path ending in a separator, gives an empty string.
void tst_BackgroundInventoryController::replacementForStoredPath_data()
{
    QTest::addColumn<QString>("storedPath");
    QTest::addColumn<QString>("replacement");
    QTest::newRow("stored in another folder: by file name") << QStringLiteral("{Data}\\Old\\Backgrounds\\Cloud.jpg")
                                                           << QStringLiteral("{Data}\\Images\\PBCvrBkg\\Cloud.jpg");
    QTest::newRow("a resolved path") << QStringLiteral("/home/u/.lumaro/gone/Sand.jpg") << QStringLiteral("Sand.jpg");
    QTest::newRow("no separator") << QStringLiteral("Stone.jpg") << QStringLiteral("Stone.jpg");
    QTest::newRow("unknown") << QStringLiteral("{Data}\\Images\\Lava.jpg") << QString();
    QTest::newRow("no file name") << QStringLiteral("{Data}\\Images\\") << QString();
}

void tst_BackgroundInventoryController::replacementForStoredPath()
{
    QFETCH(QString, storedPath);
    QFETCH(QString, replacement);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("b.xml"));
    QVERIFY(testsupport::writeFile(path, kTwoGroupsAndLoose));
    const auto inventory = BackgroundInventoryController::sharedController();
    QVERIFY(inventory->loadBackgroundInventoryFromFile(path, nullptr));
    QCOMPARE(inventory->replacementForBackgroundPath(storedPath), replacement);
}

void tst_BackgroundInventoryController::scrambledFileWinsOverPlain()
{
    // Both files are present, each with a differently named background, so the name found tells
    // which one was read.
    BackgroundEdition edition({{QStringLiteral("Backgrounds.dat"),
                                scrambled("<backgrounds><background imageName=\"Scrambled\"/></backgrounds>")},
                               {QStringLiteral("photobook_backgrounds.xml"),
                                "<backgrounds><background imageName=\"Plain\"/></backgrounds>"}});
    QVERIFY(BackgroundInventoryController::loadBackgroundInventory());
    // An empty product id applies no filter. The single name also shows that the plain file was
    // not loaded in addition.
    QCOMPARE(namesOf(BackgroundInventoryController::sharedController()->availableBackgroundsForProductId({})),
             QStringList{"Scrambled.jpg"});
}

void tst_BackgroundInventoryController::startUpLoadsOnceAndRegistersReplacement()
{
    // The picture has no bytes, as this test needs its presence and path but not its content.
    BackgroundEdition edition({{QStringLiteral("photobook_backgrounds.xml"),
                                "<backgrounds><background file=\"{Data}\\Images\\PBCvrBkg\\Sea.jpg\"/></backgrounds>"},
                               {QStringLiteral("Images/PBCvrBkg/Sea.jpg"), QByteArray()}});
    QVERIFY(BackgroundInventoryController::loadBackgroundInventory());
    // The second call must succeed without reading the file again; otherwise the sizes below would
    // be 1, 1 instead of 1.
    QVERIFY(BackgroundInventoryController::loadBackgroundInventory());
    const auto inventory = BackgroundInventoryController::sharedController();
    QCOMPARE(groupSizes(*inventory), QList<int>{1});

    // A saved book names the background in a folder the edition no longer has.
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    // Set before the path, so the photo already counts as a background when the path is assigned.
    photo->setBackgroundImage(true);
    photo->setImagePath(QStringLiteral("{Data}\\Images\\Retired\\Sea.jpg"), true);
    // Shows the whole chain: the stored path names Retired, the inventory matches Sea.jpg by file
    // name and offers its PBCvrBkg path, and {Data} becomes the resource folder of the current
    // edition.
    QCOMPARE(photo->imagePath(), edition.resources() + QStringLiteral("/Images/PBCvrBkg/Sea.jpg"));
}

void tst_BackgroundInventoryController::startUpShowsAnUnreadableFileOnce()
{
    // The root is never closed, so the file exists but can't be parsed.
    BackgroundEdition edition({{QStringLiteral("photobook_backgrounds.xml"), "<backgrounds>"}});
    // Has to be in place before the first load, which is the one that raises the alert.
    BackgroundAlertRecorder alerts;
    QVERIFY(!BackgroundInventoryController::loadBackgroundInventory());
    // A repeated call still reports failure, but the user must not be shown the same alert again,
    // hence the count of 1.
    QVERIFY(!BackgroundInventoryController::loadBackgroundInventory());
    QCOMPARE(alerts.alerts.size(), 1);
    QVERIFY(BackgroundInventoryController::sharedController()->availableBackgroundGroups().isEmpty());
}

// Supplies the main function that runs the slots. The include after it is needed because a class
// with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(tst_BackgroundInventoryController)
#include "tst_BackgroundInventoryController.moc"
