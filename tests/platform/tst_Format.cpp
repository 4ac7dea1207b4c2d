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
    QTest::newRow("unsigned then l") << "ica://%@/%ul" << QVariantList{"cam", 12u} << "ica://cam/12l";
    QTest::newRow("c string") << "%s:%d" << QVariantList{"file.cpp", 12} << "file.cpp:12";
    QTest::newRow("two decimals") << "%.2f" << QVariantList{3.14159} << "3.14";
    QTest::newRow("width and precision") << "%5.1f|" << QVariantList{2.25} << "  2.2|";
    QTest::newRow("percent sign") << "%3.0f%%" << QVariantList{42.4} << " 42%";
    QTest::newRow("integer precision") << "%.1d" << QVariantList{5} << "5";
    QTest::newRow("hex byte") << "%02x%02x" << QVariantList{10, 255} << "0aff";
    QTest::newRow("left-justified text") << "%-4@|" << QVariantList{"ab"} << "ab  |";
    QTest::newRow("list description") << "%@" << QVariantList{QVariant(QVariantList{1, "a"})} << "(\n    1,\n    a\n)";
    QTest::newRow("null object") << "%@" << QVariantList{QVariant()} << "(null)";
    QTest::newRow("unknown conversion kept") << "100%k" << QVariantList{} << "100%k";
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
    QCOMPARE(platform::format("a%db%@c"), QStringLiteral("abc"));
    QCOMPARE(platform::format("%@ %d %s", QStringLiteral("x"), 5, "y"), QStringLiteral("x 5 y"));
}

QTEST_GUILESS_MAIN(tst_Format)
#include "tst_Format.moc"
