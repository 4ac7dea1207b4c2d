/*
 * Checks that catalogue definitions turn into the right tree of product nodes, with the right
 * attributes, designs and information. Most cases read the fixture catalogue into a local root,
 * look a node up by its dotted path and compare what it holds; others write a small definitions
 * file or hand two XML elements straight to the merge. Each case reads its own tree, so the ones
 * that rotate pictures or set up calendar titles do not disturb the rest. Calendar titles need a
 * second step after reading, and that step has its own case.
 */
#include <QtTest/QtTest>

#include "BuildSettings.h"
#include "helpers/LMConfiguration.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/XMLTree.h"
#include "designer/BRDElement.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProductDesign.h"
#include "model/product/BRProductReader.h"
#include "support/TestSupport.h"

namespace {
QString catalogue(const QString &file)
{
    return testsupport::fixturePath(QStringLiteral("product/Catalogue/") + file);
}

// Only the definitions file can be exchanged; the product information stays the same. That lets
// the plain and the scrambled definitions be compared with nothing else differing.
BRProductPtr readFixture(const QString &definitions = QStringLiteral("products.xml"))
{
    return BRProduct::productWithContentsOfFile(catalogue(definitions), catalogue(QStringLiteral("productinfo.xml")));
}

// Appends a node before its children, depth first, so the resulting list pins the order of
// siblings as well as the set of paths. The node must not be null.
void collectPaths(const BRProductPtr &node, QStringList &into)
{
    into.append(node->productIDPath());
    for (const BRProductPtr &child : node->children())
        collectPaths(child, into);
}

// Everything a reader puts into a node, without the node's address.
void collectContent(const BRProductPtr &node, QStringList &into)
{
    // The attributes are a QVariantMap, which iterates in key order, so two nodes with equal
    // attributes give the same text however they were filled.
    QStringList attributes;
    for (auto it = node->attributes().cbegin(); it != node->attributes().cend(); ++it)
        attributes.append(it.key() + u'=' + it.value().toString());
    // Only a design of the node's own is written out; a node that shares one leaves the field
    // empty. The comparison therefore also notices when a design has moved between a product and
    // its variants.
    into.append(node->productIDPath() + u' ' + attributes.join(u',') + u' ' + node->categoryName() + u' '
                + (node->hasOwnDesign() ? node->design()->xml() : QString()) + u' '
                + node->infoAttributes().value(QStringLiteral("image")).toString());
    for (const BRProductPtr &child : node->children())
        collectContent(child, into);
}

// The month is padded to two digits: 4 gives m04.jpg, and 0 gives m00.jpg, the picture of the
// title page.
QString monthPicture(int month)
{
    return QStringLiteral("{Data}\\cal\\m%1.jpg").arg(month, 2, 10, QLatin1Char('0'));
}

// Child 0 of the parsed document is the outermost element. Text that does not parse gives null,
// which the callers here do not expect: they pass well-formed snippets.
XMLTreePtr element(const QByteArray &xml)
{
    const XMLTreePtr document = XMLTree::treeWithData(xml);
    return document ? document->childAtIndex(0) : nullptr;
}
} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data supplies
// the rows, and the slot of the same name without that ending then runs once for each row.
class tst_BRProductReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeShape();
    void plainAndScrambledAgree();
    void unreadableDefinitions_data();
    void unreadableDefinitions();
    void missingInformationIsNoError();
    void linksMergeWithTheirMasters();
    void mergeText_data();
    void mergeText();
    void placeholderAndOverrides();
    void copyItems_data();
    void copyItems();
    void copyItemFindsOnlyBelowProducts();
    void designsGiveOptionsPatternsAndColours();
    void subgroupAndNestedGroup();
    void information_data();
    void information();
    void calendarTitles_data();
    void calendarTitles();
    void elementTreeIsBuiltOnceUntilChanged();
};

// When initTestCase fails, Qt Test runs none of the test functions, so a wrong key shows up as
// this one failure and not as a confusing mismatch in the scrambled data.
void tst_BRProductReader::initTestCase()
{
    // A scrambled-file test must not depend on an edition's keys.
    QCOMPARE(LMConfiguration::shared()->generalKey(), QString::fromLatin1(buildsettings::generalKey));
}

