/*
 * Checks that element trees can be read from and written to archives and that malformed archives
 * are refused. Two forms are covered: keyed property lists, which are only decoded here, and a
 * sequential binary form, which is also written and read back. Input comes from fixtures, from
 * trees built in the tests, or from archives that the helpers at the top put together byte by byte
 * or object by object. Refusal means a null root together with a non-null Error, so returning null
 * silently fails the test too.
 */
#include <QtTest>

#include <cmath>

#include "designer/BRDArchiver.h"
#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

namespace {
// "LMDA", version 1, a plain element with one attribute "a" of the given
// value (as QDataStream writes a QVariant), then the bytes that follow.
QByteArray handMadeArchive(const QByteArray &value)
{
    // Integers are little-endian, and a string is preceded by its length in bytes, not characters:
    // 0x14 is 20, the ten UTF-16 units of the class name at two bytes each.
    QByteArray data = QByteArray("LMDA") + QByteArray::fromHex("01000000") + QByteArray::fromHex("14000000");
    data += QByteArray(reinterpret_cast<const char *>(u"BRDElement"), 20);
    data += QByteArray(21, '\0') + QByteArray::fromHex("01000000") + QByteArray(4, '\0');
    // The size of "a\0" is passed explicitly because a QByteArray built from the bare literal
    // would stop at the first zero byte and lose half of the UTF-16 letter.
    data += QByteArray::fromHex("01" "01000000" "02000000") + QByteArray("a\0", 2) + value;
    return data;
}

using testsupport::keyedClass;
using testsupport::keyedReference;

// Elements each holding the next depth times; with fanOut every children
// list names its one child twice (a tree of 2^depth paths in depth objects).
QByteArray chainOfElements(int depth, bool fanOut)
{
    QVariantList objects{keyedClass(QStringLiteral("BRDElement")), keyedClass(QStringLiteral("NSArray"))};
    for (int level = 0; level < depth; ++level) {
        // Each level adds two objects, the element and its children array, after the two class
        // records: level 0 gets uids 3 and 4, level 1 gets 5 and 6. So +1 is the element's own
        // array and +2 the next element.
        const qsizetype element = objects.size() + 1; // uids count from 1 after "$null"
        objects.append(QVariantMap{{QStringLiteral("$class"), keyedReference(1)},
                                   {QStringLiteral("children"), keyedReference(element + 1)}});
        // Stays empty at the deepest level, where element + 2 would point past the last object.
        QVariantList children;
        if (level + 1 < depth)
            children = fanOut ? QVariantList{keyedReference(element + 2), keyedReference(element + 2)}
                              : QVariantList{keyedReference(element + 2)};
        objects.append(QVariantMap{{QStringLiteral("$class"), keyedReference(2)}, {QStringLiteral("NS.objects"), children}});
    }
    return testsupport::keyedArchive(objects, 3);
}
} // namespace

// Qt Test runs the private slots in declaration order; a slot ending in _data fills the rows for
// the slot it is named after. The tests share no members, so each one also runs alone.
class tst_BRDArchiver : public QObject
{
    Q_OBJECT

private slots:
    void keyedFixtureDecodesIntoTheTree();
    void keyedArchiveRejectsOtherData();
    void keyedTreesWithinTheLimitsDecode();
    void hostileKeyedArchivesAreRefused_data();
    void hostileKeyedArchivesAreRefused();
    void sequentialFormRoundTrips();
    void sequentialFormKeepsAbsentListsAbsent();
    void damagedSequentialDataIsRefused_data();
    void damagedSequentialDataIsRefused();
    void sequentialAttributesKeepTheirKinds();
    void hostileSequentialDataIsRefused_data();
    void hostileSequentialDataIsRefused();
};

