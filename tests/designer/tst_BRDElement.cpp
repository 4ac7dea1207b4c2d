/*
 * Checks the element tree that designs are made of: the order of children, geometry and rotation,
 * permissions, the edited mark, copying, and the handling of photos inside frames. Parents hold
 * their children through shared pointers while a child points back with a bare pointer, so many
 * tests check parent() after a change to the tree. Adding a child marks the parent as edited,
 * which is why tests of the edited mark clear it from the root before they start to watch.
 * Attributes are a separate store of strings that reaches the geometry only through
 * readAttributes().
 */
#include <QtTest>

#include <cmath>

#include "designer/BRDElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "helpers/XMLTree.h"
#include "platform/NotificationCenter.h"

namespace {

// With the default center and size the result is not marked as edited, even though its type was
// set; clearingEditedFromTheRoot depends on that.
BRDElementPtr element(int type, QPointF center = {}, QSizeF size = {})
{
    BRDElementPtr result = BRDElement::create();
    result->setType(type);
    result->setCenter(center);
    result->setSize(size);
    return result;
}

QList<int> typesOf(const BRDElementList &list)
{
    QList<int> types;
    for (const BRDElementPtr &item : list)
        types.append(item->type());
    return types;
}

float radians(double degrees)
{
    return float(degrees * M_PI / 180.0);
}

// Collects the edited notifications posted while it lives.
class EditedSpy
{
public:
    // Observes the notification by name without naming an object, so posts from any element are
    // collected. Each one adds an entry to both lists, which therefore match index by index until
    // a test clears one of them. The callback captures this, so the spy has to stay where it was
    // built; its QObject member already rules out copying.
    EditedSpy()
    {
        NotificationCenter::defaultCenter()->addObserver(&m_context, BRDElement::WasEditedNotification,
                                                         [this](const Notification &note) {
                                                             objects.append(note.object);
                                                             flags.append(note.userInfo.value(BRDElement::EditedKey));
                                                         });
    }
    QObject m_context;
    QList<const void *> objects;
    QVariantList flags;
};

} // namespace

class tst_BRDElement : public QObject
{
    Q_OBJECT

private slots:
    void newElementDefaults();
    void typeNames_data();
    void typeNames();
    void unknownTypeNamesWarn();
    void decoElementsStayLast();
    void movedLabelsReturnToTheEnd();
    void angleAttributeIsMinusTheRotation();
    void sameAngleTwiceMarksOnce();
    void readingAngleAttributeTurnsTheElement();
    void attributesFromAnXmlNodeStayAsWritten();
    void permissions_data();
    void permissions();
    void makeFixedReachesDescendants();
    void editedMarksSubtreeAndAncestors();
    void clearingEditedFromTheRoot();
    void deepCopy();
    void removingAndReplacingChildren();
    void childAtInvalidIndexLogs();
    void indexOfStrangerIsNotFound();
    void distributingThreePhotosIntoTwoFrames();
    void distributingWithMergeKeepsFramePicture();
    void photoQueriesOfDesignWithoutFrames();
    void backgroundPhotoFollowsCutAreas();
    void cutAreaLookup();
    void positionSort();
};

// An element that never had a children list still returns an empty one from children(), so only
// hasChildrenList() tells the two states apart.
void tst_BRDElement::newElementDefaults()
{
    const BRDElementPtr fresh = BRDElement::create();
    QVERIFY(fresh->children().isEmpty());
    QVERIFY(!fresh->hasChildrenList());
    QCOMPARE(fresh->numberOfChildren(), 0);
    QVERIFY(fresh->isEmpty());
    QCOMPARE(fresh->type(), 1);
    QCOMPARE(fresh->photoZoom(), 1.0f);
    QVERIFY(fresh->isRotatable());
    QVERIFY(!fresh->isEdited());
    QVERIFY(!fresh->hasAttributes());
}

