/*
 * Checks that BRValueTransformer answers whether a text or a list has content, gives no answer for
 * a value of the wrong type, and can be registered and found by name.
 */
#include <QtTest>

#include "core/BRValueTransformer.h"

class tst_BRValueTransformer : public QObject
{
    Q_OBJECT

private slots:
    void transformedValue_data();
    void transformedValue();
    void registryByName();
};

void tst_BRValueTransformer::transformedValue_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");
    const int text = BRValueTransformer::StringNotEmpty;
    const int list = BRValueTransformer::ArrayNotEmpty;
    QTest::newRow("empty text") << text << QVariant(QString()) << QVariant(false);
    QTest::newRow("one letter") << text << QVariant(QStringLiteral("a")) << QVariant(true);
    // A value of the wrong type gives an invalid result, not false, so "cannot say" stays distinct
    // from "empty".
    QTest::newRow("number is no text") << text << QVariant(1) << QVariant();
    QTest::newRow("no value") << text << QVariant() << QVariant();
    QTest::newRow("empty list") << list << QVariant(QVariantList()) << QVariant(false);
    // The content of the element plays no part: a list holding 0 is not empty.
    QTest::newRow("one element") << list << QVariant(QVariantList{0}) << QVariant(true);
    QTest::newRow("text is no list") << list << QVariant(QStringLiteral("a")) << QVariant();
    QTest::newRow("unknown mode") << 30 << QVariant(QStringLiteral("a")) << QVariant();
}

void tst_BRValueTransformer::transformedValue()
{
    QFETCH(int, mode);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QVariant result = BRValueTransformer(mode).transformedValue(value);
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid()) {
        // The answer has to be a real bool, not merely a value that compares equal to one.
        QCOMPARE(result.typeId(), int(QMetaType::Bool));
        QCOMPARE(result, expected);
    }
    QVERIFY(!BRValueTransformer::allowsReverseTransformation());
}

void tst_BRValueTransformer::registryByName()
{
    const QString name = BRValueTransformer::ArrayNotEmptyTransformerName;
    BRValueTransformer::setValueTransformer(std::make_shared<BRValueTransformer>(BRValueTransformer::ArrayNotEmpty), name);
    QCOMPARE(BRValueTransformer::valueTransformerForName(name)->mode(), int(BRValueTransformer::ArrayNotEmpty));
    // Registering one name must not make the other one available.
    QVERIFY(!BRValueTransformer::valueTransformerForName(BRValueTransformer::StringNotEmptyTransformerName));
    // Registering null removes the entry, which also leaves the shared registry without traces of
    // this test.
    BRValueTransformer::setValueTransformer(nullptr, name);
    QVERIFY(!BRValueTransformer::valueTransformerForName(name));
}

QTEST_GUILESS_MAIN(tst_BRValueTransformer)
#include "tst_BRValueTransformer.moc"
