/*
 * Checks how WSSOAPReply::decode turns the bytes of a SOAP reply into variants. Helpers wrap a
 * fragment in an envelope, the decoder answers an optional map of the fields in the operation's
 * response, and the tests look under its "result" entry. A document that yields no reply gives an
 * empty optional, which is kept apart from a reply whose values are null or empty. The tests share
 * no state; the one on logging also sets the level of the shared logger before it decodes.
 */
#include "protocols/korb/WSCoreObject.h"
#include "protocols/korb/WSSOAPReply.h"

#include "helpers/LMLog.h"
#include "support/TestSupport.h"

#include <QtTest/QtTest>

namespace {

// Every prefix the test bodies use (env, enc, xsi, xs, ns0) is declared here on the envelope; a
// body with any other prefix would not be well-formed in terms of namespaces, and the test would
// fail for that reason alone.
QByteArray reply(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:enc=\"http://schemas.xmlsoap.org/soap/encoding/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns0=\"urn:lumaro:fakelab:korb\">"
           "<env:Body>"
        + body + "</env:Body></env:Envelope>";
}

// Puts the result inside the operation's response element. Tests with href records call reply()
// directly, because those records stand beside opResponse in the body, not within it.
QByteArray response(const QByteArray &result)
{
    return reply("<ns0:opResponse>" + result + "</ns0:opResponse>");
}

// The marker text "<no reply>" tells a refused document from a reply that merely lacks a result,
// which would give an invalid variant. A failing row then shows which of the two happened.
QVariant resultOf(const QByteArray &result)
{
    const std::optional<QVariantMap> decoded = WSSOAPReply::decode(response(result));
    return decoded ? decoded->value(QStringLiteral("result")) : QVariant(QStringLiteral("<no reply>"));
}

// levels records, each naming the next twice; the last holds a number.
QByteArray fanOut(int levels)
{
    // With levels = 3, r0, r1 and r2 each name their successor twice and r3 holds the number, so a
    // full expansion would contain 2^3 = 8 copies of r3 from only four records.
    QByteArray body = "<ns0:opResponse><result href=\"#r0\"/></ns0:opResponse>";
    for (int i = 0; i < levels; ++i) {
        const QByteArray next = "#r" + QByteArray::number(i + 1);
        body += "<r id=\"r" + QByteArray::number(i) + "\"><a href=\"" + next + "\"/><b href=\"" + next + "\"/></r>";
    }
    // Its id is the one the last turn of the loop refers to, so the chain ends in a real record
    // and not in a dangling reference.
    body += "<r id=\"r" + QByteArray::number(levels) + "\"><n>1</n></r>";
    return reply(body);
}

} // namespace

class tst_WSSOAPReply : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void loneRecordAndList();
    void references();
    void noReply_data();
    void noReply();
    void faultIsLoggedMasked();
};

