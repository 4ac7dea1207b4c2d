/*
 * Loads one stored property list and checks that it still reads as a dictionary whose array under
 * "a" has kept its six entries.
 */
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QtTest>

// Property lists that damaged or hostile files hold must read or fail cleanly.
class tst_PropertyListDamaged : public QObject
{
    Q_OBJECT
private slots:
    void stringWithNulBytesReadsWithoutAborting();
};

void tst_PropertyListDamaged::stringWithNulBytesReadsWithoutAborting()
{
    const QByteArray data = testsupport::readFile(testsupport::fixturePath("platform/nul-in-string.plist"));
    QVERIFY(!data.isEmpty());
    const auto value = PropertyList::fromData(data);
    QVERIFY(value.has_value());
    const QVariantList list = value->toMap().value("a").toList();
    QCOMPARE(list.size(), 6);
    // The last entry only has to remain a string; its text is left open.
    QCOMPARE(list.at(5).typeId(), int(QMetaType::QString));
}

QTEST_GUILESS_MAIN(tst_PropertyListDamaged)
#include "tst_PropertyListDamaged.moc"
