/*
 * Single cells, a group header and the quality badge are drawn here straight into images, whose
 * pixels or resulting frames are then checked. A BRImageView from makeView is never shown and only
 * supplies measures, fonts and colours, so it needs a source and one grab before it is asked.
 * Cells are built by hand: first the image from picture(), then a preview set with
 * setRepresentation, then drawInFrame, so no test waits for loading. The quality levels set for
 * one test are global and are taken back in cleanupTestCase.
 */
#include <QtTest/QtTest>

#include "browser/BRImageView.h"
#include "browser/BRImageViewCell.h"
#include "browser/BRImageViewGroup.h"
#include "core/BRPreferences.h"
#include "designer/BRDPhotoElement.h"
#include "helpers/LMLog.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "renderer/LMQualityIndicator.h"
#include "support/TestSupport.h"

#include "BrowserTestSupport.h"

namespace {

// Counts the pixels near a colour in a rectangle of an image.
int pixelsNear(const QImage &image, const QRect &area, const QColor &colour, int tolerance = 60)
{
    int count = 0;
    // QRect's right and bottom are the last pixels inside, hence the <= in the loops. An area
    // outside the image gives an empty rectangle and a count of 0.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y)
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            // The distance is the sum of the three channel differences. Against white with the
            // default tolerance of 60, a grey of 240 is 45 away and counts, a grey of 230 is 75
            // away and does not.
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue())
                < tolerance)
                ++count;
        }
    return count;
}

} // namespace

// The cell, the group header and the print-quality badge on their own.
class tst_BRImageViewCells : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void captionType_data();
    void captionType();
    void smallPreviewScaledUpToFit();
    void dateMovesUpWithoutCaption();
    void captionStrings_data();
    void captionStrings();
    void placeholderFlips_data();
    void placeholderFlips();
    void headerPlaces();
    void levelBadges_data();
    void levelBadges();
    void photoElementAtNoResolution();
    void infoDictionary();

private:
    std::unique_ptr<BRImageView> makeView(QSize size, std::vector<unsigned> counts = {1});
    std::shared_ptr<BRImage> picture(int number);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PreviewConverter> m_converter;
    FakeGridSource m_source;
};

void tst_BRImageViewCells::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    BRPreferences::resetForTests();
    m_converter = std::make_unique<PreviewConverter>();
}

void tst_BRImageViewCells::cleanupTestCase()
{
    m_converter.reset();
    // Removes the levels that photoElementAtNoResolution put in place for the whole process.
    LMQualityIndicator::setLevelsForTests(std::nullopt);
    BRPreferences::resetForTests();
    m_home.reset();
}

void tst_BRImageViewCells::cleanup()
{
    BRImagePool::pool()->removeAllImagesForTests();
}

std::unique_ptr<BRImageView> tst_BRImageViewCells::makeView(QSize size, std::vector<unsigned> counts)
{
    m_source.setCounts(std::move(counts));
    auto view = std::make_unique<BRImageView>();
    view->resize(size);
    view->setDataSource(&m_source);
    view->reloadData();
    // Lays the hidden view out, so that the cell size and caption font are up to date when a test
    // reads them.
    view->grab();
    return view;
}

// Gives the pooled image for the numbered path the attributes the grid would get from the source,
// which is asked here without a view.
std::shared_ptr<BRImage> tst_BRImageViewCells::picture(int number)
{
    auto image = BRImagePool::pool()->addImageAtPath(m_source.pathAt(number));
    image->setAttributes(m_source.imageViewNeedsImageAtIndex(nullptr, number));
    return image;
}

void tst_BRImageViewCells::captionType_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("pixels");
    // One cell a row, as wide as the view.
    QTest::newRow("cell width 100: 9") << 100 << 9;
    // The two rows sit on either side of the step: a width of exactly 100 still gets the smaller
    // type.
    QTest::newRow("cell width 101: 10") << 101 << 10;
}

void tst_BRImageViewCells::captionType()
{
    QFETCH(int, width);
    QFETCH(int, pixels);
    auto view = makeView(QSize(width, 400));
    // The row only tests what it says if one cell really spans the view, so this is checked first.
    QCOMPARE(view->cellSize().width(), qreal(width));
    QCOMPARE(view->captionFont().pixelSize(), pixels);
    QVERIFY(view->captionFont().bold());
}

