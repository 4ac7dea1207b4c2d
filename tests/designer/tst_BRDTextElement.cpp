/*
 * Checks text labels from XML input through style, colour and line breaking to XML output,
 * drawing, copying and archiving. Labels are either parsed from short XML strings or created and
 * filled by setters, and then compared with the strings they write or the pixels they paint. Much
 * of this depends on real font metrics, so the run needs a known installed family and is skipped
 * as a whole without it. Typed paragraphs and measured lines are separate outputs: wrapping and
 * cropping change the lines but leave the paragraphs alone.
 */
#include <QtTest>

#include <limits>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include "designer/BRDArchiver.h"
#include "designer/BRDTextElement.h"
#include "designer/BRDXMLReader.h"
#include "designer/BRDXMLWriter.h"

namespace {

// The expected line breaks and line heights below hold for this family. Another font would need
// new numbers.
const QString kKnownFont = QStringLiteral("DejaVu Sans");

// Gives null if the root element is not a text label, so callers check the result before using it.
std::shared_ptr<BRDTextElement> readLabel(const QString &xml)
{
    return std::dynamic_pointer_cast<BRDTextElement>(BRDXMLReader::elementWithXMLData(xml.toUtf8(), nullptr));
}

// The attributes go into the font tag as they are, so they have to be well-formed XML already. The
// label holds no text, which limits it to tests of the font values.
QString fontElement(const QString &attributes)
{
    return QStringLiteral("<label_def client_h_size=\"60\" client_v_size=\"20\"><font name=\"DejaVu Sans\" %1/>"
                          "</label_def>")
        .arg(attributes);
}

// An installed family without a bold face, if there is one.
QString familyWithoutBold()
{
    // Takes the first family that has at least one style and none of weight Bold or above. A
    // family that lists no styles proves nothing and is passed over, as are the private ones.
    for (const QString &family : QFontDatabase::families()) {
        bool hasBold = false;
        const QStringList styles = QFontDatabase::styles(family);
        for (const QString &style : styles)
            hasBold = hasBold || QFontDatabase::weight(family, style) >= QFont::Bold;
        if (!hasBold && !styles.isEmpty() && !QFontDatabase::isPrivateFamily(family))
            return family;
    }
    // An empty name tells the caller that there is no such family, and the caller then skips its
    // test.
    return {};
}

} // namespace

class tst_BRDTextElement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void styleParsing_data();
    void styleParsing();
    void colours_data();
    void colours();
    void coloursOutsideTheRangeAreWrittenAsBytes_data();
    void coloursOutsideTheRangeAreWrittenAsBytes();
    void textListWinsOverCharacterData();
    void paragraphList_data();
    void paragraphList();
    void linesKeepLeadingBlanks();
    void softBreaksAreMeasured();
    void textBeyondTheHeightIsCut();
    void boldFallback();
    void obliqueFaceKeepsItalic();
    void strikeOutOnlyChangesTheStyle();
    void alwaysALabel();
    void illegalCharacters();
    void emptyLabelDrawing();
    void lineHeightAndBaseline();
    void drawingMarksNothing();
    void copyAndArchive();
    void textsOfATree();
};

// Qt Test runs this slot before all others, and a skip here skips the whole class.
void tst_BRDTextElement::initTestCase()
{
    if (!QFontDatabase::families().contains(kKnownFont))
        QSKIP("DejaVu Sans (fonts-dejavu-core) is not installed");
}