// Types are single bits, from 1 for a page to 2048. The nameBack column exists for conf, which
// reads as a page but is written back as page_def, so the mapping is not reversible for that name.
void tst_BRDElement::typeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("nameBack");
    QTest::newRow("page") << "page_def" << 1 << "page_def";
    QTest::newRow("conf reads as page") << "conf" << 1 << "page_def";
    QTest::newRow("print") << "print_def" << 2 << "print_def";
    QTest::newRow("picture") << "picture_def" << 4 << "picture_def";
    QTest::newRow("photo") << "photo_def" << 8 << "photo_def";
    QTest::newRow("label") << "label_def" << 16 << "label_def";
    QTest::newRow("mask") << "mask" << 32 << "mask";
    QTest::newRow("cut area") << "cut_area" << 64 << "cut_area";
    QTest::newRow("deco") << "deco_def" << 128 << "deco_def";
    QTest::newRow("photobook") << "photobook_def" << 256 << "photobook_def";
    QTest::newRow("product") << "product_def" << 512 << "product_def";
    QTest::newRow("app info") << "app_info" << 1024 << "app_info";
    QTest::newRow("document elements") << "document_elements" << 2048 << "document_elements";
}

void tst_BRDElement::typeNames()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QFETCH(QString, nameBack);
    QCOMPARE(BRDElement::typeForTypeName(name), type);
    QCOMPARE(BRDElement::typeNameForType(type), nameBack);
}

// Lookup is case-sensitive, so Page_Def is unknown and gives 0; 3 is two bits at once and has no
// name. ignoreMessage has to come before the call that logs, and the test fails if the message
// does not arrive with exactly this text.
void tst_BRDElement::unknownTypeNamesWarn()
{
    QTest::ignoreMessage(QtWarningMsg, "WARNING: No typedef found for type name Page_Def");
    QCOMPARE(BRDElement::typeForTypeName(QStringLiteral("Page_Def")), 0);
    QTest::ignoreMessage(QtWarningMsg, "WARNING:No type name found for element 3");
    QVERIFY(BRDElement::typeNameForType(3).isNull());
}

// The second child is retyped to deco while it sits at index 1. Plain appending would then give
// 16, 128, 4; adding the picture has to put it before the deco element, giving 16, 4, 128. The
// label stays ahead of the picture, so adding moves only the deco element to the end.
void tst_BRDElement::decoElementsStayLast()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    page->addChild(element(BRDElement::LabelType));
    page->addChild(BRDPhotoElement::create());
    page->childAtIndex(1)->setType(BRDElement::DecoType);
    page->addChild(element(BRDElement::PictureType));
    QCOMPARE(typesOf(page->children()), (QList<int>{16, 4, 128}));
    for (const BRDElementPtr &child : page->children())
        QCOMPARE(child->parent(), page.get());
}

// Here the move does the ordering: asking for index 0 for the label still leaves it behind both
// frames. Frames do obey the index among themselves, so moving frameB to 0 gives frameB, frameA,
// label.
void tst_BRDElement::movedLabelsReturnToTheEnd()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    const BRDElementPtr label = element(BRDElement::LabelType);
    const BRDElementPtr frameA = element(BRDElement::PictureType);
    const BRDElementPtr frameB = element(BRDElement::PictureType);
    page->addChild(frameA);
    page->addChild(label);
    page->addChild(frameB);
    page->setIndexOfChild(label, 0);
    QCOMPARE(page->children(), (BRDElementList{frameA, frameB, label}));
    page->setIndexOfChild(frameB, 0);
    QCOMPARE(page->children(), (BRDElementList{frameB, frameA, label}));
}

