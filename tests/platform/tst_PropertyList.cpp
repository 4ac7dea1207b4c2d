/*
 * Checks the property list reader and writer by sending values and raw bytes through both formats.
 * Values are written by toXml and toBinary and read back by fromData, which is told nothing of the
 * format and must find it out from the bytes. Broken, randomly damaged and very deeply nested
 * input has to end in a value or in an empty result with the Error filled. Rows come from the
 * _data slots, which QtTest runs before the slot they are named after. The last test works on real
 * files in a temporary home.
 */
#include "platform/Error.h"
#include "platform/PropertyList.h"

#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <QtTest>

class tst_PropertyList : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void datesKeepMillisecondsInBinary();
    void readsHandWrittenXml();
    void garbageFailsCleanly_data();
    void garbageFailsCleanly();
    void damagedCopiesFailCleanly();
    void nesting_data();
    void nesting();
    void writeXmlFileIsAtomic();
};

namespace {
// The texts passed here end in Z, so they are parsed as UTC and toUTC() changes nothing. A text
// without a zone would be taken as local time and shifted.
QDateTime utc(const QString &iso)
{
    return QDateTime::fromString(iso, Qt::ISODateWithMs).toUTC();
}
} // namespace

void tst_PropertyList::roundTrip_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("zero") << QVariant(qlonglong(0));
    QTest::newRow("small integer") << QVariant(qlonglong(42));
    QTest::newRow("negative integer") << QVariant(qlonglong(-5));
    // The smallest value has no positive counterpart in 64 bits, so a reader that parses the
    // digits first and negates afterwards would overflow on it.
    QTest::newRow("smallest integer") << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("largest integer") << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("real") << QVariant(2.5);
    QTest::newRow("negative real") << QVariant(-0.125);
    QTest::newRow("string") << QVariant(QStringLiteral("a <b> & \"c\""));
    QTest::newRow("non-ASCII string") << QVariant(QString::fromUtf8("Größe サイズ"));
    QTest::newRow("empty string") << QVariant(QString());
    // The length is spelled out because the first byte is zero: three bytes and the eight of "
    // payload" make 11. Without it the array would end before it began.
    QTest::newRow("data") << QVariant(QByteArray("\x00\x01\xFF payload", 11));
    QTest::newRow("empty data") << QVariant(QByteArray());
    QTest::newRow("date") << QVariant(utc("2024-02-29T12:34:56Z"));
    QTest::newRow("date before 2001") << QVariant(utc("1999-12-31T23:59:59Z"));
    // Binary lists count seconds from this moment, so it is stored as 0 and the row above as a
    // negative number, -31622401 (the 366 days of 2000 and one second).
    QTest::newRow("date at the epoch") << QVariant(utc("2001-01-01T00:00:00Z"));
    QTest::newRow("empty array") << QVariant(QVariantList());
    QTest::newRow("empty dictionary") << QVariant(QVariantMap());
    QVariantMap wide;
    QVariantList longList;
    // Three limits of the binary format are passed at once: more than 255 objects, so references
    // no longer fit one byte; containers and keys of 15 or more, whose length no longer fits the
    // marker byte; and, at even i, text with an umlaut, which cannot be stored as ASCII.
    for (int i = 0; i < 300; ++i) {
        wide.insert(QStringLiteral("a key longer than fifteen characters %1").arg(i), i % 2 ? QVariant(qlonglong(i)) : QVariant(QString::fromUtf8("wert \xC3\xA4 %1").arg(i)));
        longList.append(qlonglong(i * 1000));
    }
    QTest::newRow("many elements, long keys") << QVariant(QVariantMap{{"wide", wide}, {"list", longList}});
    QTest::newRow("nested containers")
        << QVariant(QVariantMap{{"list", QVariantList{qlonglong(1), QStringLiteral("two"),
                                                      QVariantMap{{"deep", QVariantList{false, -3.5}}}}},
                                {"when", utc("2010-05-06T07:08:09Z")},
                                {"bytes", QByteArray("xyz")},
                                {"count", qlonglong(-7)}});
}