void tst_BRProductReader::treeShape()
{
    const BRProductPtr root = readFixture();
    QVERIFY(root);
    QStringList paths;
    collectPaths(root, paths);
    // Groups carry the root in their path, but nodes below a group start from the group's id:
    // root.Prints is followed by Prints.Classic, not by root.Prints.Classic. The lookups in the
    // other cases rely on this form.
    const QStringList expected{
        "root",
        "root.Prints", "Prints.Classic", "Prints.Classic.10x15", "Prints.Classic.13x18",
        "root.Poster", "Poster.Large", "Poster.Large.A2",
        "root.Calendars", "Calendars.Wall", "Calendars.Wall.A4", "Calendars.Wall.A4feb", "Calendars.Wall.A4blue",
        "Calendars.Desk", "Calendars.Desk.Apr", "Calendars.Desk.Jul",
        "root.PhotoBooks", "PhotoBooks.Softcover", "PhotoBooks.Softcover.24", "PhotoBooks.Softcover.48",
        "root.Gifts", "Gifts.Cards", "Gifts.Cards.Folded", "Gifts.Mug"};
    QCOMPARE(paths, expected);
    // Each path must be found in upper and in lower case, so two ids that differ only in case
    // could not be told apart by a lookup.
    for (const QString &path : expected) {
        QVERIFY2(root->childForProductIDPath(path.toUpper()), qPrintable(path));
        QVERIFY2(root->childForProductIDPath(path.toLower()), qPrintable(path));
    }
}

void tst_BRProductReader::plainAndScrambledAgree()
{
    const QByteArray plain = testsupport::readFile(catalogue(QStringLiteral("products.xml")));
    const QByteArray scrambled = testsupport::readFile(catalogue(QStringLiteral("Products.dat")));
    QVERIFY(scrambled.startsWith("TMCr"));
    // Encrypting products.xml again must give Products.dat byte for byte. The encrypter therefore
    // has to be deterministic for a given key, and a change to products.xml needs Products.dat to
    // be made anew.
    QCOMPARE(scrambled, LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
                            plain, QString::fromLatin1(buildsettings::generalKey)));

    QStringList fromPlain, fromScrambled;
    collectContent(readFixture(), fromPlain);
    const BRProductPtr root = readFixture(QStringLiteral("Products.dat"));
    QVERIFY(root);
    collectContent(root, fromScrambled);
    QCOMPARE(fromScrambled, fromPlain);
}

void tst_BRProductReader::unreadableDefinitions_data()
{
    QTest::addColumn<QByteArray>("content");
    // A null array stands for a file that is never written; the test tells it from an empty one
    // with isNull.
    QTest::newRow("missing") << QByteArray();
    // Neither tag is closed, so the parser has to refuse the text although it begins like a proper
    // definitions file.
    QTest::newRow("not XML") << QByteArray("<productsdef><group id=\"a\">");
}

void tst_BRProductReader::unreadableDefinitions()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.xml"));
    // Testing isEmpty here would be wrong for a later row with an empty but non-null array: such a
    // row should write an empty file, which is another case than no file.
    if (!content.isNull())
        QVERIFY(testsupport::writeFile(path, content));
    QCOMPARE(BRProduct::productWithContentsOfFile(path, catalogue(QStringLiteral("productinfo.xml"))), nullptr);
}

void tst_BRProductReader::missingInformationIsNoError()
{
    const BRProductPtr root =
        BRProduct::productWithContentsOfFile(catalogue(QStringLiteral("products.xml")), QStringLiteral("/nonexistent"));
    QVERIFY(root);
    // With the information file present this same node has an image and a description, as the
    // first row of information_data shows, so an empty map here comes from the missing file.
    QVERIFY(root->childForProductIDPath(QStringLiteral("Prints.Classic"))->infoAttributes().isEmpty());
}

void tst_BRProductReader::linksMergeWithTheirMasters()
{
    const BRProductPtr root = readFixture();
    const BRProductPtr small = root->childForProductIDPath(QStringLiteral("Prints.Classic.10x15"));
    // The whole map is compared, so a leftover of the merge such as mref or orgname would fail
    // here.
    QCOMPARE(small->attributes(), (QVariantMap{{"id", "10x15"}, {"dispname", "{print}"}, {"paper", "matte"}}));
    // The pattern reached the design; the node keeps the link's own pattern.
    const BRProductPtr large = root->childForProductIDPath(QStringLiteral("Prints.Classic.13x18"));
    QCOMPARE(large->attribute(QStringLiteral("oldpattern")), QStringLiteral("152"));
    QCOMPARE(large->attribute(QStringLiteral("newpattern")), QStringLiteral("178"));
    QCOMPARE(large->attribute(QStringLiteral("paper")), QStringLiteral("glossy"));
    QVERIFY(large->design()->xml().contains(QStringLiteral("client_h_size=\"178\"")));
    QVERIFY(!large->design()->xml().contains(QStringLiteral("152")));
    // The sibling still holds 152, so replacing 152 by 178 for 13x18 must work on a separate text
    // and not on one that both sizes share.
    QVERIFY(small->design()->xml().contains(QStringLiteral("client_h_size=\"152\"")));
    // A link to an unknown master is skipped.
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Prints.Classic.lost")), nullptr);
}

