/*
 * Runs texts with markup through LMLogMasking::maskedText and compares the whole result, so a row
 * pins what must stay readable as well as what must turn into stars. Each row of the data function
 * leads to one run of the test function, which fetches both columns by name. The rows start with
 * plain elements and go on to prefixes, attributes, character data and texts that break off early.
 */
#include "protocols/http/LMLogMasking.h"

#include <QtTest>

class tst_LMLogMasking : public QObject
{
    Q_OBJECT

private slots:
    void masksSecrets_data();
    void masksSecrets();
};

void tst_LMLogMasking::masksSecrets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("password") << "<lang>de</lang><pwd>kiwi</pwd>" << "<lang>de</lang><pwd>***</pwd>";
    QTest::newRow("DODI personal data")
        << "<login>a@b.c</login><email>a@b.c</email><firstname>Ann</firstname><lastname>Berg</lastname>"
           "<street>Weg 1</street><zip>2035</zip><city>Ulm</city><phone>040</phone><cc_holder>Ann B</cc_holder>"
           "<iso_country>DE</iso_country>"
        << "<login>***</login><email>***</email><firstname>***</firstname><lastname>***</lastname>"
           "<street>***</street><zip>***</zip><city>***</city><phone>***</phone><cc_holder>***</cc_holder>"
           "<iso_country>DE</iso_country>";
    QTest::newRow("KORB personal data")
        << "<m:EMailAddress>a@b.c</m:EMailAddress><firstName>Ann</firstName><zipCode>2035</zipCode>"
           "<phoneNumber>040</phoneNumber><birthDate>1970-01-01</birthDate><holder>Ann B</holder>"
        << "<m:EMailAddress>***</m:EMailAddress><firstName>***</firstName><zipCode>***</zipCode>"
           "<phoneNumber>***</phoneNumber><birthDate>***</birthDate><holder>***</holder>";
    QTest::newRow("every DODI secret")
        << "<ocsid>S1</ocsid><sec_answer>Bello</sec_answer><cc_number>4111</cc_number><cc_holder>Anna Berg</cc_holder>"
           "<cc_validation_code>123</cc_validation_code><debit_account_number>DE89</debit_account_number>"
        << "<ocsid>***</ocsid><sec_answer>***</sec_answer><cc_number>***</cc_number><cc_holder>***</cc_holder>"
           "<cc_validation_code>***</cc_validation_code><debit_account_number>***</debit_account_number>";
    // A self-closed element has no content to replace and stays as it is, but an empty pair gets
    // the stars, so its masked form does not tell whether a value was there.
    QTest::newRow("empty element stays empty-looking") << "<pwd/><pwd></pwd>" << "<pwd/><pwd>***</pwd>";
    QTest::newRow("attributes and blanks in tags") << "<pwd kind=\"x\">kiwi</pwd >" << "<pwd kind=\"x\">***</pwd >";
    // The whole element name has to match: pwd is only the beginning of pwdhint.
    QTest::newRow("a longer name is not a secret") << "<pwdhint>kiwi</pwdhint>" << "<pwdhint>kiwi</pwdhint>";
    QTest::newRow("namespace prefix") << "<ns1:pwd>kiwi</ns1:pwd>" << "<ns1:pwd>***</ns1:pwd>";
    // The first end tag is part of the value. Masking only up to there would leave "wi" readable.
    QTest::newRow("end tag inside character data")
        << "<pwd><![CDATA[ki</pwd>wi]]></pwd><a>1</a>" << "<pwd>***</pwd><a>1</a>";
    // Without an end tag the value is masked up to the end of the text.
    QTest::newRow("cut off before the end tag") << "<x><pwd>kiwi-and-mo" << "<x><pwd>***";
    QTest::newRow("start tag cut off") << "<x><pwd" << "<x><pwd";
    QTest::newRow("no markup") << "plain words" << "plain words";
    // Double quotes, single quotes, no quotes and blanks around the equals sign all have to work,
    // while both country attributes stay readable.
    QTest::newRow("address as attributes")
        << "<shipping_address firstname=\"Ann\" lastname='Berg' street = \"Weg 1\" zip=2035 city=\"Ulm\""
           " country=\"Germany\" iso_country=\"DE\"/><a>1</a>"
        << "<shipping_address firstname=\"***\" lastname='***' street = \"***\" zip=*** city=\"***\""
           " country=\"Germany\" iso_country=\"DE\"/><a>1</a>";
    QTest::newRow("attribute and content of one element")
        << "<x:email x:street=\"Weg 1\" kind=\"home\">a@b.c</x:email>" << "<x:email x:street=\"***\" kind=\"home\">***</x:email>";
    // Unlike an empty pair of tags, an empty attribute gets no stars. The quoted '>' must not be
    // taken for the end of the tag.
    QTest::newRow("empty attribute, a '>' in another") << "<a street=\"\" note=\"x>y\">1</a>"
                                                         << "<a street=\"\" note=\"x>y\">1</a>";
    QTest::newRow("attribute value cut off") << "<a city=\"Ul" << "<a city=\"***";
    QTest::newRow("the lab's order text") << "<ordertxt>TkFNRT1CZXJn</ordertxt>" << "<ordertxt>***</ordertxt>";
}

void tst_LMLogMasking::masksSecrets()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(LMLogMasking::maskedText(text), expected);
}

QTEST_GUILESS_MAIN(tst_LMLogMasking)
#include "tst_LMLogMasking.moc"
