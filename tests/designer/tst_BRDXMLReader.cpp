/*
 * Feeds small design documents to BRDXMLReader and checks the element tree, or the refusal, that
 * comes back. Most tests pass a byte string or a fixture to elementWithXMLData, then cast the
 * children to their classes and compare attributes, geometry and text. The second argument decides
 * how templates behave: with a master dictionary, links are merged with their masters, while with
 * nullptr they yield no elements. initTestCase has to come first, since it builds a temporary
 * application bundle in which paths starting with {Data} are resolved. Other tests guard against
 * hostile sizes: deep nesting, huge label texts, self-referring masters, and edited marking that
 * grows faster than the tree.
 */
#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include <functional>

#include "designer/BRDArchiver.h"
#include "designer/BRDCutAreaElement.h"
#include "designer/BRDPageElement.h"
#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "helpers/XMLTree.h"
#include "platform/Bundle.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

// Qt Test finds the tests through the private slots, so a new test must be declared there to run.
// A slot whose name ends in _data fills the table for the slot of the same name, which then runs
// once for each row.
class tst_BRDXMLReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void kindsByElementName_data();
    void kindsByElementName();
    void centreNeedsBothValues();
    void backgroundPhotoOutsideFrames();
    void linksMergeWithTheirMasters();
    void linksNeedTheMasterDictionary();
    void overridesPlaceCopiesOfTheKeptElement();
    void overridesWithoutCopyShareTheLastValues();
    void fileElementGivesThePicture_data();
    void fileElementGivesThePicture();
    void damagedDesignsAreRejected_data();
    void damagedDesignsAreRejected();
    void deeplyNestedLabelTextIsRead();
    void longLabelTextIsCut_data();
    void longLabelTextIsCut();
    void readTreeIsTheAddedTree();
    void readingWorkGrowsWithTheTree();
    void selfReferringTemplatesEnd();
    void unescapesEntities_data();
    void unescapesEntities();

private:
    // Removed from disk together with the test object, so the bundle path set in initTestCase
    // stays valid for the whole run.
    QTemporaryDir m_bundle;
    // Folder that {Data} stands for in these tests; it takes the place of %1 in the expected
    // picture paths.
    QString m_resources;
};

// Qt Test calls this once before the first test. A QVERIFY that fails here keeps the other tests
// from running, so none of them meets a half-built bundle.
void tst_BRDXMLReader::initTestCase()
{
    m_resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Backgrounds")));
    QImage paper(30, 40, QImage::Format_RGB32);
    paper.fill(Qt::white);
    // The blank and the ampersand in the name are deliberate: the design has to write the name as
    // "paper &amp; ink.png", so the path only matches this file once the entity is decoded.
    QVERIFY(paper.save(m_resources + QStringLiteral("/Backgrounds/paper & ink.png")));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
}

// Class and type are separate columns because neither determines the other. BRDPhotoElement serves
// both photos (8) and decorations (128), and type 1 belongs to a BRDPageElement as well as to the
// plain BRDElement read from conf.
void tst_BRDXMLReader::kindsByElementName_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::newRow("page") << QByteArray("<page_def/>") << "BRDPageElement" << 1;
    QTest::newRow("catalogue design") << QByteArray("<conf/>") << "BRDElement" << 1;
    QTest::newRow("printed side") << QByteArray("<print_def/>") << "BRDPrintElement" << 2;
    QTest::newRow("frame") << QByteArray("<picture_def/>") << "BRDPictureElement" << 4;
    QTest::newRow("photo") << QByteArray("<photo_def/>") << "BRDPhotoElement" << 8;
    QTest::newRow("label") << QByteArray("<label_def/>") << "BRDTextElement" << 16;
    QTest::newRow("mask") << QByteArray("<mask/>") << "BRDMaskElement" << 32;
    QTest::newRow("cut area") << QByteArray("<cut_area/>") << "BRDCutAreaElement" << 64;
    QTest::newRow("decoration") << QByteArray("<deco_def/>") << "BRDPhotoElement" << 128;
    QTest::newRow("book") << QByteArray("<photobook_def/>") << "BRDElement" << 256;
    QTest::newRow("product") << QByteArray("<product_def/>") << "BRDElement" << 512;
    QTest::newRow("document") << QByteArray("<document_elements/>") << "BRDElement" << 2048;
}