void tst_BRDArchiver::keyedFixtureDecodesIntoTheTree()
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath("designer/keyed-printed-side.plist"));
    QVERIFY(!data.isEmpty());
    Error error;
    const BRDElementPtr root = BRDArchiver::elementWithKeyedArchiveData(data, &error);
    QVERIFY2(root, qPrintable(error.localizedDescription()));

    // The cast checks the concrete class, which type() cannot show: the label below has type 16
    // but decodes as the base class.
    QVERIFY(dynamic_cast<BRDPrintElement *>(root.get()));
    QCOMPARE(root->type(), 2);
    QCOMPARE(root->parent(), nullptr);
    QCOMPARE(root->center(), QPointF(100, 75));
    QCOMPARE(root->size(), QSizeF(200, 150));
    QCOMPARE(root->attributeForKey("tag"), QVariant("1"));
    QVERIFY(!root->isRotatable());
    QVERIFY(!root->isSelected());
    QCOMPARE(root->fixState(), 0);
    QCOMPARE(root->numberOfChildren(), 3);

    const auto background = std::dynamic_pointer_cast<BRDPhotoElement>(root->childAtIndex(0));
    QVERIFY(background);
    QVERIFY(background->isBackgroundImage());
    QCOMPARE(background->imagePath(), QStringLiteral("/pictures/background.jpg"));
    QVERIFY(background->imagePathForStorage().isEmpty());
    QCOMPARE(root->backgroundPhotoElement(), background);

    const BRDElementPtr frame = root->childAtIndex(1);
    QVERIFY(dynamic_cast<BRDPictureElement *>(frame.get()));
    QCOMPARE(frame->parent(), root.get());
    QCOMPARE(frame->photoZoom(), 1.5f);
    QCOMPARE(frame->angleDegrees(), 30);
    QCOMPARE(frame->attributeForKey("fixed"), QVariant("1"));
    QVERIFY(!frame->allowsChanging());

    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    QVERIFY(photo);
    QCOMPARE(photo->parent(), frame.get());
    QCOMPARE(photo->imagePath(), QStringLiteral("/pictures/holiday.jpg"));
    QCOMPARE(photo->rotationDegreesCW(), 90);
    QVERIFY(!photo->isBackgroundImage());
    QCOMPARE(photo->size(), QSizeF(120, 90));
    // Only the frame's photo is listed; the background is a BRDPhotoElement and a child of the
    // root too, but is left out.
    QCOMPARE(root->allPhotoElements(), (QList<BRDPhotoElementPtr>{photo}));

    // A kind without a class of its own here decodes as its base class.
    const BRDElementPtr label = root->childAtIndex(2);
    QCOMPARE(label->type(), 16);
    QCOMPARE(label->attributeForKey("font"), QVariant("Helvetica"));
    QVERIFY(label->hasChildrenList());
    QCOMPARE(label->numberOfChildren(), 0);
}

void tst_BRDArchiver::keyedArchiveRejectsOtherData()
{
    Error error;
    QVERIFY(!BRDArchiver::elementWithKeyedArchiveData("not a property list", &error));
    QVERIFY(!error.isNull());
    const QByteArray plainPlist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>";
    // Reset so that the error from the first case cannot satisfy the check of the second.
    error = Error();
    QVERIFY(!BRDArchiver::elementWithKeyedArchiveData(plainPlist, &error));
    QVERIFY(!error.isNull());
}

// Pins the accepted side of the depth limit: 100 nested elements decode, while a row below expects
// 101 to be refused.
void tst_BRDArchiver::keyedTreesWithinTheLimitsDecode()
{
    Error error;
    const BRDElementPtr root = BRDArchiver::elementWithKeyedArchiveData(chainOfElements(100, false), &error);
    QVERIFY2(root, qPrintable(error.localizedDescription()));
    int depth = 1;
    // Follows the single children down to the element that has none. Counting starts at 1 for the
    // root, so a complete chain takes 99 steps.
    for (BRDElementPtr element = root; element->numberOfChildren() == 1; element = element->children().first())
        ++depth;
    QCOMPARE(depth, 100);
}

// Reference chains and fan-outs: the property list stays a few levels deep,
// so only the unarchiver's own count of the chain can stop them.
void tst_BRDArchiver::hostileKeyedArchivesAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("chain of 20,000 arrays") << testsupport::keyedChain(20000);
    QTest::newRow("element tree 101 deep") << chainOfElements(101, false);
    // Sixty levels are within the accepted depth, so something other than depth has to stop this
    // one. The archive has only 2 + 2 * 60 = 122 objects, yet following every reference separately
    // would build 2^59 elements at the deepest level alone.
    QTest::newRow("child named twice at each of 60 levels") << chainOfElements(60, true);
}