void tst_BRProductReader::mergeText_data()
{
    QTest::addColumn<QByteArray>("link");
    QTest::addColumn<QByteArray>("expected");
    // The merged element takes its name from orgname, and mid, orgname and the link's mref are
    // gone from the result. AA stands in an attribute of the master and in one of its child, so a
    // replacement has to reach both levels.
    const QByteArray master =
        "<master mid=\"m\" orgname=\"item\" a=\"1\" c=\"AA\"><conf p=\"AA\"/></master>";
    // Rows are streamed in the order the columns are added: link, expected, master. Moving this
    // line up means reordering the values of each row.
    QTest::addColumn<QByteArray>("master");
    // Attribute a is in both elements and ends as the link's 2, not the master's 1; b comes from
    // the link and c from the master.
    QTest::newRow("link attributes win, master children first")
        << QByteArray("<link mref=\"m\" a=\"2\" b=\"3\"><x/></link>")
        << QByteArray("<item c=\"AA\" a=\"2\" b=\"3\"><conf p=\"AA\" /><x /></item>") << master;
    // AA becomes BB in c and in the child's p, yet oldpattern still reads AA: the replacement must
    // not run over the link's own attributes.
    QTest::newRow("pattern replaced, its own record kept")
        << QByteArray("<link mref=\"m\" oldpattern=\"AA\" newpattern=\"BB\"/>")
        << QByteArray("<item a=\"1\" c=\"BB\" newpattern=\"BB\" oldpattern=\"AA\"><conf p=\"BB\" /></item>") << master;
    QTest::newRow("pattern not found leaves the text")
        << QByteArray("<link mref=\"m\" oldpattern=\"ZZ\" newpattern=\"BB\"/>")
        << QByteArray("<item a=\"1\" c=\"AA\" newpattern=\"BB\" oldpattern=\"ZZ\"><conf p=\"AA\" /></item>") << master;
}

void tst_BRProductReader::mergeText()
{
    QFETCH(QByteArray, link);
    QFETCH(QByteArray, master);
    QFETCH(QByteArray, expected);
    // The link comes first and the master second; swapped, the master's attributes would be
    // treated as the overriding ones.
    const XMLTreePtr merged = BRProductReader::mergeXML(element(link), element(master));
    QVERIFY(merged);
    // Attribute order follows the dictionaries: compare as parsed elements.
    const XMLTreePtr wanted = element(expected);
    QCOMPARE(merged->name(), wanted->name());
    QCOMPARE(merged->attributes(), wanted->attributes());
    QCOMPARE(merged->count(), wanted->count());
    // Children are compared as text, which does depend on attribute order. The children in the
    // rows have one attribute at most; one with more could fail on order alone.
    for (int i = 0; i < wanted->count(); ++i)
        QCOMPARE(merged->childAtIndex(i)->xml(), wanted->childAtIndex(i)->xml());
}

void tst_BRProductReader::placeholderAndOverrides()
{
    const BRProductPtr root = readFixture();
    const BRProductPtr desk = root->childForProductIDPath(QStringLiteral("Calendars.Desk"));
    // A failed comparison leaves the function, so the two index lookups below run only when both
    // children exist.
    QCOMPARE(desk->children().size(), 2);
    const BRProductPtr april = desk->childAtIndex(0);
    const BRProductPtr july = desk->childAtIndex(1);
    QVERIFY(april != july);
    // Each month needs a design of its own, since rotating a shared one for April would turn
    // July's pictures as well.
    QVERIFY(april->design() != july->design());
    QCOMPARE(april->attribute(QStringLiteral("calmonth")), QStringLiteral("4"));
    QCOMPARE(april->attribute(QStringLiteral("calindivmonthsmask")), QStringLiteral("1"));
    QCOMPARE(july->attribute(QStringLiteral("copy")), QStringLiteral("1"));
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Calendars.Desk.xxx")), nullptr);
    // Rotated 3 and 6 times from January: page i shows month i + rotations.
    for (int page = 1; page <= 12; ++page) {
        // For April, page 1 gives (1 + 2) % 12 + 1 = 4, page 9 gives 12, and page 10 wraps to 1.
        // For July, page 1 gives 7 and page 7 wraps to 1.
        QCOMPARE(april->design()->backgroundPicturePath(page), monthPicture((page + 2) % 12 + 1));
        QCOMPARE(july->design()->backgroundPicturePath(page), monthPicture((page + 5) % 12 + 1));
    }
    // Page 0 is the title page and takes no part in the rotation, which moves only pages 1 to 12.
    QCOMPARE(april->design()->backgroundPicturePath(0), monthPicture(0));
    // The override before any placeholder placed nothing.
    QCOMPARE(root->childForProductIDPath(QStringLiteral("root.Prints"))->children().size(), 1);
}