void tst_BRImageViewCells::smallPreviewScaledUpToFit()
{
    auto view = makeView(QSize(700, 500));
    view->setZoomValue(96.2f);
    view->grab();
    // Confirms that the zoom gives the size on which the expected frame is based.
    QCOMPARE(view->imageSize(), 301.f);
    BRImageViewCell cell;
    cell.setImage(picture(0));
    // Smaller than the 301 pixel image area and of the same 4:3 shape as the expected frame. To
    // fit the width it grows by 301 / 180, which takes its height from 135 to 225.75, or 301 *
    // 0.75.
    QImage preview(180, 135, QImage::Format_RGB32);
    preview.fill(Qt::red);
    cell.setRepresentation(preview);
    QImage canvas(400, 400, QImage::Format_RGB32);
    QPainter painter(&canvas);
    cell.drawInFrame(painter, QRectF(0, 0, 321, 321), *view);
    // Drawing sets the content frame, so it can be read only after drawInFrame.
    QCOMPARE(cell.contentFrame().size(), QSizeF(301, 301 * 0.75));
}

void tst_BRImageViewCells::dateMovesUpWithoutCaption()
{
    auto view = makeView(QSize(800, 600));
    view->setDisplaysImageCaptions(true);
    view->setDisplaysImageDates(true);
    view->setZoomValue(40);
    view->grab();
    const QSizeF size = view->cellSize();
    const qreal line = view->captionHeight();
    // Picture 3 has no caption, picture 2 has one.
    for (int number : {2, 3}) {
        BRImageViewCell cell;
        cell.setImage(picture(number));
        QImage preview(180, 135, QImage::Format_RGB32);
        // Dark grey differs from white by 381 in the measure of pixelsNear, so the preview is
        // never counted as text.
        preview.fill(Qt::darkGray);
        cell.setRepresentation(preview);
        QImage canvas(size.toSize(), QImage::Format_RGB32);
        QPainter painter(&canvas);
        cell.drawInFrame(painter, QRectF(QPointF(), size), *view);
        painter.end();
        // The two text lines take up the bottom of the cell. With a height of 140 and lines of 14,
        // the first would start at 112 and the second at 126.
        const int top = int(size.height() - 2 * line);
        const QRect first(0, top, int(size.width()), int(line));
        const QRect second(0, top + int(line), int(size.width()), int(line));
        // The upper line has text for both pictures: the caption for picture 2, and for picture 3
        // the date that has moved up. More than 10 bright pixels count as text.
        QVERIFY2(pixelsNear(canvas, first, Qt::white) > 10, qPrintable(QString::number(number)));
        // Only picture 2 fills the lower line; if the date of picture 3 had stayed in place, there
        // would be text here too.
        QCOMPARE(pixelsNear(canvas, second, Qt::white) > 10, number == 2);
    }
}

void tst_BRImageViewCells::captionStrings_data()
{
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("rating");
    QTest::addColumn<QString>("keywords");
    const QString path = QStringLiteral("ica://grid/0.jpg");
    // The stars always fill five places, so a rating of 3 is three full and two empty ones.
    QTest::newRow("translated rating") << QVariantMap{{QStringLiteral("ImagePath"), path}, {QStringLiteral("Rating"), 3}}
                                       << QStringLiteral("★★★☆☆") << QString();
    // A number without such a translation is shown as it is instead of being dropped or cut to the
    // range.
    QTest::newRow("rating without translation: the digit")
        << QVariantMap{{QStringLiteral("ImagePath"), path}, {QStringLiteral("Rating"), 7}} << QStringLiteral("7")
        << QString();
    QTest::newRow("keywords joined") << QVariantMap{{QStringLiteral("ImagePath"), path},
                                                    {QStringLiteral("Keywords"), QStringList{"a", "b"}}}
                                     << QString() << QStringLiteral("a, b");
}

void tst_BRImageViewCells::captionStrings()
{
    QFETCH(QVariantMap, record);
    QFETCH(QString, rating);
    QFETCH(QString, keywords);
    auto image = BRImagePool::pool()->addImageAtPath(record.value(QStringLiteral("ImagePath")).toString());
    image->setAttributes(record);
    BRImageViewCell cell;
    cell.setImage(image);
    QCOMPARE(cell.stringOfRating(), rating);
    QCOMPARE(cell.stringOfKeywords(), keywords);
    // None of the records has a caption, and the missing entry gives an empty string, not the path
    // or file name.
    QCOMPARE(cell.stringOfCaption(), QString());
}