// The rotation is brought into the range from 0 up to 360 degrees and then negated for the
// attribute: 90 is stored as -90, and -30 becomes 330 and is stored as -330. At zero there is no
// transform at all, so callers have to test the optional before using it.
void tst_BRDElement::angleAttributeIsMinusTheRotation()
{
    const BRDElementPtr frame = element(BRDElement::PictureType, {20, 20}, {10, 10});
    frame->setAngle(radians(90));
    QCOMPARE(frame->attributeForKey("angle").toInt(), -90);
    QCOMPARE(frame->angleDegrees(), 90);
    QVERIFY(frame->rotationTransformForRect(QRectF(0, 0, 10, 10)).has_value());
    QVERIFY(frame->currentRotationTransform().has_value());

    frame->setAngle(radians(-30));
    QCOMPARE(frame->attributeForKey("angle").toInt(), -330);

    frame->setAngle(0.0f);
    QCOMPARE(frame->attributeForKey("angle").toInt(), 0);
    QVERIFY(!frame->currentRotationTransform().has_value());
    QVERIFY(!frame->rotationTransformForRect(QRectF(0, 0, 10, 10)).has_value());
}

// Setting the angle an element already has must neither mark it nor post. The first call posts
// true, the clearing posts false, and the repeated angle adds nothing to the list.
void tst_BRDElement::sameAngleTwiceMarksOnce()
{
    const BRDElementPtr frame = element(BRDElement::PictureType);
    EditedSpy spy;
    frame->setAngle(radians(45));
    frame->setEdited(false);
    frame->setAngle(radians(45));
    QCOMPARE(spy.flags, (QVariantList{true, false}));
    QVERIFY(!frame->isEdited());
}

// setAttributes() only stores the strings; readAttributes() applies them. The sign is turned back
// on the way in: -90 gives 90, and 45 gives 360 - 45 = 315. The width of 30 is dropped as well,
// because the height next to it is 0.
void tst_BRDElement::readingAngleAttributeTurnsTheElement()
{
    const BRDElementPtr frame = BRDElement::create();
    frame->setAttributes({{"angle", "-90"}, {"client_h_center", "52.5"}, {"client_v_center", "20"},
                          {"client_h_size", "30"}, {"client_v_size", "0"}});
    frame->readAttributes();
    QCOMPARE(frame->angleDegrees(), 90);
    QCOMPARE(frame->center(), QPointF(52.5, 20));
    // A size with a zero value is not applied.
    QCOMPARE(frame->size(), QSizeF(0, 0));

    frame->setAttributes({{"angle", "45"}});
    frame->readAttributes();
    QCOMPARE(frame->angleDegrees(), 315);
}

// Entities are kept as they stand in the XML, so the title still reads &amp; and whoever displays
// it has to decode it. Passing a null tree clears the attributes.
void tst_BRDElement::attributesFromAnXmlNodeStayAsWritten()
{
    const XMLTreePtr document = XMLTree::treeWithData(
        "<picture_def client_h_center=\"52.5\" client_v_center=\"20\" angle=\"-90\" title=\"A &amp; B\"/>");
    QVERIFY(document);
    const BRDElementPtr frame = BRDElement::create();
    frame->setXmlTree(document->childAtIndex(0));
    QCOMPARE(frame->attributeForKey("title"), QVariant("A &amp; B"));
    frame->readAttributes();
    QCOMPARE(frame->center(), QPointF(52.5, 20));
    QCOMPARE(frame->angleDegrees(), 90);
    frame->setXmlTree(nullptr);
    QVERIFY(!frame->hasAttributes());
}

