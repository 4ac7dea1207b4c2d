/*
 * Feeds vCard text and files to the reader and compares the resulting address fields, or expects a
 * refusal with an error. Each table row pairs raw card data with a Card built by card(), and
 * fieldsOf() turns both sides into string lists for the comparison. The refusal table covers data
 * without a complete card, and the last test adds the file layer with its missing file and size
 * limit.
 */
#include <QtTest>

#include "preferences/LMVCardReader.h"
#include "platform/Error.h"
#include "support/TestSupport.h"

// Lets a Card be stored in a QVariant, which the "expected" column needs. The macro belongs
// outside any namespace.
Q_DECLARE_METATYPE(LMVCardReader::Card)

// The customer's own address card, read from the vCard file the customer
// chooses for the account sheet.
class tst_LMVCardReader : public QObject
{
    Q_OBJECT

private slots:
    void cardFromData_data();
    void cardFromData();
    void dataWithoutCardIsRefused_data();
    void dataWithoutCardIsRefused();
    void fileReading();
};

namespace {
// Builds an expected card from the named fields; the others stay as a new Card has them. A name
// must be one of the keys below, because value() returns a null member pointer for an unknown one
// and nothing may be written through that.
LMVCardReader::Card card(std::initializer_list<std::pair<const char *, QString>> fields)
{
    LMVCardReader::Card result;
    const QHash<QString, QString LMVCardReader::Card::*> members{
        {"email", &LMVCardReader::Card::email},         {"salutation", &LMVCardReader::Card::salutation},
        {"firstname", &LMVCardReader::Card::firstname}, {"lastname", &LMVCardReader::Card::lastname},
        {"organisation", &LMVCardReader::Card::organisation}, {"street", &LMVCardReader::Card::street},
        {"zip", &LMVCardReader::Card::zip},             {"city", &LMVCardReader::Card::city},
        {"state", &LMVCardReader::Card::state},         {"country", &LMVCardReader::Card::country},
        {"phoneNumber", &LMVCardReader::Card::phoneNumber}};
    for (const auto &[name, value] : fields)
        result.*members.value(QString::fromLatin1(name)) = value;
    return result;
}

// As a list, a mismatch is reported with the index of the first differing field. A member added to
// Card has to be added here and in card(), or differences in it go unnoticed.
QStringList fieldsOf(const LMVCardReader::Card &c)
{
    return {c.email, c.salutation, c.firstname, c.lastname, c.organisation, c.street,
            c.zip,   c.city,       c.state,     c.country,  c.phoneNumber};
}
} // namespace

