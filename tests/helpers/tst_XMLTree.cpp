/*
 * Parses small XML documents and compares the resulting nodes, names, attributes, text and written
 * bytes with expected values. parse() and rootOf() turn literals into a document or its root
 * element, and the data-driven tests take their rows from the slot whose name ends in _data. In
 * the lookup tables a null QString as the expected value means that no node may be found. Two
 * distinctions run through the cases: attribute values keep their escapes while element text is
 * decoded, and a failed lookup gives null, not an empty node.
 */
#include "helpers/XMLTree.h"

#include "support/TestSupport.h"

#include <QtTest>

namespace {

// Lookup tests rely on details here: the second product has no id, the formats sit one level below
// the products, and the indentation forms whitespace-only text.
const QByteArray kCatalogue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<!-- edition catalogue -->\n"
                              "<catalogue version=\"2\">\n"
                              "  <product id=\"p1\" name=\"Prints\">\n"
                              "    <format id=\"10x15\"/>\n"
                              "    <format id=\"13x18\" paper=\"matt\"/>\n"
                              "  </product>\n"
                              "  <product name=\"Books\"/>\n"
                              "  <product id=\"p3\" name=\"Posters\"/>\n"
                              "</catalogue>\n";

XMLTreePtr parse(const QByteArray &xml)
{
    return XMLTree::treeWithData(xml);
}

// Takes the last child because a declaration, comment or DOCTYPE before the root has an index of
// its own: the root is at 2 in kCatalogue but at 0 in "<r/>". Input must therefore have nothing
// after the root element. The local document pointer ends on return, so the returned node has to
// keep its ancestors reachable itself.
XMLTreePtr rootOf(const QByteArray &xml)
{
    const XMLTreePtr document = parse(xml);
    return document ? document->childAtIndex(document->count() - 1) : nullptr;
}

} // namespace

// QtTest runs the private slots as tests; one ending in _data fills the table for its namesake,
// which then runs once per row. A new test must be declared here to run.
class tst_XMLTree : public QObject
{
    Q_OBJECT
private slots:
    void rejectsBadData_data();
    void rejectsBadData();
    void documentChildren();
    void childrenByIndexAndName();
    void childNamedWithAttribute_data();
    void childNamedWithAttribute();
    void nodeKinds_data();
    void nodeKinds();
    void attributesAsWritten();
    void elementTextDecoded_data();
    void elementTextDecoded();
    void description_data();
    void description();
    void descendentNamed_data();
    void descendentNamed();
    void nodesForXPath();
    void serialisation_data();
    void serialisation();
    void nodesOutliveTheirParents();
    void treeWithFile();
};

void tst_XMLTree::rejectsBadData_data()
{
    QTest::addColumn<QByteArray>("data");
    // A null and a zero-length QByteArray compare equal in Qt but are distinct states, so each has
    // a row.
    QTest::newRow("null") << QByteArray();
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("plain text") << QByteArray("not xml");
    QTest::newRow("unclosed element") << QByteArray("<a><b></a>");
    // XML allows exactly one root element and no text outside it, so a second root, a missing one
    // or trailing text must fail the whole parse, not yield a partial tree.
    QTest::newRow("two root elements") << QByteArray("<a/><b/>");
    QTest::newRow("only a declaration") << QByteArray("<?xml version=\"1.0\"?>");
    QTest::newRow("text after the root") << QByteArray("<a/>tail");
}

void tst_XMLTree::rejectsBadData()
{
    QFETCH(QByteArray, data);
    QVERIFY(!XMLTree::treeWithData(data));
}

