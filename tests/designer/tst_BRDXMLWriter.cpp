/*
 * Checks the XML that BRDXMLWriter produces from element trees, which are either read with
 * BRDXMLReader or built by hand. The same tree is written for different readers: xmlTreeString
 * with true gives the saved form, with false the lab's order, and bookXmlTreeString the book file.
 * The tests pin down the exact text, including blanks and empty lines, and what each form leaves
 * out or places differently. initTestCase sets up a temporary bundle first, because backgrounds
 * named by {Data} paths are looked up there.
 */
#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include "designer/BRDPhotoElement.h"
#include "designer/BRDPictureElement.h"
#include "designer/BRDPrintElement.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"
#include "designer/BRServerSideDecoEffect.h"
#include "designer/LMClientEffect.h"
#include "helpers/XMLTree.h"
#include "support/TestSupport.h"
#include "platform/Bundle.h"
#include "platform/Error.h"

class tst_BRDXMLWriter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void roundTripsByteForByte_data();
    void roundTripsByteForByte();
    void elementWithoutAttributesWritesThreeLines();
    void numberFormats();
    void labOrderLeavesOutEmptyChildren();
    void bookFileKeepsEmptyFramesAndTextBoxesOfTheLayout();
    void onlyThePlainBackgroundIsLeftOut_data();
    void onlyThePlainBackgroundIsLeftOut();
    void backgroundIsPlacedOnItsSide();
    void picturePathsAreEscaped();
    void frameWritesItsDecorationForTheLab();

private:
    // Must outlive the tests, as the main bundle path points into it; the folder is deleted with
    // the test object.
    QTemporaryDir m_bundle;
    QString m_resources;
};

void tst_BRDXMLWriter::initTestCase()
{
    m_resources = m_bundle.path() + QStringLiteral("/Lumaro/Contents/Resources");
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Backgrounds")));
    // 300 by 400 has the same proportions as the 150 by 200 side in backgroundIsPlacedOnItsSide,
    // where the photo is expected to cover the side exactly.
    QImage paper(300, 400, QImage::Format_RGB32);
    paper.fill(Qt::white);
    QVERIFY(paper.save(m_resources + QStringLiteral("/Backgrounds/paper.png")));
    // The plain background exists as a real file, so when onlyThePlainBackgroundIsLeftOut finds it
    // missing from the output, that is due to the rule and not to a picture that could not be
    // found.
    QVERIFY(paper.save(m_resources + QStringLiteral("/Backgrounds/White.bmp")));
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Masks")));
    QVERIFY(QDir().mkpath(m_resources + QStringLiteral("/Deco")));
    QVERIFY(paper.save(m_resources + QStringLiteral("/Masks/heart.png")));
    QVERIFY(paper.save(m_resources + QStringLiteral("/Deco/star.png")));
    Bundle::setMainBundlePath(m_bundle.path() + QStringLiteral("/Lumaro"));
}

void tst_BRDXMLWriter::roundTripsByteForByte_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("every element kind") << "designxml/kinds.xml";
    QTest::newRow("empty label and cut areas of a double-sided cover") << "designxml/cover.xml";
    QTest::newRow("mask, decoration and tinted frame of a product") << "designxml/product.xml";
}

// Reading and writing again must reproduce the fixture exactly. The fixtures therefore have to be
// in the writer's own layout, down to the blank before ">" and the empty lines; reformatting one
// by hand breaks the test even if the XML means the same.
void tst_BRDXMLWriter::roundTripsByteForByte()
{
    QFETCH(QString, fixture);
    const QByteArray data = testsupport::readFile(testsupport::fixturePath(fixture));
    QVERIFY(!data.isEmpty());
    Error error;
    const BRDElementPtr root = BRDXMLReader::elementWithXMLData(data, nullptr, &error);
    QVERIFY2(root, qPrintable(error.localizedDescription()));
    const QString written = BRDXMLWriter::xmlTreeString(*root, true);
    // Keeps the differing output in the temporary folder, where it can be compared with the
    // fixture. This has to happen before QCOMPARE, which leaves the function when it fails.
    if (written != QString::fromUtf8(data))
        testsupport::writeFile(QDir::tempPath() + QStringLiteral("/dxml-") + QFileInfo(fixture).fileName(), written.toUtf8());
    QCOMPARE(written, QString::fromUtf8(data));
}

