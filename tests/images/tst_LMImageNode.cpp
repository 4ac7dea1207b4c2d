/*
 * Checks the image node tree: parent links, lazy filling, cached image records, sorted insertion
 * and title text. PreparingNode stands in for a real source and counts how often its hooks run, so
 * the tests can tell a cached answer from a fresh one. The helpers build titled nodes and
 * separators, and turn a container's children back into plain strings that can be compared with an
 * expected order. The tests share no state, since they build their own nodes.
 */
#include "images/LMDisplayImageNode.h"
#include "images/LMImageNode.h"
#include "images/LMLazyImageNode.h"
#include "images/LMSortedContainerNode.h"
#include "images/LMStyledTitle.h"

#include <QtTest>

namespace {
class PreparingNode : public LMLazyImageNode
{
public:
    // Adds its children through addChild, the same call outside code uses, so adding a child must
    // not itself start the preparation.
    void prepareChildren() override
    {
        ++prepared;
        addChild(std::make_shared<LMImageNode>());
        addChild(std::make_shared<LMImageNode>());
    }
    QVariantList collectImages() override
    {
        // The run number goes into the path, so a record tells which collection produced it: the
        // second run gives /p/2.jpg.
        ++collected;
        return {QVariantMap{{QStringLiteral("ImagePath"), QStringLiteral("/p/%1.jpg").arg(collected)}}};
    }
    bool needsToCollectImages() const override { return collectEveryTime; }
    int prepared = 0;
    int collected = 0;
    bool collectEveryTime = false;
};

std::shared_ptr<LMDisplayImageNode> titled(const QString &name)
{
    auto node = std::make_shared<LMDisplayImageNode>();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::gray);
    node->setTitle(icon, name);
    return node;
}

std::shared_ptr<LMDisplayImageNode> separator()
{
    auto node = std::make_shared<LMDisplayImageNode>();
    node->setType(LMImageNode::Separator);
    return node;
}

// Writes the children in order, with "-" for a separator. mid(2) cuts the icon's placeholder
// character and the space after it, leaving the bare name.
QStringList titles(LMImageNode &container)
{
    QStringList list;
    for (const LMImageNode::Ptr &child : container.children())
        list.append(child->nodeType() == LMImageNode::Separator ? QStringLiteral("-")
                                                               : LMDisplayImageNode::smallTitleText(*child).mid(2));
    return list;
}
} // namespace

class tst_LMImageNode : public QObject
{
    Q_OBJECT

private slots:
    void childrenAndParents();
    void lazyChildrenArePreparedOnce();
    void imageRecordsAreCachedUntilReset();
    void childrenWithoutSeparators();
    void sortedInsertion_data();
    void sortedInsertion();
    void recordsReferToTheirNodeWithoutKeepingIt();
    void titleForm();
};

void tst_LMImageNode::childrenAndParents()
{
    auto parent = std::make_shared<LMImageNode>();
    auto child = std::make_shared<LMImageNode>();
    child->setAttribute(QStringLiteral("Sea"), QStringLiteral("AlbumPath"));
    parent->addChild(child);
    // addChild ignores a node that is already a child, so the count stays at 1. insertChild below
    // makes no such check and lists the same node twice.
    parent->addChild(child);
    QCOMPARE(parent->childrenCount(), 1);
    QCOMPARE(child->parent(), parent.get());
    parent->insertChild(child, 0);
    QCOMPARE(parent->childrenCount(), 2);
    QVERIFY(!parent->childAtIndex(-1));
    QVERIFY(!parent->childAtIndex(2));
    QCOMPARE(parent->childWithValue(QStringLiteral("Sea"), QStringLiteral("AlbumPath")), child);
    QVERIFY(!parent->childWithValue(QStringLiteral("Lake"), QStringLiteral("AlbumPath")));
    QCOMPARE(parent->indexOfChild(std::make_shared<LMImageNode>()), -1);
    parent->removeAllChildren();
    QCOMPARE(parent->childrenCount(), 0);
    // The child is still held here, so its parent link must be cleared by the removal and not by
    // its destruction.
    QVERIFY(!child->parent());
    QVERIFY(!parent->keyImage());
    QVERIFY(parent->description().contains(QStringLiteral("AlbumPath")) == false);
    QVERIFY(child->description().contains(QStringLiteral("AlbumPath=Sea")));

    // A child that outlives its parent loses the link.
    auto orphan = std::make_shared<LMImageNode>();
    {
        auto shortLived = std::make_shared<LMImageNode>();
        shortLived->addChild(orphan);
    }
    QVERIFY(!orphan->parent());
}

void tst_LMImageNode::lazyChildrenArePreparedOnce()
{
    auto node = std::make_shared<PreparingNode>();
    // A child added before the first count must neither trigger the preparation nor be lost by it:
    // 1 added plus 2 prepared makes 3.
    node->addChild(std::make_shared<LMImageNode>());
    QCOMPARE(node->prepared, 0);
    QCOMPARE(node->childrenCount(), 3);
    QCOMPARE(node->childrenCount(), 3);
    QCOMPARE(node->prepared, 1);
}