void tst_XMLTree::documentChildren()
{
    const XMLTreePtr document = parse(kCatalogue);
    QVERIFY(document);
    QCOMPARE(document->type(), XMLTree::Document);
    QVERIFY(document->name().isNull());
    QVERIFY(!document->parent());
    QCOMPARE(document->attributes(), QVariantMap());

    // The declaration counts as a child, so the root element is not at 0.
    QCOMPARE(document->count(), 3);
    QCOMPARE(document->childAtIndex(0)->type(), XMLTree::ProcessingInstruction);
    QCOMPARE(document->childAtIndex(0)->name(), QStringLiteral("xml"));
    QCOMPARE(document->childAtIndex(1)->type(), XMLTree::Comment);
    QCOMPARE(document->childAtIndex(2)->name(), QStringLiteral("catalogue"));
    // Looking up the root by name works whatever comes before it.
    QCOMPARE(document->childNamed(QStringLiteral("catalogue"))->attributeNamed(QStringLiteral("version")),
             QStringLiteral("2"));
    QCOMPARE(document->children().size(), 3);
}

void tst_XMLTree::childrenByIndexAndName()
{
    const XMLTreePtr catalogue = rootOf(kCatalogue);
    QVERIFY(catalogue);
    // Whitespace-only text between elements is dropped.
    QCOMPARE(catalogue->count(), 3);
    // The valid indexes are 0 to 2; one step outside either end gives null.
    QVERIFY(!catalogue->childAtIndex(-1));
    QVERIFY(!catalogue->childAtIndex(3));
    QCOMPARE(catalogue->childAtIndex(2)->attributeNamed(QStringLiteral("name")), QStringLiteral("Posters"));

    const XMLTreePtr first = catalogue->childNamed(QStringLiteral("product"));
    QCOMPARE(first->attributeNamed(QStringLiteral("id")), QStringLiteral("p1"));
    // Names are case-sensitive, and the search covers direct children only: format exists, but
    // below product.
    QVERIFY(!catalogue->childNamed(QStringLiteral("Product")));
    QVERIFY(!catalogue->childNamed(QStringLiteral("format")));
    QCOMPARE(first->parent()->name(), QStringLiteral("catalogue"));
    QCOMPARE(first->parent()->parent()->type(), XMLTree::Document);
    QCOMPARE(first->childAtIndex(1)->attributeNamed(QStringLiteral("paper")), QStringLiteral("matt"));
}

void tst_XMLTree::childNamedWithAttribute_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedName"); // null when nothing matches
    // Prints has id p1 and Books has none, so the search must pass both to reach Posters.
    QTest::newRow("skips the element lacking the attribute") << "product" << "id" << "p3" << "Posters";
    QTest::newRow("first match") << "product" << "name" << "Prints" << "Prints";
    QTest::newRow("no value matches") << "product" << "id" << "p2" << QString();
    // A missing attribute reads as a null QString, which Qt's == treats as equal to "". A bare
    // comparison would return Books here, so presence has to be checked as well.
    QTest::newRow("empty value does not match a missing attribute") << "product" << "id" << "" << QString();
    QTest::newRow("value is case-sensitive") << "product" << "name" << "books" << QString();
    QTest::newRow("element name must match") << "format" << "id" << "10x15" << QString();
}

void tst_XMLTree::childNamedWithAttribute()
{
    QFETCH(QString, name);
    QFETCH(QString, attribute);
    QFETCH(QString, value);
    QFETCH(QString, expectedName);
    const XMLTreePtr found = rootOf(kCatalogue)->childNamed(name, attribute, value);
    // Where a match is expected, a null node is compared as a null string, so the row fails with a
    // message instead of dereferencing null.
    if (expectedName.isNull())
        QVERIFY(!found);
    else
        QCOMPARE(found ? found->attributeNamed(QStringLiteral("name")) : QString(), expectedName);
}

void tst_XMLTree::nodeKinds_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<int>("index"); // child of the root element
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::newRow("element") << QByteArray("<r><child a=\"1\"/></r>") << 0 << int(XMLTree::Element) << "child";
    // Text that is not all whitespace keeps its outer spaces.
    QTest::newRow("text") << QByteArray("<r> some text </r>") << 0 << int(XMLTree::Text) << " some text ";
    // CDATA is not decoded: "&amp;" stays five characters, where ordinary text would give "&".
    QTest::newRow("CDATA keeps markup") << QByteArray("<r><![CDATA[<b>&amp;</b>]]></r>") << 0
                                        << int(XMLTree::CDATASection) << "<b>&amp;</b>";
    QTest::newRow("comment") << QByteArray("<r><!-- note --></r>") << 0 << int(XMLTree::Comment) << " note ";
    // The name of an instruction is its target alone, without "fast".
    QTest::newRow("processing instruction") << QByteArray("<r><?render fast?></r>") << 0
                                            << int(XMLTree::ProcessingInstruction) << "render";
}