void tst_BRImageViewCells::placeholderFlips_data()
{
    QTest::addColumn<float>("white");
    QTest::addColumn<bool>("dark");
    // The switch comes above 0.5, not at it; the two rows stand close on either side.
    QTest::newRow("0.5: the bright one") << 0.5f << false;
    QTest::newRow("0.51: the dark one") << 0.51f << true;
}

void tst_BRImageViewCells::placeholderFlips()
{
    QFETCH(float, white);
    QFETCH(bool, dark);
    auto view = makeView(QSize(800, 600));
    // Two null placeholders would make the comparisons below meaningless, so both have to exist.
    QVERIFY(!view->blankImageBright().isNull());
    QVERIFY(!view->blankImageDark().isNull());
    view->setBackgroundColorWhite(white);
    const QImage expected = dark ? view->blankImageDark() : view->blankImageBright();
    const QImage other = dark ? view->blankImageBright() : view->blankImageDark();
    const QSizeF size = view->cellSize();
    // Not filled beforehand: it can match the reference only if the call paints the background as
    // well as the placeholder.
    QImage canvas(size.toSize(), QImage::Format_RGB32);
    QPainter painter(&canvas);
    BRImageViewCell::drawBlankImageInFrame(painter, QRectF(QPointF(), size), *view);
    painter.end();
    // Drawn alone on the same background, the expected placeholder gives the same picture.
    QImage reference(size.toSize(), QImage::Format_RGB32);
    QImage wrong(size.toSize(), QImage::Format_RGB32);
    for (auto [target, blank] : {std::pair{&reference, expected}, std::pair{&wrong, other}}) {
        target->fill(view->backgroundColor());
        QPainter p(target);
        const qreal s = view->imageSize();
        // The placeholder fits the image size but grows to no more than twice its own height. For
        // a size of 100, a blank of 128 by 128 shrinks to 100, while one of 32 by 32 stops at 64.
        const qreal side = std::min(2.0 * blank.height(), std::min(s / blank.width(), s / blank.height()) * blank.height());
        p.drawImage(QRectF(size.width() / 2 - side / 2, size.height() / 2 - side / 2, side, side), blank);
    }
    QCOMPARE(canvas, reference);
    // Shows that the two placeholders can be told apart, so the match above means something.
    QVERIFY(canvas != wrong);
}