void tst_BRDTextElement::styleParsing_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<bool>("strikeOut");
    QTest::newRow("0 clears every flag") << "style=\"0\"" << false << false << false << false;
    // The style number is a sum of bits: 1 bold, 2 italic, 4 underline, 8 strike-out. 5 is 1 + 4,
    // so bold and underline.
    QTest::newRow("5 is bold and underline") << "style=\"5\"" << true << false << true << false;
    QTest::newRow("8 is strike-out") << "style=\"8\"" << false << false << false << true;
    QTest::newRow("letters b and u") << "style=\"bu\"" << true << false << true << false;
    // Letters are matched by case: "b" sets bold, "B" leaves all flags off.
    QTest::newRow("upper-case letters set nothing") << "style=\"B\"" << false << false << false << false;
    QTest::newRow("font_style when style is missing") << "font_style=\"1\"" << true << false << false << false;
    // The two attributes are not merged. With style 4 the label is underlined, and the bold bit of
    // font_style is lost.
    QTest::newRow("style wins over font_style") << "style=\"4\" font_style=\"1\"" << false << false << true << false;
}

void tst_BRDTextElement::styleParsing()
{
    QFETCH(QString, attributes);
    QFETCH(bool, bold);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(bool, strikeOut);
    const auto label = readLabel(fontElement(attributes));
    QVERIFY(label);
    QCOMPARE(label->bold(), bold);
    QCOMPARE(label->italic(), italic);
    QCOMPARE(label->underline(), underline);
    QCOMPARE(label->strokeOut(), strikeOut);
}

void tst_BRDTextElement::colours_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QColor>("expected");
    QTest::addColumn<QString>("written");
    QTest::newRow("last pair is red") << "$0000ff" << QColor(255, 0, 0) << "$0000ff";
    // The pairs are read as blue 33, green 66, red 99, the reverse of the usual order. QColor
    // takes red first, hence 0x99, 0x66, 0x33.
    QTest::newRow("blue green red") << "$336699" << QColor(0x99, 0x66, 0x33) << "$336699";
    // A fourth pair is read as alpha but not written again, so transparency does not survive a
    // round trip through XML.
    QTest::newRow("with alpha") << "$00ff0080" << QColor(0, 255, 0, 0x80) << "$00ff00";
    QTest::newRow("empty is black") << "" << QColor(0, 0, 0) << "$000000";
    // Four characters fit neither form, so the label ends up without a colour and is written as
    // black.
    QTest::newRow("wrong length gives none") << "$fff" << QColor() << "$000000";
}

void tst_BRDTextElement::colours()
{
    QFETCH(QString, color);
    QFETCH(QColor, expected);
    QFETCH(QString, written);
    const auto label = readLabel(fontElement(QStringLiteral("color=\"%1\"").arg(color)));
    QVERIFY(label);
    // The colour is optional. An absent one turns into an invalid QColor here, which matches the
    // row for the wrong length and differs from real black.
    QCOMPARE(label->color().value_or(QColor()), expected);
    // The comparison is made at the end of the string, so it also fixes the colour as the last
    // attribute of the font tag.
    QVERIFY(label->fontXMLOutput().endsWith(QStringLiteral("color=\"%1\"/>").arg(written)));
}

void tst_BRDTextElement::coloursOutsideTheRangeAreWrittenAsBytes_data()
{
    // A damaged archive can carry extended-range colours: NaN or beyond 0..1.
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("written");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with any bound, so a plain range check could let it through. It has to
    // come out as 00.
    QTest::newRow("NaN") << QColor::fromRgbF(nan, nan, nan) << "$000000";
    // Red 2.0 is limited to ff and green -1.0 to 00. Blue 0.5 gives 127.5, cut down to 127 or 7f.
    // Blue is written first, hence $7f00ff.
    QTest::newRow("beyond white and below black") << QColor::fromRgbF(2.0f, -1.0f, 0.5f) << "$7f00ff";
}

void tst_BRDTextElement::coloursOutsideTheRangeAreWrittenAsBytes()
{
    QFETCH(QColor, color);
    QFETCH(QString, written);
    QCOMPARE(BRDTextElement::hexStringFromColor(color), written);
}