// A fix state of 1 blocks everything, -1 overrides the element's own fixed attribute, and 0 leaves
// the decision to the attributes. In no row may an element be removed that may not be changed, but
// the reverse occurs: fixed_pos and a fixed printed side forbid only removal. The comparison is by
// exact text, so 1 and True count for fixed_pos while true does not.
void tst_BRDElement::permissions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantMap>("attributes");
    QTest::addColumn<int>("fixState");
    QTest::addColumn<QVariantMap>("printAttributes");
    QTest::addColumn<bool>("changing");
    QTest::addColumn<bool>("removing");

    const QVariantMap none;
    QTest::newRow("free frame") << 4 << none << 0 << none << true << true;
    QTest::newRow("fixed 1") << 4 << QVariantMap{{"fixed", "1"}} << 0 << none << false << false;
    QTest::newRow("fixed 0") << 4 << QVariantMap{{"fixed", "0"}} << 0 << none << true << true;
    QTest::newRow("fixed 1 but all free") << 4 << QVariantMap{{"fixed", "1"}} << -1 << none << true << true;
    QTest::newRow("all fixed") << 4 << none << 1 << none << false << false;
    QTest::newRow("deco never changes") << 128 << none << 0 << none << false << false;
    QTest::newRow("fixed_pos 1") << 4 << QVariantMap{{"fixed_pos", "1"}} << 0 << none << true << false;
    QTest::newRow("fixed_pos True") << 4 << QVariantMap{{"fixed_pos", "True"}} << 0 << none << true << false;
    QTest::newRow("fixed_pos true does not block")
        << 4 << QVariantMap{{"fixed_pos", "true"}} << 0 << none << true << true;
    QTest::newRow("inside fixed layout")
        << 4 << none << 0 << QVariantMap{{"fixed_layout", "1"}} << true << false;
    QTest::newRow("inside fixed printed side")
        << 16 << none << 0 << QVariantMap{{"fixed", "1"}} << true << false;
}

// A page stands between the printed side and the subject, so the side's attributes are found only
// by climbing past the direct parent. makeFixed() is called before the subject joins the tree and
// affects the subject alone. allowsManipulation() is expected to agree with allowsRemoving() in
// every row.
void tst_BRDElement::permissions()
{
    QFETCH(int, type);
    QFETCH(QVariantMap, attributes);
    QFETCH(int, fixState);
    QFETCH(QVariantMap, printAttributes);
    QFETCH(bool, changing);
    QFETCH(bool, removing);

    const auto print = BRDPrintElement::create();
    print->setAttributes(printAttributes);
    const BRDElementPtr holder = element(BRDElement::PageType);
    print->addChild(holder);
    const BRDElementPtr subject = element(type);
    subject->setAttributes(attributes);
    subject->makeFixed(fixState);
    holder->addChild(subject);

    QCOMPARE(subject->allowsChanging(), changing);
    QCOMPARE(subject->allowsRemoving(), removing);
    QCOMPARE(subject->allowsManipulation(), removing);
    // The printed side judges itself by its own attributes only.
    QCOMPARE(print->allowsRemoving(), !printAttributes.contains("fixed"));
}

// The frame carries fixed = 1, so being free under -1 shows that the state passed down from the
// page beats the frame's own attribute.
void tst_BRDElement::makeFixedReachesDescendants()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    const BRDElementPtr frame = element(BRDElement::PictureType);
    frame->setAttributes({{"fixed", "1"}});
    page->addChild(frame);
    QVERIFY(!frame->allowsChanging());
    page->makeFixed(-1);
    QVERIFY(frame->allowsChanging());
    QCOMPARE(frame->fixState(), -1);
    page->makeFixed(1);
    QVERIFY(!page->allowsChanging());
    QVERIFY(!frame->allowsChanging());
}

// Marking spreads down to all descendants and up to all ancestors but not sideways, so the sibling
// page has to stay unmarked throughout.
void tst_BRDElement::editedMarksSubtreeAndAncestors()
{
    const BRDElementPtr root = element(BRDElement::PhotobookType);
    const BRDElementPtr page = element(BRDElement::PageType);
    const BRDElementPtr frame = element(BRDElement::PictureType);
    const BRDElementPtr sibling = element(BRDElement::PageType);
    root->addChild(page);
    root->addChild(sibling);
    page->addChild(frame);
    // Building the tree has already marked the parents; without this reset the checks below could
    // pass on old marks.
    root->setEdited(false);
    QVERIFY(!root->isEdited() && !page->isEdited() && !frame->isEdited() && !sibling->isEdited());

    EditedSpy spy;
    page->setEdited(true);
    QVERIFY(frame->isEdited());
    QVERIFY(page->isEdited());
    QVERIFY(root->isEdited());
    QVERIFY(!sibling->isEdited());
    // The subtree is marked first, and marking the frame already marks its
    // ancestors silently, so only the frame posts.
    QCOMPARE(spy.objects, (QList<const void *>{frame.get()}));
    QCOMPARE(spy.flags, (QVariantList{true}));

    // A leaf posts for itself.
    root->setEdited(false);
    spy.objects.clear();
    frame->setEdited(true);
    QCOMPARE(spy.objects, (QList<const void *>{frame.get()}));
    QVERIFY(page->isEdited() && root->isEdited() && !sibling->isEdited());

    // The page was already marked through its frame, so marking it again changes nothing and posts
    // nothing.
    spy.objects.clear();
    page->setEdited(true);
    QVERIFY(spy.objects.isEmpty());
}