void tst_XMLTree::nodeKinds()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, index);
    QFETCH(int, type);
    QFETCH(QString, name);
    const XMLTreePtr node = rootOf(xml)->childAtIndex(index);
    QVERIFY(node);
    QCOMPARE(int(node->type()), type);
    QCOMPARE(node->name(), name);
    // The element row is left out because its name is "child" while its description, the text
    // inside it, is empty, and because it does have an attribute "a".
    if (type != XMLTree::Element) {
        QCOMPARE(node->description(), name);
        QCOMPARE(node->attributes(), QVariantMap());
        QVERIFY(node->attributeNamed(QStringLiteral("a")).isNull());
        QCOMPARE(node->count(), 0);
    }
}

void tst_XMLTree::attributesAsWritten()
{
    // Standard attribute normalisation would turn &#x41; into "A" and the literal tab into a
    // space; the tree keeps the source spelling. Only the delimiting quotes are removed, so the
    // double quotes inside the single-quoted value remain.
    const XMLTreePtr root = rootOf(R"(<r path="a &amp; b/&#x41;.jpg" empty="" tab="x	y" quote='say "hi"'/>)");
    QVERIFY(root);
    const QVariantMap expected{{"path", "a &amp; b/&#x41;.jpg"}, {"empty", ""}, {"tab", "x\ty"}, {"quote", "say \"hi\""}};
    QCOMPARE(root->attributes(), expected);
    QCOMPARE(root->attributeNamed(QStringLiteral("path")), QStringLiteral("a &amp; b/&#x41;.jpg"));
    // Present but empty differs from missing.
    QVERIFY(!root->attributeNamed(QStringLiteral("empty")).isNull());
    QVERIFY(root->attributeNamed(QStringLiteral("empty")).isEmpty());
    QVERIFY(root->attributeNamed(QStringLiteral("missing")).isNull());
    QVERIFY(root->attributeNamed(QStringLiteral("Path")).isNull());
}

void tst_XMLTree::elementTextDecoded_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text");
    QTest::newRow("predefined entity") << QByteArray("<t>A &amp; B</t>") << "A & B";
    // Decoding happens once: "&amp;amp;" becomes "&amp;" and is not decoded again to "&".
    QTest::newRow("all predefined entities") << QByteArray("<t>&lt;&gt;&quot;&apos;&amp;amp;</t>") << "<>\"'&amp;";
    // XML accepts only a lower-case x in hex references, so the first two become A and B while
    // &#X43; is copied unchanged.
    QTest::newRow("decimal and hex references") << QByteArray("<t>&#65;&#x42;&#X43;</t>") << "AB&#X43;";
    // U+1F600 takes two UTF-16 units in a QString, so it cannot be stored as a single QChar.
    QTest::newRow("reference beyond the BMP") << QByteArray("<t>&#x1F600;</t>") << QString::fromUtf8("\xF0\x9F\x98\x80");
    // The literal is split before "e" because a hex escape takes in every hex digit that follows,
    // so "\x9Fe" would be read as one number.
    QTest::newRow("UTF-8 text") << QByteArray("<t>Gr\xC3\xB6\xC3\x9F" "e</t>") << QString::fromUtf8("Größe");
    QTest::newRow("declared entity left as written")
        << QByteArray("<!DOCTYPE t [<!ENTITY custom \"x\">]><t>&custom;</t>") << "&custom;";
    // The bytes F6 and DF are not valid UTF-8 here, so the result is right only if the declared
    // encoding is followed.
    QTest::newRow("Latin-1 document") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>Gr\xF6\xDF" "e</t>")
                                      << QString::fromUtf8("Größe");
    // Zero, a surrogate and a value above 0x10FFFF are not characters XML can hold.
    QTest::newRow("invalid character left as written") << QByteArray("<t>&#0;&#xD800;&#x110000;</t>")
                                                       << "&#0;&#xD800;&#x110000;";
    QTest::newRow("unterminated reference") << QByteArray("<t>&amp</t>") << "&amp";
}