void tst_BRDXMLReader::kindsByElementName()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, kind);
    QFETCH(int, type);
    const BRDElementPtr element = BRDXMLReader::elementWithXMLData(xml, nullptr);
    QVERIFY(element);
    QCOMPARE(element->archiveClassName(), kind);
    QCOMPARE(element->type(), type);
    // The element handed back is the root of its tree, so callers can add it to a tree of their
    // own without detaching it first.
    QVERIFY(!element->parent());
}

// A zero in either value counts as no centre at all. The first page names 0 and 20 and ends up at
// (0, 0), not at (0, 20); the second names 5 and 20 and gets both.
void tst_BRDXMLReader::centreNeedsBothValues()
{
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(
        "<print_def><page_def client_h_center=\"0\" client_v_center=\"20\"/>"
        "<page_def client_h_center=\"5\" client_v_center=\"20\"/></print_def>",
        nullptr);
    QVERIFY(print);
    QCOMPARE(print->childAtIndex(0)->center(), QPointF(0, 0));
    QCOMPARE(print->childAtIndex(1)->center(), QPointF(5, 20));
}

// What makes a photo the background is its place in the tree, not an attribute: the two photo_def
// elements are identical, but one lies directly on the printed side and the other inside a frame.
void tst_BRDXMLReader::backgroundPhotoOutsideFrames()
{
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(
        "<print_def><photo_def/><picture_def><photo_def/></picture_def></print_def>", nullptr);
    QVERIFY(print);
    const auto background = std::dynamic_pointer_cast<BRDPhotoElement>(print->childAtIndex(0));
    const auto framed = std::dynamic_pointer_cast<BRDPhotoElement>(print->childAtIndex(1)->childAtIndex(0));
    QVERIFY(background && framed);
    QVERIFY(background->isBackgroundImage());
    QVERIFY(!framed->isBackgroundImage());
}

void tst_BRDXMLReader::linksMergeWithTheirMasters()
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("designxml/templates.xml")));
    // Empty on purpose. The masters are defined in the design itself, and passing a dictionary,
    // even one without entries, is what lets the links find them; compare
    // linksNeedTheMasterDictionary.
    const BRDMasterDictionary masters;
    const BRDElementPtr product = BRDXMLReader::elementWithXMLData(data, &masters);
    QVERIFY(product);
    QVERIFY(masters.isEmpty()); // the caller's dictionary is read, never changed
    const BRDElementPtr print = product->childAtIndex(0);
    QCOMPARE(print->numberOfChildren(), 3); // the link to an unknown master comes to nothing
    const auto frame = std::dynamic_pointer_cast<BRDPictureElement>(print->childAtIndex(0));
    QVERIFY(frame);
    QCOMPARE(frame->attributeForKey("a").toString(), QStringLiteral("2"));
    QCOMPARE(frame->attributeForKey("b").toString(), QStringLiteral("3"));
    QCOMPARE(frame->attributeForKey("keep").toString(), QStringLiteral("m"));
    // mref and oldpattern only steer the merge. If they stayed on the merged frame they would be
    // written out again as if they were properties of the frame.
    QVERIFY(!frame->attributeForKey("mref").isValid());
    QVERIFY(!frame->attributeForKey("oldpattern").isValid());
    QCOMPARE(frame->size(), QSizeF(40, 30));
    QCOMPARE(frame->center(), QPointF(20, 20));
    QCOMPARE(frame->numberOfChildren(), 2);
    QCOMPARE(frame->childAtIndex(0)->type(), int(BRDElement::PhotoType));
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(frame->childAtIndex(1));
    QVERIFY(label);
    QCOMPARE(label->contents(), QStringLiteral("Ymas for Y"));
}