void tst_BRProductReader::copyItems_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("rotations");
    QTest::addColumn<QString>("folder");
    QTest::newRow("the original") << "Calendars.Wall.A4" << 0 << "cal";
    // From November to February is 2 - 11 = -9, and adding 12 makes it 3 steps forward. Page 1
    // then shows m04, and page 10 wraps round to m01.
    QTest::newRow("November to February: 2 + 12 - 11") << "Calendars.Wall.A4feb" << 3 << "cal";
    // With no rotation, each page keeps its month number and only the folder differs, so this row
    // shows a pattern replacement by itself.
    QTest::newRow("same month, new pictures") << "Calendars.Wall.A4blue" << 0 << "calblue";
}

void tst_BRProductReader::copyItems()
{
    QFETCH(QString, path);
    QFETCH(int, rotations);
    QFETCH(QString, folder);
    const BRProductPtr root = readFixture();
    const BRProductPtr calendar = root->childForProductIDPath(path);
    QVERIFY(calendar);
    // A title page and twelve months make 13. The loop starts at 1 because the title picture does
    // not follow the month rule.
    QCOMPARE(calendar->design()->numberOfPages(), 13);
    for (int page = 1; page <= 12; ++page) {
        const int month = (page - 1 + rotations) % 12 + 1;
        QCOMPARE(calendar->design()->backgroundPicturePath(page),
                 QStringLiteral("{Data}\\%1\\m%2.jpg").arg(folder).arg(month, 2, 10, QLatin1Char('0')));
    }
    QCOMPARE(calendar->categoryName(), QStringLiteral("Calendars"));
}

void tst_BRProductReader::copyItemFindsOnlyBelowProducts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("products.xml"));
    // The copyitem stands directly in the group, so its source is sought as root.Poster.Large. The
    // product's path is Poster.Large, hence nothing is found and no orphan is added.
    QVERIFY(testsupport::writeFile(path, "<productsdef><group id=\"Poster\"><product id=\"Large\"/>"
                                         "<copyitem copyfrom=\"Large\" id=\"orphan\"/></group></productsdef>"));
    // This has to be set before the read and must match the reader's warning letter for letter. Qt
    // Test also fails the case if the expected message never comes.
    QTest::ignoreMessage(QtWarningMsg,
                         "WARNING: COuld not copy product from id: root.Poster.Large. Product with this ID not found");
    const BRProductPtr root = BRProduct::productWithContentsOfFile(path, {});
    QCOMPARE(root->childForProductIDPath(QStringLiteral("root.Poster"))->children().size(), 1);
}

void tst_BRProductReader::designsGiveOptionsPatternsAndColours()
{
    const BRProductPtr root = readFixture();
    const BRProductPtr book = root->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover"));
    QCOMPARE(book->attribute(QStringLiteral("option_name")), QStringLiteral("binding"));
    QCOMPARE(book->attribute(QStringLiteral("option_value")), QStringLiteral("soft"));
    QCOMPARE(book->attribute(QStringLiteral("oldpattern")), QStringLiteral("hard"));
    QCOMPARE(book->attribute(QStringLiteral("newpattern")), QStringLiteral("soft"));
    // The match is on raw text, so it holds only while the two sizes are written before viewcolor.
    QVERIFY(book->design()->xml().contains(QStringLiteral("<picture_def client_h_size=\"100\" client_v_size=\"100\" viewcolor=\"$00ff00\"")));
    // Its variants share its design.
    QCOMPARE(root->childForProductIDPath(QStringLiteral("PhotoBooks.Softcover.48"))->design(), book->design());
    // A frame takes its node's colour, else the parent's.
    const auto frameColour = [&](const QString &path) {
        // The picture_def must exist in the design, as the result of the search is used without a
        // check.
        return root->childForProductIDPath(path)->design()->xmlTree()->descendentNamed(QStringLiteral("picture_def"))
            ->attributeNamed(QStringLiteral("viewcolor"));
    };
    QCOMPARE(frameColour(QStringLiteral("Prints.Classic.10x15")), QStringLiteral("$0000ff"));
    QCOMPARE(frameColour(QStringLiteral("Prints.Classic.13x18")), QStringLiteral("$ff0000"));
    // isNull is stricter than isEmpty: a colour that is empty but not null would fail here.
    QVERIFY(frameColour(QStringLiteral("Poster.Large.A2")).isNull());
}