void tst_LMVCardReader::cardFromData_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<LMVCardReader::Card>("expected");

    // N runs last name, first name, further names, prefix: "Maria" is dropped and "Dr." becomes
    // the salutation. Of ORG just the first part counts. ADR has two empty parts before the
    // street, then city, state, zip and country.
    QTest::newRow("version 3.0, every field")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Berger;Anna;Maria;Dr.;\r\nFN:Dr. Anna Berger\r\n"
                      "ORG:Berger Foto GmbH;Labor\r\nADR;TYPE=HOME:;;Hauptstr. 5;Berlin;BE;10115;Germany\r\n"
                      "TEL;TYPE=CELL:+49 30 1234567\r\nEMAIL;TYPE=INTERNET:anna@example.org\r\nEND:VCARD\r\n")
        << card({{"email", "anna@example.org"}, {"salutation", "Dr."}, {"firstname", "Anna"}, {"lastname", "Berger"},
                 {"organisation", "Berger Foto GmbH"}, {"street", "Hauptstr. 5"}, {"zip", "10115"}, {"city", "Berlin"},
                 {"state", "BE"}, {"country", "Germany"}, {"phoneNumber", "+49 30 1234567"}});

    // The preferred line comes second in each pair, so simply taking the first would fail. The
    // mark may be a TYPE value in either case or a PREF parameter of its own.
    QTest::newRow("preferred entries win, in any position")
        << QByteArray("BEGIN:VCARD\nVERSION:3.0\nN:Roe;Jo;;;\nEMAIL:old@example.org\nEMAIL;TYPE=INTERNET,PREF:jo@example.org\n"
                      "ADR;TYPE=WORK:;;1 Office Road;Leeds;;LS1 1AA;United Kingdom\n"
                      "ADR;TYPE=HOME,pref:;;2 Home Lane;York;;YO1 7HH;United Kingdom\n"
                      "TEL:0113 000\nTEL;PREF=1:01904 111\nEND:VCARD\n")
        << card({{"email", "jo@example.org"}, {"firstname", "Jo"}, {"lastname", "Roe"}, {"street", "2 Home Lane"},
                 {"zip", "YO1 7HH"}, {"city", "York"}, {"country", "United Kingdom"}, {"phoneNumber", "01904 111"}});

    // A line that starts with a blank continues the previous one without that blank: "Ann" and "e"
    // give "Anne". An escaped semicolon does not split, so "M\;ller" stays one name, and the group
    // prefix "item1." is ignored.
    QTest::newRow("folded lines, escapes and groups")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nN:M\\;ller;Ann\r\n e;;;\r\nitem1.ADR:;;Rue de la Paix\\, 3;Paris;;75002;Fr\r\n ance\r\n"
                      "item1.X-ABLabel:home\r\nEND:VCARD\r\n")
        << card({{"firstname", "Anne"}, {"lastname", "M;ller"}, {"street", "Rue de la Paix, 3"}, {"zip", "75002"},
                 {"city", "Paris"}, {"country", "France"}});

    // The "=" at the end of the line is a soft break, so the street goes on with "1" and gives
    // "Straße 1". The parameters HOME and PREF stand without TYPE=, and the address is read as
    // UTF-8 though it names no charset.
    QTest::newRow("version 2.1 with quoted-printable")
        << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg;;;\n"
                      "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Stra=C3=9Fe =\n1;K=C3=B6ln;;50667;\nTEL;HOME;PREF:0221 55\n"
                      "END:VCARD\n")
        << card({{"firstname", QString::fromUtf8("Jörg")}, {"lastname", QString::fromUtf8("Müller")},
                 {"street", QString::fromUtf8("Straße 1")}, {"zip", "50667"}, {"city", QString::fromUtf8("Köln")},
                 {"phoneNumber", "0221 55"}});

    // The second card's e-mail address must not fill the gap in the first.
    QTest::newRow("only the first card counts")
        << QByteArray("BEGIN:VCARD\nN:First;One;;;\nEND:VCARD\nBEGIN:VCARD\nN:Second;Two;;;\nEMAIL:two@example.org\nEND:VCARD\n")
        << card({{"firstname", "One"}, {"lastname", "First"}});

    // FN is not split into names, and a card without any usable field still counts as read.
    QTest::newRow("missing fields stay empty") << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:Nobody\nEND:VCARD\n")
                                               << card({});
}

void tst_LMVCardReader::cardFromData()
{
    QFETCH(QByteArray, data);
    QFETCH(LMVCardReader::Card, expected);
    Error error;
    const std::optional<LMVCardReader::Card> read = LMVCardReader::cardFromData(data, &error);
    // Must come before *read below, as an empty optional may not be dereferenced.
    QVERIFY(read);
    QVERIFY(error.isNull());
    QCOMPARE(fieldsOf(*read), fieldsOf(expected));
}

void tst_LMVCardReader::dataWithoutCardIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("empty") << QByteArray();
    // The length is given because the data contains a zero byte; without it the array would end
    // after four bytes.
    QTest::newRow("a picture") << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
    // Fields alone are not enough: this row lacks the END line and the next one the BEGIN line,
    // and both are refused.
    QTest::newRow("card never ends") << QByteArray("BEGIN:VCARD\nN:Open;Card;;;\n");
    QTest::newRow("no begin") << QByteArray("N:Loose;Line;;;\nEND:VCARD\n");
}

void tst_LMVCardReader::dataWithoutCardIsRefused()
{
    QFETCH(QByteArray, data);
    Error error;
    QVERIFY(!LMVCardReader::cardFromData(data, &error));
    QVERIFY(!error.isNull());
    QVERIFY(!error.localizedDescription().isEmpty());
}

void tst_LMVCardReader::fileReading()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("me.vcf");
    QVERIFY(testsupport::writeFile(path, "BEGIN:VCARD\nN:File;Read;;;\nEND:VCARD\n"));
    const std::optional<LMVCardReader::Card> read = LMVCardReader::cardFromFile(path);
    QVERIFY(read);
    QCOMPARE(read->lastname, QString("File"));

    Error error;
    QVERIFY(!LMVCardReader::cardFromFile(dir.filePath("missing.vcf"), &error));
    QVERIFY(!error.isNull());
    // The card is complete and stands first, so its content gives no reason to refuse it. The
    // blanks alone fill the permitted size and the card's own bytes push the file over it.
    const QString large = dir.filePath("large.vcf");
    QVERIFY(testsupport::writeFile(large, "BEGIN:VCARD\nN:Big;Card;;;\nEND:VCARD\n"
                                              + QByteArray(LMVCardReader::MaximumFileSize, ' ')));
    QVERIFY(!LMVCardReader::cardFromFile(large));
}

QTEST_GUILESS_MAIN(tst_LMVCardReader)
#include "tst_LMVCardReader.moc"
