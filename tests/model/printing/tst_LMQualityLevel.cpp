/*
 * Checks how well a picture's pixels suit a printed size and which quality level follows from
 * that. The percentage is worked out first, from pixels, millimetres and dots per millimetre; the
 * level is then the one with the highest minimum that the percentage reaches. Further tests read
 * levels from plain and scrambled files and look at the ratio and pixel size a format reports. A
 * format that lacks its size or resolution must give no rating at all. The tests share a temporary
 * home, into which the files are written.
 */
#include <QtTest/QtTest>

#include "core/BRPreferences.h"
#include "helpers/LMFileCrypter.h"
#include "model/printing/LMQualityLevel.h"
#include "support/TestSupport.h"

#include "PrintingTestSupport.h"

// Print quality levels and what a format knows of its size.
class tst_LMQualityLevel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void quality_data();
    void quality();
    void levelChoice_data();
    void levelChoice();
    void levelsFile_data();
    void levelsFile();
    void unreadableFileGivesNoLevels();
    void printRatio_data();
    void printRatio();

private:
    std::unique_ptr<TemporaryHome> m_home;
};

void tst_LMQualityLevel::initTestCase()
{
    // The preferences are reset with the temporary home already in place, and cleanupTestCase
    // resets them again before it removes that home.
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
}

void tst_LMQualityLevel::cleanupTestCase()
{
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_LMQualityLevel::quality_data()
{
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("print");
    QTest::addColumn<float>("resolution");
    QTest::addColumn<bool>("rotation");
    QTest::addColumn<float>("percentage"); // negative: none
    // Each side gives pixels / (millimetres x resolution): 1800 / (150 x 12) and 1200 / (100 x 12)
    // are both 1, so 100 percent.
    QTest::newRow("exactly the print resolution") << QSizeF(1800, 1200) << QSizeF(150, 100) << 12.f << false << 100.f;
    QTest::newRow("turned picture with rotation") << QSizeF(1200, 1800) << QSizeF(150, 100) << 12.f << true << 100.f;
    // Without rotation the sides are compared as they stand: 1200 / 1800 is 66.67 percent and 1800
    // / 1200 is 150 percent, and the smaller one is the result. With rotation the same picture
    // reaches 100.
    QTest::newRow("turned picture without rotation") << QSizeF(1200, 1800) << QSizeF(150, 100) << 12.f << false
                                                     << 66.6667f;
    QTest::newRow("portrait print, landscape picture turned") << QSizeF(1800, 1200) << QSizeF(100, 150) << 12.f
                                                              << true << 100.f;
    // The width covers 200 percent, the height 100; surplus pixels on one side do not make up for
    // the other.
    QTest::newRow("the shorter coverage counts") << QSizeF(3600, 1200) << QSizeF(150, 100) << 12.f << false << 100.f;
    QTest::newRow("format without size") << QSizeF(1800, 1200) << QSizeF(0, 0) << 12.f << false << -1.f;
    QTest::newRow("format without resolution") << QSizeF(1800, 1200) << QSizeF(150, 100) << 0.f << false << -1.f;
}

void tst_LMQualityLevel::quality()
{
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, print);
    QFETCH(float, resolution);
    QFETCH(bool, rotation);
    QFETCH(float, percentage);
    const std::optional<float> reached = LMQualityLevel::qualityPercentage(picture, print, resolution, rotation);
    if (percentage < 0) {
        QVERIFY(!reached);
        // Not the top level, as a division by zero would give.
        const QList<LMQualityLevel> levels{LMQualityLevel(0, {}, "bad"), LMQualityLevel(100, {}, "good")};
        // The list has a level with minimum 0, which any percentage of a real picture would reach.
        // Getting none shows that the missing percentage is passed on and not taken for 0.
        QVERIFY(!LMQualityLevel::qualityForImageSize(picture, print, resolution, levels, rotation));
        return;
    }
    QVERIFY(reached);
    // The expected value is a rounded float, so an exact comparison would fail at 66.6667.
    QVERIFY2(qAbs(*reached - percentage) < 0.01f, qPrintable(QString::number(*reached)));
}

void tst_LMQualityLevel::levelChoice_data()
{
    QTest::addColumn<QList<float>>("minimums");
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<int>("chosen"); // index into minimums, -1 for none
    // 150 x 100 mm at 10 dots/mm: a picture of 1500 pixels wide reaches 100.
    QTest::newRow("99.9 gives the 50 level") << QList<float>{0, 50, 100} << QSizeF(1498.5, 999) << 1;
    QTest::newRow("100 gives the 100 level") << QList<float>{0, 50, 100} << QSizeF(1500, 1000) << 2;
    QTest::newRow("far above the top") << QList<float>{0, 50, 100} << QSizeF(6000, 4000) << 2;
    // 150 / 1500 is 10 percent, below the lowest minimum of 20, so there is no level; the lowest
    // one is not used as a fallback.
    QTest::newRow("below every minimum") << QList<float>{20, 30} << QSizeF(150, 100) << -1;
    // 900 / 1500 is 60 percent. The answer is the level with minimum 50 at index 2, so the list
    // need not be sorted and the search may not stop at the first level that fits, which is 0.
    QTest::newRow("unsorted list") << QList<float>{100, 0, 50} << QSizeF(900, 600) << 2;
    QTest::newRow("first of equal minimums") << QList<float>{50, 50} << QSizeF(1500, 1000) << 0;
}

