/*
 * Checks the XML that WSSOAPEnvelope writes for a request against exact text. Records are plain
 * QVariantMaps that carry their type, namespace and field order under reserved keys; KORBTypes
 * builds them for known types, WSCoreObject adds typed values and arrays, and requestDocument
 * turns them into elements. The helpers wrap the expected body in the common envelope and send
 * single records through the writer. Because whole lines are compared, indentation and field order
 * are part of what is checked.
 */
#include "protocols/korb/KORBTypes.h"
#include "protocols/korb/WSCoreObject.h"
#include "protocols/korb/WSSOAPEnvelope.h"

#include <QtTest/QtTest>

namespace {

const QString TypesNamespace = QStringLiteral("urn:lumaro:fakelab:korb");

// The body must bring its own indentation of four spaces and a final newline, since the result is
// compared byte for byte.
QByteArray envelope(const QByteArray &body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                      "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
                      "  <SOAP-ENV:Body>\n")
        + body + "  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>\n";
}

// Records and element names are passed as two lists in the same order; here each holds one entry.
QByteArray document(const QString &method, const QString &name, const QVariantMap &record)
{
    return WSSOAPEnvelope::requestDocument(method, TypesNamespace, {record}, {name});
}

// A QVariantMap sorts its keys, so the order of the XML elements has to travel in a separate list.
// The three reserved keys are inserted after the fields and would replace fields of the same name.
QVariantMap record(const QString &type, const QStringList &order, const QVariantMap &fields)
{
    QVariantMap r = fields;
    r.insert(WSCoreObject::RecordTypeKey, type);
    r.insert(WSCoreObject::RecordNamespaceKey, QString(""));
    r.insert(WSCoreObject::RecordFieldOrderKey, order);
    return r;
}

} // namespace

// Needs no shared state: each test builds its records afresh, so there is no init() or cleanup().
class tst_WSSOAPEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void sessionWithClientIDFirstWrittenNil();
    void values_data();
    void values();
    void fileSizeAsLong();
    void namedArrays();
    void sessionBasedRecordCarriesSessionID();
    void unknownType();
};

// A key passed to TSession is placed ahead of the type's own fields. Fields without a value are
// still written, as nil elements, and they follow the record's order list: korbVersion comes last,
// after sessionID, which sorting by name would not give.
void tst_WSSOAPEnvelope::sessionWithClientIDFirstWrittenNil()
{
    const QVariantMap session = KORBTypes::TSession({QStringLiteral("clientID")});
    QCOMPARE(session.value(WSCoreObject::RecordFieldOrderKey).toStringList().first(), QStringLiteral("clientID"));
    QCOMPARE(document(QStringLiteral("startSession"), QStringLiteral("TSession_1"), session),
             envelope("    <m:startSession xmlns:m=\"urn:lumaro:fakelab:korb\">\n"
                      "      <TSession_1 xsi:type=\"m:TSession\" xmlns=\"\">\n"
                      "        <clientID xsi:nil=\"true\" />\n"
                      "        <clientLogInfo xsi:nil=\"true\" />\n"
                      "        <clientName xsi:nil=\"true\" />\n"
                      "        <clientVersion xsi:nil=\"true\" />\n"
                      "        <errorCode xsi:nil=\"true\" />\n"
                      "        <errorMessage xsi:nil=\"true\" />\n"
                      "        <localeID xsi:nil=\"true\" />\n"
                      "        <opID xsi:nil=\"true\" />\n"
                      "        <sessionID xsi:nil=\"true\" />\n"
                      "        <korbVersion xsi:nil=\"true\" />\n"
                      "      </TSession_1>\n"
                      "    </m:startSession>\n"));
}