// The smallest case of the layout: a blank follows the name even without attributes, and an empty
// line stands where attributes or children would add content. Empty elements are not shortened to
// "<page_def/>", although the reader accepts that form.
void tst_BRDXMLWriter::elementWithoutAttributesWritesThreeLines()
{
    const BRDElementPtr page = BRDXMLReader::elementWithXMLData("<page_def/>", nullptr);
    QVERIFY(page);
    QCOMPARE(BRDXMLWriter::xmlTreeString(*page, true), QStringLiteral("<page_def >\n\n</page_def>\n"));
}

// Frames and labels format numbers differently. A frame uses at most seven significant digits
// without trailing zeros, so 33.333333 becomes 33.33333 and 105 stays 105; a label uses six fixed
// decimals, so 52.5 becomes 52.500000.
void tst_BRDXMLWriter::numberFormats()
{
    const auto print = BRDPrintElement::create();
    const auto frame = BRDPictureElement::create();
    const auto label = BRDTextElement::create();
    frame->setCenter(QPointF(52.5, 33.333333));
    frame->setSize(QSizeF(105, 20));
    frame->setAngleDegrees(90);
    frame->setAngle(frame->angle());
    label->setCenter(QPointF(52.5, 10));
    print->addChild(frame);
    print->addChild(label);
    const QString text = BRDXMLWriter::xmlTreeString(*print, true);
    // The tag is matched up to its ">", so the test also fixes the order of the attributes and
    // that none is added for the angle set above.
    QVERIFY2(text.contains(QStringLiteral("<picture_def client_h_center=\"52.5\" client_h_size=\"105\" "
                                          "client_v_center=\"33.33333\" client_v_size=\"20\" >")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("client_h_center=\"52.500000\"")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("client_v_center=\"10.000000\"")), qPrintable(text));
}

// Being empty does not drop every child from the lab's order: the unwritten label goes, while the
// cut area and the application information stay although they have no content either. The saved
// form keeps the label and its font, but writes no lines for it.
void tst_BRDXMLWriter::labOrderLeavesOutEmptyChildren()
{
    const auto print = BRDPrintElement::create();
    print->addChild(BRDTextElement::create());
    const BRDElementPtr cutArea = BRDXMLReader::elementWithXMLData("<cut_area type=\"cover_front\"/>", nullptr);
    // Built by hand because the reader refuses a design that consists of app_info alone.
    const BRDElementPtr appInfo = BRDElement::create();
    appInfo->setType(BRDElement::AppInfoType);
    print->addChild(cutArea);
    print->addChild(appInfo);
    const QString order = BRDXMLWriter::xmlTreeString(*print, false);
    QVERIFY(!order.contains(QStringLiteral("label_def")));
    QVERIFY(order.contains(QStringLiteral("<cut_area type=\"cover_front\" >")));
    QVERIFY(order.contains(QStringLiteral("<app_info >")));
    const QString saved = BRDXMLWriter::xmlTreeString(*print, true);
    QVERIFY(saved.contains(QStringLiteral("<label_def ")));
    QVERIFY(saved.contains(QStringLiteral("<font name=")));
    QVERIFY(!saved.contains(QStringLiteral("<lines>")));
}