void tst_PropertyList::roundTrip()
{
    QFETCH(QVariant, value);
    for (const QByteArray &bytes : {PropertyList::toXml(value), PropertyList::toBinary(value)}) {
        QVERIFY(!bytes.isEmpty());
        // Declared inside the loop so that a message shown on failure belongs to the format being
        // read, not to the one before.
        Error error;
        const auto back = PropertyList::fromData(bytes, &error);
        QVERIFY2(back, qPrintable(error.localizedDescription()));
        QCOMPARE(*back, value);
    }
}

void tst_PropertyList::datesKeepMillisecondsInBinary()
{
    // XML dates carry whole seconds, as the format's writers do; binary ones keep fractions.
    for (const QString &iso : {QStringLiteral("2024-02-29T12:34:56.789Z"), QStringLiteral("1990-07-01T10:00:01.250Z")}) {
        const QDateTime date = utc(iso);
        // The fraction .789 has no exact double, so the reader has to round to whole milliseconds;
        // cutting off could give .788.
        QCOMPARE(PropertyList::fromData(PropertyList::toBinary(date))->toDateTime(), date);
        // The fraction is dropped towards the earlier second: 10:00:01.250 becomes 10:00:01. The
        // 1990 date lies before 2001, where cutting a negative count of seconds towards zero would
        // give 10:00:02 instead.
        QCOMPARE(PropertyList::fromData(PropertyList::toXml(date))->toDateTime(),
                 date.addMSecs(-date.time().msec()));
    }
}

void tst_PropertyList::readsHandWrittenXml()
{
    // An XML declaration must be the very first thing in the data, so the raw string starts right
    // behind its bracket, without a line break.
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>BRPrefsLogLevel</key><integer>-2</integer>
  <key>Ratio</key><real>0.5</real>
  <key>On</key><true/>
  <key>Name</key><string>A &amp; B</string>
  <key>Blob</key><data>AAEC</data>
  <key>When</key><date>2005-06-07T08:09:10Z</date>
  <key>Items</key><array><string>x</string><integer>3</integer></array>
</dict>
</plist>
)";
    const auto value = PropertyList::fromData(xml);
    QVERIFY(value);
    const QVariantMap map = value->toMap();
    QCOMPARE(map.value("BRPrefsLogLevel"), QVariant(qlonglong(-2)));
    QCOMPARE(map.value("Ratio"), QVariant(0.5));
    QCOMPARE(map.value("On"), QVariant(true));
    QCOMPARE(map.value("Name"), QVariant(QStringLiteral("A & B")));
    // AAEC is base64 for the bytes 0, 1 and 2. The length is needed here, too, as the first byte
    // is zero.
    QCOMPARE(map.value("Blob"), QVariant(QByteArray("\x00\x01\x02", 3)));
    QCOMPARE(map.value("When"), QVariant(utc("2005-06-07T08:09:10Z")));
    QCOMPARE(map.value("Items"), QVariant(QVariantList{QStringLiteral("x"), qlonglong(3)}));
}

