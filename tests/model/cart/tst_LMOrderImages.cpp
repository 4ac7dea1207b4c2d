/*
 * Checks that replaceImagesInDesignForOrder points a design's photos at their order images and
 * fits each to the visible part of its frame. The test builds a page of frames and the records its
 * data row asks for, and notes every photo's stored path, size and centre, since the call changes
 * the design in place. Afterwards photos named by a record must have new values and the others
 * their old ones. The log is captured during the call, because a count line is expected in the
 * rows where some photo is not replaced.
 */
#include <QtTest/QtTest>

#include "CartTestSupport.h"

#include "designer/BREffect.h"
#include "designer/BRDPictureElement.h"
#include "helpers/LMLog.h"
#include "model/cart/LMOrderImages.h"

using namespace carttest;

namespace {

// An effect that shows only part of the frame, as a decoration's border does.
class VisiblePartEffect : public BREffect
{
public:
    explicit VisiblePartEffect(QRectF visible) : m_visible(visible) {}
    QRectF visibleImageRectForImageSize(QSizeF) const override { return m_visible; }

private:
    QRectF m_visible;
};

const QSizeF kFrameSize(60, 40);

// A page of frames of 60 × 40 mm, each showing the given part of its photo
// (a null rectangle: the whole frame); an empty path leaves the frame empty.
BRDElementPtr designOfFrames(const QList<QRectF> &visibleParts, const QStringList &pictures)
{
    const BRDElementPtr page = BRDElement::create();
    page->setType(BRDElement::PageType);
    page->setSize(QSizeF(200, 100));
    for (int i = 0; i < visibleParts.size(); ++i) {
        const BRDPictureElementPtr frame = BRDPictureElement::create();
        frame->setSize(kFrameSize);
        // The centres lie at x = 40, 100 and 160, so three frames 60 wide cover 10 to 190 of the
        // 200 wide page without overlapping.
        frame->setCenter(QPointF(40 + 60 * i, 50));
        if (!visibleParts[i].isNull())
            frame->setEffects({std::make_shared<VisiblePartEffect>(visibleParts[i])});
        page->addChild(frame);
        // Makes the photo element that is then taken as the frame's first child; with an empty
        // path it stays without a picture.
        frame->createPhotoElements();
        if (!pictures[i].isEmpty())
            std::static_pointer_cast<BRDPhotoElement>(frame->children().first())->setImagePath(pictures[i], true);
    }
    return page;
}

struct PhotoState
{
    QString stored;
    QSizeF size;
    QPointF centre;
};

PhotoState stateOf(const BRDPhotoElement &photo)
{
    return {photo.imagePathForStorage(), photo.size(), photo.center()};
}

} // namespace

// Pointing a design's photos at the order images written for them.
class tst_LMOrderImages : public QObject
{
    Q_OBJECT

private slots:
    void rewritesThePhotosOfTheRecords_data();
    void rewritesThePhotosOfTheRecords();
};

void tst_LMOrderImages::rewritesThePhotosOfTheRecords_data()
{
    // records: one per photo; "" stands for the null object, a leading "-"
    // for a print's record, which names no photo element.
    QTest::addColumn<QList<QRectF>>("visibleParts");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("countLine");
    // The middle frame gets no effect at all; the other two differ in size and margins, so a photo
    // fitted to another frame's part would show.
    const QList<QRectF> three{QRectF(4, 2, 50, 34), QRectF(), QRectF(10, 5, 30, 20)};
    QTest::newRow("three photos, three records, only the file name stored")
        << three << QStringList{"/orders/4711/0_0.jpg", "0_1.jpg", "/deep/er/0_2.jpg"} << QString();
    // The null record counts under images but not under replace: 3 records, 2 photos changed.
    QTest::newRow("the null object of an empty frame is skipped")
        << three << QStringList{"/orders/0_0.jpg", "", "/orders/0_2.jpg"} << "defs=3 images=3 replace=2";
    QTest::newRow("fewer records than photos") << three << QStringList{"0_0.jpg"} << "defs=3 images=1 replace=1";
    QTest::newRow("a print's record names no photo")
        << three << QStringList{"0_0.jpg", "-/prints/1.jpg", "0_2.jpg"} << "defs=3 images=3 replace=2";
    // This rectangle is not null, so the frame does get an effect, one that hides nothing. The
    // centre stays at (30, 20), as both corrections are 0.
    QTest::newRow("bounds of the whole frame keep the centre")
        << QList<QRectF>{QRectF(0, 0, 60, 40)} << QStringList{"0_0.jpg"} << QString();
}

