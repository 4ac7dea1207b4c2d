/*
 * Checks the parser for .strings files, which turns pairs of the form "key" = "value"; into a map
 * of strings. Texts go in as bytes, so decoding is tested along with the grammar: first what must
 * parse, then the encodings, then what must be refused and with which code and line. The last test
 * goes through a real file, where errors also have to name the path.
 */
#include "platform/Error.h"
#include "platform/StringsFile.h"

#include "support/TestSupport.h"

#include <QStringEncoder>
#include <QtTest>

class tst_StringsFile : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void encodings_data();
    void encodings();
    void malformed_data();
    void malformed();
    void fromFile();
};

void tst_StringsFile::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("expected");
    QTest::newRow("empty") << "" << QVariantMap();
    QTest::newRow("only comments") << "/* a */\n// b\n" << QVariantMap();
    QTest::newRow("one pair") << "\"Cancel\" = \"Abbrechen\";" << QVariantMap{{"Cancel", "Abbrechen"}};
    // Comments may stand in each gap between tokens, also before the semicolon, and a line comment
    // may end with the data instead of a line break.
    QTest::newRow("comments between tokens")
        << "/* head\n */ \"a\" /*x*/ = // y\n \"b\" /* z */ ;\n// tail" << QVariantMap{{"a", "b"}};
    QTest::newRow("slashes inside a string are no comment")
        << "\"url\" = \"http://x/*y*/\";" << QVariantMap{{"url", "http://x/*y*/"}};
    // The raw string hands the backslashes to the parser as they are; in the expected value the
    // C++ compiler resolves them.
    QTest::newRow("escapes")
        << R"("k" = "a\nb\tc\"d\\e\'f";)" << QVariantMap{{"k", "a\nb\tc\"d\\e'f"}};
    QTest::newRow("unicode escape") << R"("k" = "\U00e4\u20AC!";)" << QVariantMap{{"k", QString::fromUtf8("ä€!")}};
    // The two escapes are halves of one character, U+1F600, and must be joined as neighbouring
    // UTF-16 units, not converted one by one.
    QTest::newRow("surrogate pair escapes")
        << R"("k" = "\UD83D\UDE00";)" << QVariantMap{{"k", QString::fromUtf8("\xF0\x9F\x98\x80")}};
    // Octal 101 is 64 + 1 = 65, the letter A. A single digit is enough, too, and the resulting
    // zero character must stay in the value instead of ending it.
    QTest::newRow("octal escape") << R"("k" = "\101\0";)" << QVariantMap{{"k", QString("A") + QChar(0)}};
    // Letters, digits, underscore and dot need no quotes. The value 42 stays text and does not
    // become a number.
    QTest::newRow("unquoted key and value")
        << "Key_1.a = value2;\nn = 42;" << QVariantMap{{"Key_1.a", "value2"}, {"n", "42"}};
    QTest::newRow("lone key stands for itself") << "\"Same\";" << QVariantMap{{"Same", "Same"}};
    QTest::newRow("later pair wins") << "a = 1; a = 2;" << QVariantMap{{"a", "2"}};
    QTest::newRow("format characters kept") << "\"%@ of %d\" = \"%1$@ von %2$d\";"
                                            << QVariantMap{{"%@ of %d", "%1$@ von %2$d"}};
    QTest::newRow("non-ASCII text") << QString::fromUtf8("\"Größe\" = \"サイズ\";")
                                    << QVariantMap{{QString::fromUtf8("Größe"), QString::fromUtf8("サイズ")}};
    QTest::newRow("empty value") << "\"a\" = \"\";" << QVariantMap{{"a", ""}};
}

void tst_StringsFile::parse()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, expected);
    Error error;
    const auto result = StringsFile::fromData(text.toUtf8(), &error);
    QVERIFY2(result, qPrintable(error.localizedRecoverySuggestion()));
    QCOMPARE(*result, expected);
}