// Clearing from the root empties the whole subtree, and as with marking only the leaf posts,
// although the root was marked too. An observer waiting for a notification from the root itself
// would miss this change.
void tst_BRDElement::clearingEditedFromTheRoot()
{
    const BRDElementPtr root = element(BRDElement::PageType);
    const BRDElementPtr frame = element(BRDElement::PictureType);
    root->addChild(frame);
    QVERIFY(root->isEdited());
    QVERIFY(!frame->isEdited()); // adding marks the parent, not the child
    frame->setEdited(true);
    EditedSpy spy;
    root->setEdited(false);
    QVERIFY(!root->isEdited() && !frame->isEdited());
    QCOMPARE(spy.objects, (QList<const void *>{frame.get()}));
    QCOMPARE(spy.flags, (QVariantList{false}));
}

// Copies a printed side holding a frame with a photo and checks that each level is a new object of
// the same concrete class whose parent is the new object above it. The attributes repeat the size
// and center given to the setters, so both sources agree on the geometry of the copy.
void tst_BRDElement::deepCopy()
{
    const auto print = BRDPrintElement::create();
    print->setSize({200, 100});
    print->setCenter({100, 50});
    print->setAttributes({{"tag", "2"}, {"client_h_size", "200"}, {"client_v_size", "100"},
                          {"client_h_center", "100"}, {"client_v_center", "50"}});
    const auto frame = BRDPictureElement::create();
    frame->setCenter({40, 30});
    frame->setSize({60, 40});
    frame->setAngle(radians(90));
    frame->setHidden(true);
    frame->setSelected(true);
    print->addChild(frame);
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    photo->setImagePath(QStringLiteral("/pictures/a.jpg"), false);
    print->makeFixed(-1);
    // Cleared so that the edited mark found on the copy must come from copying and not from the
    // source.
    print->setEdited(false);

    const BRDElementPtr copy = print->copy();
    QVERIFY(copy != print);
    QVERIFY(dynamic_cast<BRDPrintElement *>(copy.get()));
    QCOMPARE(copy->parent(), nullptr);
    QVERIFY(copy->isEdited());
    QCOMPARE(copy->attributeForKey("tag"), QVariant("2"));
    QCOMPARE(copy->size(), QSizeF(200, 100));
    QCOMPARE(copy->numberOfChildren(), 1);

    const BRDElementPtr frameCopy = copy->childAtIndex(0);
    QVERIFY(frameCopy != frame);
    QVERIFY(dynamic_cast<BRDPictureElement *>(frameCopy.get()));
    QCOMPARE(frameCopy->parent(), copy.get());
    QCOMPARE(frameCopy->center(), QPointF(40, 30));
    QCOMPARE(frameCopy->angleDegrees(), 90);
    // Hidden state and fix state travel with a copy while selection does not. The sequential
    // archive differs here, since it loses the fix state as well.
    QVERIFY(frameCopy->isHidden());
    QVERIFY(!frameCopy->isSelected());
    QCOMPARE(frameCopy->fixState(), -1);

    const auto photoCopy = std::dynamic_pointer_cast<BRDPhotoElement>(frameCopy->photoElement());
    QVERIFY(photoCopy);
    QVERIFY(photoCopy != photo);
    QCOMPARE(photoCopy->imagePath(), QStringLiteral("/pictures/a.jpg"));
    QCOMPARE(photoCopy->parent(), frameCopy.get());

    // The copy is independent of its source.
    frameCopy->setCenter({10, 10});
    QCOMPARE(frame->center(), QPointF(40, 30));
}

