/*
 * Runs the print model against the data of the demo edition instead of invented formats.
 * initTestCase drops the shared instances, loads the catalogue and gives lab data to two formats;
 * the tests then use the same shared cutter and product model as the start-up hook. The hook reads
 * numbered test pictures from a folder in the home directory and writes one JPEG for each picture,
 * format and cut option. Its work has to be awaited with waitForTestCuts before the folder is
 * looked at.
 */
#include <QtTest/QtTest>

#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "images/LMJpegCodec.h"
#include "model/printing/BRPrintProduct.h"
#include "model/printing/LMPrintsCutter.h"
#include "model/printing/LMQualityLevel.h"
#include "model/product/BRProduct.h"
#include "model/product/BRProtocolData.h"
#include "model/protocol/LMProductModel.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

namespace {

// Lab data as a lab protocol attaches them: a printed size and a resolution.
class FixtureProtocolData : public BRProtocolData
{
public:
    FixtureProtocolData(QSizeF millimetres, int dots) : m_millimetres(millimetres), m_dots(dots) {}
    QSizeF pictureSize() const override { return m_millimetres; }
    int dotsPerMm() const override { return m_dots; }

private:
    QSizeF m_millimetres;
    int m_dots;
};

// An evenly coloured picture is enough, because the tests look at file names and sizes, not at the
// content.
QByteArray photo(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    return jpegcodec::encode(image, 90);
}

} // namespace

// The print model on the demo edition: its quality levels, its cut options
// and the start-up hook that cuts test pictures for every option.
class tst_PrintsDemoEdition : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void qualityLevels();
    void cutOptions_data();
    void cutOptions();
    void optionsFileIsScrambled();
    void hookWithoutTestFolderDoesNothing();
    void hookCutsEveryOptionOfTheFirstFormats();

private:
    std::unique_ptr<TemporaryHome> m_home;
    BRProductPtr m_root;
};

void tst_PrintsDemoEdition::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    // The shared instances are dropped before anything asks for them, so nothing loaded earlier is
    // carried into the demo edition.
    BRPreferences::resetForTests();
    LMProductModel::resetForTests();
    LMPrintsCutter::resetForTests();
    LMQualityLevel::resetForTests();
    // The language is fixed because the cut titles become part of the file names that the hook
    // writes.
    LMLocale::resetForTests({QStringLiteral("English")});
    // Called for its effect: the preferences exist before the product model is loaded.
    BRPreferences::preferences();
    m_root = LMProductModel::sharedModel()->rootProduct();
    QVERIFY(m_root);
    // The application has chosen its localisation long before the hook runs.
    QCOMPARE(LMLocalizedString(QStringLiteral("fitInImage")), QStringLiteral("Fit in"));
    // The neutral protocol has no lab data: give the formats used below some.
    m_root->childForProductIDPath(QStringLiteral("Prints.9x13"))
        ->setProtocolData(std::make_shared<FixtureProtocolData>(QSizeF(89, 127), 10));
    m_root->childForProductIDPath(QStringLiteral("Poster.A3"))
        ->setProtocolData(std::make_shared<FixtureProtocolData>(QSizeF(297, 420), 4));
}

void tst_PrintsDemoEdition::cleanupTestCase()
{
    // The cutter and the model go first, then the preferences, and the temporary home last.
    LMPrintsCutter::resetForTests();
    LMProductModel::resetForTests();
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_PrintsDemoEdition::qualityLevels()
{
    const QList<LMQualityLevel> levels = LMQualityLevel::currentQualityLevels();
    QCOMPARE(levels.size(), 3);
    QCOMPARE(levels[0].color(), QColor(Qt::red));
    QCOMPARE(levels[2].minPercentage(), 80.f);
    const LMPrintProductPtr format = BRPrintProduct::forProduct(m_root->childForProductIDPath(QStringLiteral("Prints.9x13")));
    QCOMPARE(format->sizeInPixel(), QSizeF(890, 1270));
    // Turned, 1270 x 890 covers the format exactly, 100 percent, which is above the 80 of the top
    // level. The nullopt stands for the current quality levels.
    QCOMPARE(LMQualityLevel::qualityForImageSize(QSizeF(1270, 890), format->sizeInMillimeter(),
                                                 format->dotsPerMillimeter(), std::nullopt, true)
                 ->text(),
             QStringLiteral("quality_good"));
    // The good level carries no colour, so a good picture gets no warning badge.
    QVERIFY(!levels[2].color().isValid());
    // Without rotation 400 / 890 is about 45 percent and 300 / 1270 about 24. The smaller value
    // counts and leads to the lowest level, the red one.
    QCOMPARE(LMQualityLevel::qualityForImageSize(QSizeF(400, 300), format->sizeInMillimeter(),
                                                 format->dotsPerMillimeter())
                 ->color(),
             QColor(Qt::red));
    // A format whose lab data have not come rates nothing.
    const LMPrintProductPtr bare = BRPrintProduct::forProduct(m_root->childForProductIDPath(QStringLiteral("Prints.20x30")));
    QVERIFY(!LMQualityLevel::qualityForImageSize(QSizeF(4000, 3000), bare->sizeInMillimeter(),
                                                 bare->dotsPerMillimeter()));
}

void tst_PrintsDemoEdition::cutOptions_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("defaultCut");
    // Neither format in these rows was given lab data; the cut options and their default are known
    // without them.
    QTest::newRow("prints trim by default") << "Prints.10x15" << 1;
    QTest::newRow("posters fit in by default") << "Poster.A2" << 3;
}

