/*
 * Tests how the shared inventory controller reads decoration effects from XML, groups them,
 * filters them by product and finds them by name. Most tests build a temporary edition around a
 * few made-up definitions, which redirects the main bundle to it, and then query the controller.
 * Some load explicitly, others rely on the first query to do it. The last two tests work on the
 * demo inventory instead, with real frames and thumbnails. As the controller, the preferences and
 * the locale are shared state, they are reset whenever the bundle changes.
 */
#include <QtTest>

#include <thread>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "designer/BRServerSideDecoEffect.h"
#include "helpers/LMAlertPresenter.h"
#include "helpers/LMError.h"
#include "helpers/LMLog.h"
#include "images/CoreImageHelper.h"
#include "layouts/DecoInventoryController.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace {

// Stands in for the alert dialog: it answers Default at once, so no test waits for a click, and
// keeps each alert for counting.
class RecordingPresenter : public LMAlertPresenter
{
public:
    RecordingPresenter() { LMAlertPresenter::setShared(this); }
    // Leaves no presenter installed rather than the previous one, so two of these must not
    // overlap.
    ~RecordingPresenter() override { LMAlertPresenter::setShared(nullptr); }
    LMAlertButton run(const LMAlert &alert) override
    {
        alerts.append(alert);
        return LMAlertButton::Default;
    }
    QList<LMAlert> alerts;
};

// An edition of its own: an information list with the given keys and, when
// given, a localized inventory; the settings store and the inventory read it afresh.
class TemporaryEdition
{
public:
    explicit TemporaryEdition(const QByteArray &inventory = {}, const QVariantMap &infoKeys = {})
    {
        QVariantMap info{{"CFBundleIdentifier", "org.lumaro.test"}, {"CFBundleExecutable", "Lumaro"}};
        // Keys from the caller replace those above where they share a name.
        info.insert(infoKeys);
        testsupport::writeFile(path() + QStringLiteral("/Contents/Info.plist"), PropertyList::toXml(info));
        QDir().mkpath(resources() + QStringLiteral("/English.lproj"));
        // Null and empty differ here: the default argument is null and leaves the edition without
        // an inventory file, while an empty but non-null array would write an empty one.
        if (!inventory.isNull())
            testsupport::writeFile(inventoryPath(), inventory);
        // Remembered before the switch below, for the destructor to put back.
        m_oldBundle = Bundle::main().bundlePath();
        Bundle::setMainBundlePath(path());
        // The resets follow the switch of the bundle; done earlier, something read in between
        // could still come from the old edition.
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        DecoInventoryController::resetForTests();
    }
    // The old bundle is back before the resets, and the directory goes only after this body, when
    // the members are destroyed. Nothing is read from a deleted edition.
    ~TemporaryEdition()
    {
        Bundle::setMainBundlePath(m_oldBundle);
        BRPreferences::resetForTests();
        LMLocale::resetForTests();
        DecoInventoryController::resetForTests();
    }

    QString path() const { return m_dir.path() + QStringLiteral("/Edition"); }
    QString resources() const { return path() + QStringLiteral("/Contents/Resources"); }
    QString inventoryPath() const { return resources() + QStringLiteral("/English.lproj/DecoInventory.xml"); }

private:
    TemporaryHome m_home;
    QTemporaryDir m_dir;
    QString m_oldBundle;
};

// One effect definition with a hairline, which needs no bitmap.
QByteArray mask(const QByteArray &id, const QByteArray &group, const QByteArray &extra = {})
{
    // "extra" lands inside the opening tag as ready-made attributes, and nothing is escaped.
    // mask("A", "frame") gives an element with id "A", group_id "frame" and the hairline as its
    // one part.
    return "<picture_mask id=\"" + id + "\" group_id=\"" + group + "\" " + extra
        + "><hairline style=\"1\" color=\"$000000\"/></picture_mask>";
}

QByteArray inventory(const QByteArray &masks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<deco_inventory>" + masks + "</deco_inventory>";
}

// Keeps the controller's order and includes the nameless zero group, which the tests therefore
// expect at the front.
QStringList groupNames(const DecoInventoryController &controller)
{
    QStringList names;
    for (const BREffectGroupPtr &group : controller.availableEffectGroups())
        names << group->name();
    return names;
}