void tst_BRDArchiver::hostileKeyedArchivesAreRefused()
{
    QFETCH(QByteArray, data);
    Error error;
    QVERIFY(!BRDArchiver::elementWithKeyedArchiveData(data, &error));
    QVERIFY(!error.isNull());
}

// Builds a tree that departs from the defaults, writes it, reads it back and compares. The byte
// comparison at the end also covers written fields that have no check of their own.
void tst_BRDArchiver::sequentialFormRoundTrips()
{
    const auto print = BRDPrintElement::create();
    print->setCenter({100, 75});
    print->setSize({200, 150});
    print->setAttribute(QStringLiteral("4"), QStringLiteral("tag"));
    print->createBackgroundPhotoElement();
    const auto frame = BRDPictureElement::create();
    frame->setCenter({40.25f, 30});
    frame->setSize({60, 45});
    frame->setAngle(float(M_PI / 2));
    frame->setRotatable(false);
    print->addChild(frame);
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    photo->setImagePath(QStringLiteral("/pictures/a b.jpg"), false);
    photo->rotate90DegreesClockwise();
    frame->setPhotoZoom(1.25f);
    // Selection and fix state are set only to show that they do not survive: the restored side is
    // expected to be unselected with fix state 0.
    print->setSelected(true);
    print->makeFixed(1);

    const QByteArray data = BRDArchiver::sequentialDataWithRootElement(print);
    Error error;
    const BRDElementPtr restored = BRDArchiver::elementWithSequentialData(data, &error);
    QVERIFY2(restored, qPrintable(error.localizedDescription()));
    QVERIFY(dynamic_cast<BRDPrintElement *>(restored.get()));
    QCOMPARE(restored->center(), QPointF(100, 75));
    QCOMPARE(restored->attributes(), print->attributes());
    QVERIFY(!restored->isSelected());
    QCOMPARE(restored->fixState(), 0);
    QCOMPARE(restored->numberOfChildren(), 2);
    QVERIFY(restored->backgroundPhotoElement()->isBackgroundImage());

    const BRDElementPtr frameBack = restored->childAtIndex(1);
    QVERIFY(dynamic_cast<BRDPictureElement *>(frameBack.get()));
    QCOMPARE(frameBack->parent(), restored.get());
    QCOMPARE(frameBack->center(), QPointF(40.25, 30));
    QCOMPARE(frameBack->angle(), frame->angle());
    QVERIFY(!frameBack->isRotatable());
    QCOMPARE(frameBack->photoZoom(), 1.25f);
    const auto photoBack = std::dynamic_pointer_cast<BRDPhotoElement>(frameBack->photoElement());
    QVERIFY(photoBack);
    QCOMPARE(photoBack->parent(), frameBack.get());
    QCOMPARE(photoBack->imagePath(), QStringLiteral("/pictures/a b.jpg"));
    QCOMPARE(photoBack->rotationDegreesCW(), 90);

    // Writing the restored tree again gives the same bytes.
    QCOMPARE(BRDArchiver::sequentialDataWithRootElement(restored), data);
}

// An attribute map or children list that was never there must come back as absent, not as empty,
// and reading must not leave the element marked as edited.
void tst_BRDArchiver::sequentialFormKeepsAbsentListsAbsent()
{
    const BRDElementPtr bare = BRDElement::create();
    const BRDElementPtr restored = BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(bare));
    QVERIFY(restored);
    QVERIFY(!restored->hasAttributes());
    QVERIFY(!restored->hasChildrenList());
    QVERIFY(!restored->isEdited());
    QCOMPARE(restored->photoZoom(), 1.0f);
    QCOMPARE(restored->type(), 1);
}

// cut is the number of bytes kept from the front; a negative value drops that many from the end,
// and 0x7fffffff exceeds the size, so nothing is cut. flip is the offset of the byte to corrupt,
// or -1 for none.
void tst_BRDArchiver::damagedSequentialDataIsRefused_data()
{
    QTest::addColumn<int>("cut");
    QTest::addColumn<int>("flip");
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("header only") << 8 << -1;
    QTest::newRow("truncated") << -7 << -1;
    QTest::newRow("wrong magic") << 0x7fffffff << 0;
    // Offset 4 is the lowest byte of the version, right after the four magic letters: 0x01 ^ 0x55
    // is 0x54, so version 1 becomes 84.
    QTest::newRow("wrong version") << 0x7fffffff << 4;
}