// Same fixture as above, but without a dictionary. Reading still succeeds and the printed side is
// there; only the frames that would come from links are absent, so a caller gets no error to tell
// it that templates were skipped.
void tst_BRDXMLReader::linksNeedTheMasterDictionary()
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("designxml/templates.xml")));
    const BRDElementPtr product = BRDXMLReader::elementWithXMLData(data, nullptr);
    QVERIFY(product);
    QCOMPARE(product->childAtIndex(0)->childrenWithType(BRDElement::PictureType, false).size(), 0);
}

// An override places the element kept aside earlier, changed by the values it names. Here each
// placement is an element of its own, so the first keeps its centre at x 30 when the second moves
// to x 60.
void tst_BRDXMLReader::overridesPlaceCopiesOfTheKeptElement()
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("designxml/templates.xml")));
    const BRDMasterDictionary masters;
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(data, &masters)->childAtIndex(0);
    const BRDElementPtr first = print->childAtIndex(1);
    const BRDElementPtr second = print->childAtIndex(2);
    QVERIFY(first != second);
    QCOMPARE(first->center(), QPointF(30, 40));
    QCOMPARE(second->center(), QPointF(60, 40)); // values not named again stay from the previous override
    QVERIFY(!first->attributeForKey("missing").isValid());
    QCOMPARE(first->size(), QSizeF(20, 8));
}

// The label with the id "xxx" is kept aside and not placed itself, so the two overrides give two
// children, not three. Without a copy, both children show the state after the last override: the
// first was set to 5, the second to 9, and both now report 9. No dictionary is needed for this,
// unlike for links.
void tst_BRDXMLReader::overridesWithoutCopyShareTheLastValues()
{
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(
        "<print_def><label_def id=\"xxx\" client_h_center=\"1\" client_v_center=\"1\"/>"
        "<override client_h_center=\"5\"/><override client_h_center=\"9\"/></print_def>",
        nullptr);
    QVERIFY(print);
    QCOMPARE(print->numberOfChildren(), 2);
    QCOMPARE(print->childAtIndex(0)->center().x(), 9.0);
    QCOMPARE(print->childAtIndex(1)->center().x(), 9.0);
}

// Which of the two names of a file element wins. A {Data} path is resolved to the bundle and also
// kept, with its backslashes, as the path for storage. A bare name such as a.jpg gives way to the
// absolute original, and an absolute filename is enough alone; in both of these cases the path for
// storage stays empty.
void tst_BRDXMLReader::fileElementGivesThePicture_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("storage");
    QTest::newRow("data path wins over the original")
        << "<file filename=\"{Data}\\Backgrounds\\paper &amp; ink.png\" originalFilename=\"/old/a.png\"/>"
        << "%1/Backgrounds/paper & ink.png" << "{Data}\\Backgrounds\\paper & ink.png";
    QTest::newRow("stored name with absolute original")
        << "<file filename=\"a.jpg\" originalFilename=\"/pictures/Tom &amp; Jerry.jpg\"/>"
        << "/pictures/Tom & Jerry.jpg" << "";
    QTest::newRow("only a file name") << "<file filename=\"/pictures/b.jpg\"/>" << "/pictures/b.jpg" << "";
}

void tst_BRDXMLReader::fileElementGivesThePicture()
{
    QFETCH(QString, file);
    QFETCH(QString, picture);
    QFETCH(QString, storage);
    // The same file element goes in twice, because arg() replaces both occurrences of %1: once
    // inside the photo, where it must set the picture, and once directly in the frame, where it
    // must add nothing.
    const BRDElementPtr frame = BRDXMLReader::elementWithXMLData(
        QStringLiteral("<picture_def><photo_def>%1</photo_def>%1</picture_def>").arg(file).toUtf8(), nullptr);
    QVERIFY(frame);
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->childAtIndex(0));
    QVERIFY(photo);
    // Rows without %1 name pictures outside the bundle and pass through arg() unchanged.
    QCOMPARE(photo->imagePath(), picture.arg(m_resources));
    QCOMPARE(photo->imagePathForStorage(), storage);
    QCOMPARE(frame->numberOfChildren(), 1); // a file outside a photo is ignored
}

