#include "images/LMPropertyListReader.h"
#include "platform/Error.h"
#include "platform/PropertyList.h"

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

    void missingFileFails()
    {
        Error error;
        QVERIFY(!LMPropertyListReader::fromFile("/nonexistent/AlbumData.xml", &error));
        QVERIFY(error.localizedDescription().contains("/nonexistent/AlbumData.xml"));
    }
};

QTEST_GUILESS_MAIN(tst_LMPropertyListReader)
#include "tst_LMPropertyListReader.moc"
