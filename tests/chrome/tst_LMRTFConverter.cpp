/*
 * Passes RTF bytes to LMRTFConverter::htmlFromRTF() and compares the complete HTML string, line
 * ends included. The rows of convert_data() each cover one RTF feature and run through convert();
 * the table has a test of its own because rows, cells and the paragraphs around them must work
 * together.
 */
#include <QtTest>

#include "chrome/LMRTFConverter.h"

// The agreement and terms texts arrive as RTF and are shown as HTML.
class tst_LMRTFConverter : public QObject
{
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void tableKeepsRowsAndCells();
};

void tst_LMRTFConverter::convert_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("html");
    QTest::newRow("paragraphs") << QByteArray("{\\rtf1 One\\par Two\\par}") << QStringLiteral("<p>One</p>\n<p>Two</p>\n");
    // Both tables are groups whose content is not document text; read as text, "Helvetica;" would
    // turn up in the paragraph.
    QTest::newRow("font and colour tables skipped")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}\\f0 Text\\par}")
        << QStringLiteral("<p>Text</p>\n");
    // There is no \b0: the closing brace restores the state from before the group. The blank after
    // \b belongs to the control word, the one after the brace is text.
    QTest::newRow("bold group ends with the group")
        << QByteArray("{\\rtf1 {\\b Bold} plain\\par}") << QStringLiteral("<p><b>Bold</b> plain</p>\n");
    // Of the two blanks after \i0 the first ends the control word and the second is text, hence
    // the single blank before "off".
    QTest::newRow("italic switched off") << QByteArray("{\\rtf1 \\i on\\i0  off\\par}")
                                         << QStringLiteral("<p><i>on</i> off</p>\n");
    QTest::newRow("markup in the text is escaped")
        << QByteArray("{\\rtf1 a <script>&\\par}") << QStringLiteral("<p>a &lt;script&gt;&amp;</p>\n");
    QTest::newRow("escaped braces and backslash") << QByteArray("{\\rtf1 \\{x\\}\\\\\\par}") << QStringLiteral("<p>{x}\\</p>\n");
    QTest::newRow("code page characters") << QByteArray("{\\rtf1\\ansi f\\'fcr\\par}") << QStringLiteral("<p>f\u00fcr</p>\n");
    // 8364 is the decimal code of U+20AC, the euro sign. The "?" after it is the substitute for
    // readers without Unicode and is dropped, so "5" follows directly.
    QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1 \\u8364?5\\par}") << QStringLiteral("<p>\u20ac5</p>\n");
    QTest::newRow("ignorable destination") << QByteArray("{\\rtf1{\\*\\generator Writer;}Text\\par}")
                                           << QStringLiteral("<p>Text</p>\n");
    QTest::newRow("line break") << QByteArray("{\\rtf1 a\\line b\\par}") << QStringLiteral("<p>a<br/>b</p>\n");
    QTest::newRow("last paragraph without par") << QByteArray("{\\rtf1 tail}") << QStringLiteral("<p>tail</p>\n");
    QTest::newRow("not rtf at all") << QByteArray("") << QString();
}

void tst_LMRTFConverter::convert()
{
    QFETCH(QByteArray, rtf);
    // QTEST fetches the "html" column by itself, so that name must match the one given to
    // addColumn().
    QTEST(LMRTFConverter::htmlFromRTF(rtf), "html");
}

void tst_LMRTFConverter::tableKeepsRowsAndCells()
{
    // Each \cell closes a cell and each \row a row. The two rows follow each other directly and
    // share one table, which ends where the paragraph "After" begins.
    const QByteArray rtf("{\\rtf1 Before\\par"
                         "\\trowd\\cellx3000\\cellx6000\\intbl {\\b A}\\cell\\intbl B<\\cell\\row"
                         "\\trowd\\cellx3000\\cellx6000\\intbl C\\cell\\intbl D\\cell\\row"
                         "\\pard After\\par}");
    const QString html = LMRTFConverter::htmlFromRTF(rtf);
    QCOMPARE(html, QStringLiteral("<p>Before</p>\n"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\">\n"
                                  "<tr><td><b>A</b></td><td>B&lt;</td></tr>\n"
                                  "<tr><td>C</td><td>D</td></tr>\n"
                                  "</table>\n"
                                  "<p>After</p>\n"));
}

QTEST_GUILESS_MAIN(tst_LMRTFConverter)
#include "tst_LMRTFConverter.moc"