void tst_LMOrderImages::rewritesThePhotosOfTheRecords()
{
    QFETCH(QList<QRectF>, visibleParts);
    QFETCH(QStringList, records);
    QFETCH(QString, countLine);
    TemporaryHome home;
    QStringList pictures;
    for (int i = 0; i < visibleParts.size(); ++i) {
        const bool emptyFrame = i < records.size() && records[i].isEmpty();
        pictures << (emptyFrame ? QString() : writePicture(home.path() + QStringLiteral("/picture%1.png").arg(i)));
    }
    const BRDElementPtr design = designOfFrames(visibleParts, pictures);
    const QList<BRDPhotoElementPtr> photos = design->allPhotoElements();
    // An empty frame has a photo element too, which keeps index i the same for frame, record and
    // photo.
    QCOMPARE(photos.size(), visibleParts.size());
    QList<PhotoState> before;
    QVariantList orderImages;
    for (int i = 0; i < photos.size(); ++i) {
        before << stateOf(*photos[i]);
        if (i >= records.size())
            continue;
        if (records[i].isEmpty())
            orderImages << orderimages::nullRecord();
        else if (records[i].startsWith(u'-'))
            orderImages << orderimages::record(pictures[i], records[i].mid(1));
        else
            orderImages << orderimages::record(pictures[i], records[i], photos[i]);
    }

    // The count line is looked for at level Warn. The level is set back as soon as the text is
    // read, ahead of the checks, because a failing check returns from the test.
    LMLog::sharedLogger()->setLogLevel(LMLog::Warn);
    ConsoleCapture console;
    replaceImagesInDesignForOrder(*design, orderImages);
    const QString logged = console.text();
    LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
    if (countLine.isEmpty())
        QVERIFY2(!logged.contains(QLatin1String("defs=")), qPrintable(logged));
    else
        QVERIFY2(logged.contains(countLine), qPrintable(logged));

    for (int i = 0; i < photos.size(); ++i) {
        const PhotoState after = stateOf(*photos[i]);
        // Follows the same three cases as the building of the records: no record, the null one and
        // a print's record each leave their photo as it was.
        const bool rewritten = i < records.size() && !records[i].isEmpty() && !records[i].startsWith(u'-');
        if (!rewritten) {
            QCOMPARE(after.stored, before[i].stored);
            QCOMPARE(after.size, before[i].size);
            QCOMPARE(after.centre, before[i].centre);
            continue;
        }
        const QRectF bounds = visibleParts[i].isNull() ? QRectF(QPointF(0, 0), kFrameSize) : visibleParts[i];
        QCOMPARE(after.stored, QFileInfo(records[i]).fileName());
        QCOMPARE(after.size, bounds.size());
        // Centred on the visible part: the frame's centre moved by what the
        // part leaves free on each side.
        const QPointF expected(kFrameSize.width() / 2 + (kFrameSize.width() - bounds.width()) / 2 - bounds.x(),
                               kFrameSize.height() / 2 + (kFrameSize.height() - bounds.height()) / 2 - bounds.y());
        // For the part (4, 2, 50, 34) in the 60 × 40 frame: x = 30 + (60 - 50) / 2 - 4 = 31 and y
        // = 20 + (40 - 34) / 2 - 2 = 21.
        QCOMPARE(after.centre, expected);
    }
}

QTEST_MAIN(tst_LMOrderImages)
#include "tst_LMOrderImages.moc"