void tst_BRDTextElement::textListWinsOverCharacterData()
{
    // All three sources of text are present: character data, paragraphs and lines. The paragraphs
    // win, and the empty one in the middle survives as a blank line.
    const auto listed = readLabel(QStringLiteral(
        "<label_def>old &amp; plain<text><paragraph value=\"A &amp; B\"/><paragraph value=\"\"/>"
        "<paragraph value=\"C\"/></text><lines><line value=\"ignored\"/></lines></label_def>"));
    QVERIFY(listed);
    QCOMPARE(listed->contents(), QStringLiteral("A & B\n\nC"));
    // A text element without paragraphs does not count as a list, so the character data is used
    // instead of clearing the label.
    const auto plain = readLabel(QStringLiteral("<label_def>old &amp; plain<text/></label_def>"));
    QCOMPARE(plain->contents(), QStringLiteral("old & plain"));
}

void tst_BRDTextElement::paragraphList_data()
{
    QTest::addColumn<QString>("contents");
    QTest::addColumn<QString>("list");
    // Carriage return and line feed each end a paragraph, so the pair leaves an empty one between
    // "a" and "b".
    QTest::newRow("carriage return and line feed")
        << "a\r\nb" << "<text>\n<paragraph value=\"a\"/>\n<paragraph value=\"\"/>\n<paragraph value=\"b\"/>\n</text>\n";
    // A line break at the very end closes the last paragraph and does not open another one.
    QTest::newRow("no empty paragraph at the end") << "a\n" << "<text>\n<paragraph value=\"a\"/>\n</text>\n";
    // The tab vanishes without leaving a blank, so "x" and "y" close up to "xy".
    QTest::newRow("tabs and control characters dropped")
        << QString("x\ty\x01") << "<text>\n<paragraph value=\"xy\"/>\n</text>\n";
    QTest::newRow("escaped") << "<\"'>" << "<text>\n<paragraph value=\"&lt;&quot;&apos;&gt;\"/>\n</text>\n";
}

void tst_BRDTextElement::paragraphList()
{
    QFETCH(QString, contents);
    QFETCH(QString, list);
    const auto label = BRDTextElement::create();
    label->setContents(contents);
    QCOMPARE(label->textXMLString(), list);
}

void tst_BRDTextElement::linesKeepLeadingBlanks()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setSize(QSizeF(150, 60));
    label->setContents(QStringLiteral("  one  \n  two  "));
    // Blanks at the start of a line are kept as indentation, and those at its end are dropped.
    QCOMPARE(label->linesXMLString(),
             QStringLiteral("<lines>\n<line value=\"  one\"/>\n<line value=\"  two\"/>\n</lines>\n"));
}

void tst_BRDTextElement::softBreaksAreMeasured()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setFontSize(16);
    // 60 points wide: "Hello" fits on a line, "Hello World" does not.
    label->setSize(QSizeF(60 * label->fontScale(), 100 * label->fontScale()));
    label->setContents(QStringLiteral("Hello World\nOK"));
    // A soft break keeps the blank before it, giving "Hello " and then "World". The lines list
    // below drops that blank, so the two results are not interchangeable.
    QCOMPARE(label->contentWithManualBreaksAndCroppedToVisible(), QStringLiteral("Hello \nWorld\nOK"));
    QCOMPARE(label->linesXMLString(), QStringLiteral("<lines>\n<line value=\"Hello\"/>\n<line value=\"World\"/>\n"
                                                     "<line value=\"OK\"/>\n</lines>\n"));
    // The paragraphs stay as typed.
    QCOMPARE(label->textXMLString(),
             QStringLiteral("<text>\n<paragraph value=\"Hello World\"/>\n<paragraph value=\"OK\"/>\n</text>\n"));
}

void tst_BRDTextElement::textBeyondTheHeightIsCut()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setFontSize(16);
    // Lines are 18 points high: 40 points hold two.
    label->setSize(QSizeF(300 * label->fontScale(), 40 * label->fontScale()));
    label->setContents(QStringLiteral("one\ntwo\nthree"));
    // The result keeps the line break after "two", although nothing follows it.
    QCOMPARE(label->contentWithManualBreaksAndCroppedToVisible(), QStringLiteral("one\ntwo\n"));
    // Cropping concerns the visible text alone. All three paragraphs are still written, so saving
    // a label that is too small loses nothing.
    QCOMPARE(label->textXMLString().count(QStringLiteral("<paragraph")), 3);
}