QStringList effectNames(const QList<BREffectPtr> &effects)
{
    QStringList names;
    for (const BREffectPtr &effect : effects)
        names << effect->name();
    return names;
}

// Names its decoration by id alone, without any parts, so whatever parts the frame ends up with
// must come from the inventory.
const char *const kDecoratedDesign =
    "<picture_def client_h_center=\"50\" client_v_center=\"40\" client_h_size=\"60\" client_v_size=\"80\">"
    "<picture_mask id=\"gold_portrait\"/></picture_def>";

// Null when the XML gives no element or one that is not a picture frame. The error is dropped, so
// callers check the result.
BRDPictureElementPtr readFrame(const QByteArray &xml)
{
    return std::dynamic_pointer_cast<BRDPictureElement>(BRDXMLReader::elementWithXMLData(xml, nullptr));
}

// Counts each pixel with an alpha above 0, so faint ones count as much as solid ones.
int opaquePixels(const QImage &image)
{
    int count = 0;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0;
    return count;
}

} // namespace

class tst_DecoInventoryController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void groupsAndVariantsKeepFileOrder();
    void brokenDefinitionCostsOnlyItself();
    void readErrors_data();
    void readErrors();
    void productFilter_data();
    void productFilter();
    void transformedEffectsSwitchedOff();
    void effectForNameTakesTheEarlierGroup();
    void editionWithoutInventory();
    void failedLoadIsShownOnce();
    void workerNeverLoads();
    void demoDesignKeepsItsEffect();
    void demoThumbnails();

private:
    // Asks for the shared controller at each call instead of keeping it, since a test may reset it
    // in between.
    DecoInventoryController &controller() { return *DecoInventoryController::sharedController(); }
    std::unique_ptr<TemporaryHome> m_home;
};

// Runs before each test and each data row. The temporary home comes first, so that preferences
// read after the reset find it in place.
void tst_DecoInventoryController::init()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    DecoInventoryController::resetForTests();
}

void tst_DecoInventoryController::cleanup()
{
    // Frames reach the inventory through a static setting. It is cleared before the controller is
    // reset, so that no frame read later looks into an inventory that is gone.
    BRDPictureElement::setEffectInventory(nullptr);
    DecoInventoryController::resetForTests();
    m_home.reset();
}

void tst_DecoInventoryController::groupsAndVariantsKeepFileOrder()
{
    const TemporaryEdition edition(inventory(mask("A", "frame") + mask("x", "b") + mask("B", "frame") + mask("y", "a")
                                             + mask("z", "b") + mask("C", "frame")));
    Error error;
    QVERIFY(controller().loadDecoInventoryFromFile(edition.inventoryPath(), &error));
    QVERIFY(error.isNull());
    // Groups come in the order in which the file first names them, not by alphabet, behind a zero
    // group that no definition asked for.
    QCOMPARE(groupNames(controller()), QStringList({"no name", "frame", "b", "a"}));
    QCOMPARE(controller().availableEffectGroups().first(), BREffectGroup::zeroEffectGroup());
    // Within a group the order is reversed: the file has A, B, C and the last one read stands
    // first.
    QCOMPARE(effectNames(*controller().availableEffectsForGroup("frame")), QStringList({"C", "B", "A"}));
    // The group is represented by the first effect of its list, which is the last in the file.
    QCOMPARE(controller().effectGroupForName("frame")->representingEffect()->name(), QStringLiteral("C"));
    QCOMPARE(effectNames(*controller().availableEffectsForGroup("b")), QStringList({"z", "x"}));
    // An unknown group gives null rather than an empty list, so callers must check before they
    // dereference.
    QVERIFY(!controller().availableEffectsForGroup("none"));
    QVERIFY(!controller().effectGroupForName("none"));

    // A second read replaces the groups.
    testsupport::writeFile(edition.inventoryPath(), inventory(mask("D", "other")));
    QVERIFY(controller().loadDecoInventoryFromFile(edition.inventoryPath(), &error));
    QCOMPARE(groupNames(controller()), QStringList({"no name", "other"}));
}