void tst_PropertyList::garbageFailsCleanly_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("text") << QByteArray("hello, world");
    QTest::newRow("unclosed XML") << QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>");
    QTest::newRow("wrong element") << QByteArray("<plist><banana/></plist>");
    QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
    QTest::newRow("bad integer") << QByteArray("<plist><integer>12abc</integer></plist>");
    QTest::newRow("binary header only") << QByteArray("bplist00");
    // The last 32 bytes of a binary list are its trailer. Here all of its fields are zero: widths,
    // object count, top object and table position.
    QTest::newRow("binary with zero offsets") << QByteArray("bplist00") + QByteArray(40, '\0');
    // The 26 and 6 bytes form the trailer: both widths become 255 and the object count 2^64 - 1,
    // so sums and products with them overflow unless they are checked first.
    QTest::newRow("binary with huge offsets") << QByteArray("bplist00\x08") + QByteArray(26, '\xFF') + QByteArray(6, '\x01');
    const QByteArray binary = PropertyList::toBinary(QVariantMap{{"a", QVariantList{1, "b"}}});
    // The trailer is found by counting back from the end, so five lost bytes shift every field in
    // it.
    QTest::newRow("truncated binary") << binary.left(binary.size() - 5);
    QByteArray damaged = binary;
    // The trailer's last eight bytes hold the table position and the eight before them the top
    // object. This byte is the lowest of the latter, which now names object 127 in a list of a
    // handful.
    damaged[damaged.size() - 9] = '\x7F';
    QTest::newRow("binary with damaged trailer") << damaged;
    QByteArray nulKey = PropertyList::toBinary(QVariantMap{{"ab", 1}});
    // 0x52 marks an ASCII string of two characters. The replacement is as long as the original, so
    // the offsets stay right and only the key is bad. The literal is split because a and b would
    // otherwise be read as more hex digits.
    nulKey.replace(QByteArray("\x52" "ab"), QByteArray("\x52" "a\0", 3));
    QTest::newRow("binary key holding NUL") << nulKey;
    QByteArray nulWideKey = PropertyList::toBinary(QVariantMap{{QString::fromUtf8("\xC3\xA9" "b"), 1}});
    // 0x62 marks two UTF-16 units, high byte first. Only the second unit changes, from b to zero.
    nulWideKey.replace(QByteArray("\x62\x00\xE9\x00\x62", 5), QByteArray("\x62\x00\xE9\x00\x00", 5));
    QTest::newRow("binary UTF-16 key holding NUL") << nulWideKey;
}

void tst_PropertyList::garbageFailsCleanly()
{
    QFETCH(QByteArray, data);
    Error error;
    const auto value = PropertyList::fromData(data, &error);
    // Either refused with an error, or read as something harmless; never a crash.
    if (!value)
        QVERIFY(!error.isNull());
    // The row name carries the stricter rule: with NUL in it, reading must be refused outright.
    // Renaming such a row would silently drop this check.
    if (QByteArray(QTest::currentDataTag()).contains("NUL"))
        QVERIFY(!value);
}

void tst_PropertyList::damagedCopiesFailCleanly()
{
    // Settings files and library files come from disk: flipped bytes and cut
    // ends must give an error or a value, never a crash (ASan watches).
    const QVariant sample = QVariantMap{{"list", QVariantList{qlonglong(-1), 2.5, QStringLiteral("s"), true}},
                                        {"data", QByteArray(40, 'd')},
                                        {"date", QDateTime::fromSecsSinceEpoch(1e9, QTimeZone::utc())},
                                        {"dict", QVariantMap{{"k", QVariantList{}}}}};
    // The fixed seed gives the same damage in each run, so a failure can be repeated. Both formats
    // draw from one generator; an added draw changes all the damage after it.
    QRandomGenerator random(20240229);
    for (const QByteArray &original : {PropertyList::toXml(sample), PropertyList::toBinary(sample)}) {
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = original;
            // One to three bytes are overwritten, as the upper bound is exclusive. A byte may
            // happen to get its old value.
            for (int flips = random.bounded(1, 4); flips > 0; --flips)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
            // Every fourth round also cuts the end: the new length is between 0 and size - 1, so
            // at least one byte goes.
            if (round % 4 == 0)
                damaged.truncate(random.bounded(int(damaged.size())));
            Error error;
            if (!PropertyList::fromData(damaged, &error))
                QVERIFY(!error.isNull());
        }
    }
}