// Rows of two sorts: input that is not well-formed XML, and well-formed XML that leaves no element
// to return. An element with the id "xxx" belongs to the second sort, because it is only kept for
// later overrides and never placed.
void tst_BRDXMLReader::damagedDesignsAreRejected_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("page_def");
    QTest::newRow("cut off") << QByteArray("<page_def><print_def tag=\"1\">");
    QTest::newRow("unknown element") << QByteArray("<design/>");
    QTest::newRow("only a kept element") << QByteArray("<page_def id=\"xxx\"/>");
    QTest::newRow("application information only") << QByteArray("<app_info/>");
    // 5,000 pages inside each other are well-formed, so it is the depth that has to be refused.
    // Contrast deeplyNestedLabelTextIsRead, where ten times that depth is accepted because the
    // nesting lies within a label's text.
    QByteArray deep;
    for (int i = 0; i < 5000; ++i)
        deep += "<page_def>";
    for (int i = 0; i < 5000; ++i)
        deep += "</page_def>";
    QTest::newRow("nested too deeply") << deep;
}

void tst_BRDXMLReader::damagedDesignsAreRejected()
{
    QFETCH(QByteArray, xml);
    Error error;
    QVERIFY(!BRDXMLReader::elementWithXMLData(xml, nullptr, &error));
    QCOMPARE(error.domain(), QStringLiteral("Lumaro"));
    QVERIFY(!error.localizedDescription().isEmpty());
    // A missing tree is refused like damaged data, so the result of a failed parse can be passed
    // on. Only the return value counts here, as the error still holds what the call above put in
    // it.
    QVERIFY(!BRDXMLReader::elementWithXMLTree(nullptr, nullptr, &error));
}

// The spans do not become elements. The label stays a single child of the page with "Deep" as its
// contents, so the tree that is later written and archived is shallow, however deep the source
// was.
void tst_BRDXMLReader::deeplyNestedLabelTextIsRead()
{
    // A label's text is gathered from all its nested elements: 50,000 of
    // them (700 KB) must not exhaust the stack.
    const QByteArray xml = "<page_def><label_def>" + testsupport::nested("<span>", "</span>", 50000, "Deep")
        + "</label_def></page_def>";
    Error error;
    const BRDElementPtr page = BRDXMLReader::elementWithXMLData(xml, nullptr, &error);
    QVERIFY2(page, qPrintable(error.localizedDescription()));
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(page->childAtIndex(0));
    QVERIFY(label);
    QCOMPARE(label->contents(), QStringLiteral("Deep"));
    // Saved and cached as any design read.
    QVERIFY(BRDXMLWriter::xmlTreeString(*page, true).contains(QStringLiteral("Deep")));
    QVERIFY(BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(page)));
}

// Contents are cut at 65,536 characters, counted after decoding and with the line breaks between
// paragraphs included. An empty paragraph keeps its line, which is why "Sommer" and "Meer" are two
// breaks apart.
void tst_BRDXMLReader::longLabelTextIsCut_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("contents");
    // 15 characters with the closing blank. 4,369 sentences make 65,535 characters, so the
    // expected text needs a 4,370th, of which just the "S" remains after the cut.
    const QByteArray sentence = "Sommer am Meer ";
    QTest::newRow("as written") << QByteArray("<text><paragraph value=\"Sommer\"/><paragraph value=\"\"/>"
                                              "<paragraph value=\"Meer\"/></text>")
                                << QStringLiteral("Sommer\n\nMeer");
    // 8 MB in one paragraph, in many, and as references: a label shows a few
    // hundred characters, and each one read costs its layout's memory.
    QTest::newRow("one paragraph of 8 MB") << "<text><paragraph value=\"" + sentence.repeated(560000) + "\"/></text>"
                                            << QString::fromLatin1(sentence.repeated(4370)).left(65536);
    // Each paragraph adds three characters, "ab" and a line break. 21,845 of them make 65,535, so
    // the cut falls inside the next paragraph, after its "a".
    QTest::newRow("100,000 paragraphs") << "<text>" + QByteArray("<paragraph value=\"ab\"/>").repeated(100000) + "</text>"
                                        << QStringLiteral("ab\n").repeated(21846).left(65536);
    // Each reference takes eight characters in the source but counts as one. A limit applied to
    // the raw text would leave only 8,192 of these signs.
    QTest::newRow("references") << "<text><paragraph value=\"" + QByteArray("&#x263A;").repeated(100000) + "\"/></text>"
                                << QString(65536, QChar(0x263A));
}