// A replacement takes over the index and the center of the child it replaces, here (30, 30)
// instead of its own (1, 1). Children that leave the tree have their parent pointer reset to null,
// so a caller may go on holding them.
void tst_BRDElement::removingAndReplacingChildren()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    const BRDElementPtr first = element(BRDElement::PictureType, {30, 30}, {10, 10});
    const BRDElementPtr second = element(BRDElement::LabelType);
    page->addChild(first);
    page->addChild(second);

    const BRDElementPtr replacement = element(BRDElement::PictureType, {1, 1}, {20, 20});
    EditedSpy spy;
    page->replaceChild(first, replacement);
    QCOMPARE(page->children(), (BRDElementList{replacement, second}));
    QCOMPARE(first->parent(), nullptr);
    QCOMPARE(replacement->parent(), page.get());
    QCOMPARE(replacement->center(), QPointF(30, 30));
    QVERIFY(replacement->photoElement()); // an empty frame gets its empty photo
    QVERIFY(spy.objects.contains(page.get()));

    page->removeChildAtIndex(1);
    QCOMPARE(second->parent(), nullptr);
    QCOMPARE(page->numberOfChildren(), 1);

    page->removeAllChildren();
    QCOMPARE(page->numberOfChildren(), 0);
    // Removing every child leaves an empty list, not an absent one, so this page differs from a
    // newly created element.
    QVERIFY(page->hasChildrenList());
}

// With one child the first invalid index is 1. The result is null plus a warning, so callers have
// to check the pointer.
void tst_BRDElement::childAtInvalidIndexLogs()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    page->addChild(element(BRDElement::LabelType));
    QTest::ignoreMessage(QtWarningMsg, "childAtIndex invalid index: 1. Count is 1");
    QCOMPARE(page->childAtIndex(1), nullptr);
}

// The not-found value is the largest 32-bit int, not -1, so testing for a negative index would
// miss it. It is returned for null, for an element without a children list and for a list that
// lacks the element.
void tst_BRDElement::indexOfStrangerIsNotFound()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    QCOMPARE(page->indexOfElement(nullptr), 0x7FFFFFFF);
    const BRDElementPtr stranger = element(BRDElement::LabelType);
    QCOMPARE(page->indexOfElement(stranger.get()), 0x7FFFFFFF);
    page->addChild(element(BRDElement::LabelType));
    QCOMPARE(page->indexOfElement(stranger.get()), 0x7FFFFFFF);
}

