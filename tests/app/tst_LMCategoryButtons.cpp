/*
 * Checks the records that LMCategoryButtons builds for category ids, using an XML tree read from a
 * fixture file. The tree is loaded once before the tests and then shared through m_info; the tests
 * only pass it on. Most checks go through recordNamed, which asks for a single id and unpacks the
 * one record that comes back. The expectations fall into two groups: ids with a matching entry
 * take their values from it, while ids without one, or without a tree at all, get defaults derived
 * from the id.
 */
#include <QtTest>

#include <QColor>

#include "helpers/XMLTree.h"
#include "app/LMCategoryButtons.h"
#include "support/TestSupport.h"

// The category bar's records: one per catalogue category, the cart first,
// filled from the "button" entries of the product information file.
class tst_LMCategoryButtons : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cartComesFirstUnlessDisabled();
    void entryAttributesReplaceDefaults();
    // QtTest pairs this with defaults() by the _data suffix, so the two must be renamed together.
    void defaults_data();
    void defaults();
    void entriesMatchLowerCaseIdsOnly();
    void missingInformationFileGivesDefaults();

private:
    // A null info stands for the shared fixture tree here, not for a missing file.
    QVariantMap recordNamed(const QString &name, const XMLTreePtr &info = nullptr) const;
    XMLTreePtr m_info;
};

void tst_LMCategoryButtons::initTestCase()
{
    // QtTest runs this before the other slots and skips them if it fails, so the tests can use
    // m_info without checking it again.
    m_info = XMLTree::treeWithFile(testsupport::fixturePath(QStringLiteral("app/Edition/Contents/Resources/productinfo.xml")));
    QVERIFY(m_info);
}

QVariantMap tst_LMCategoryButtons::recordNamed(const QString &name, const XMLTreePtr &info) const
{
    const QVariantList records = LMCategoryButtons::recordsForIds({name}, info ? info : m_info);
    // QList::value returns an invalid QVariant when the list is empty, so no record shows up as an
    // empty map instead of an out-of-range access.
    return records.value(0).toMap();
}

void tst_LMCategoryButtons::cartComesFirstUnlessDisabled()
{
    const QStringList catalogue{QStringLiteral("Prints"), QStringLiteral("PhotoBooks")};
    QCOMPARE(LMCategoryButtons::buttonIds(catalogue, true),
             (QStringList{QStringLiteral("Cart"), QStringLiteral("Prints"), QStringLiteral("PhotoBooks")}));
    // Without the cart the ids must come back exactly as given, in the same order.
    QCOMPARE(LMCategoryButtons::buttonIds(catalogue, false), catalogue);
    const QVariantList records = LMCategoryButtons::recordsForIds(LMCategoryButtons::buttonIds(catalogue, true), m_info);
    QCOMPARE(records.size(), 3);
    QCOMPARE(records.first().toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Cart"));
    // The cart sits apart from ordinary categories, whose default placement is "middle" in
    // defaults_data.
    QCOMPARE(records.first().toMap().value(QStringLiteral("placement")).toString(), QStringLiteral("right"));
}

void tst_LMCategoryButtons::entryAttributesReplaceDefaults()
{
    // The entry "prints" describes the category "Prints".
    const QVariantMap record = recordNamed(QStringLiteral("Prints"));
    // Fifteen is also the number of distinct keys the tests here read by name, placement included.
    // A key added to the record needs this count raised.
    QCOMPARE(record.size(), 15);
    QCOMPARE(record.value(QStringLiteral("name")).toString(), QStringLiteral("Prints"));
    QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("Prints"));
    QCOMPARE(record.value(QStringLiteral("tooltip")).toString(), QStringLiteral("Prints"));
    QCOMPARE(record.value(QStringLiteral("altTitle")).toString(), QStringLiteral("Photo prints"));
    QCOMPARE(record.value(QStringLiteral("imageName")).toString(), QStringLiteral("/Images/navi/tab_prints"));
    QCOMPARE(record.value(QStringLiteral("enabled")).toBool(), true);
    QCOMPARE(record.value(QStringLiteral("nogap")).toBool(), true);
    QCOMPARE(record.value(QStringLiteral("position")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("offsetPoint")).toString(), QStringLiteral("{x=4;y=6}"));
    QCOMPARE(record.value(QStringLiteral("size")).toString(), QStringLiteral("{width=96;height=52}"));
    QCOMPARE(record.value(QStringLiteral("font_bold")).toBool(), false);
    QCOMPARE(record.value(QStringLiteral("hideLabel")).toBool(), true);
    QCOMPARE(record.value(QStringLiteral("font_size")).toInt(), 13);
    QCOMPARE(record.value(QStringLiteral("font_color")).value<QColor>(), QColor(Qt::black));
    // Black and white both differ from the default gray, so neither colour can come from the
    // fallback.
    QCOMPARE(recordNamed(QStringLiteral("Cart")).value(QStringLiteral("font_color")).value<QColor>(), QColor(Qt::white));
}