void tst_StringsFile::encodings_data()
{
    // Characters of one, two and three bytes in UTF-8 stand in comment, key and value, so a
    // wrongly chosen encoding cannot give the expected pair.
    const QString text = QString::fromUtf8("/* ü */ \"Öffnen\" = \"开\";");
    // These encoders write no byte order mark by default, so the rows below put it in front by
    // hand.
    QStringEncoder le(QStringEncoder::Utf16LE), be(QStringEncoder::Utf16BE);
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE with BOM") << QByteArray("\xFF\xFE") + QByteArray(le(text));
    QTest::newRow("UTF-16 BE with BOM") << QByteArray("\xFE\xFF") + QByteArray(be(text));
}

void tst_StringsFile::encodings()
{
    QFETCH(QByteArray, data);
    const auto result = StringsFile::fromData(data);
    QVERIFY(result);
    QCOMPARE(*result, (QVariantMap{{QString::fromUtf8("Öffnen"), QString::fromUtf8("开")}}));
}

// Code 3 stands for text that decodes but breaks the grammar, code 2 for bytes that are not valid
// in their encoding.
void tst_StringsFile::malformed_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing semicolon") << QByteArray("\"a\" = \"b\"\n\"c\" = \"d\";") << 3 << "line 2";
    QTest::newRow("missing equals") << QByteArray("\n\n\"a\" \"b\";") << 3 << "line 3";
    QTest::newRow("missing value") << QByteArray("\"a\" = ;") << 3 << "line 1";
    QTest::newRow("unterminated string") << QByteArray("\"a\" = \"b;\n") << 3 << "line 2";
    QTest::newRow("unterminated comment") << QByteArray("\"a\" = \"b\"; /* x") << 3 << "line 1";
    QTest::newRow("backslash at end") << QByteArray("\"a\" = \"b\\") << 3 << "line 1";
    QTest::newRow("stray character") << QByteArray("\"a\" = \"b\"; #") << 3 << "line 1";
    // 0xC3 opens a two-byte sequence, but 0x28 cannot continue one.
    QTest::newRow("invalid UTF-8") << QByteArray("\"a\" = \"\xC3\x28\";") << 2 << "";
    // Behind the byte order mark three bytes are left, one and a half UTF-16 units.
    QTest::newRow("odd UTF-16 length") << QByteArray("\xFF\xFE\x61\x00\x62") << 2 << "";
}

void tst_StringsFile::malformed()
{
    QFETCH(QByteArray, data);
    QFETCH(int, code);
    QFETCH(QString, line);
    Error error;
    QVERIFY(!StringsFile::fromData(data, &error));
    QCOMPARE(error.domain(), StringsFile::ErrorDomain);
    QCOMPARE(error.code(), code);
    QVERIFY2(error.localizedRecoverySuggestion().contains(line), qPrintable(error.localizedRecoverySuggestion()));
}

void tst_StringsFile::fromFile()
{
    TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/Localizable.strings");
    QVERIFY(testsupport::writeFile(path, "\"Yes\" = \"Ja\";\n"));
    const auto result = StringsFile::fromFile(path);
    QVERIFY(result);
    QCOMPARE(result->value("Yes").toString(), QStringLiteral("Ja"));

    Error error;
    QVERIFY(!StringsFile::fromFile(home.path() + QStringLiteral("/missing.strings"), &error));
    QCOMPARE(error.userInfo().value(Error::FilePathKey).toString(), home.path() + QStringLiteral("/missing.strings"));

    QVERIFY(testsupport::writeFile(path, "\"Yes\" = "));
    // The Error still holds the path of the missing file from above, so the check below also shows
    // that a parse error replaces it with its own.
    QVERIFY(!StringsFile::fromFile(path, &error));
    QCOMPARE(error.userInfo().value(Error::FilePathKey).toString(), path);
}

QTEST_GUILESS_MAIN(tst_StringsFile)
#include "tst_StringsFile.moc"