void tst_XMLTree::elementTextDecoded()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    const XMLTreePtr element = rootOf(xml);
    QVERIFY(element);
    QCOMPARE(element->description(), text);
    QCOMPARE(element->childAtIndex(0)->name(), text);
    // A text node's name is its decoded content, so that content also serves as the lookup key.
    QCOMPARE(element->childNamed(text)->type(), XMLTree::Text);
}

void tst_XMLTree::description_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text");
    QTest::newRow("text, comment and CDATA") << QByteArray("<e>one<!-- skip --><![CDATA[ two]]></e>") << "one two";
    // Text is joined depth first, giving a, b, c, d; the instruction adds nothing.
    QTest::newRow("nested elements in order") << QByteArray("<e>a<b>b<c>c</c></b>d<?pi x?></e>") << "abcd";
    QTest::newRow("empty element") << QByteArray("<e/>") << "";
    // Deeper than the stack would reach by recursion.
    QTest::newRow("50,000 nested elements")
        << testsupport::nested("<b>", "</b>", 50000, "deep").prepend("<e>x").append("y</e>") << "xdeepy";
}

void tst_XMLTree::description()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    const XMLTreePtr document = parse(xml);
    QVERIFY(document);
    // None of the rows has a declaration, so the root is child 0. The document's description
    // equals that of its root.
    QCOMPARE(document->childAtIndex(0)->description(), text);
    QCOMPARE(document->description(), text);
}

void tst_XMLTree::descendentNamed_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("expectedId"); // null when nothing matches
    QTest::newRow("outer of two depths") << QByteArray("<r><a><x id=\"outer\"><x id=\"inner\"/></x></a></r>") << "outer";
    // Both matches lie at the same depth and the later branch wins, so callers cannot count on
    // document order as they can with nodesForXPath().
    QTest::newRow("later sibling branch") << QByteArray("<r><a><x id=\"first\"/></a><b><x id=\"second\"/></b></r>")
                                          << "second";
    // A direct child wins over a deeper match that comes earlier in the document.
    QTest::newRow("direct child after a deeper match")
        << QByteArray("<r><a><x id=\"deep\"/></a><x id=\"direct\"/></r>") << "direct";
    QTest::newRow("none") << QByteArray("<r><a/></r>") << QString();
    QTest::newRow("below 50,000 nested elements")
        << testsupport::nested("<a>", "</a>", 50000, "<x id=\"deep\"/>").prepend("<r>").append("</r>") << "deep";
}

void tst_XMLTree::descendentNamed()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, expectedId);
    const XMLTreePtr found = parse(xml)->descendentNamed(QStringLiteral("x"));
    if (expectedId.isNull())
        QVERIFY(!found);
    else
        QCOMPARE(found ? found->attributeNamed(QStringLiteral("id")) : QString(), expectedId);
}

void tst_XMLTree::serialisation_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("path"); // child indexes from the document, '/' separated
    QTest::addColumn<QByteArray>("expected");
    const QByteArray escaped = "<a x=\"1 &amp; 2 &lt; 3\">A &amp; B<![CDATA[<c>]]><!--n--></a>";
    QTest::newRow("escapes written as they stood") << escaped << "0" << escaped;
    // Line breaks and indentation were dropped as whitespace-only text when parsing, so they
    // cannot return on output.
    QTest::newRow("no indentation") << QByteArray("<a>\n  <b k=\"v\">t</b>\n  <c/>\n</a>") << "0"
                                    << QByteArray("<a><b k=\"v\">t</b><c/></a>");
    // The path "0/0" leads from the document to a, then to b; the sibling d stays out.
    QTest::newRow("subtree only") << QByteArray("<a><b><c/></b><d/></a>") << "0/0" << QByteArray("<b><c/></b>");
    QTest::newRow("document keeps its declaration")
        << QByteArray("<?xml version=\"1.0\"?>\n<a>\xC3\xA4</a>") << "" << QByteArray("<?xml version=\"1.0\"?><a>\xC3\xA4</a>");
}