void tst_BRProductReader::subgroupAndNestedGroup()
{
    const BRProductPtr root = readFixture();
    const BRProductPtr books = root->childForProductIDPath(QStringLiteral("root.PhotoBooks"));
    QCOMPARE(books->attributes(),
             (QVariantMap{{"id", "PhotoBooks"}, {"edit", "PhotoBooks"}, {"pages_min", "24"}}));
    // The inner group renamed the outer group's category name.
    const BRProductPtr gifts = root->childForProductIDPath(QStringLiteral("root.Gifts"));
    QCOMPARE(gifts->categoryName(), QStringLiteral("Cards"));
    // Gifts.Mug stands beside Gifts.Cards and not inside it, yet it carries the inner group's
    // name, because the rename applies to the outer group as a whole.
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Gifts.Mug"))->categoryName(), QStringLiteral("Cards"));
    QCOMPARE(root->childForProductIDPath(QStringLiteral("Calendars.Desk.Apr"))->categoryName(),
             QStringLiteral("Calendars"));
}

void tst_BRProductReader::information_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantMap>("info");
    QTest::newRow("image without extension gets png")
        << "Prints.Classic"
        << QVariantMap{{"image", "classic.png"}, {"description", "Classic prints on paper"}};
    QTest::newRow("image from its path, kept extension")
        << "Calendars.Wall" << QVariantMap{{"image", "wall.jpg"}, {"compatibility_ids", "WallOld"}};
    // Information ids are matched with their case, unlike paths, which childForProductIDPath finds
    // in upper or lower case.
    QTest::newRow("ids compare exactly") << "Calendars.Desk" << QVariantMap{};
    // Counting the root as 0, Prints.Classic is at depth 2 and gets information, while
    // PhotoBooks.Softcover.24 is at depth 3 and stays empty. Groups, at depth 1, stay empty too.
    QTest::newRow("no information below depth 2") << "PhotoBooks.Softcover.24" << QVariantMap{};
    QTest::newRow("groups get none") << "root.PhotoBooks" << QVariantMap{};
}

void tst_BRProductReader::information()
{
    QFETCH(QString, path);
    QFETCH(QVariantMap, info);
    const BRProductPtr root = readFixture();
    QCOMPARE(root->childForProductIDPath(path)->infoAttributes(), info);
}

void tst_BRProductReader::calendarTitles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("inherited title") << "Calendars.Wall.A4" << "{Data}\\cal\\title.jpg";
    QTest::newRow("title follows the pattern") << "Calendars.Wall.A4blue" << "{Data}\\calblue\\title.jpg";
    // The same m00.jpg is there after reading alone, as placeholderAndOverrides shows, so the
    // title step must leave a calendar without a title untouched.
    QTest::newRow("no title: title page kept") << "Calendars.Desk.Apr" << "{Data}\\cal\\m00.jpg";
}

void tst_BRProductReader::calendarTitles()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    const BRProductPtr root = readFixture();
    // Titles are placed by this separate step, which gets the group and has to reach the calendars
    // two levels below it. It must run before page 0 is looked at.
    BRProductReader::setupCalendars(root->childForProductIDPath(QStringLiteral("root.Calendars")));
    const BRProductPtr calendar = root->childForProductIDPath(path);
    QCOMPARE(calendar->design()->backgroundPicturePath(0), title);
}

void tst_BRProductReader::elementTreeIsBuiltOnceUntilChanged()
{
    const BRProductPtr root = readFixture();
    const BRProductDesignPtr design = root->childForProductIDPath(QStringLiteral("Calendars.Wall.A4"))->design();
    const BRDElementPtr first = design->element();
    QVERIFY(first);
    QCOMPARE(first->type(), int(BRDElement::PageType));
    // One child for each of the 13 pages, the title page included.
    QCOMPARE(first->numberOfChildren(), 13);
    QCOMPARE(first->attributeForKey(QStringLiteral("client_h_size")).toString(), QStringLiteral("297"));
    QCOMPARE(design->element(), first);
    // Rotating changes the pictures, so the design has to drop the tree it built. Holding first
    // keeps the old tree alive, so the new one cannot land at the same address and look unchanged.
    design->rotateMonthPictures(1);
    const BRDElementPtr rotated = design->element();
    QVERIFY(rotated && rotated != first);
}

QTEST_GUILESS_MAIN(tst_BRProductReader)
#include "tst_BRProductReader.moc"
