/*
 * Tests how LMStylesBackgroundReader turns a style's XML list of backgrounds into names, stored
 * paths and preview images. The tests write the XML, and in one case a property list of
 * thumbnails, to a temporary folder, let the reader read them and compare its lists. The white
 * background always leads the paths without appearing in the names, so a name at index i belongs
 * to the path and image at i + 1. Problems in the input are expected in the log, not as a failed
 * read.
 */
#include <QtTest>

#include <QBuffer>

#include "chrome/LMChromeImages.h"
#include "helpers/LMLog.h"
#include "layouts/LMStylesBackgroundReader.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

namespace {

// Expected first in the paths of every row, even when the XML cannot be parsed.
const QString kWhite = QStringLiteral("{Data}\\Images\\PBCvrBkg\\White.bmp");

// The stored path ends in .jpg whatever extension the XML gave: "B.jpeg" is read as the name B and
// stored as B.jpg.
QString storedPath(const QString &name)
{
    return QStringLiteral("{Data}\\Images\\PBCvrBkg\\%1.jpg").arg(name);
}

// PNG keeps colours exactly, so a test can compare a single pixel of the decoded thumbnail with
// the colour passed in.
QByteArray pngOfColour(QColor colour)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class tst_LMStylesBackgroundReader : public QObject
{
    Q_OBJECT

private slots:
    // The tests look for log messages in the console text, so the level is set to Trace before the
    // first of them runs.
    void initTestCase() { LMLog::sharedLogger()->setLogLevel(LMLog::Trace); }
    void names_data();
    void names();
    void thumbnailsStayIndexForIndex();
};

void tst_LMStylesBackgroundReader::names_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("names");
    // Text that must occur in the log; an empty string means that the log is not checked.
    QTest::addColumn<QString>("logged");
    // The first entry has both imageName and fileName, and imageName wins, giving A and not x. The
    // other two lose their folder and extension, and nested groups are flattened in document
    // order.
    QTest::newRow("nested groups, names by imageName, fileName, file")
        << QByteArray(R"(<?xml version="1.0"?><backgrounds><group><background imageName="A" fileName="x"/>)"
                      R"(<group><background fileName="B.jpeg"/></group></group>)"
                      R"(<background file="{Data}\Old\C.JPG"/></backgrounds>)")
        << QStringList{"A", "B", "C"} << QString();
    QTest::newRow("no declaration, a comment before the root")
        << QByteArray("<!-- demo --><background_inventory><background imageName=\"D\"/></background_inventory>")
        << QStringList{"D"} << QString();
    // An empty group is only logged; reading goes on and still finds E after it.
    QTest::newRow("an empty group") << QByteArray("<backgrounds><group name=\"G\"/><background imageName=\"E\"/></backgrounds>")
                                    << QStringList{"E"} << QStringLiteral("group G is empty.");
    QTest::newRow("an empty name") << QByteArray("<backgrounds><background imageName=\"\"/></backgrounds>")
                                   << QStringList{} << QStringLiteral("image name is empty");
    QTest::newRow("an unknown node") << QByteArray("<backgrounds><swatch colour=\"red\"/></backgrounds>")
                                     << QStringList{} << QStringLiteral("Unknown node swatch with attributes: {colour=red}");
    QTest::newRow("not XML: the white one alone") << QByteArray("<backgrounds><background") << QStringList{}
                                                  << QStringLiteral("missing childs (count=0)");
}

void tst_LMStylesBackgroundReader::names()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, names);
    QFETCH(QString, logged);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photobook_backgrounds.xml"));
    QVERIFY(testsupport::writeFile(path, xml));
    LMStylesBackgroundReader reader;
    ConsoleCapture console;
    // No thumbnail file is given here, as this test is about names and paths only.
    reader.read(path, {});
    const QString log = console.text();
    QCOMPARE(reader.names(), names);
    // The expected paths are the white one followed by one per name, so three names make four
    // paths.
    QStringList paths{kWhite};
    for (const QString &name : names)
        paths.append(storedPath(name));
    QCOMPARE(reader.paths(), paths);
    if (!logged.isEmpty())
        QVERIFY2(log.contains(logged), qPrintable(log));
}

void tst_LMStylesBackgroundReader::thumbnailsStayIndexForIndex()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photobook_backgrounds.xml"));
    QVERIFY(testsupport::writeFile(path, "<backgrounds><background imageName=\"Red\"/><background imageName=\"Gone\"/>"
                                         "<background imageName=\"Broken\"/><background imageName=\"Blue\"/></backgrounds>"));
    const QString thumbnails = dir.filePath(QStringLiteral("BackgroundImageThumbnails"));
    // The thumbnails are a map from background name to image bytes. Gone has no entry, and Broken
    // has bytes that cannot be decoded.
    QVERIFY(testsupport::writeFile(
        thumbnails, PropertyList::toXml(QVariantMap{{"Red", pngOfColour(Qt::red)},
                                                    {"Broken", QByteArray("\x89PNG not really", 15)},
                                                    {"Blue", pngOfColour(Qt::blue)}})));
    LMStylesBackgroundReader reader;
    ConsoleCapture console;
    reader.read(path, thumbnails);
    const QString log = console.text();
    // Four backgrounds and the white one make five entries. The images must be just as many,
    // because they are matched to the paths by index.
    QCOMPARE(reader.paths().size(), 5);
    QCOMPARE(reader.images().size(), reader.paths().size());
    // The missing and the undecodable thumbnail show the trash picture, so the
    // blue thumbnail still stands at the blue background's index.
    const QImage trash = LMChromeImages::image(QStringLiteral("bgtrash"));
    // The white background has no thumbnail in the map either, so it shows the same substitute
    // picture.
    QCOMPARE(reader.images().at(0), trash);
    QCOMPARE(reader.images().at(1).pixelColor(5, 5), QColor(Qt::red));
    QCOMPARE(reader.images().at(2), trash);
    QCOMPARE(reader.images().at(3), trash);
    // Had the two failed thumbnails been dropped, blue would stand at index 2 and be shown for the
    // wrong background.
    QCOMPARE(reader.images().at(4).pixelColor(5, 5), QColor(Qt::blue));
    QCOMPARE(reader.paths().at(4), storedPath(QStringLiteral("Blue")));
    QVERIFY(log.contains(QStringLiteral("No thumbnail for image Gone")));
    QVERIFY(log.contains(QStringLiteral("No thumbnail for image Broken")));
}

QTEST_MAIN(tst_LMStylesBackgroundReader)
#include "tst_LMStylesBackgroundReader.moc"