void tst_PrintsDemoEdition::cutOptions()
{
    QFETCH(QString, format);
    QFETCH(int, defaultCut);
    const LMPrintProductPtr product = BRPrintProduct::forProduct(m_root->childForProductIDPath(format));
    QCOMPARE(product->identifier(), format);
    LMPrintsCutter *cutter = LMPrintsCutter::sharedCutter();
    QCOMPARE(cutter->availableOptionsForProduct(product).size(), 2);
    QCOMPARE(cutter->defaultOptionForProduct(product)->value(LMCutOptionKey).toInt(), defaultCut);
}

void tst_PrintsDemoEdition::optionsFileIsScrambled()
{
    const QString path = Bundle::main().resourcePath() + QStringLiteral("/cut_options.xml");
    // Scrambled files begin with these four characters. The quality levels of the demo edition are
    // checked below to be plain, so both kinds of file are in use side by side.
    QVERIFY(testsupport::readFile(path).startsWith("TMCr"));
    const std::optional<QVariantList> options = LMPrintsCutter::loadOptionsFromFile(path);
    QVERIFY(options);
    QCOMPARE(options->size(), 2);
    QVERIFY(!testsupport::readFile(LMFileFormats::qualityLevelsFilePath()).startsWith("TMCr"));
}

void tst_PrintsDemoEdition::hookWithoutTestFolderDoesNothing()
{
    // Has to run before the next test, which creates the folder in the same home directory.
    LMPrintsCutter::sharedCutter()->testAllCuts();
    LMPrintsCutter::sharedCutter()->waitForTestCuts();
    QCOMPARE(QDir(m_home->path()).entryList(QDir::Files), QStringList());
}

void tst_PrintsDemoEdition::hookCutsEveryOptionOfTheFirstFormats()
{
    const QString folder = m_home->path() + QStringLiteral("/LumaroCutTests");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/test1.jpg"), photo(QSize(1800, 1200))));
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/test2.jpg"), photo(QSize(900, 1400))));
    // Beyond the first missing number nothing is cut.
    QVERIFY(testsupport::writeFile(folder + QStringLiteral("/test4.jpg"), photo(QSize(600, 400))));
    // Two pictures, two formats and two cuts give eight files. The formats are one from Prints and
    // one from Poster, the two that received lab data in initTestCase.
    QStringList expected;
    for (const QString name : {QStringLiteral("test1"), QStringLiteral("test2")}) {
        for (const QString format : {QStringLiteral("Prints.9x13"), QStringLiteral("Poster.A3")}) {
            for (const QString title : {QStringLiteral("Classic 2:3 trimming"), QStringLiteral("Fit in")})
                expected.append(name + u'_' + format + u'_' + title + QStringLiteral(".jpg"));
        }
    }
    // Each cut says so on the console.
    for (const QString &file : expected)
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("test cut ") + file));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^reset path for printInfo: ")));
    LMPrintsCutter::sharedCutter()->testAllCuts();
    LMPrintsCutter::sharedCutter()->waitForTestCuts();

    // The sources have no underscore in their names, so the filter leaves just the results. Both
    // lists are sorted because the order of the cuts does not matter.
    QStringList written = QDir(folder).entryList({QStringLiteral("*_*")}, QDir::Files);
    written.sort();
    expected.sort();
    QCOMPARE(written, expected);
    // 9 x 13 at 10 dots/mm, a landscape picture trimmed: 1270 x 890.
    QCOMPARE(QImage(folder + QStringLiteral("/test1_Prints.9x13_Classic 2:3 trimming.jpg")).size(), QSize(1270, 890));
    // An upright picture of 900 x 1400 fitted to 1270 rows is about 816 wide; the file still has
    // the full 890, so the rest is border.
    QCOMPARE(QImage(folder + QStringLiteral("/test2_Prints.9x13_Fit in.jpg")).size(), QSize(890, 1270));
}

QTEST_MAIN(tst_PrintsDemoEdition)
#include "tst_PrintsDemoEdition.moc"