void tst_BRDTextElement::boldFallback()
{
    const QString family = familyWithoutBold();
    if (family.isEmpty())
        QSKIP("no installed font family lacks a bold face");
    const auto label = readLabel(QStringLiteral("<label_def client_h_size=\"60\" client_v_size=\"20\">Hi"
                                                "<font name=\"%1\" style=\"1\"/></label_def>")
                                     .arg(family));
    QVERIFY(label);
    // The file asks for bold, but the family has no such face. The flag itself is cleared, and the
    // corrected style is what gets written back.
    QVERIFY(!label->bold());
    QVERIFY(label->fontXMLOutput().contains(QStringLiteral("style=\"0\"")));
    // A second label of the same font hits the cache and is corrected alike.
    const auto second = BRDTextElement::create();
    // Family and style are set before the text, and the check follows setContents, after which the
    // flag must have been corrected.
    second->setFontName(family);
    second->setBold(true);
    second->setContents(QStringLiteral("Ho"));
    QVERIFY(!second->bold());

    // The counter-check: a family that does have a bold face keeps the flag, both on the label and
    // on its font.
    const auto known = BRDTextElement::create();
    known->setFontName(kKnownFont);
    known->setBold(true);
    known->setContents(QStringLiteral("Hi"));
    QVERIFY(known->bold());
    QVERIFY(known->font()->bold());
}

// DejaVu Sans slants in faces named "Oblique", none named "Italic".
void tst_BRDTextElement::obliqueFaceKeepsItalic()
{
    const QStringList styles = QFontDatabase::styles(QStringLiteral("DejaVu Sans"));
    // The test makes sense just where slanted faces go by the name Oblique. If an Italic face
    // exists too, it would pass without covering that case.
    if (!styles.contains(QStringLiteral("Oblique")) || styles.contains(QStringLiteral("Italic")))
        QSKIP("DejaVu Sans with oblique faces only is not installed");
    const auto label = readLabel(fontElement(QStringLiteral("style=\"2\"")));
    QVERIFY(label);
    label->setContents(QStringLiteral("Slanted"));
    QVERIFY(label->italic());
    QVERIFY(label->font()->italic());
    QVERIFY(label->fontXMLOutput().contains(QStringLiteral("style=\"2\"")));
    // QFont repeats what was asked for, while QFontInfo reports the face really used. This line
    // shows that the text does come out slanted.
    QVERIFY(QFontInfo(*label->font()).style() != QFont::StyleNormal);
}

void tst_BRDTextElement::strikeOutOnlyChangesTheStyle()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setContents(QStringLiteral("x"));
    const QFont before = *label->font();
    // Strike-out lives in the label's style and not in its QFont. Code that draws or measures with
    // font() will not see it.
    label->setStrokeOut(true);
    QCOMPARE(label->fontStyleAsString(), QStringLiteral("8"));
    QCOMPARE(*label->font(), before);
    QVERIFY(!label->font()->strikeOut());
}

void tst_BRDTextElement::alwaysALabel()
{
    const auto label = BRDTextElement::create();
    // The call has no effect: a label cannot be turned into another type.
    label->setType(BRDElement::PictureType);
    QCOMPARE(label->type(), int(BRDElement::LabelType));
    // The qualified call goes straight to the base class version, past any override. Even then the
    // label must report no children in each of the three ways asked below.
    label->BRDElement::addChild(BRDTextElement::create());
    QVERIFY(label->children().isEmpty());
    QVERIFY(!label->childAtIndex(0));
    QVERIFY(label->childrenWithType(BRDElement::LabelType, true).isEmpty());
    label->setAttribute(QStringLiteral("12"), QStringLiteral("max_length"));
    label->readAttributes();
    QCOMPARE(label->maxLength(), 12);
    // A maximum of 0 is not taken over, so the earlier 12 stays in force.
    label->setAttribute(QStringLiteral("0"), QStringLiteral("max_length"));
    label->readAttributes();
    QCOMPARE(label->maxLength(), 12);
}