// A layout with a frame and a text box the customer has not filled yet: the
// saved book must reopen with both still there, while the lab is spared them.
void tst_BRDXMLWriter::bookFileKeepsEmptyFramesAndTextBoxesOfTheLayout()
{
    // Template for both frames. It is const, and replace() changes the array it is called on, so
    // each use below works on its own copy.
    const QByteArray frame = "<picture_def client_h_center=\"20\" client_h_size=\"40\" client_v_center=\"20\" "
                             "client_v_size=\"40\"><photo_def client_h_center=\"20\" client_h_size=\"40\" "
                             "client_v_center=\"20\" client_v_size=\"40\">%1</photo_def></picture_def>";
    const QByteArray xml = "<print_def client_h_size=\"100\" client_v_size=\"100\">"
        + QByteArray(frame).replace("%1", "<file filename=\"/pictures/a.jpg\" originalFilename=\"/pictures/a.jpg\"/>")
        + QByteArray(frame).replace("%1", "") + "<label_def client_h_size=\"10\" client_v_size=\"10\"/></print_def>";
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(xml, nullptr);
    QVERIFY(print);
    QCOMPARE(print->childrenWithType(BRDElement::PictureType, false).size(), 2);

    // Written and read back rather than compared as text, since what matters is that the customer
    // can go on working with the reopened book.
    const QString book = BRDXMLWriter::bookXmlTreeString(*print);
    const BRDElementPtr reopened = BRDXMLReader::elementWithXMLData(book.toUtf8(), nullptr);
    QVERIFY(reopened);
    const BRDElementList frames = reopened->childrenWithType(BRDElement::PictureType, false);
    QCOMPARE(frames.size(), 2);
    // No picture is created at the path. Naming one is enough for the frame to count as filled, so
    // a picture that has gone missing does not make its frame look unused.
    QVERIFY(!frames.at(0)->isEmpty());
    QVERIFY(frames.at(1)->isEmpty());
    // Still a frame to drop a picture on, not a bare outline.
    QVERIFY(frames.at(1)->photoElement());
    // The title box left empty, still there to be written in, as large as laid out.
    const BRDElementList boxes = reopened->childrenWithType(BRDElement::LabelType, false);
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes.first()->isEmpty());
    QCOMPARE(boxes.first()->size(), QSizeF(10, 10));

    const QString order = BRDXMLWriter::xmlTreeString(*print, false);
    // The blank after the name keeps the closing tag out of the count. Only the filled frame is
    // ordered.
    QCOMPARE(order.count(QStringLiteral("<picture_def ")), 1);
    QVERIFY(!order.contains(QStringLiteral("label_def")));
}

// Only the bundle's White.bmp is left out. The other rows hold "White" in a file name, in a folder
// name and in front of a second extension, so a search for part of the path would drop customers'
// pictures from their books.
void tst_BRDXMLWriter::onlyThePlainBackgroundIsLeftOut_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("written");
    QTest::newRow("plain background") << "{Data}\\Backgrounds\\White.bmp" << false;
    QTest::newRow("customer picture named after a fairy tale")
        << "/pictures/Snow White.jpg" << true;
    QTest::newRow("folder named White") << "/pictures/White/beach.jpg" << true;
    QTest::newRow("other plain picture") << "/pictures/White.bmp.jpg" << true;
}

void tst_BRDXMLWriter::onlyThePlainBackgroundIsLeftOut()
{
    QFETCH(QString, file);
    QFETCH(bool, written);
    // One arg() call fills both attributes, because it replaces every occurrence of %1.
    const QByteArray xml = QStringLiteral("<picture_def client_h_center=\"20\" client_h_size=\"40\" "
                                          "client_v_center=\"20\" client_v_size=\"40\"><photo_def "
                                          "client_h_center=\"20\" client_h_size=\"40\" client_v_center=\"20\" "
                                          "client_v_size=\"40\"><file filename=\"%1\" originalFilename=\"%1\"/>"
                                          "</photo_def></picture_def>")
                               .arg(file)
                               .toUtf8();
    const BRDElementPtr frame = BRDXMLReader::elementWithXMLData(xml, nullptr);
    QVERIFY(frame);
    const auto photo = std::dynamic_pointer_cast<BRDPhotoElement>(frame->childAtIndex(0));
    QVERIFY(photo);
    QCOMPARE(BRDXMLWriter::xmlTreeString(*photo, true).contains(QStringLiteral("<photo_def")), written);
    // The {Data} row is excluded since its picture really exists in the test bundle.
    if (file.startsWith(QLatin1Char('/')))
        QCOMPARE(photo->validImagePath(), false); // a missing customer picture is reported as missing
}

// The background's photo_def has no geometry of its own and takes that of the side: centre 75 and
// 100, size 150 by 200. Without this the written photo would have no place on the page.
void tst_BRDXMLWriter::backgroundIsPlacedOnItsSide()
{
    const BRDElementPtr print = BRDXMLReader::elementWithXMLData(
        "<print_def client_h_center=\"75\" client_h_size=\"150\" client_v_center=\"100\" client_v_size=\"200\" "
        "tag=\"1\"><photo_def><file filename=\"{Data}\\Backgrounds\\paper.png\"/></photo_def></print_def>",
        nullptr);
    QVERIFY(print);
    const BRDElementPtr photo = print->childAtIndex(0);
    QVERIFY(BRDXMLWriter::xmlTreeString(*print, true)
                .contains(QStringLiteral("<photo_def client_h_center=\"75\" client_h_size=\"150\" "
                                         "client_v_center=\"100\" client_v_size=\"200\" >\n"
                                         "<file filename=\"{Data}\\Backgrounds\\paper.png\" />\n</photo_def>\n")));
    // The photo element itself now has the size of the side, not just the written text.
    QCOMPARE(photo->size(), QSizeF(150, 200));
}