// The photos go to the frames in child order, and each one placed is taken out of the caller's
// list. With three photos and two frames the third remains, so the caller can pass the rest on to
// another page.
void tst_BRDElement::distributingThreePhotosIntoTwoFrames()
{
    const BRDElementPtr page = element(BRDElement::PageType, {50, 50}, {100, 100});
    const auto left = BRDPictureElement::create();
    left->setCenter({25, 50});
    left->setSize({40, 40});
    const auto right = BRDPictureElement::create();
    right->setCenter({75, 50});
    right->setSize({40, 40});
    page->addChild(left);
    page->addChild(right);
    // The frames have no photos at all yet, which counts as only empty ones.
    QVERIFY(page->hasOnlyEmptyPhotoElements());

    QList<BRDPhotoElementPtr> photos;
    for (const char *path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"}) {
        BRDPhotoElementPtr photo = BRDPhotoElement::create();
        photo->setImagePath(QString::fromLatin1(path), false);
        photo->setDisplayImageSize({400, 300});
        photos.append(photo);
    }
    const BRDPhotoElementPtr third = photos.at(2);
    page->setPhotoElements(photos, false);

    QCOMPARE(photos, (QList<BRDPhotoElementPtr>{third}));
    const auto leftPhoto = std::dynamic_pointer_cast<BRDPhotoElement>(left->photoElement());
    const auto rightPhoto = std::dynamic_pointer_cast<BRDPhotoElement>(right->photoElement());
    QCOMPARE(leftPhoto->imagePath(), QStringLiteral("/p/1.jpg"));
    QCOMPARE(rightPhoto->imagePath(), QStringLiteral("/p/2.jpg"));
    QCOMPARE(leftPhoto->parent(), left.get());
    // Each photo covers its 40 mm frame: 400 x 300 pixels fit to 53.33 x 40 mm, centred.
    QCOMPARE(leftPhoto->size().height(), 40.0);
    // The scale is the larger of 40 / 400 and 40 / 300, that is 0.1333, so the height fits exactly
    // and the width becomes 400 * 0.1333 = 53.33, overlapping the frame on both sides.
    QVERIFY(qAbs(leftPhoto->size().width() - 53.3333) < 0.001);
    // A photo's center is given in the coordinates of its frame: (20, 20) is the middle of a 40 x
    // 40 frame, while the frame itself sits at (25, 50) on the page.
    QCOMPARE(leftPhoto->center(), QPointF(20, 20));
    QVERIFY(!page->hasEmptyPhotoElements());

    // Frames beyond the list keep their content.
    QList<BRDPhotoElementPtr> one{third};
    // A frame can also receive photos directly. The photo is fetched from the frame again
    // afterwards, since leftPhoto was read before this call.
    left->setPhotoElements(one, false);
    QCOMPARE(std::dynamic_pointer_cast<BRDPhotoElement>(left->photoElement())->imagePath(), QStringLiteral("/p/3.jpg"));
    QCOMPARE(rightPhoto->imagePath(), QStringLiteral("/p/2.jpg"));
}

// With the third argument set, a photo that arrives without a picture takes over the path of the
// one it replaces. The frame ends up with a different photo object than before, so pointers to the
// old one no longer refer to what is shown.
void tst_BRDElement::distributingWithMergeKeepsFramePicture()
{
    const auto frame = BRDPictureElement::create();
    frame->setSize({40, 40});
    const BRDPhotoElementPtr current = BRDPhotoElement::create();
    frame->addChild(current);
    current->setImagePath(QStringLiteral("/p/kept.jpg"), false);
    current->setDisplayImageSize({100, 100});

    // A moving photo without picture keeps the frame's picture.
    QList<BRDPhotoElementPtr> photos{BRDPhotoElement::create()};
    frame->setPhotoElements(photos, false, true);
    QVERIFY(photos.isEmpty());
    const auto shown = std::dynamic_pointer_cast<BRDPhotoElement>(frame->photoElement());
    QVERIFY(shown && shown != current);
    QCOMPARE(shown->imagePath(), QStringLiteral("/p/kept.jpg"));
    QCOMPARE(frame->photoZoom(), 1.0f);
}

// A background photo is not counted by these queries. With no other photo present, having only
// empty photos is true while having an empty photo is false, so neither answer can be derived from
// the other.
void tst_BRDElement::photoQueriesOfDesignWithoutFrames()
{
    const BRDElementPtr page = element(BRDElement::PageType);
    page->addChild(element(BRDElement::LabelType));
    page->createBackgroundPhotoElement();
    QVERIFY(page->hasOnlyEmptyPhotoElements());
    QVERIFY(!page->hasEmptyPhotoElements());
    QVERIFY(page->allPhotoElements().isEmpty());
}

