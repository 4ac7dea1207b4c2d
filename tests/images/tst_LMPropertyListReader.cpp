#include "images/LMPropertyListOutline.h"
#include "images/LMPropertyListReader.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QTimeZone>
#include <QtTest>

namespace {
QByteArray plist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n"
        + body + "\n</plist>\n";
}
// A library in small: keywords, albums with their key lists, pictures.
QByteArray smallLibrary()
{
    QByteArray albums;
    for (int a = 0; a < 6; ++a) {
        albums += "\n\t\t<dict>\n\t\t\t<key>AlbumId</key><integer>" + QByteArray::number(a)
            + "</integer>\n\t\t\t<key>KeyList</key>\n\t\t\t<array>";
        for (int k = 0; k < a; ++k)
            albums += "<string>" + QByteArray::number(100 + k) + "</string>";
        albums += "</array>\n\t\t</dict>";
    }
    QByteArray pictures;
    for (int i = 0; i < 12; ++i)
        pictures += "\n\t\t<key>" + QByteArray::number(100 + i) + "</key>\n\t\t<dict><key>Caption</key><string>IMG &amp; "
            + QByteArray::number(i) + "</string><key>Rating</key><integer>" + QByteArray::number(i % 6)
            + "</integer><key>Date</key><real>25000000" + QByteArray::number(i) + ".5</real></dict>";
    return plist("<dict>\n\t<key>Application Version</key>\n\t<string>6.0.5</string>\n\t<key>List of Keywords</key>"
                 "<dict><key>1</key><string>Beach</string></dict>\n\t<key>List of Albums</key>\n\t<array>"
                 + albums + "\n\t</array>\n\t<key>Master Image List</key>\n\t<dict>" + pictures + "\n\t</dict>\n</dict>");
}

// Reads with the pieces of a split reading as small as the bytes allow.
class SplitReadingEverywhere
{
public:
    explicit SplitReadingEverywhere(qsizetype chunkBytes)
        : m_saved(LMPropertyListReader::splitReading())
    {
        LMPropertyListReader::setSplitReading({0, chunkBytes, 2});
    }
    ~SplitReadingEverywhere() { LMPropertyListReader::setSplitReading(m_saved); }

private:
    LMPropertyListReader::SplitReading m_saved;
};
} // namespace