void tst_XMLTree::serialisation()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    XMLTreePtr node = parse(xml);
    QVERIFY(node);
    // Skipping empty parts matters for the path "": otherwise split() would give one empty part,
    // toInt() would make it 0, and the root would be written instead of the document.
    for (const QString &index : path.split(u'/', Qt::SkipEmptyParts))
        node = node->childAtIndex(index.toInt());
    QVERIFY(node);
    QCOMPARE(node->xmlData(), expected);
    QCOMPARE(node->xml(), QString::fromUtf8(expected));
    // What it writes parses back to the same form.
    QCOMPARE(XMLTree::treeWithData(node->xmlData())->xmlData(), expected);
}

void tst_XMLTree::nodesOutliveTheirParents()
{
    XMLTreePtr format;
    {
        // This pointer ends with the block, and those to catalogue and product are temporaries.
        // format alone must keep its ancestors alive for the parent() calls below.
        XMLTreePtr document = parse(kCatalogue);
        format = document->childNamed(QStringLiteral("catalogue"))->childNamed(QStringLiteral("product"))->childAtIndex(0);
    }
    QVERIFY(format);
    QCOMPARE(format->attributeNamed(QStringLiteral("id")), QStringLiteral("10x15"));
    QCOMPARE(format->parent()->parent()->name(), QStringLiteral("catalogue"));
}

void tst_XMLTree::treeWithFile()
{
    const XMLTreePtr document = XMLTree::treeWithFile(testsupport::fixturePath(QStringLiteral("helpers/layout.xml")));
    QVERIFY(document);
    QCOMPARE(document->childAtIndex(1)->type(), XMLTree::DocumentType);
    QCOMPARE(document->childAtIndex(1)->name(), QStringLiteral("layouts"));
    const XMLTreePtr page = document->descendentNamed(QStringLiteral("page"));
    QVERIFY(page);
    // The attribute comes back with its escape, the text element's description without it.
    QCOMPARE(page->attributeNamed(QStringLiteral("title")), QStringLiteral("Summer &amp; Sea"));
    QCOMPARE(page->childNamed(QStringLiteral("text"))->description(), QStringLiteral("Summer & Sea"));
    QVERIFY(!XMLTree::treeWithFile(testsupport::fixturePath(QStringLiteral("helpers/missing.xml"))));
}

// Every match of a query in document order, nested ones too; a query that
// does not parse finds nothing.
void tst_XMLTree::nodesForXPath()
{
    const XMLTreePtr document = XMLTree::treeWithData(
        "<a><photobook id=\"1\"/><b><photobook id=\"2\"><photobook id=\"3\"/></photobook></b></a>");
    QVERIFY(document);
    QStringList ids;
    for (const XMLTreePtr &node : document->nodesForXPath(QStringLiteral("//photobook")))
        ids << node->attributeNamed(QStringLiteral("id"));
    QCOMPARE(ids, (QStringList{"1", "2", "3"}));
    const XMLTreePtr b = document->childAtIndex(0)->childNamed(QStringLiteral("b"));
    // A relative query selects among the children of the node it is called on: id 2 counts, id 3
    // lies one level deeper.
    QCOMPARE(b->nodesForXPath(QStringLiteral("photobook")).size(), 1);
    // A malformed query and a valid one without matches both give an empty list, so the result
    // does not tell them apart.
    QVERIFY(document->nodesForXPath(QStringLiteral("//photobook[")).isEmpty());
    QVERIFY(document->nodesForXPath(QStringLiteral("//nothing")).isEmpty());
}

// This main creates a QCoreApplication, so no display is needed. The .moc include has to follow
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_XMLTree)
#include "tst_XMLTree.moc"