void tst_BRDTextElement::illegalCharacters()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setContents(QStringLiteral("plain text"));
    QVERIFY(!label->hasIllegalCharacters());
    // Illegal means that the label's font has no glyph for a character. The check reports it but
    // leaves the contents as they are.
    label->setContents(QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97")); // two CJK ideographs
    QVERIFY(label->hasIllegalCharacters());
    QCOMPARE(label->contents(), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"));
}

void tst_BRDTextElement::emptyLabelDrawing()
{
    const auto label = BRDTextElement::create();
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The inner block destroys the painter before the image is read and before the next
        // painter opens on it, since a paint device takes one painter at a time.
        QPainter painter(&image);
        label->drawInRect(painter, QRectF(5, 5, 30, 30), 2.0f, true);
    }
    // With the last argument true an empty label paints nothing. With false, as below, it shows a
    // white box with a grey border.
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::transparent));
    {
        QPainter painter(&image);
        label->drawInRect(painter, QRectF(5, 5, 30, 30), 2.0f, false);
    }
    QCOMPARE(image.pixelColor(20, 20), QColor(Qt::white));
    QCOMPARE(image.pixelColor(5, 20), QColor(178, 178, 178));
    // Drawing leaves its rectangle and scale behind in the label, so these getters tell about the
    // latest drawInRect call.
    QCOMPARE(label->textDrawingRect(), QRectF(5, 5, 30, 30));
    QCOMPARE(label->scale(), 2.0f);
    QCOMPARE(label->additionalInternalXMLContent().count(QLatin1Char('<')), 1); // only the font element

    label->setFontName(kKnownFont);
    label->setFontSize(40);
    label->setContents(QStringLiteral("W"));
    // A white ground wipes out the box drawn before, so dark pixels counted below can come from
    // the letter alone.
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        label->drawInRect(painter, QRectF(0, 0, 40, 40), 2.0f, false);
    }
    int dark = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    // Out of 1600 pixels more than 20 must be dark. The low bound leaves room for differences in
    // hinting and smoothing between systems.
    QVERIFY(dark > 20);
}

void tst_BRDTextElement::lineHeightAndBaseline()
{
    const auto label = BRDTextElement::create();
    label->setFontName(kKnownFont);
    label->setFontSize(16);
    label->setContents(QStringLiteral("x"));
    // 16 x 1.125 = 18 points, and 18 x 25.4 / 72 = 6.35 millimetres. The attribute is in
    // millimetres, while contentsAttributes below gives the same height in points.
    QCOMPARE(label->attributeForKey("lineheight").toDouble(), 6.35); // 16 pt x 1.125 in millimetres
    QVERIFY(label->attributeForKey("baseline").toDouble() > 4.0);
    QVERIFY(label->isEdited());
    QCOMPARE(label->contentsAttributes().lineHeight, 18.0);
}

// A reopened book is drawn on the screen and in its previews; none of that
// may make it ask to be saved.
void tst_BRDTextElement::drawingMarksNothing()
{
    const auto label = readLabel(QStringLiteral(
        "<label_def client_h_center=\"10\" client_v_center=\"10\"><font name=\"DejaVu Sans\" size=\"20\"/>"
        "<text><paragraph value=\"Hello\"/></text></label_def>"));
    QVERIFY(label);
    // Clears the flag after reading, so that the check at the end sees the effect of drawing and
    // nothing else.
    label->setEdited(false);
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        label->drawInRect(painter, QRectF(0, 0, 80, 40), 2.0f, false);
    }
    // Makes sure that text was painted at all. Without this the final check could pass on a label
    // that drew nothing. Both loops stop at the first dark pixel.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qGray(image.pixel(x, y)) < 128;
    QVERIFY(drawn);
    QVERIFY(!label->isEdited());
}