void tst_BRImageViewCells::headerPlaces()
{
    auto view = makeView(QSize(800, 600));
    BRImageViewGroup group;
    group.setGroup({{QStringLiteral("name"), QStringLiteral("Holiday")},
                    {QStringLiteral("count"), 12},
                    {QStringLiteral("drawImage"), true},
                    {QStringLiteral("ImagePath"), m_source.pathAt(5)}});
    QImage canvas(800, 45, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    group.drawInFrame(painter, QRectF(0, 0, 800, 35), *view);
    painter.end();
    // The thumbnail: 32 × 32 at 12 from the left, clipped to a rounded square inset by 3.
    const QColor thumbnail = canvas.pixelColor(12 + 16, 6 + 16);
    QVERIFY2(thumbnail.rgb() != view->backgroundColor().rgb(), qPrintable(thumbnail.name()));
    // The thumbnail's box ends at 12 + 32 = 44, so at 46 the background must show again.
    QCOMPARE(canvas.pixel(12 + 32 + 2, 6 + 16), view->backgroundColor().rgb());
    // The title starts at 45 (10 past the thumbnail's shift of 35), the count at 47.
    auto firstInk = [&canvas, &view](int top, int bottom) {
        // Goes column by column from the left and gives the first one with any ink in the rows
        // asked for. It starts at 43, past the clipped thumbnail, which ends at 41, and short of
        // both texts. The -1 for no ink fails the lower limits below.
        for (int x = 43; x < 200; ++x)
            for (int y = top; y < bottom; ++y)
                if (canvas.pixel(x, y) != view->backgroundColor().rgb())
                    return x;
        return -1;
    };
    // The rows are split so that the title and the count below it are searched separately.
    const int titleInk = firstInk(8, int(7 + view->groupHeight() - 2));
    const int countInk = firstInk(int(view->groupHeight() + 6), 34);
    // Glyphs seldom start exactly at the text position, so two pixels of play are allowed.
    QVERIFY2(titleInk >= 45 && titleInk <= 47, qPrintable(QString::number(titleInk)));
    QVERIFY2(countInk >= 47 && countInk <= 49, qPrintable(QString::number(countInk)));
}

void tst_BRImageViewCells::levelBadges_data()
{
    QTest::addColumn<bool>("coloured");
    QTest::addColumn<bool>("evenIfGood");
    QTest::addColumn<bool>("badge");
    QTest::addColumn<bool>("tooltip");
    QTest::newRow("warning level") << true << false << true << true;
    QTest::newRow("good level") << false << false << false << false;
    // Asking for the badge of a good level brings the badge but no tooltip; the tooltip depends on
    // the level alone.
    QTest::newRow("good level, even if good") << false << true << true << false;
}

void tst_BRImageViewCells::levelBadges()
{
    QFETCH(bool, coloured);
    QFETCH(bool, evenIfGood);
    QFETCH(bool, badge);
    QFETCH(bool, tooltip);
    // A level without a valid colour is a good one; this is what the coloured column switches.
    const LMQualityLevel level(0, coloured ? QColor(Qt::red) : QColor(), QStringLiteral("Low quality"));
    QCOMPARE(LMQualityIndicator::willDrawQualityIndicatorForLevel(level, evenIfGood), badge);
    QImage canvas(20, 20, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    LMQualityIndicator::drawQualityIndicatorForLevel(painter, level, QRectF(0, 0, 15, 15), evenIfGood);
    painter.end();
    // The canvas starts fully transparent, so any opacity in the middle of the badge means that it
    // was drawn.
    QCOMPARE(canvas.pixelColor(7, 7).alpha() > 0, badge);
    struct Tips : LMToolTipOwner
    {
        // Hands out 1 for the first rectangle, which cannot be confused with the -1 that means no
        // tooltip was set.
        int addToolTipRect(const QRectF &, const QString &) override { return ++count; }
        int count = 0;
    } tips;
    QCOMPARE(LMQualityIndicator::setTooltipForLevel(level, QRectF(0, 0, 15, 15), tips) != -1, tooltip);
}

void tst_BRImageViewCells::photoElementAtNoResolution()
{
    // The second level starts at 100. With 10 pixels per mm, printing at 10 dots per mm reaches
    // exactly 100 percent and is good; at 11 it is about 91 percent and falls to the first level.
    LMQualityIndicator::setLevelsForTests(QList<LMQualityLevel>{LMQualityLevel(0, Qt::red, QStringLiteral("Low")),
                                                               LMQualityLevel(100, QColor(), QStringLiteral("Good"))});
    // 4000 × 3000 pixels on 400 × 300 mm: good at 10 dots per mm, poor at 11.
    const BRDPhotoElementPtr photo = BRDPhotoElement::create();
    photo->setImagePath(m_source.pathAt(1));
    photo->setSize(QSizeF(400, 300));
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    // The log goes to the file only around this one call, so that its warning can be read back.
    LMLog::sharedLogger()->setLogToFile(true);
    const auto atZero = LMQualityIndicator::qualityOfPhotoElement(*photo, 0);
    LMLog::sharedLogger()->setLogToFile(false);
    const QString log = QString::fromUtf8(testsupport::readFile(LMLog::logFilePath()));
    // The logger is released before the first check, because a failing QVERIFY leaves the function
    // at once and later tests would inherit its settings.
    LMLog::releaseSharedLogger();
    QVERIFY(atZero);
    QVERIFY(!atZero->color().isValid());
    // The good level alone would not show how it came about; the message proves that the
    // resolution of 0 was replaced by 10.
    QVERIFY(log.contains(QStringLiteral("dotsPerMmPrint was null => assuming 10.0")));
    QVERIFY(LMQualityIndicator::qualityOfPhotoElement(*photo, 11)->color().isValid());
}

void tst_BRImageViewCells::infoDictionary()
{
    BRImageViewCell cell;
    // Without an image there is no dictionary at all, not an empty one.
    QVERIFY(!cell.userInfoForObject());
    cell.setImage(picture(2));
    const auto info = cell.userInfoForObject();
    QVERIFY(info);
    // The expected values are those of picture 2 in the source, which picture() copied into the
    // image's attributes.
    QCOMPARE(info->value(LMInfoCaptionKey).toString(), QStringLiteral("Picture 2"));
    QCOMPARE(info->value(LMInfoRatingKey).toInt(), 2);
    QCOMPARE(info->value(LMInfoKeywordsKey).toStringList(), (QStringList{"a", "b"}));
}

QTEST_MAIN(tst_BRImageViewCells)
#include "tst_BRImageViewCells.moc"