void tst_LMQualityLevel::levelChoice()
{
    QFETCH(QList<float>, minimums);
    QFETCH(QSizeF, picture);
    QFETCH(int, chosen);
    QList<LMQualityLevel> levels;
    // The text holds the index in the list, which tells levels with equal minimums apart.
    for (int i = 0; i < minimums.size(); ++i)
        levels.append(LMQualityLevel(minimums[i], {}, QString::number(i)));
    const std::optional<LMQualityLevel> level =
        LMQualityLevel::qualityForImageSize(picture, QSizeF(150, 100), 10, levels);
    if (chosen < 0) {
        QVERIFY(!level);
        return;
    }
    QVERIFY(level);
    QCOMPARE(level->text(), QString::number(chosen));
}

void tst_LMQualityLevel::levelsFile_data()
{
    QTest::addColumn<bool>("scrambled");
    QTest::newRow("plain") << false;
    QTest::newRow("scrambled") << true;
}

void tst_LMQualityLevel::levelsFile()
{
    QFETCH(bool, scrambled);
    QByteArray data = testsupport::readFile(testsupport::fixturePath(QStringLiteral("printing/quality.xml")));
    // Stops here if the fixture cannot be read, before an empty file is written and blamed on the
    // loader.
    QVERIFY(!data.isEmpty());
    if (scrambled)
        data = LMFileCrypter::defaultEncrypter()->encryptedDataFromData(
            data, BRPreferences::preferences()->BR_encryptionKey());
    const QString path = m_home->path() + QStringLiteral("/quality.xml");
    QVERIFY(testsupport::writeFile(path, data));
    const std::optional<QList<LMQualityLevel>> levels = LMQualityLevel::loadLevelsFromFile(path);
    QVERIFY(levels);
    // The last level has no valid colour but stays in the list: an unusable colour does not cost
    // the level.
    const QList<LMQualityLevel> expected{LMQualityLevel(0, QColor(Qt::red), QStringLiteral("Too few pixels")),
                                         LMQualityLevel(60, QColor(255, 128, 0), QStringLiteral("Acceptable")),
                                         LMQualityLevel(90, QColor(Qt::green), QStringLiteral("Good")),
                                         LMQualityLevel(120, QColor(), QStringLiteral("Blue is no colour"))};
    QCOMPARE(*levels, expected);
}

void tst_LMQualityLevel::unreadableFileGivesNoLevels()
{
    QVERIFY(!LMQualityLevel::loadLevelsFromFile(m_home->path() + QStringLiteral("/missing.xml")));
    const QString path = m_home->path() + QStringLiteral("/broken.xml");
    // Neither element is closed, so this is not well-formed XML. Such a file and a missing one
    // both give no value, not an empty list.
    QVERIFY(testsupport::writeFile(path, "<qualitytable><level>"));
    QVERIFY(!LMQualityLevel::loadLevelsFromFile(path));
}

void tst_LMQualityLevel::printRatio_data()
{
    QTest::addColumn<QSizeF>("millimetres");
    QTest::addColumn<float>("maxWidth");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<QString>("text");
    // A maximum width takes precedence: 100 x 150 would be 2:3, but a variable width has no fixed
    // ratio.
    QTest::newRow("variable width") << QSizeF(100, 150) << 300.f << 0 << "var";
    QTest::newRow("2:3") << QSizeF(100, 150) << 0.f << 1 << "2/3";
    // The ratio is taken regardless of which side is longer, so landscape and portrait share the
    // code 1.
    QTest::newRow("3:2 landscape") << QSizeF(150, 100) << 0.f << 1 << "2/3";
    QTest::newRow("3:4") << QSizeF(150, 200) << 0.f << 2 << "3/4";
    // A ratio that is neither 2:3 nor 3:4 is reported as 0 and "var", the same as a variable
    // width. A size of 0 x 0 below ends there too.
    QTest::newRow("square") << QSizeF(200, 200) << 0.f << 0 << "var";
    QTest::newRow("no lab data yet") << QSizeF(0, 0) << 0.f << 0 << "var";
}

void tst_LMQualityLevel::printRatio()
{
    QFETCH(QSizeF, millimetres);
    QFETCH(float, maxWidth);
    QFETCH(int, ratio);
    QFETCH(QString, text);
    const auto format = fakeFormat(millimetres, 12, 0, maxWidth);
    QCOMPARE(format->simplePrintRatio(), ratio);
    QCOMPARE(format->simplePrintRatioString(), text);
    QCOMPARE(format->sizeInPixel(), millimetres * 12);
}

// A core application is enough, since QColor works without a GUI application. The class is
// declared in this source file, so its moc output has to be included below.
QTEST_GUILESS_MAIN(tst_LMQualityLevel)
#include "tst_LMQualityLevel.moc"