void tst_DecoInventoryController::brokenDefinitionCostsOnlyItself()
{
    // Broken definitions are expected in the log only; the presenter is there to show that no
    // alert comes up.
    RecordingPresenter presenter;
    const TemporaryEdition edition(inventory(
        mask("good1", "g") + "<picture_mask group_id=\"g\"><hairline style=\"1\" color=\"$000000\"/></picture_mask>"
        + "<picture_mask id=\"noparts\" group_id=\"g\"/>"
        + "<picture_mask id=\"badshadow\" group_id=\"g\"><shadow filename=\"s.png\" tile_usage=\"2\" width_mm=\"5\" "
          "original_bitmap_width=\"10\" original_bitmap_height=\"10\" color=\"$000000\" transparency_level=\"5\" "
          "shift_x=\"1\" shift_y=\"1\"/></picture_mask>"
        + "<other id=\"ignored\"/>" + mask("good2", "g")));
    // The capture starts just before the load and is read right after it, so the count below
    // covers this load alone.
    ConsoleCapture console;
    Error error;
    QVERIFY(controller().loadDecoInventoryFromFile(edition.inventoryPath(), &error));
    const QString log = console.text();
    QCOMPARE(effectNames(*controller().availableEffectsForGroup("g")), QStringList({"good2", "good1"}));
    // Three lines for three refused definitions: one without an id, one without parts and one
    // whose shadow is not accepted. The foreign element is passed over without a line.
    QCOMPARE(log.count(QStringLiteral("error while loading effects")), 3);
    QVERIFY(presenter.alerts.isEmpty());
}

// Whether the file is absent or its XML is malformed, the caller sees the same code, 5100. For the
// missing file the content column goes unused.
void tst_DecoInventoryController::readErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("code");
    // Every parsed document holds its root element, so "no top-level node" (5101) has no file of its own.
    QTest::newRow("missing file") << QByteArray() << false << 5100;
    QTest::newRow("not well-formed") << QByteArray("<deco_inventory><picture_mask") << true << 5100;
    QTest::newRow("declaration only") << QByteArray("<?xml version=\"1.0\"?>") << true << 5100;
    // XML allows a single root element, so the second one already fails the parse.
    QTest::newRow("two roots") << QByteArray("<a/><b/>") << true << 5100;
}

void tst_DecoInventoryController::readErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("DecoInventory.xml"));
    if (exists)
        QVERIFY(testsupport::writeFile(path, content));
    // A loaded inventory stays as it was when a read fails.
    const QString kept = dir.filePath(QStringLiteral("kept.xml"));
    QVERIFY(testsupport::writeFile(kept, inventory(mask("kept", "k"))));
    // The error argument may be null. This good load must come first, as the last check needs an
    // effect that could have been lost.
    QVERIFY(controller().loadDecoInventoryFromFile(kept, nullptr));
    Error error;
    // A failed read reports through the return value and fills the error, whose suggestion names
    // the path that was tried.
    QVERIFY(!controller().loadDecoInventoryFromFile(path, &error));
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QCOMPARE(error.code(), code);
    QCOMPARE(error.localizedDescription(), QStringLiteral("Could not load effects"));
    QCOMPARE(error.localizedRecoverySuggestion(), QStringLiteral("The effects file (%1) could not be read.").arg(path));
    QVERIFY(controller().effectForName("kept"));
}

void tst_DecoInventoryController::productFilter_data()
{
    QTest::addColumn<QString>("productId");
    QTest::addColumn<QStringList>("expected");
    // Product ids are compared without regard to case, so "a5" matches the "A5" in "A4,A5".
    QTest::newRow("listed, other case") << "a5" << QStringList({"open", "exclusive"});
    QTest::newRow("not listed") << "A6" << QStringList({"open"});
    // Ids are not trimmed: "A4 " with its blank is another id than "A4" and gets only the open
    // effect.
    QTest::newRow("blank is part of the entry") << "A4 " << QStringList({"open"});
    QTest::newRow("first entry") << "A4" << QStringList({"open", "exclusive"});
    // An empty id switches the filter off, and the exclusive effect is offered too.
    QTest::newRow("empty product id") << "" << QStringList({"open", "exclusive"});
}

void tst_DecoInventoryController::productFilter()
{
    QFETCH(QString, productId);
    QFETCH(QStringList, expected);
    // The definition without exclusive_product_ids is open to all products; the other is held back
    // unless its list names the id. Results follow the order of the groups.
    const TemporaryEdition edition(inventory(mask("open", "open") + mask("exclusive", "exclusive",
                                                                          "exclusive_product_ids=\"A4,A5\"")));
    // Loaded on first demand.
    QCOMPARE(effectNames(controller().effectsForProductID(productId)), expected);
}