void tst_LMCategoryButtons::defaults_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("title is the id") << "title" << QVariant(QStringLiteral("Calendars"));
    QTest::newRow("no alternate title") << "altTitle" << QVariant(QStringLiteral(""));
    // The default image name is a fixed prefix plus the id with its case kept, unlike
    // "tab_prints", which the entry for Prints supplies.
    QTest::newRow("image from the id") << "imageName" << QVariant(QStringLiteral("/Images/navi/navi_Calendars"));
    QTest::newRow("disabled") << "enabled" << QVariant(false);
    QTest::newRow("gap") << "nogap" << QVariant(false);
    QTest::newRow("middle") << "placement" << QVariant(QStringLiteral("middle"));
    QTest::newRow("position 0") << "position" << QVariant(0);
    QTest::newRow("label offset") << "offsetPoint" << QVariant(QStringLiteral("{x=10;y=10}"));
    QTest::newRow("size") << "size" << QVariant(QStringLiteral("{width=100;weight=50}"));
    QTest::newRow("bold") << "font_bold" << QVariant(true);
    QTest::newRow("label shown") << "hideLabel" << QVariant(false);
    QTest::newRow("font size") << "font_size" << QVariant(11);
    QTest::newRow("gray") << "font_color" << QVariant(QColor(Qt::gray));
}

void tst_LMCategoryButtons::defaults()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);
    // The fixture's entry "Calendars" is not in lower case, so no entry matches.
    QCOMPARE(recordNamed(QStringLiteral("Calendars")).value(key), expected);
}

void tst_LMCategoryButtons::entriesMatchLowerCaseIdsOnly()
{
    // This title has a space that the id lacks, so it proves that the entry was found; a title
    // equal to the id would also fit the default.
    QCOMPARE(recordNamed(QStringLiteral("PhotoBooks")).value(QStringLiteral("title")).toString(),
             QStringLiteral("Photo Books"));
    QVERIFY(!recordNamed(QStringLiteral("Calendars")).value(QStringLiteral("enabled")).toBool());
}

void tst_LMCategoryButtons::missingInformationFileGivesDefaults()
{
    // Calls recordsForIds directly because recordNamed would replace the null tree with m_info.
    const QVariantList records = LMCategoryButtons::recordsForIds({QStringLiteral("Cart"), QStringLiteral("Prints")}, nullptr);
    QCOMPARE(records.size(), 2);
    for (const QVariant &record : records) {
        QVERIFY(!record.toMap().value(QStringLiteral("enabled")).toBool());
        // For the id "Cart" this expects "/Images/navi/navi_Cart". Reading the name from the
        // record itself lets one loop serve both ids.
        QCOMPARE(record.toMap().value(QStringLiteral("imageName")).toString(),
                 QStringLiteral("/Images/navi/navi_") + record.toMap().value(QStringLiteral("name")).toString());
    }
}

// No window system is needed: the records hold plain values, and QColor works without a GUI
// application.
QTEST_GUILESS_MAIN(tst_LMCategoryButtons)
#include "tst_LMCategoryButtons.moc"