void tst_WSSOAPReply::values_data()
{
    // The column names must match the QFETCH names and types in values(); QtTest looks them up at
    // run time.
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("untyped text") << QByteArray("<result>1.2</result>") << QVariant(QStringLiteral("1.2"));
    // The declared type decides, not the look of the text: this 0 stays a string.
    QTest::newRow("typed string") << QByteArray("<result xsi:type=\"xs:string\">0</result>") << QVariant(QStringLiteral("0"));
    QTest::newRow("int") << QByteArray("<result xsi:type=\"xs:int\">-5</result>") << QVariant(qlonglong(-5));
    // 5000000000 does not fit in 32 bits, so a decoder that went through int would fail here. Both
    // xs:int and xs:long are expected as qlonglong.
    QTest::newRow("long") << QByteArray("<result xsi:type=\"xs:long\">5000000000</result>") << QVariant(qlonglong(5000000000));
    QTest::newRow("double") << QByteArray("<result xsi:type=\"xs:double\">0.5</result>") << QVariant(0.5);
    QTest::newRow("boolean") << QByteArray("<result xsi:type=\"xs:boolean\">true</result>") << QVariant(true);
    QTest::newRow("int that is no number stays text") << QByteArray("<result xsi:type=\"xs:int\">x</result>")
                                                      << QVariant(QStringLiteral("x"));
    // The local name is "int" here too, but ns0 is not the schema namespace, so the prefix has to
    // be resolved before a type is believed.
    QTest::newRow("type of another namespace is text") << QByteArray("<result xsi:type=\"ns0:int\">7</result>")
                                                       << QVariant(QStringLiteral("7"));
    // Nil is the null object, distinct from the empty string that an empty element gives two rows
    // below.
    QTest::newRow("nil") << QByteArray("<result xsi:nil=\"true\"/>") << WSCoreObject::null();
    // "1" is the other XML Schema spelling of true, and nil wins over the text inside the element.
    QTest::newRow("nil as 1") << QByteArray("<result xsi:nil=\"1\">text</result>") << WSCoreObject::null();
    QTest::newRow("empty") << QByteArray("<result/>") << QVariant(QString());
    QTest::newRow("record with nil field")
        << QByteArray("<result xsi:type=\"ns0:TSession\"><errorCode xsi:type=\"xs:int\">0</errorCode>"
                      "<errorMessage xsi:nil=\"true\"/></result>")
        << QVariant(QVariantMap{{QStringLiteral("errorCode"), qlonglong(0)},
                                {QStringLiteral("errorMessage"), WSCoreObject::null()}});
    QTest::newRow("encoded array")
        << QByteArray("<result xsi:type=\"enc:Array\" enc:arrayType=\"xs:string[2]\">"
                      "<item xsi:type=\"xs:string\">DE</item><item xsi:type=\"xs:string\">AT</item></result>")
        << QVariant(QVariantList{QStringLiteral("DE"), QStringLiteral("AT")});
    // The arrayType attribute alone marks the array, without an xsi:type. A single item must not
    // collapse into a lone value as a field that occurs once does.
    QTest::newRow("encoded array of one stays a list")
        << QByteArray("<result enc:arrayType=\"xs:int[1]\"><item xsi:type=\"xs:int\">3</item></result>")
        << QVariant(QVariantList{qlonglong(3)});
    // No items still means a list; without the array marks the same empty element would be an
    // empty string.
    QTest::newRow("empty encoded array")
        << QByteArray("<result xsi:type=\"enc:Array\" enc:arrayType=\"xs:int[0]\"/>") << QVariant(QVariantList{});
}

void tst_WSSOAPReply::values()
{
    QFETCH(QByteArray, result);
    QFETCH(QVariant, expected);
    const QVariant decoded = resultOf(result);
    // Compared first because QVariant equality converts between number types: an int -5 equals a
    // qlonglong -5, so the second comparison alone would let a wrong type pass.
    QCOMPARE(decoded.typeId(), expected.typeId());
    QCOMPARE(decoded, expected);
}

// A repeated field becomes a list; one that occurs once stays the lone record.
void tst_WSSOAPReply::loneRecordAndList()
{
    const QVariantMap lone = resultOf("<result><products><productID>P1</productID></products>"
                                      "<errorCode>0</errorCode></result>").toMap();
    QCOMPARE(lone.value(QStringLiteral("products")).typeId(), QMetaType::QVariantMap);
    QCOMPARE(lone.value(QStringLiteral("products")).toMap().value(QStringLiteral("productID")).toString(), QStringLiteral("P1"));

    // The repeats are not adjacent: errorCode stands between the first two, yet all gather in one
    // list in document order. The nil one keeps its place as a null entry, which makes three.
    const QVariantMap list = resultOf("<result><products><productID>P1</productID></products>"
                                      "<errorCode>0</errorCode>"
                                      "<products><productID>P2</productID></products>"
                                      "<products xsi:nil=\"true\"/></result>").toMap();
    const QVariantList products = list.value(QStringLiteral("products")).toList();
    QCOMPARE(products.size(), 3);
    QCOMPARE(products.at(0).toMap().value(QStringLiteral("productID")).toString(), QStringLiteral("P1"));
    QCOMPARE(products.at(1).toMap().value(QStringLiteral("productID")).toString(), QStringLiteral("P2"));
    QVERIFY(WSCoreObject::isNull(products.at(2)));
    QCOMPARE(list.value(QStringLiteral("errorCode")).toString(), QStringLiteral("0"));
}