// Either of two keys in the information list keeps effects with a transformation out of the
// inventory. Each pass has an edition of its own, which ends with the pass, so the keys are tested
// one at a time.
void tst_DecoInventoryController::transformedEffectsSwitchedOff()
{
    const QByteArray masks = inventory(mask("plain", "p") + mask("turned", "t", "transformation=\"Rotate(90)\""));
    for (const QString &key : {QStringLiteral("disableTransformedEffects"), QStringLiteral("BRIsUnbrandedOrvikVersion")}) {
        const TemporaryEdition edition(masks, {{key, true}});
        QVERIFY(DecoInventoryController::loadDecoEffects());
        QVERIFY(controller().effectForName("plain"));
        QVERIFY2(!controller().effectForName("turned"), qPrintable(key));
        // The group is missing as well, since its only effect was left out.
        QVERIFY(!controller().effectGroupForName("t"));
    }
    // The counter-check: the same definitions without a key do load the turned effect.
    const TemporaryEdition edition(masks);
    QVERIFY(controller().effectForName("turned"));
}

// The file puts "twin" into both groups. The second group holds the later twin in front of
// "other", but the search goes through the groups in order and stops at the first group's twin,
// whose display name is "one".
void tst_DecoInventoryController::effectForNameTakesTheEarlierGroup()
{
    const TemporaryEdition edition(inventory(mask("twin", "first", "display_name=\"one\"") + mask("other", "second")
                                             + mask("twin", "second", "display_name=\"two\"")));
    const auto effect = std::dynamic_pointer_cast<BRServerSideDecoEffect>(controller().effectForName("twin"));
    QVERIFY(effect);
    QCOMPARE(effect->displayName(), QStringLiteral("one"));
    const int level = LMLog::sharedLogger()->logLevel();
    // Set so that the warning does not depend on the level the run started with. The old level is
    // put back before the log text is checked, so a failure there does not carry over.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    QVERIFY(!controller().effectForName("unknown"));
    const QString log = console.text();
    LMLog::sharedLogger()->setLogLevel(level);
    QVERIFY(log.contains(QStringLiteral("No effect found for name unknown")));
}

// An edition without effects is a normal case: loading succeeds and raises no alert. The list of
// groups is then wholly empty, without even the zero group that a loaded inventory starts with.
void tst_DecoInventoryController::editionWithoutInventory()
{
    RecordingPresenter presenter;
    const TemporaryEdition edition;
    QVERIFY(!BRPreferences::preferences()->bundleBoolValue(QStringLiteral("BRBundleContainsEffects")));
    QVERIFY(DecoInventoryController::loadDecoEffects());
    QVERIFY(controller().availableEffectGroups().isEmpty());
    QVERIFY(controller().effectsForProductID(QStringLiteral("A4")).isEmpty());
    QVERIFY(!controller().effectForName("gold_portrait"));
    QVERIFY(presenter.alerts.isEmpty());
}

void tst_DecoInventoryController::failedLoadIsShownOnce()
{
    RecordingPresenter presenter;
    // The root element is never closed, so the file exists but cannot be parsed.
    const TemporaryEdition edition("<deco_inventory>");
    QVERIFY(!DecoInventoryController::loadDecoEffects());
    QCOMPARE(presenter.alerts.size(), 1);
    QCOMPARE(presenter.alerts.first().title, QStringLiteral("Could not load effects"));
    QVERIFY(presenter.alerts.first().message.contains(edition.inventoryPath()));
    // A second attempt fails again, and so does a lookup by name, but neither adds an alert: the
    // user hears of a broken inventory once.
    QVERIFY(!DecoInventoryController::loadDecoEffects());
    QVERIFY(!controller().effectForName("any"));
    QCOMPARE(presenter.alerts.size(), 1);
}

// A lookup on a worker thread answers from what is loaded and does not start a load; the main
// thread has to do that.
void tst_DecoInventoryController::workerNeverLoads()
{
    const TemporaryEdition edition(inventory(mask("late", "l")));
    // Starts out as the zero effect, so that a null afterwards must come from the worker's lookup.
    BREffectPtr found = BREffect::zeroEffect();
    std::thread worker([this, &found] { found = controller().effectForName("late"); });
    // Joined before "found" is read, so the two threads never touch it at the same time.
    worker.join();
    QVERIFY(!found);
    // Asking for the groups does not load either, which is why the list can show that the worker
    // left the inventory alone. The lookup by name below then loads it.
    QVERIFY(controller().availableEffectGroups().isEmpty());
    QVERIFY(controller().effectForName("late"));
}