// The two paths together contain the five characters that XML predefines entities for. Each must
// be escaped once: replacing "&" after "<" would turn "&lt;" into "&amp;lt;". The path for storage
// becomes filename, the image path originalFilename.
void tst_BRDXMLWriter::picturePathsAreEscaped()
{
    const auto frame = BRDPictureElement::create();
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->setSize(QSizeF(40, 40));
    frame->addChild(photo);
    photo->setImagePath(QStringLiteral("/pictures/<Tom> & \"Jerry\".jpg"), false);
    photo->setImagePathForStorage(QStringLiteral("Tom's.jpg"));
    QVERIFY(BRDXMLWriter::xmlTreeString(*photo, true)
                .contains(QStringLiteral("<file filename=\"Tom&apos;s.jpg\" "
                                         "originalFilename=\"/pictures/&lt;Tom&gt; &amp; &quot;Jerry&quot;.jpg\" />")));
}

void tst_BRDXMLWriter::frameWritesItsDecorationForTheLab()
{
    const XMLTreePtr inventory = XMLTree::treeWithFile(testsupport::fixturePath(QStringLiteral("effects/DecoInventory.xml")));
    QVERIFY(inventory);
    // Any picture_mask will do here; it only leads to the parent, whose children are then searched
    // for the drop shadow.
    const XMLTreePtr definition = inventory->descendentNamed(QStringLiteral("picture_mask"));
    XMLTreePtr shadowDefinition;
    for (const XMLTreePtr &child : definition->parent()->children()) {
        if (child->attributeNamed(QStringLiteral("id")) == QLatin1String("drop_shadow"))
            shadowDefinition = child;
    }
    QVERIFY(shadowDefinition);
    auto shadow = std::make_shared<BRServerSideDecoEffect>();
    QVERIFY(shadow->loadEffectFromXML(shadowDefinition, nullptr));
    auto tint = std::make_shared<LMClientEffect>();
    tint->setName(QStringLiteral("Monochrome"));

    const auto frame = BRDPictureElement::create();
    frame->setCenter(QPointF(60, 50));
    frame->setSize(QSizeF(100, 80));
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    frame->addChild(photo);
    photo->setImagePath(QStringLiteral("/pictures/a.jpg"), false);
    photo->setImagePathForStorage(QStringLiteral("a.jpg"));
    // Relative to the frame: (50, 40) is the middle of the 100 by 80 frame, whose own centre on
    // the page is (60, 50).
    photo->setCenter(QPointF(50, 40));
    photo->setSize(QSizeF(100, 80));
    // Two effects of different kinds: the shadow is applied by the lab and has to appear in the
    // order, the tint belongs to the client.
    frame->insertEffect(shadow, 0);
    frame->insertEffect(tint, 1);

    const QString order = BRDXMLWriter::xmlTreeString(*frame, false);
    // The mask comes directly after the frame's opening tag and its empty line, ahead of the
    // photo.
    QVERIFY2(order.contains(QStringLiteral(">\n\n<picture_mask id=\"drop_shadow\"")), qPrintable(order));
    QCOMPARE(order.count(QStringLiteral("<picture_mask")), 1); // the client tint writes nothing
    // The lab places the photo in the decoration's cut-mask area.
    QVERIFY2(order.contains(QStringLiteral("<photo_def client_h_center=\"50\" client_h_size=\"94\" "
                                           "client_v_center=\"40\" client_v_size=\"74\" >")),
             qPrintable(order));
    // The lab gets 94 by 74, six less each way around the same centre, but that is for the order
    // only. Were the element itself changed, each order would alter the customer's layout, and the
    // saved form below would no longer show 100.
    QCOMPARE(photo->size(), QSizeF(100, 80));
    const QString saved = BRDXMLWriter::xmlTreeString(*frame, true);
    QVERIFY(saved.contains(QStringLiteral("<photo_def client_h_center=\"50\" client_h_size=\"100\" ")));
}

// Includes the moc output last, as the Q_OBJECT class is declared in this source.
QTEST_MAIN(tst_BRDXMLWriter)
#include "tst_BRDXMLWriter.moc"