void tst_BRDXMLReader::longLabelTextIsCut()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, contents);
    Error error;
    const BRDElementPtr page =
        BRDXMLReader::elementWithXMLData("<page_def><label_def>" + text + "</label_def></page_def>", nullptr, &error);
    QVERIFY2(page, qPrintable(error.localizedDescription()));
    const auto label = std::dynamic_pointer_cast<BRDTextElement>(page->childAtIndex(0));
    QVERIFY(label);
    // Compared before the contents so that a wrong limit shows up as two plain numbers instead of
    // two very long strings.
    QCOMPARE(label->contents().size(), contents.size());
    QCOMPARE(label->contents(), contents);
}

// Reading appends what it reads; the tree it gives is the one adding the
// elements one by one gives: the same order (decorations last) and the same
// elements marked edited.
void tst_BRDXMLReader::readTreeIsTheAddedTree()
{
    const QByteArray xml = "<photobook_def><deco_def/><page_def><print_def/></page_def><page_def/>"
                           "<page_def><print_def/><deco_def/><print_def/></page_def>"
                           "<page_def><print_def/></page_def></photobook_def>";
    Error error;
    const BRDElementPtr read = BRDXMLReader::elementWithXMLData(xml, nullptr, &error);
    QVERIFY2(read, qPrintable(error.localizedDescription()));

    // The type picks the class, but has to be set as well: a new BRDPhotoElement must be told that
    // it is a decoration, and the book is a plain BRDElement. The casts give the branches of the
    // conditional one common pointer type.
    auto make = [](int type) {
        const BRDElementPtr element = type == BRDElement::DecoType ? BRDElementPtr(BRDPhotoElement::create())
            : type == BRDElement::PageType                         ? BRDElementPtr(BRDPageElement::create())
            : type == BRDElement::PrintType                        ? BRDElementPtr(BRDPrintElement::create())
                                                                   : BRDElement::create();
        element->setType(type);
        return element;
    };
    // Parents are added before their children throughout. The edited flags compared below are
    // those left by this sequence of additions, so building the branches in another order may
    // leave different flags.
    const BRDElementPtr top = BRDElement::create();
    const BRDElementPtr book = make(BRDElement::PhotobookType);
    top->addChild(book);
    book->addChild(make(BRDElement::DecoType));
    const BRDElementPtr first = make(BRDElement::PageType);
    book->addChild(first);
    first->addChild(make(BRDElement::PrintType));
    book->addChild(make(BRDElement::PageType));
    const BRDElementPtr third = make(BRDElement::PageType);
    book->addChild(third);
    third->addChild(make(BRDElement::PrintType));
    third->addChild(make(BRDElement::DecoType));
    third->addChild(make(BRDElement::PrintType));
    const BRDElementPtr last = make(BRDElement::PageType);
    book->addChild(last);
    last->addChild(make(BRDElement::PrintType));
    const BRDElementPtr added = book->copy();

    // One line per element with its type and edited flag, indented by two blanks per level, so
    // comparing the lists checks depth, order and flags together. A std::function is needed
    // because the lambda calls itself.
    std::function<QStringList(const BRDElementPtr &)> describe = [&](const BRDElementPtr &element) {
        QStringList lines{QStringLiteral("%1 %2").arg(element->type()).arg(element->isEdited())};
        for (const BRDElementPtr &child : element->children())
            for (const QString &line : describe(child))
                lines << QStringLiteral("  ") + line;
        return lines;
    };
    QCOMPARE(describe(read), describe(added));
    // The decoration comes first in the XML but ends up behind the four pages, at index 4. The
    // same rule turns print, decoration, print on the third page into print, print, decoration.
    QCOMPARE(read->childAtIndex(4)->type(), int(BRDElement::DecoType));
}

