/*
 * Runs platform::formatv over a table of printf-style formats, extended by %@ for objects, and
 * calls platform::format with typed arguments. Arguments travel as QVariant, so the type of the
 * stored value matters beside the conversion: a wide integer is printed whole even where the
 * format names a narrower one.
 */
#include "platform/Format.h"

#include <QtTest>

class tst_Format : public QObject
{
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void missingArgumentsPrintNothing();
};

void tst_Format::format_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("expected");
    QTest::newRow("object") << "[%@] %@" << QVariantList{"WARN", "text"} << "[WARN] text";
    QTest::newRow("integers") << "%d/%ld/%u/%lu" << QVariantList{-3, 40, 7u, 8u} << "-3/40/7/8";
    // %u ends the conversion, so the l after it is plain text: 12 gives "12l".
    QTest::newRow("unsigned then l") << "ica://%@/%ul" << QVariantList{"cam", 12u} << "ica://cam/12l";
    QTest::newRow("c string") << "%s:%d" << QVariantList{"file.cpp", 12} << "file.cpp:12";
    QTest::newRow("two decimals") << "%.2f" << QVariantList{3.14159} << "3.14";
    // 2.25 is exact in binary and lies halfway, so it rounds to the even digit, 2.2; width 5 adds
    // two blanks.
    QTest::newRow("width and precision") << "%5.1f|" << QVariantList{2.25} << "  2.2|";
    QTest::newRow("percent sign") << "%3.0f%%" << QVariantList{42.4} << " 42%";
    QTest::newRow("integer precision") << "%.1d" << QVariantList{5} << "5";
    QTest::newRow("hex byte") << "%02x%02x" << QVariantList{10, 255} << "0aff";
    QTest::newRow("left-justified text") << "%-4@|" << QVariantList{"ab"} << "ab  |";
    QTest::newRow("list description") << "%@" << QVariantList{QVariant(QVariantList{1, "a"})} << "(\n    1,\n    a\n)";
    QTest::newRow("null object") << "%@" << QVariantList{QVariant()} << "(null)";
    QTest::newRow("unknown conversion kept") << "100%k" << QVariantList{} << "100%k";
    // A negative int wraps at 32 bits, so -2 becomes 2^32 - 2, FFFFFFFE.
    QTest::newRow("negative int as hex") << "%x %02X" << QVariantList{-1, -2} << "ffffffff FFFFFFFE";
    QTest::newRow("negative int as unsigned") << "%u" << QVariantList{-1} << "4294967295";
    QTest::newRow("negative long long as hex") << "%llx" << QVariantList{qlonglong(-1)} << "ffffffffffffffff";
    // hh keeps one byte: -1 gives ff instead of eight digits.
    QTest::newRow("negative char as hex") << "%hhx" << QVariantList{-1} << "ff";
    // Cut to 32 bits this would print 705032704, which is 5000000000 - 4294967296.
    QTest::newRow("wide value under %u kept") << "%u" << QVariantList{qulonglong(5000000000)} << "5000000000";
    QTest::newRow("wide value under %d kept") << "%d" << QVariantList{qlonglong(-5000000000)} << "-5000000000";
    QTest::newRow("star width") << "%*d|" << QVariantList{4, 7} << "   7|";
    // A negative width from the arguments means width 4, filled on the right.
    QTest::newRow("negative star width justifies left") << "%*d|" << QVariantList{-4, 7} << "7   |";
    QTest::newRow("pointer") << "%p" << QVariantList{QVariant::fromValue(quintptr(0xbeef))} << "0xbeef";
    QTest::newRow("string precision") << "%.3s" << QVariantList{"abcdef"} << "abc";
    // A number is taken as a character code, 65 being A; of a text only the first character is
    // used.
    QTest::newRow("character") << "%c%c" << QVariantList{65, "Bx"} << "AB";
    QTest::newRow("dictionary description") << "%@" << QVariantList{QVariant(QVariantMap{{"a", 1}})} << "{\n    a = 1;\n}";
    // Inserted text is not scanned again for conversions.
    QTest::newRow("percent in an argument stays") << "%@ %s" << QVariantList{"100%d", "%@"} << "100%d %@";
    QTest::newRow("trailing percent kept") << "50%" << QVariantList{} << "50%";
}

void tst_Format::format()
{
    QFETCH(QString, format);
    QFETCH(QVariantList, args);
    QFETCH(QString, expected);
    QCOMPARE(platform::formatv(format, args), expected);
}

void tst_Format::missingArgumentsPrintNothing()
{
    // With no arguments both conversions vanish and the text around them closes up.
    QCOMPARE(platform::format("a%db%@c"), QStringLiteral("abc"));
    QCOMPARE(platform::format("%@ %d %s", QStringLiteral("x"), 5, "y"), QStringLiteral("x 5 y"));
}

QTEST_GUILESS_MAIN(tst_Format)
#include "tst_Format.moc"