void tst_BRDTextElement::copyAndArchive()
{
    const auto label = readLabel(QStringLiteral(
        "<label_def max_length=\"7\" client_h_center=\"10\" client_v_center=\"10\"><font name=\"DejaVu Sans\" "
        "size=\"20\" alignment=\"2\" style=\"6\" color=\"$0000ff\"/><text><paragraph value=\"Hi\"/></text>"
        "</label_def>"));
    QVERIFY(label);
    // copy returns the base type, and the cast also proves that the copy is a text label again.
    const auto copy = std::dynamic_pointer_cast<BRDTextElement>(label->copy());
    QVERIFY(copy);
    QCOMPARE(copy->contents(), QStringLiteral("Hi"));
    QCOMPARE(copy->fontSize(), 20);
    QCOMPARE(copy->alignment(), 2);
    QCOMPARE(copy->appKitTextAlignment(), Qt::AlignRight);
    // Compared with the source label and not with a fixed number, so the check is about copying
    // and does not depend on how the style was read.
    QCOMPARE(copy->fontStyleAsString(), label->fontStyleAsString());
    QCOMPARE(copy->maxLength(), 7);
    QCOMPARE(copy->color(), label->color());

    // Encodes the label and decodes it again. The scale is compared as well, because sizes in
    // points cannot be turned into element units without it.
    const auto decoded = std::dynamic_pointer_cast<BRDTextElement>(
        BRDArchiver::elementWithSequentialData(BRDArchiver::sequentialDataWithRootElement(label)));
    QVERIFY(decoded);
    QCOMPARE(decoded->contents(), QStringLiteral("Hi"));
    QCOMPARE(decoded->fontName(), kKnownFont);
    QCOMPARE(decoded->color(), label->color());
    QCOMPARE(decoded->fontScale(), label->fontScale());
}

void tst_BRDTextElement::textsOfATree()
{
    const BRDElementPtr side = BRDXMLReader::elementWithXMLData(R"(<print_def client_h_center="50" client_v_center="50" client_h_size="100" client_v_size="100">
<label_def client_h_center="50" client_v_center="20" client_h_size="80" client_v_size="10"><text><paragraph value="first"/></text></label_def>
<picture_def client_h_center="50" client_v_center="50" client_h_size="40" client_v_size="40"/>
<label_def client_h_center="50" client_v_center="80" client_h_size="80" client_v_size="10"/>
<label_def client_h_center="50" client_v_center="90" client_h_size="80" client_v_size="10"><text><paragraph value="third"/></text></label_def>
</print_def>)", nullptr);
    QVERIFY(side);
    // Empty labels are skipped when read, but take their turn when set.
    QCOMPARE(side->allTextualContents(), (QStringList{"first", "third"}));
    // "one" goes to the first label and "two" to the empty one. The list ends there, so the last
    // label keeps "third". Reading the texts and setting them back is therefore not neutral when a
    // label is empty.
    side->setTextualContents({QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(side->allTextualContents(), (QStringList{"one", "two", "third"}));
    QVERIFY(!side->hasIllegalTextElements());
    // Index 3 counts all children, the picture included: label, picture, empty label, last label.
    auto last = std::dynamic_pointer_cast<BRDTextElement>(side->childAtIndex(3));
    last->setFontName(kKnownFont);
    last->setContents(QString::fromUtf8("\xE6\xBC\xA2"));
    QVERIFY(side->hasIllegalTextElements());
    // Asked directly, a label answers with a list of its own text, the same call that collects the
    // texts of a whole side.
    QCOMPARE(last->allTextualContents(), QStringList{QString::fromUtf8("\xE6\xBC\xA2")});
}

// QTEST_MAIN sets up the application object before the tests run, which the font database and
// painting on images with text rely on.
QTEST_MAIN(tst_BRDTextElement)
#include "tst_BRDTextElement.moc"