class tst_LMPropertyListReader : public QObject
{
    Q_OBJECT

private slots:
    // The fast reader must give what the general reader gives.
    void sameValuesAsTheGeneralReader_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("strings with entities and blanks")
            << plist("<array><string>a &amp; b &lt;c&gt;</string><string>  padded  </string><string>   </string>"
                     "<string></string><string/><string>Gr\xc3\xbc\xc3\x9f""e</string></array>");
        QTest::newRow("numbers") << plist("<array><integer>-42</integer><integer> 7 </integer>"
                                          "<integer>18446744073709551615</integer><real>2.5</real>"
                                          "<real>-1e3</real><real>250000000.000000</real></array>");
        QTest::newRow("booleans, date and data")
            << plist("<array><true/><false/><date>2008-06-01T12:30:00Z</date><data>\n\tAAEC\n\tAw==\n</data></array>");
        QTest::newRow("keys out of order and nesting")
            << plist("<dict><key>b</key><dict><key>z</key><array/><key>a</key><dict/></dict>"
                     "<key>a</key><integer>1</integer><key>B</key><string>x</string></dict>");
    }

    void sameValuesAsTheGeneralReader()
    {
        QFETCH(QByteArray, xml);
        const std::optional<QVariant> expected = PropertyList::fromData(xml);
        QVERIFY(expected.has_value());
        const std::optional<QVariant> value = LMPropertyListReader::fromData(xml);
        QVERIFY(value.has_value());
        QCOMPARE(*value, *expected);
    }

    void binaryListsGoToTheGeneralReader()
    {
        const QVariantMap map{{"a", 1}, {"b", QVariantList{"x", true}}};
        QCOMPARE(LMPropertyListReader::fromData(PropertyList::toBinary(map)).value_or(QVariant()), QVariant(map));
    }

    void damagedListsFail_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("not closed") << plist("<dict><key>a</key><string>b</string>");
        QTest::newRow("key without value") << plist("<dict><key>a</key></dict>");
        QTest::newRow("value without key") << plist("<dict><string>b</string></dict>");
        QTest::newRow("unknown element") << plist("<array><thing/></array>");
        QTest::newRow("not an integer") << plist("<integer>12abc</integer>");
        QTest::newRow("no plist element") << QByteArray("<dict/>");
        QTest::newRow("empty") << QByteArray();
        // Deeper than the stack would reach by recursion; the general reader's limit.
        QTest::newRow("20,000 nested arrays") << plist(testsupport::nested("<array>\n", "</array>\n", 20000));
        QTest::newRow("nested one level too deep")
            << plist(testsupport::nested("<dict><key>k</key>", "</dict>", PropertyList::kMaximumDepth, "<array/>"));
    }

    void damagedListsFail()
    {
        QFETCH(QByteArray, xml);
        Error error;
        QVERIFY(!LMPropertyListReader::fromData(xml, &error).has_value());
        QVERIFY(!error.localizedDescription().isEmpty());
    }

    // Lists as large as a library's are read in slices on several threads.
    void largeListsSameAsTheGeneralReader()
    {
        QByteArray body = "<dict><key>pictures</key><dict>";
        for (int i = 0; i < 3000; ++i) {
            body += "<key>" + QByteArray::number(100 + i) + "</key><dict><key>Caption</key><string>IMG &amp; "
                + QByteArray::number(i) + "</string><key>Rating</key><integer>" + QByteArray::number(i % 6)
                + "</integer><key>Keywords</key><array><string>" + QByteArray::number(i % 20) + "</string></array></dict>";
        }
        body += "</dict><key>keys</key><array>";
        for (int i = 0; i < 2500; ++i)
            body += i % 2 ? "<string>" + QByteArray::number(i) + "</string>" : "<real>" + QByteArray::number(i) + ".5</real>";
        body += "</array></dict>";
        const std::optional<QVariant> expected = PropertyList::fromData(plist(body));
        QVERIFY(expected.has_value());
        const std::optional<QVariant> value = LMPropertyListReader::fromData(plist(body));
        QVERIFY(value.has_value());
        QCOMPARE(value->toMap().value("pictures").toMap().size(), 3000);
        QCOMPARE(value->toMap().value("keys").toList().size(), 2500);
        QCOMPARE(*value, *expected);
    }

    // A key written twice keeps its last value, wherever the two fall.
    void repeatedKeysKeepTheirLastValue_data()
    {
        QTest::addColumn<int>("entries");
        QTest::newRow("small dictionary") << 10;
        QTest::newRow("large dictionary") << 3000;
    }

    void repeatedKeysKeepTheirLastValue()
    {
        QFETCH(int, entries);
        QByteArray body = "<dict>";
        for (int i = 0; i < entries; ++i)
            body += "<key>k" + QByteArray::number(i) + "</key><integer>" + QByteArray::number(i) + "</integer>";
        body += "<key>k1</key><string>last</string></dict>";
        const std::optional<QVariant> value = LMPropertyListReader::fromData(plist(body));
        QVERIFY(value.has_value());
        QCOMPARE(value->toMap().size(), entries);
        QCOMPARE(value->toMap().value("k1"), QVariant(QStringLiteral("last")));
        QCOMPARE(value->toMap().value(QStringLiteral("k%1").arg(entries - 1)), QVariant(qlonglong(entries - 1)));
    }

    // The failure reported is the first in reading order, as in a small list.
    void damagedLargeListsFail_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("message");
        QByteArray dictionary = "<dict>";
        QByteArray sound = "<dict>";
        QByteArray array = "<array>";
        for (int i = 0; i < 3000; ++i) {
            sound += "<key>k" + QByteArray::number(i) + "</key><true/>";
            const QByteArray value = i == 1500 ? "<integer>x" + QByteArray::number(i) + "</integer>"
                                               : "<integer>" + QByteArray::number(i) + "</integer>";
            dictionary += "<key>k" + QByteArray::number(i) + "</key>" + value;
            array += i == 2500 ? QByteArray("<integer>late</integer>") : value;
        }
        QTest::newRow("dictionary") << plist(dictionary + "</dict>") << "not an integer: x1500";
        QTest::newRow("dictionary ending in a key without value")
            << plist(dictionary + "<key>last</key></dict>") << "not an integer: x1500";
        QTest::newRow("array") << plist(array + "</array>") << "not an integer: x1500";
        QTest::newRow("key without value") << plist(sound + "<key>last</key></dict>") << "the key \"last\" has no value";
        QTest::newRow("value without key") << plist(sound + "<true/></dict>") << "a dictionary value without its key";
    }

    void damagedLargeListsFail()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, message);
        Error error;
        QVERIFY(!LMPropertyListReader::fromData(xml, &error).has_value());
        QCOMPARE(error.localizedDescription(), message);
    }

    // A large list read in pieces on several threads gives what it gives read
    // whole, values or the failure, wherever the chunks of its outline fall.
    // The limit holds wherever the reading starts: in the slices of a large
    // list and in the pieces of a split reading.
    void deepNestingFailsInSlicesAndPieces()
    {
        QByteArray items;
        for (int i = 0; i < 100; ++i)
            items += "<integer>1</integer>";
        const QByteArray deep = testsupport::nested("<array>", "</array>", PropertyList::kMaximumDepth);
        const QByteArray xml = plist("<dict><key>a</key><array>" + items + "<array>" + deep + "</array></array></dict>");
        Error error;
        QVERIFY(!LMPropertyListReader::fromData(xml, &error).has_value());
        QVERIFY(error.localizedDescription().contains(QStringLiteral("nested too deeply")));
        SplitReadingEverywhere split(64);
        QVERIFY(!LMPropertyListReader::fromDataInPieces(xml).has_value());
        QVERIFY(!LMPropertyListReader::fromData(xml).has_value());
    }

    void piecesSameAsWhole_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("inPieces"); // whether the split reading alone reads it
        const QByteArray library = smallLibrary();
        QTest::newRow("library") << library << true;
        QTest::newRow("array on top") << plist("<array><dict><key>a</key><array><string>x</string><true/></array></dict>"
                                               "<string>y</string><array><integer>1</integer><integer>2</integer>"
                                               "<integer>3</integer></array><false/></array>") << true;
        QTest::newRow("comments, CDATA and line ends")
            << plist("<!-- before --><dict>\r\n<!-- <key>not</key> --><key>a</key><!-- x --><dict><key>b</key>"
                     "<string><![CDATA[<raw> & ]]></string><!-- <dict> --><key>c</key><string>1\r\n2\r3</string>"
                     "</dict>\r\n<key>d</key><array><string>&#233;&#x20AC;</string><!--y--><string>&quot;q&apos;</string>"
                     "<![CDATA[ignored]]></array></dict><!-- after -->") << true;
        const QByteArray bare = "<plist><dict><key>a</key><array><string>1</string><string>2</string></array></dict></plist>";
        QTest::newRow("no declaration") << bare + "\n" << true;
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF" + bare << false;
        QTest::newRow("declaration after blanks") << " <?xml version=\"1.0\"?>" + bare << false;
        QTest::newRow("latin-1 declared")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><dict><key>caf\xe9</key><array>"
                          "<string>\xe9</string><string>b</string></array></dict></plist>") << false;
        QTest::newRow("attributes") << QByteArray("<?xml version='1.0'?><plist version=\"1.0\" x = 'y'><dict a=\"1\">"
                                                  "<key>a</key><array b='2'><string c=\"&gt;\">v</string><true/>"
                                                  "</array></dict></plist>") << true;
        QTest::newRow("unquoted attribute of a container")
            << plist("<dict><key>a</key><array b=2><string>1</string><string>2</string></array></dict>") << false;
        QTest::newRow("repeated keys")
            << plist("<dict><key>a</key><dict><key>k</key><string>1</string><key>m</key><true/><key>k</key>"
                     "<string>2</string></dict><key>a</key><dict><key>z</key><false/><key>z</key><true/></dict></dict>")
            << true;
        QTest::newRow("empty values on top")
            << plist("<dict><key>a</key><dict/><key>b</key><array></array><key>c</key><true/><key>d</key><string/></dict>")
            << true;
        QTest::newRow("text between elements") << plist("<dict> junk <key>a</key> more <array>x<string>1</string>y"
                                                         "<string>2</string>z</array></dict>") << true;
        QTest::newRow("key without value in a run") << plist("<dict><key>a</key><dict><key>b</key><key>c</key>"
                                                             "<string>1</string><key>d</key></dict></dict>") << false;
        QTest::newRow("value without key")
            << plist("<dict><key>a</key><string>1</string><string>2</string></dict>") << false;
        QTest::newRow("ending in a key") << plist("<dict><key>a</key><string>1</string><key>b</key></dict>") << false;
        QTest::newRow("mismatched end tag") << plist("<dict><key>a</key><array><string>1</string><string>2</string>"
                                                     "</dict></dict>") << false;
        QTest::newRow("mismatched leaf")
            << plist("<dict><key>a</key><array><string>1</key><string>2</string></array></dict>") << false;
        QTest::newRow("not closed") << library.left(library.size() - 30) << false;
        QTest::newRow("text after the root") << library + "text" << false;
        QTest::newRow("second root") << library + "<plist><dict/></plist>" << false;
        QTest::newRow("instruction inside") << plist("<dict><?pi x?><key>a</key><array><string>1</string>"
                                                     "<?pi?><string>2</string></array></dict>") << false;
        QTest::newRow("stray end tag") << library + "</dict>" << false;
        QTest::newRow("CDATA outside the top value")
            << plist("<![CDATA[x]]><dict><key>a</key><true/></dict>") << false;
        QTest::newRow("document type with a quoted '>'")
            << "<!DOCTYPE plist SYSTEM \"a>b\">" + bare << true;
        QTest::newRow("document type with an open quote")
            << "<!DOCTYPE plist SYSTEM \"a>" + bare + "<!-- \" -->" << false;
        QTest::newRow("internal subset")
            << QByteArray("<!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict><key>a</key>"
                          "<array><string>&e;</string><string>2</string></array></dict></plist>")
            << false;
        QTest::newRow("NUL byte") << plist(QByteArray("<dict><key>a</key><array><string>1") + '\0'
                                           + "</string><string>2</string></array></dict>") << false;
        QTest::newRow("unknown element")
            << plist("<dict><key>a</key><array><thing/><string>2</string></array></dict>") << false;
        QTest::newRow("unterminated comment") << plist("<dict><key>a</key><array><string>1</string><!-- <string>2"
                                                       "</string></array></dict>") << false;
    }

    void piecesSameAsWhole()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, inPieces);
        Error wholeError;
        const std::optional<QVariant> whole
            = LMPropertyListReader::fromData(xml, &wholeError, LMPropertyListReader::Threads::Caller);
        {
            const SplitReadingEverywhere split(0);
            const std::optional<QVariant> alone = LMPropertyListReader::fromDataInPieces(xml);
            QCOMPARE(alone.has_value(), inPieces);
            if (alone)
                QCOMPARE(*alone, whole.value_or(QVariant()));
        }
        for (const qsizetype chunkBytes : {1, 7, 64, 0}) {
            const SplitReadingEverywhere split(chunkBytes);
            Error error;
            const std::optional<QVariant> pieces = LMPropertyListReader::fromData(xml, &error);
            QCOMPARE(pieces.has_value(), whole.has_value());
            if (whole)
                QCOMPARE(*pieces, *whole);
            else
                QCOMPARE(error.localizedDescription(), wholeError.localizedDescription());
        }
    }

    // The outline of a plain list finds its elements and their children
    // wherever the chunks fall; other shapes have none, nor has a list whose
    // chunk would begin inside a comment.
    void outlineFindsTheElements()
    {
        const QByteArray xml = smallLibrary();
        for (const size_t chunkBytes : {size_t(1), size_t(13), size_t(1) << 20}) {
            const auto outline = LMPropertyListOutline::outline(xml.constData(), size_t(xml.size()), chunkBytes);
            QVERIFY(outline);
            QCOMPARE(outline->top, LMPropertyListOutline::Kind::Dict);
            QCOMPARE(outline->elements.size(), size_t(8));
            const LMPropertyListOutline::Element &albums = outline->elements[5];
            QCOMPARE(albums.kind, LMPropertyListOutline::Kind::Array);
            QCOMPARE(albums.children.size(), size_t(6));
            QVERIFY(xml.mid(qsizetype(albums.begin)).startsWith("<array>"));
            QVERIFY(xml.mid(qsizetype(albums.contentEnd)).startsWith("</array>"));
            QVERIFY(xml.mid(qsizetype(albums.next)).startsWith("<key>Master Image List"));
            const LMPropertyListOutline::Element &pictures = outline->elements[7];
            QCOMPARE(pictures.kind, LMPropertyListOutline::Kind::Dict);
            QCOMPARE(pictures.children.size(), size_t(24));
            QVERIFY(xml.mid(qsizetype(pictures.children[2])).startsWith("<key>101</key>"));
            QVERIFY(xml.mid(qsizetype(pictures.contentEnd)).startsWith("</dict>\n</dict>"));
            QVERIFY(xml.mid(qsizetype(pictures.next)).startsWith("</dict>\n</plist>"));
            QCOMPARE(outline->elements[1].kind, LMPropertyListOutline::Kind::Other);
        }
        for (const QByteArray &other : {plist("<dict/>"), plist("<string>a</string>"), QByteArray("<dict></dict>"),
                                        plist("<dict><?pi?><key>a</key><true/></dict>"),
                                        plist("<array><!-- <b> --><true/></array>")}) {
            QVERIFY(!LMPropertyListOutline::outline(other.constData(), size_t(other.size()), 1));
        }
    }

    // A library file of megabytes is read into memory of its own kind: the
    // bytes, the last one included, must still be the file's.
    void largeFileSameAsItsBytes()
    {
        const QByteArray bytes = plist("<array><string>" + QByteArray(5 << 20, 'x') + "</string><integer>"
                                       + QByteArray::number(123457) + "</integer></array>");
        QTemporaryDir folder;
        QFile file(folder.filePath("AlbumData.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        Error error;
        const std::optional<QVariant> read = LMPropertyListReader::fromFile(file.fileName(), &error);
        QVERIFY2(read.has_value(), qPrintable(error.localizedDescription()));
        const std::optional<QVariant> expected = LMPropertyListReader::fromData(bytes);
        QVERIFY(expected.has_value());
        QCOMPARE(read->toList().value(0).toString().size(), 5 << 20);
        QCOMPARE(read->toList().value(1).toLongLong(), 123457);
        QCOMPARE(*read, *expected);
    }

    void missingFileFails()
    {
        Error error;
        QVERIFY(!LMPropertyListReader::fromFile("/nonexistent/AlbumData.xml", &error));
        QVERIFY(error.localizedDescription().contains("/nonexistent/AlbumData.xml"));
    }
};

QTEST_GUILESS_MAIN(tst_LMPropertyListReader)
#include "tst_LMPropertyListReader.moc"