// Marking what was read edited once visited every element read before: a
// book of 4,000 pages took seconds, and 20,000 never ended.
void tst_BRDXMLReader::readingWorkGrowsWithTheTree()
{
    // Counts visits rather than time, so the result does not depend on the machine. The counter
    // keeps running across reads, hence the difference; -1 marks a read that failed or lost pages.
    auto workOf = [](int pages) {
        const QByteArray xml = "<photobook_def>"
            + QByteArray("<page_def><print_def><picture_def><photo_def/></picture_def></print_def>"
                         "<label_def/></page_def>")
                  .repeated(pages)
            + "</photobook_def>";
        const qint64 before = BRDElement::editedVisitsForTests();
        const BRDElementPtr read = BRDXMLReader::elementWithXMLData(xml, nullptr);
        return read && read->numberOfChildren() == pages ? BRDElement::editedVisitsForTests() - before : -1;
    };
    const qint64 small = workOf(250);
    const qint64 large = workOf(1000);
    // Without this check a counter that never moved would pass the comparison below, as 0 is not
    // more than 5 times 0. Work growing with the square of the pages would give about 16 times the
    // visits and miss the limit of 5.
    QVERIFY(small > 0 && large > 0);
    // Four times the pages, four times the work (and a little to spare).
    QVERIFY2(large <= 5 * small, qPrintable(QStringLiteral("%1 and %2 visits").arg(small).arg(large)));
}

void tst_BRDXMLReader::selfReferringTemplatesEnd()
{
    // Each level doubles: without a bound this would never finish.
    const QByteArray xml = "<product_def><master mid=\"m\" orgname=\"page_def\">"
                           "<link mref=\"m\"/><link mref=\"m\"/></master><link mref=\"m\"/></product_def>";
    // Stays empty through both reads, so the master "m" of the first design cannot turn up in the
    // second, which defines its own "m".
    const BRDMasterDictionary masters;
    Error error;
    QVERIFY(!BRDXMLReader::elementWithXMLData(xml, &masters, &error));
    // Templates that never end are the design's fault, so the error also has to carry a suggestion
    // for the user, not just a description.
    QVERIFY(!error.localizedRecoverySuggestion().isEmpty());

    // A pattern that multiplies the merged text at every level.
    const QByteArray growing = "<product_def><master mid=\"m\" orgname=\"page_def\" x=\"X\">"
                               "<link mref=\"m\" oldpattern=\"X\" newpattern=\"XXXXXXXXXXXXXXXX\"/></master>"
                               "<link mref=\"m\"/></product_def>";
    // Here each level has a single link, so the number of elements grows slowly while each X
    // becomes sixteen: 65,536 after four levels, over a million after five. Limiting the number of
    // merged links alone would come too late; the size of the text has to be bounded too.
    QVERIFY(!BRDXMLReader::elementWithXMLData(growing, &masters, &error));
}

// Only the five entities predefined by XML and references to valid characters are replaced. &nbsp;
// belongs to HTML, while 0 and the lone surrogate D800 are not XML characters, so they stay as
// written, as does a bare ampersand. The last reference of the second row lies beyond U+FFFF and
// becomes a surrogate pair in the QString.
void tst_BRDXMLReader::unescapesEntities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("predefined") << "&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;" << "<a> & \"b\" 'c'";
    QTest::newRow("character references") << "&#65;&#x42;&#x1F600;" << QString::fromUtf8("AB\xF0\x9F\x98\x80");
    QTest::newRow("unknown stays") << "&nbsp; &#0; &#xD800; & x" << "&nbsp; &#0; &#xD800; & x";
}

void tst_BRDXMLReader::unescapesEntities()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(BRDXMLReader::unescapeXML(text), plain);
}

// The moc output has to be included after the class, because the class is declared in this source
// and not in a header.
QTEST_MAIN(tst_BRDXMLReader)
#include "tst_BRDXMLReader.moc"