void tst_BRDArchiver::damagedSequentialDataIsRefused()
{
    QFETCH(int, cut);
    QFETCH(int, flip);
    const BRDElementPtr page = BRDElement::create();
    page->addChild(BRDPictureElement::create());
    page->createPhotoElements();
    QByteArray data = BRDArchiver::sequentialDataWithRootElement(page);
    if (cut < 0)
        data.chop(-cut);
    else if (cut < data.size())
        data.truncate(cut);
    // Rows that flip a byte leave the data uncut, so the offset lies inside the array.
    if (flip >= 0)
        data[flip] = char(data[flip] ^ 0x55);
    Error error;
    QVERIFY(!BRDArchiver::elementWithSequentialData(data, &error));
    QVERIFY(!error.isNull());
}

void tst_BRDArchiver::sequentialAttributesKeepTheirKinds()
{
    const BRDElementPtr element = BRDElement::create();
    const QVariantMap attributes{{QStringLiteral("text"), QStringLiteral("Xmas")},
                                 {QStringLiteral("number"), 2.5},
                                 {QStringLiteral("flag"), true},
                                 {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariantMap{{"k", 3}}}},
                                 {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
                                 {QStringLiteral("nothing"), QVariant()}};
    element->setAttributes(attributes);
    Error error;
    const BRDElementPtr restored =
        BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(element), &error);
    QVERIFY2(restored, qPrintable(error.localizedDescription()));
    QCOMPARE(restored->attributes(), attributes);
    // The hand-made form the refusal cases below are built on reads.
    const BRDElementPtr handMade =
        BRDArchiver::elementWithSequentialData(handMadeArchive(QByteArray::fromHex("0a000000" "00" "02000000" "6200" "00")));
    // In the value, type id 10 is a QString, 00 the null flag, 2 the length in bytes and 6200 the
    // letter b. If this archive did not read, the refusals below could be due to the bytes around
    // the value and would prove nothing about the value itself.
    QVERIFY(handMade);
    QCOMPARE(handMade->attributes(), (QVariantMap{{QStringLiteral("a"), QStringLiteral("b")}}));
}

// Archives that claimed billions of entries (the reader reserved them before
// reading one) or values of kinds an element never holds.
void tst_BRDArchiver::hostileSequentialDataIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("found by fuzzing: list of gigabytes")
        << testsupport::readFile(testsupport::fixturePath(QStringLiteral("designer/fuzz-sequential-huge-list.archive")));
    const auto archive = handMadeArchive;
    // Type id 9 is a QVariantList. Its count of 0xffffffff is 4,294,967,295 with no entry behind
    // it, so the count has to be refused before memory is reserved for it.
    QTest::newRow("list claiming 4 billion entries") << archive(QByteArray::fromHex("09000000" "00" "ffffffff"));
    QTest::newRow("map claiming 4 billion entries") << archive(QByteArray::fromHex("08000000" "00" "ffffffff"));
    QTest::newRow("picture value") << archive(QByteArray::fromHex("06100000" "00" "00000000" "00000000"));
    // Type ids from 0x10000 up are user types, for which QDataStream adds the type name; the
    // length 5 includes the closing zero byte.
    QTest::newRow("user type by name") << archive(QByteArray::fromHex("00000100" "00" "05000000") + QByteArray("QUrl\0", 5));
}

void tst_BRDArchiver::hostileSequentialDataIsRefused()
{
    QFETCH(QByteArray, data);
    // Empty data is refused as well, so without this check a fixture that could not be read would
    // count as a pass.
    QVERIFY(!data.isEmpty());
    Error error;
    QVERIFY(!BRDArchiver::elementWithSequentialData(data, &error));
    QVERIFY(!error.isNull());
}

QTEST_GUILESS_MAIN(tst_BRDArchiver)
#include "tst_BRDArchiver.moc"