void tst_DecoInventoryController::demoDesignKeepsItsEffect()
{
    RecordingPresenter presenter;
    // Loading the inventory is all it takes: frames read from then on, on
    // any thread, find their decorations in it.
    QVERIFY(DecoInventoryController::loadDecoEffects());
    QVERIFY(presenter.alerts.isEmpty());

    // The same design is read on both threads, one after the other's inventory load, and both
    // frames must carry the full effect, not just its name.
    const BRDPictureElementPtr onMain = readFrame(kDecoratedDesign);
    BRDPictureElementPtr onWorker;
    std::thread worker([&onWorker] { onWorker = readFrame(kDecoratedDesign); });
    worker.join();
    for (const BRDPictureElementPtr &frame : {onMain, onWorker}) {
        QVERIFY(frame);
        QCOMPARE(frame->countOfEffects(), 1);
        QVERIFY(std::dynamic_pointer_cast<BRServerSideDecoEffect>(frame->effectAtIndex(0)));
        QCOMPARE(frame->effectAtIndex(0)->name(), QStringLiteral("gold_portrait"));
    }

    // Written back with the order XML of the effect, and read again with it.
    const QString written = BRDXMLWriter::xmlTreeString(*onMain, true);
    QVERIFY2(written.contains(QStringLiteral("<picture_mask id=\"gold_portrait\"")), qPrintable(written));
    // The design gave 50 for this value; the written frame has 30.00.
    QVERIFY(written.contains(QStringLiteral("client_h_center=\"30.00\"")));
    // The design held neither an overlay nor a shadow, so both were taken from the inventory while
    // reading.
    QVERIFY(written.contains(QStringLiteral("<overlay ")));
    QVERIFY(written.contains(QStringLiteral("<shadow ")));
    // This time the XML carries the parts along with the id, and the effect must still come out
    // under the same name.
    const BRDPictureElementPtr again = readFrame(written.toUtf8());
    QVERIFY(again);
    QVERIFY(again->effectAtIndex(0));
    QCOMPARE(again->effectAtIndex(0)->name(), QStringLiteral("gold_portrait"));

    // The demo card's template uses its own decoration, offered for it alone.
    QCOMPARE(effectNames(controller().effectsForProductID(QStringLiteral("FoldedCard"))).count("card_mat"), 1);
    QCOMPARE(effectNames(controller().effectsForProductID(QStringLiteral("PhotoBook"))).count("card_mat"), 0);
    // The group offers variants for different shapes. An element of 80 by 60 is wider than high,
    // so the landscape one is chosen, while the design above, 60 by 80, names the portrait one.
    QCOMPARE(controller().effectGroupForName("gold")->bestEffectForElementSize(QSizeF(80, 60))->name(),
             QStringLiteral("gold_landscape"));
}

void tst_DecoInventoryController::demoThumbnails()
{
    QVERIFY(DecoInventoryController::loadDecoEffects());
    for (const BREffectGroupPtr &group : controller().availableEffectGroups()) {
        for (const BREffectPtr &effect : group->effects()) {
            const QImage thumbnail = effect->thumbnailNSImage();
            // More than half of the pixels must show something. The half is rounded down, so 5 by
            // 5 pixels need 13, and a null thumbnail fails because 0 is not above 0.
            QVERIFY2(opaquePixels(thumbnail) > thumbnail.width() * thumbnail.height() / 2, qPrintable(effect->name()));
            QDir().mkpath(QStringLiteral("deco-bitmap-thumbnails"));
            // Saved under the effect's name after the check, so a thumbnail that fails leaves no
            // file.
            thumbnail.save(QStringLiteral("deco-bitmap-thumbnails/%1.png").arg(effect->name()));
        }
        // The zero group is exempt from having a thumbnail under its name, though its effects went
        // through the loop above like the others.
        if (group != BREffectGroup::zeroEffectGroup())
            QVERIFY2(!controller().thumbnailForName(group->name()).isNull(), qPrintable(group->name()));
    }
}

QTEST_MAIN(tst_DecoInventoryController)
#include "tst_DecoInventoryController.moc"