void tst_WSSOAPReply::references()
{
    // The path runs result, id0, then id1 by way of both fees and other. No record has the id
    // "nowhere", and that reference becomes null without spoiling the rest of the reply.
    const std::optional<QVariantMap> decoded = WSSOAPReply::decode(reply(
        "<ns0:opResponse><result href=\"#id0\"/></ns0:opResponse>"
        "<ns0:TShopModel id=\"id0\"><fees href=\"#id1\"/><other href=\"#id1\"/><gone href=\"#nowhere\"/></ns0:TShopModel>"
        "<ns0:TFee id=\"id1\"><price xsi:type=\"xs:int\">490</price></ns0:TFee>"));
    QVERIFY(decoded);
    const QVariantMap model = decoded->value(QStringLiteral("result")).toMap();
    QCOMPARE(model.value(QStringLiteral("fees")).toMap().value(QStringLiteral("price")), QVariant(qlonglong(490)));
    QCOMPARE(model.value(QStringLiteral("other")), model.value(QStringLiteral("fees")));
    QVERIFY(WSCoreObject::isNull(model.value(QStringLiteral("gone"))));

    // A reference back into its own path is a cycle: it decodes to nothing.
    const std::optional<QVariantMap> cycle = WSSOAPReply::decode(
        reply("<ns0:opResponse><result href=\"#a\"/></ns0:opResponse><x id=\"a\"><n>1</n><y href=\"#a\"/></x>"));
    // Only the field that closes the cycle is lost; the reply and the record's other field n
    // survive.
    QVERIFY(cycle);
    const QVariantMap x = cycle->value(QStringLiteral("result")).toMap();
    QCOMPARE(x.value(QStringLiteral("n")).toString(), QStringLiteral("1"));
    QVERIFY(WSCoreObject::isNull(x.value(QStringLiteral("y"))));

    // Shared, not multiplied: a record named by many is decoded once.
    QVERIFY(WSSOAPReply::decode(fanOut(3)));
}

void tst_WSSOAPReply::noReply_data()
{
    QTest::addColumn<QByteArray>("document");

    QTest::newRow("zero bytes") << QByteArray();
    // The html element is left open, so the parser reports an error before the missing envelope
    // matters.
    QTest::newRow("not XML") << QByteArray("<html><body>Server error</body>");
    QTest::newRow("not an envelope") << QByteArray("<result>0</result>");
    QTest::newRow("empty body") << reply("");
    QTest::newRow("fault") << reply("<env:Fault><faultcode>env:Server</faultcode>"
                                    "<faultstring>lab down</faultstring></env:Fault>");
    // The depth is derived from the decoder's own constant, so the row stays just past the bound
    // when that constant changes.
    QTest::newRow("nested past the bound")
        << response("<result>" + testsupport::nested("<a>", "</a>", WSSOAPReply::MaximumDepth + 1, "x") + "</result>");
    // Each record refers twice to the next: 2^30 values from 2 KB, within the depth bound.
    QTest::newRow("references fanning out") << fanOut(30);
    // The text alone fills the bound, and the envelope around it takes the document over.
    QTest::newRow("past the size bound") << response("<result>" + QByteArray(WSSOAPReply::MaximumBytes, 'x') + "</result>");
}

void tst_WSSOAPReply::noReply()
{
    QFETCH(QByteArray, document);
    QVERIFY(!WSSOAPReply::decode(document));
}

void tst_WSSOAPReply::faultIsLoggedMasked()
{
    // The capture starts before the decoder runs, so the fault's log line falls within it.
    ConsoleCapture console;
    LMLog::sharedLogger()->setLogLevel(LMLog::Error);
    QVERIFY(!WSSOAPReply::decode(reply("<env:Fault><faultcode>env:Client</faultcode><faultstring>bad</faultstring>"
                                       "<detail><sessionID>S-secret-1</sessionID><password>pw-secret-2</password>"
                                       "</detail></env:Fault>")));
    const QString text = console.text();
    QVERIFY2(text.contains(QStringLiteral("SOAP fault")), qPrintable(text));
    // The fault's own text must stay readable: masking covers the session and the password in the
    // detail, not the whole message.
    QVERIFY(text.contains(QStringLiteral("bad")));
    QVERIFY(!text.contains(QStringLiteral("S-secret-1")));
    QVERIFY(!text.contains(QStringLiteral("pw-secret-2")));
}

QTEST_GUILESS_MAIN(tst_WSSOAPReply)
#include "tst_WSSOAPReply.moc"