void tst_LMImageNode::imageRecordsAreCachedUntilReset()
{
    auto node = std::make_shared<PreparingNode>();
    QCOMPARE(node->images(), node->images());
    QCOMPARE(node->collected, 1);
    node->resetImages();
    node->images();
    QCOMPARE(node->collected, 2);
    // The key image comes from the cached list. Had it collected again, the path would end in
    // 3.jpg and the last count below would be 5.
    QCOMPARE(node->keyImage()->value(QStringLiteral("ImagePath")).toString(), QStringLiteral("/p/2.jpg"));
    // With needsToCollectImages() true the cache is passed over, so two calls raise the count from
    // 2 to 4.
    node->collectEveryTime = true;
    node->images();
    node->images();
    QCOMPARE(node->collected, 4);
}

void tst_LMImageNode::childrenWithoutSeparators()
{
    auto node = std::make_shared<LMDisplayImageNode>();
    node->addChild(separator());
    node->addChild(titled(QStringLiteral("A")));
    node->addChild(titled(QStringLiteral("B")));
    // The count is read between changes so that a remembered value which an addition or removal
    // fails to refresh would show.
    QCOMPARE(node->childrenCountWithoutSeparators(), 2);
    node->addChild(titled(QStringLiteral("C")));
    QCOMPARE(node->childrenCountWithoutSeparators(), 3);
    // Index 1 is A, because the separator at index 0 still counts as a position.
    node->removeChild(node->childAtIndex(1));
    QCOMPARE(node->childrenCountWithoutSeparators(), 2);
    QVERIFY(!node->isRemovable());
}

void tst_LMImageNode::sortedInsertion_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("inserted");
    QTest::addColumn<QStringList>("expected");
    // B belongs before C, but it also goes ahead of the separator that stands directly before C,
    // so it joins the group of A.
    QTest::newRow("before a separator") << "folders" << QStringList{"A", "-", "C"} << QStringList{"B"}
                                        << QStringList{"A", "B", "-", "C"};
    QTest::newRow("in order") << "devices" << QStringList{"A", "C"} << QStringList{"B"} << QStringList{"A", "B", "C"};
    QTest::newRow("equal titles: new one first") << "devices" << QStringList{"A", "C"} << QStringList{"B", "B"}
                                                 << QStringList{"A", "B", "B", "C"};
    // No title sorts after Z, so it goes to the very end, past the separator.
    QTest::newRow("at the end") << "shares" << QStringList{"A", "-"} << QStringList{"Z"} << QStringList{"A", "-", "Z"};
    // Capitals sort before small letters by character code, so C lands between B and a.
    QTest::newRow("case-sensitive") << "folders" << QStringList{"B", "a"} << QStringList{"C"}
                                    << QStringList{"B", "C", "a"};
}

void tst_LMImageNode::sortedInsertion()
{
    QFETCH(QString, group);
    QFETCH(QStringList, existing);
    QFETCH(QStringList, inserted);
    QFETCH(QStringList, expected);
    auto container = LMSortedContainerNode::nodeWithName(group);
    // insertChild at the end keeps the row's order as given; only the addChild calls below look
    // for the sorted place.
    for (const QString &title : existing)
        container->insertChild(title == QLatin1String("-") ? separator() : titled(title), container->childrenCount());
    for (const QString &title : inserted)
        container->addChild(titled(title));
    QCOMPARE(titles(*container), expected);
    // A node already there is not added twice.
    container->addChild(container->childAtIndex(0));
    QCOMPARE(titles(*container), expected);
    // A node that the source list cannot show goes first.
    container->addChild(std::make_shared<LMImageNode>());
    QVERIFY(!dynamic_cast<LMDisplayNode *>(container->childAtIndex(0).get()));
}

void tst_LMImageNode::recordsReferToTheirNodeWithoutKeepingIt()
{
    // Declared outside the block so that it outlives the node. The variant must not own the node,
    // or the node would survive the block and the lookup below would still find it.
    QVariant reference;
    {
        auto node = std::make_shared<PreparingNode>();
        reference = LMImageNode::variantForNode(node);
        QCOMPARE(LMImageNode::nodeFromVariant(reference), node);
    }
    QVERIFY(!LMImageNode::nodeFromVariant(reference));
    // A variant holding some other type gives null too, so callers can pass in a value without
    // checking it first.
    QVERIFY(!LMImageNode::nodeFromVariant(QStringLiteral("not a node")));
}

void tst_LMImageNode::titleForm()
{
    auto container = LMSortedContainerNode::nodeWithName(QStringLiteral("folders"));
    const auto title = container->regularContents().value<LMStyledTitle>();
    // Untranslated, the key shows itself.
    QCOMPARE(title.name, QStringLiteral("SharedRootEntry_folders"));
    // U+FFFC, the object replacement character, holds the icon's place in the plain text.
    QCOMPARE(title.plainText(), QString(QChar(0xFFFC)) + QStringLiteral(" SharedRootEntry_folders"));
    QCOMPARE(title.pointSize, 11.0);
    QCOMPARE(title.icon.size(), QSize(16, 16));
    const auto small = container->smallContents().value<LMStyledTitle>();
    // The height is compared in device-independent pixels, so an icon drawn with more pixels for a
    // dense screen still measures 14.
    QCOMPARE(small.icon.deviceIndependentSize().height(), 14.0);
    QCOMPARE(container->tooltip(), title.plainText());
}

QTEST_MAIN(tst_LMImageNode)
#include "tst_LMImageNode.moc"