// The new background goes behind the cut areas and in front of the frames, giving 64, 8, 4 even
// though it is created last. Setting another background replaces the old one in place of adding a
// second, so the count stays at 3 and the frame stays at index 2.
void tst_BRDElement::backgroundPhotoFollowsCutAreas()
{
    const BRDElementPtr print = element(BRDElement::PrintType);
    print->addChild(element(BRDElement::CutAreaType));
    print->addChild(element(BRDElement::PictureType));
    print->createBackgroundPhotoElement();
    QCOMPARE(typesOf(print->children()), (QList<int>{64, 8, 4}));
    const BRDPhotoElementPtr background = print->backgroundPhotoElement();
    QVERIFY(background->isBackgroundImage());
    QCOMPARE(background->parent(), print.get());

    const BRDPhotoElementPtr replacement = BRDPhotoElement::create();
    print->setBackgroundPhotoElement(replacement);
    QCOMPARE(print->backgroundPhotoElement(), replacement);
    QVERIFY(replacement->isBackgroundImage());
    QCOMPARE(print->numberOfChildren(), 3);

    print->createPhotoElements();
    QVERIFY(print->childAtIndex(2)->photoElement());
    print->stripPhotoElements();
    QCOMPARE(print->childAtIndex(2)->numberOfChildren(), 0);
}

// An area is found by comparing its type attribute with the tag name of the number asked for. A
// number with a known name but no matching area is simply null, while 6 has no tag name and logs a
// warning as well.
void tst_BRDElement::cutAreaLookup()
{
    const BRDElementPtr print = element(BRDElement::PrintType);
    const BRDElementPtr front = element(BRDElement::CutAreaType);
    front->setAttribute(QStringLiteral("cover_front"), QStringLiteral("type"));
    print->addChild(front);
    QVERIFY(print->hasCutAreaElements());
    QCOMPARE(print->cutAreaElementForType(1), front);
    QCOMPARE(print->cutAreaElementForType(2), nullptr);
    QCOMPARE(BRDElement::cutAreaTypeForTagName(QStringLiteral("inner_right")), 5);
    // The tag name of the spine is cover_spine; the short form is unknown and gives 0.
    QCOMPARE(BRDElement::cutAreaTypeForTagName(QStringLiteral("spine")), 0);
    QTest::ignoreMessage(QtWarningMsg, "BRDElement - cutAreaTagNameForType not found for type 6");
    QCOMPARE(print->cutAreaElementForType(6), nullptr);
}

void tst_BRDElement::positionSort()
{
    // Equal left edges: the lower vertical edge decides.
    const BRDElementPtr wideLow = element(BRDElement::PictureType, {30, 20}, {40, 10}); // left 10, low y 15
    const BRDElementPtr narrowHigh = element(BRDElement::PictureType, {15, 10}, {10, 10}); // left 10, low y 5
    const BRDElementPtr right = element(BRDElement::PictureType, {60, 0}, {10, 10});
    BRDElementList list{right, wideLow, narrowHigh};
    BRDElement::sortElements(list, true);
    QCOMPARE(list, (BRDElementList{narrowHigh, wideLow, right}));

    // The flag reverses only the order of the left edges, 55 before 10. The two frames tied at 10
    // keep the lower vertical edge first, 5 before 15, so the result is not the mirror image of
    // the ascending list.
    BRDElement::sortElements(list, false);
    QCOMPARE(list, (BRDElementList{right, narrowHigh, wideLow}));

    // Photos sort by their frames.
    const BRDElementPtr page = element(BRDElement::PageType, {50, 50}, {100, 100});
    const auto frameA = BRDPictureElement::create();
    frameA->setCenter({80, 20});
    frameA->setSize({10, 10});
    const auto frameB = BRDPictureElement::create();
    frameB->setCenter({20, 20});
    frameB->setSize({10, 10});
    page->addChild(frameA);
    page->addChild(frameB);
    page->createPhotoElements();
    QList<BRDPhotoElementPtr> photos = page->allPhotoElements();
    // Photo centers are relative to their frames and cannot be compared across them, so the frames
    // decide: frameB starts at 20 - 5 = 15 and comes before frameA at 80 - 5 = 75, although frameA
    // was added first.
    BRDElement::sortPhotoElements(photos, true);
    QCOMPARE(photos.first()->parent(), frameB.get());
}

QTEST_GUILESS_MAIN(tst_BRDElement)
#include "tst_BRDElement.moc"