// One field of a record, as it appears inside the parameter element.
void tst_WSSOAPEnvelope::values_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    // One map serves three rows: each addSpecialValue() call replaces "f", and the row copies the
    // value before the next call.
    QVariantMap n;
    WSCoreObject::addSpecialValue(1048576, QStringLiteral("xsd:long"), QStringLiteral("f"), n);
    QTest::newRow("typed special value") << n.value("f") << QByteArray("<f xsi:type=\"xsd:long\">1048576</f>");
    // Without a type name the element gets no xsi:type at all, but the text is still escaped: a<b
    // becomes a&lt;b.
    WSCoreObject::addSpecialValue(QStringLiteral("a<b"), QString(), QStringLiteral("f"), n);
    QTest::newRow("untyped special value is plain") << n.value("f") << QByteArray("<f>a&lt;b</f>");
    // The nil type writes the same element as a missing value or a plain null in the last two
    // rows.
    WSCoreObject::addSpecialValue(WSCoreObject::null(), WSCoreObject::NilType, QStringLiteral("f"), n);
    QTest::newRow("nil special value") << n.value("f") << QByteArray("<f xsi:nil=\"true\" />");
    // Plain values get their xsi:type from the type held in the QVariant. The umlaut stays as it
    // is, while the ampersand is escaped.
    QTest::newRow("string") << QVariant(QStringLiteral("Grün & co")) << QByteArray("<f xsi:type=\"xsd:string\">Grün &amp; co</f>");
    QTest::newRow("empty string") << QVariant(QString("")) << QByteArray("<f xsi:type=\"xsd:string\" />");
    QTest::newRow("int") << QVariant(42) << QByteArray("<f xsi:type=\"xsd:int\">42</f>");
    // 5000000000 is above the int limit of 2147483647, so it has to be written as xsd:long.
    QTest::newRow("long past int") << QVariant(qlonglong(5000000000)) << QByteArray("<f xsi:type=\"xsd:long\">5000000000</f>");
    QTest::newRow("boolean") << QVariant(true) << QByteArray("<f xsi:type=\"xsd:boolean\">true</f>");
    QTest::newRow("absent") << QVariant() << QByteArray("<f xsi:nil=\"true\" />");
    QTest::newRow("null") << WSCoreObject::null() << QByteArray("<f xsi:nil=\"true\" />");
}

// Puts the row's value into the single field of a made-up type. The expected element is matched
// together with the line breaks and parameter tags around it, so extra output beside it fails too;
// a failure prints the whole document.
void tst_WSSOAPEnvelope::values()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    const QByteArray text = document(QStringLiteral("op"), QStringLiteral("P"),
                                     record(QStringLiteral("m:T"), {QStringLiteral("f")}, {{QStringLiteral("f"), value}}));
    QVERIFY2(text.contains("      <P xsi:type=\"m:T\" xmlns=\"\">\n        " + expected + "\n      </P>\n"), text);
}

// 1048576 would fit into an int, so the special value names xsd:long to fix the type on the wire.
// The fields left unset, such as intoAlbum, stay in their places as nil.
void tst_WSSOAPEnvelope::fileSizeAsLong()
{
    QVariantMap file = KORBTypes::TFile();
    WSCoreObject::addSpecialValue(qlonglong(1048576), QStringLiteral("xsd:long"), QStringLiteral("filesize"), file);
    file.insert(QStringLiteral("name"), QStringLiteral("IMG_0001.JPG"));
    QCOMPARE(document(QStringLiteral("f"), QStringLiteral("F"), file),
             envelope("    <m:f xmlns:m=\"urn:lumaro:fakelab:korb\">\n"
                      "      <F xsi:type=\"m:TFile\" xmlns=\"\">\n"
                      "        <filesize xsi:type=\"xsd:long\">1048576</filesize>\n"
                      "        <intoAlbum xsi:nil=\"true\" />\n"
                      "        <name xsi:type=\"xsd:string\">IMG_0001.JPG</name>\n"
                      "        <optimize xsi:nil=\"true\" />\n"
                      "        <orgFilename xsi:nil=\"true\" />\n"
                      "      </F>\n"
                      "    </m:f>\n"));
}