namespace {
// Depth 2 gives two arrays, one in the other, around a single true.
QByteArray nestedXml(int depth)
{
    return "<plist>" + QByteArray("<array>").repeated(depth) + "<true/>" + QByteArray("</array>").repeated(depth)
        + "</plist>";
}

// depth binary arrays, each holding the next, the last empty; with cycle the one
// before the last holds the first.
QByteArray nestedBinary(int depth, bool cycle = false)
{
    QByteArray objects;
    QList<quint32> offsets;
    // Each array but the last takes five bytes, a marker and a four-byte reference. With depth 3
    // the objects lie at 8, 13 and 18, right behind the eight-byte header, and the offset table
    // starts at 19.
    for (int i = 0; i + 1 < depth; ++i) {
        offsets << quint32(8 + objects.size());
        // With depth 3 and cycle, object 0 refers to 1 and object 1 back to 0; object 2 is written
        // but never referred to.
        const quint32 next = (i + 2 == depth && cycle) ? 0 : quint32(i + 1);
        objects += char(0xA1);
        // Padding to eight hex digits gives four bytes, highest first, as the format wants: 1
        // becomes 00 00 00 01.
        objects += QByteArray::fromHex(QByteArray::number(next, 16).rightJustified(8, '0'));
    }
    offsets << quint32(8 + objects.size());
    objects += char(0xA0);
    QByteArray data = "bplist00" + objects;
    // Taken before the offsets are appended, as the trailer must name where their table begins.
    const quint64 table = quint64(data.size());
    for (quint32 o : offsets)
        data += QByteArray::fromHex(QByteArray::number(o, 16).rightJustified(8, '0'));
    // The trailer: six zero bytes, then the widths of offsets and references, four each. The loop
    // adds object count, top object 0 and table position in eight bytes each, 32 in all.
    data += QByteArray(6, '\0') + char(4) + char(4);
    for (quint64 v : {quint64(offsets.size()), quint64(0), table})
        data += QByteArray::fromHex(QByteArray::number(v, 16).rightJustified(16, '0'));
    return data;
}
} // namespace

void tst_PropertyList::nesting_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("readable");
    QTest::newRow("XML 100 deep") << nestedXml(100) << true;
    QTest::newRow("binary 100 deep") << nestedBinary(100) << true;
    // Deep enough to overflow the stack of a recursive reader: refused.
    QTest::newRow("XML 200000 deep") << nestedXml(200000) << false;
    QTest::newRow("binary 200000 deep") << nestedBinary(200000) << false;
    QTest::newRow("binary cycle") << nestedBinary(3, true) << false;
}

void tst_PropertyList::nesting()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, readable);
    Error error;
    const auto value = PropertyList::fromData(data, &error);
    QCOMPARE(bool(value), readable);
    if (readable) {
        QVariant v = *value;
        int depth = 0;
        // Both formats count to 100. The XML chain stops at its true; the innermost binary array
        // is empty, so value(0) gives an invalid QVariant after that array has been counted.
        while (v.typeId() == QMetaType::QVariantList) {
            v = v.toList().value(0);
            ++depth;
        }
        QCOMPARE(depth, 100);
    } else {
        QVERIFY(!error.isNull());
    }
}

void tst_PropertyList::writeXmlFileIsAtomic()
{
    TemporaryHome home;
    const QString path = home.path() + QStringLiteral("/a.plist");
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"k", 1}}, path));
    const QByteArray first = testsupport::readFile(path);
    // A reader that opened the old file keeps seeing it whole: the new one
    // is written aside and put in its place in one step.
    QFile reader(path);
    QVERIFY(reader.open(QIODevice::ReadOnly));
    // The new content is far longer than the old, so writing over the file in place would show in
    // what the open reader gets.
    QVERIFY(PropertyList::writeXmlFile(QVariantMap{{"k", 2}, {"more", QString(5000, u'x')}}, path));
    QCOMPARE(reader.readAll(), first);
    QCOMPARE(PropertyList::fromFile(path)->toMap().value("k").toLongLong(), 2);
    // The file written aside must not be left lying in the folder.
    QCOMPARE(QDir(home.path()).entryList(QDir::Files), QStringList{"a.plist"});

    Error error;
    // a.plist is a file, not a folder, so nothing can be created below it, whatever rights the
    // user has.
    const QString impossible = path + QStringLiteral("/b.plist");
    QVERIFY(!PropertyList::writeXmlFile(QVariantMap{{"k", 3}}, impossible, &error));
    // The error has to name the path the caller asked for, not that of a helper file.
    QCOMPARE(error.userInfo().value(Error::FilePathKey).toString(), impossible);
    QVERIFY(!error.localizedDescription().isEmpty());
}

QTEST_GUILESS_MAIN(tst_PropertyList)
#include "tst_PropertyList.moc"
