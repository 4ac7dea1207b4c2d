// The multipart/form-data writer of uploads.
#include "protocols/http/LMHTTPMultipartBody.h"
#include "protocols/http/LMHTTPPostMessage.h"

#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Each test builds a writer of its own, so the tests share nothing but m_dir and keep apart there
// by using different file names.
class tst_LMHTTPMultipartBody : public QObject
{
    Q_OBJECT

private slots:
    void writesTheUploadForm();
    void fileStreamsAsAPiece();
    void parametersArePercentEncoded_data();
    void parametersArePercentEncoded();
    void unreadableFileAddsNothing();

private:
    QTemporaryDir m_dir;
};

void tst_LMHTTPMultipartBody::writesTheUploadForm()
{
    // Bytes a naive writer would mistake for line ends or a delimiter.
    const QByteArray content("\r\n--\r\n\0\xff end", 12);
    const QString path = m_dir.filePath(QStringLiteral("0_1.jpg"));
    // The content holds a NUL, so it is built with its length, 12, and has to stay a QByteArray
    // all the way; taken as a C string it would end after six bytes.
    testsupport::writeFile(path, content);

    LMHTTPMultipartBody writer;
    writer.appendField(QStringLiteral("uplid"), QStringLiteral("U42"));
    QVERIFY(writer.appendFile(QStringLiteral("uploadfile"), path, QStringLiteral("0_1.jpg")));
    writer.appendField(QStringLiteral("filename"), QStringLiteral("0_1.jpg"));
    // The offset is known as soon as the file is appended: later fields go behind the file and do
    // not move it.
    const qint64 offset = writer.fileOffset();
    const LMHTTPBody body = writer.finish();

    // Two hyphens before the boundary open a part; two more behind it, as in the last line of the
    // expected body, close the form.
    const QByteArray delimiter = "--" + LMHTTPPostBoundary;
    const QByteArray head = delimiter + "\r\n"
                            "Content-Disposition: form-data; name=\"uplid\"\r\n\r\n"
                            "U42\r\n"
                            + delimiter + "\r\n"
                            "Content-Disposition: form-data; name=\"uploadfile\"; filename=\"0_1.jpg\"\r\n"
                            "Content-Type: application/octet-stream\r\n\r\n";
    // The line end after the content belongs to the next delimiter, not to the file, so the
    // content itself must arrive without a byte added or changed.
    const QByteArray expected = head + content + "\r\n"
                                + delimiter + "\r\n"
                                "Content-Disposition: form-data; name=\"filename\"\r\n\r\n"
                                "0_1.jpg\r\n"
                                + delimiter + "--\r\n";
    QCOMPARE(body.readAll(), expected);
    QCOMPARE(body.length(), qint64(expected.size()));
    // The offset counts everything before the first content byte: the whole uplid part, the file
    // part's delimiter and its headers with the empty line.
    QCOMPARE(offset, qint64(head.size()));
    QCOMPARE(writer.fileSize(), qint64(content.size()));
    // The header must announce the same boundary the writer used, or the receiver could not find
    // the parts.
    QCOMPARE(LMHTTPPostMessage::contentTypeFor(0), "multipart/form-data; boundary=" + LMHTTPPostBoundary);
}

void tst_LMHTTPMultipartBody::fileStreamsAsAPiece()
{
    const QString path = m_dir.filePath(QStringLiteral("big.jpg"));
    // 3 << 20 is 3145728 bytes, far above what the part headers and delimiters need.
    testsupport::writeFile(path, QByteArray(3 << 20, 'j'));
    LMHTTPMultipartBody writer;
    writer.appendField(QStringLiteral("uplid"), QStringLiteral("U1"));
    QVERIFY(writer.appendFile(QStringLiteral("uploadfile"), path, QStringLiteral("big.jpg")));
    const LMHTTPBody body = writer.finish();
    qint64 inMemory = 0;
    int fromFile = 0;
    // A piece either carries bytes or names a file to be read while sending; the sum and the count
    // tell the two apart.
    for (const LMHTTPBody::Piece &piece : body.pieces()) {
        inMemory += piece.bytes.size();
        fromFile += piece.filePath == path ? 1 : 0;
    }
    QCOMPARE(fromFile, 1);
    // A writer that loaded the file would hold over three million bytes here instead of a few
    // hundred.
    QVERIFY2(inMemory < 1024, qPrintable(QString::number(inMemory)));
    QCOMPARE(body.length(), inMemory + (3 << 20));
}

void tst_LMHTTPMultipartBody::parametersArePercentEncoded_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("quoted");
    QTest::newRow("plain") << "0_0.jpg" << QByteArray("\"0_0.jpg\"");
    QTest::newRow("quotation mark") << "a\"b.jpg" << QByteArray("\"a%22b.jpg\"");
    QTest::newRow("line break") << "a\r\nb" << QByteArray("\"a%0D%0Ab\"");
    // The literal is split after \x9c because the next letters, b and e, are hex digits and would
    // be read as part of the escape.
    QTest::newRow("UTF-8 kept") << "Übersee.jpg" << QByteArray("\"\xc3\x9c" "bersee.jpg\"");
}

void tst_LMHTTPMultipartBody::parametersArePercentEncoded()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, quoted);
    QCOMPARE(LMHTTPMultipartBody::quotedParameter(value), quoted);
}

void tst_LMHTTPMultipartBody::unreadableFileAddsNothing()
{
    LMHTTPMultipartBody writer;
    writer.appendField(QStringLiteral("uplid"), QStringLiteral("U1"));
    // A file that cannot be read is reported by the return value, and the field appended before it
    // stays usable.
    QVERIFY(!writer.appendFile(QStringLiteral("uploadfile"), m_dir.filePath(QStringLiteral("missing.jpg")),
                               QStringLiteral("missing.jpg")));
    QCOMPARE(writer.fileOffset(), qint64(-1));
    // The part's headers must not be left behind either, or the form would announce a file that
    // has no content.
    QVERIFY(!writer.finish().readAll().contains("uploadfile"));
}

QTEST_GUILESS_MAIN(tst_LMHTTPMultipartBody)
#include "tst_LMHTTPMultipartBody.moc"