void tst_WSSOAPEnvelope::namedArrays()
{
    QVariantMap user = KORBTypes::TUser({});
    QVariantMap first = KORBTypes::TUserAddress();
    first.insert(QStringLiteral("city"), QStringLiteral("Bonn"));
    QVariantMap second = KORBTypes::TUserAddress();
    second.insert(QStringLiteral("city"), QStringLiteral("Köln"));
    // An array has no wrapper element: each record becomes its own <addresses> element, in list
    // order, and the group stands at its place among the user's other fields.
    WSCoreObject::addNamedArray({first, second}, QStringLiteral("addresses"), user);
    const QByteArray text = document(QStringLiteral("login"), QStringLiteral("TUser_1"), user);
    // Two addresses give two opening tags, each with the type of its record.
    QCOMPARE(text.count("<addresses xsi:type=\"m:TUserAddress\" xmlns=\"\">"), 2);
    QVERIFY(text.indexOf("Bonn") < text.indexOf("Köln"));
    QVERIFY(text.indexOf("<addresses") > text.indexOf("<acceptPromotion"));
    QVERIFY(text.indexOf("<addresses") < text.indexOf("<customerCardID"));

    // A cart item and an order position carry no "additionalParams" until one is added.
    const QByteArray cartItem = document(QStringLiteral("c"), QStringLiteral("I"), KORBTypes::TCartItem());
    QVERIFY(!cartItem.contains("additionalParams"));
    QVERIFY(cartItem.contains("<paperType xsi:nil=\"true\" />"));
    QVariantMap position = KORBTypes::TOrderPosition();
    QVariantMap param = KORBTypes::TAdditionalParam();
    param.insert(QStringLiteral("name"), QStringLiteral("k"));
    // Adding the array also makes the field appear in the output, although a fresh position does
    // not list it. The nested fields are indented two spaces deeper, and the unset "value" is
    // written as nil.
    WSCoreObject::addNamedArray({param}, QStringLiteral("additionalParams"), position);
    QVERIFY(document(QStringLiteral("c"), QStringLiteral("P"), position)
                .contains("<additionalParams xsi:type=\"m:TAdditionalParam\" xmlns=\"\">\n"
                          "          <name xsi:type=\"xsd:string\">k</name>\n"
                          "          <value xsi:nil=\"true\" />\n"
                          "        </additionalParams>\n"));
}

// A record for a call within a session takes over the session's values: TOrder() copies sessionID
// and korbVersion from the map it is given, so the caller need not set them again.
void tst_WSSOAPEnvelope::sessionBasedRecordCarriesSessionID()
{
    QVariantMap session = KORBTypes::TSession();
    session.insert(QStringLiteral("sessionID"), QStringLiteral("S-17"));
    session.insert(QStringLiteral("korbVersion"), QStringLiteral("1.2"));
    const QVariantMap order = KORBTypes::TOrder(session);
    const QStringList fields = order.value(WSCoreObject::RecordFieldOrderKey).toStringList();
    QCOMPARE(fields, KORBTypes::sessionBasedKeys(QStringLiteral("m:TOrder")));
    // The session's fields and the order's own come to 20 in all.
    QCOMPARE(fields.size(), 9 + 11);
    QCOMPARE(order.value(QStringLiteral("sessionID")).toString(), QStringLiteral("S-17"));
    const QByteArray text = document(QStringLiteral("startOrder"), QStringLiteral("TOrder_1"), order);
    QVERIFY(text.contains("<TOrder_1 xsi:type=\"m:TOrder\" xmlns=\"\">"));
    QVERIFY(text.contains("<sessionID xsi:type=\"xsd:string\">S-17</sessionID>"));
    QVERIFY(text.contains("<korbVersion xsi:type=\"xsd:string\">1.2</korbVersion>"));
    const QStringList own = KORBTypes::keysForType(QStringLiteral("m:TOrder")).value();
    // The order's own fields have no values yet, so each must still show up as a nil element.
    for (const QString &field : own)
        QVERIFY2(text.contains(("<" + field + " xsi:nil=\"true\" />").toUtf8()), qPrintable(field));
}

// An unknown type is reported by keysForType() as having no value. keysForTypes() skips it and
// returns the keys of the known types, here name and value.
void tst_WSSOAPEnvelope::unknownType()
{
    QVERIFY(!KORBTypes::keysForType(QStringLiteral("m:TNothing")).has_value());
    QVERIFY(KORBTypes::keysForType(QStringLiteral("m:TSession")).has_value());
    QCOMPARE(KORBTypes::keysForTypes({QStringLiteral("m:TNothing"), QStringLiteral("m:TAdditionalParam")}),
             QStringList({QStringLiteral("name"), QStringLiteral("value")}));
    // A record can still be built for an unknown type; it then holds only the extra keys passed
    // in.
    const QVariantMap r = KORBTypes::KORBDictForType(QStringLiteral("m:TNothing"), {QStringLiteral("x")});
    QCOMPARE(r.value(WSCoreObject::RecordFieldOrderKey).toStringList(), QStringList{QStringLiteral("x")});
    // One field, x, plus the three reserved entries for type, namespace and field order.
    QCOMPARE(r.size(), 1 + 3);
}

// This main sets up a QCoreApplication, which is enough as nothing here needs a GUI.
QTEST_GUILESS_MAIN(tst_WSSOAPEnvelope)
#include "tst_WSSOAPEnvelope.moc"
