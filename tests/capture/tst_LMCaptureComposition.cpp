/*
 * Checks the picture-making part of capture without a sheet or a camera: frames come from the fake
 * source or are filled with one colour. The static helpers for cropping, effects and grid hits are
 * tested alone first, then a composition is given a video or still image and an effect index, and
 * its rendered image is compared. Effects 1 to 9 match the grid's cells row by row, with the
 * natural picture at 5, while the grid itself and the still have indexes of their own.
 */
#include <QtTest>

#include "CaptureTestSupport.h"
#include "capture/LMCaptureComposition.h"
#include "capture/LMCaptureQCView.h"
#include "capture/LMFakeVideoSource.h"

class tst_LMCaptureComposition : public QObject
{
    Q_OBJECT

private slots:
    void gridCell_data();
    void gridCell();
    void effects_data();
    void effects();
    void naturalIsTheCroppedFrame();
    void cropToAspect_data();
    void cropToAspect();
    void gridShowsTheBanksEffects();
    void stillAndNoVideo();
    void viewRemembersNoStill();
};

// The shared helper also adds the columns, so it must run before the extra rows. At fraction 1.0 a
// plain division would give column 3 of 0 to 2, so the hit has to be held back to the last cell.
void tst_LMCaptureComposition::gridCell_data()
{
    addGridCellRows();
    QTest::newRow("right and bottom edges stay in the last cell") << QPointF(1.0, 1.0) << 9;
    QTest::newRow("top left corner") << QPointF(0.0, 0.0) << 1;
}

// On 600 x 450 each cell is 200 x 150. The centre of row 1, column 2 is (500, 225), which gives
// effect 1 * 3 + 2 + 1 = 6.
void tst_LMCaptureComposition::gridCell()
{
    QFETCH(QPointF, fraction);
    QFETCH(int, effect);
    const QSizeF size(600, 450);
    QCOMPARE(LMCaptureQCView::gridEffectAt(QPointF(fraction.x() * size.width(), fraction.y() * size.height()), size),
             effect);
}

// Effect 5 is left out because the natural picture equals its frame and would fail the check for a
// visible change. That leaves eight effects in each of two banks.
void tst_LMCaptureComposition::effects_data()
{
    QTest::addColumn<int>("bank");
    QTest::addColumn<int>("effect");
    for (int bank = 0; bank < 2; ++bank)
        for (int effect = 1; effect <= 9; ++effect)
            if (effect != 5)
                QTest::addRow("bank %d effect %d", bank + 1, effect) << bank << effect;
}

void tst_LMCaptureComposition::effects()
{
    // Each effect keeps the frame's size and visibly changes the picture.
    QFETCH(int, bank);
    QFETCH(int, effect);
    const QImage frame = LMFakeVideoSource::makeFrame(QSize(320, 240), 1);
    const QImage out = LMCaptureComposition::applyEffect(frame, bank, effect);
    QCOMPARE(out.size(), frame.size());
    QCOMPARE(out.format(), QImage::Format_RGB32);
    QVERIFY(out != frame);
}

void tst_LMCaptureComposition::naturalIsTheCroppedFrame()
{
    LMCaptureComposition composition;
    composition.setVideoImage(LMFakeVideoSource::makeFrame(QSize(640, 480), 1));
    composition.setEffectIndex(LMCaptureComposition::NaturalEffect);
    // Holds for the whole picture because no aspect has been set and no size limit is passed.
    QCOMPARE(composition.image(), composition.videoImage());
    // The size is a box to fit into, not the exact result: 640 x 480 keeps its 4:3 shape and
    // becomes 320 x 240.
    QCOMPARE(composition.image(QSize(320, 320)).size(), QSize(320, 240));
}

// The crop keeps one side and shortens the other. For 1280 x 720 to 4:3 the width becomes 720 * 4
// / 3 = 960; for 640 x 480 to 16:9 the height becomes 640 * 9 / 16 = 360.
void tst_LMCaptureComposition::cropToAspect_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("wide frame to 4:3") << QSize(1280, 720) << 4 << 3 << QSize(960, 720);
    QTest::newRow("4:3 frame to 16:9") << QSize(640, 480) << 16 << 9 << QSize(640, 360);
    QTest::newRow("square") << QSize(640, 480) << 1 << 1 << QSize(480, 480);
    QTest::newRow("already 3:2") << QSize(600, 400) << 3 << 2 << QSize(600, 400);
}

void tst_LMCaptureComposition::cropToAspect()
{
    QFETCH(QSize, frame);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, expected);
    QImage image(frame, QImage::Format_RGB32);
    // A new QImage has undefined pixels; filling it gives the crop a defined picture, though just
    // the size is compared.
    image.fill(Qt::gray);
    QCOMPARE(LMCaptureComposition::cropToAspect(image, width, height).size(), expected);
}

void tst_LMCaptureComposition::gridShowsTheBanksEffects()
{
    // Each cell of the grid is its effect on the smaller frame: the middle one natural.
    LMCaptureComposition composition;
    // Same shape as the 600 x 450 frame, so nothing is cropped and the cells fall on whole pixels.
    composition.setAspect(4, 3);
    const QImage frame = LMFakeVideoSource::makeFrame(QSize(600, 450), 1);
    composition.setVideoImage(frame);
    composition.setEffectIndex(LMCaptureComposition::GridEffect);
    composition.setBankIndex(0);
    const QImage grid = composition.image();
    QCOMPARE(grid.size(), frame.size());
    // Must be scaled the same way as the grid's cells, smoothly and to a third of each side, or
    // the pixel comparisons below fail.
    const QImage small = frame.scaled(200, 150, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Away from the lines between the cells.
    const auto cell = [&](const QImage &image, int x, int y) { return image.copy(x + 5, y + 5, 10, 10); };
    // The offset names the cell: (200, 0) is row 0, column 1 and so effect 2, (200, 150) is the
    // natural middle, and (400, 150) is effect 6. A 10 x 10 patch is compared, starting 5 pixels
    // inside the cell.
    QCOMPARE(cell(grid, 200, 0), cell(LMCaptureComposition::applyEffect(small, 0, 2), 0, 0));
    QCOMPARE(cell(grid, 200, 150), cell(small, 0, 0));
    QCOMPARE(cell(grid, 400, 150), cell(LMCaptureComposition::applyEffect(small, 0, 6), 0, 0));
}

void tst_LMCaptureComposition::stillAndNoVideo()
{
    LMCaptureComposition composition;
    // With neither video nor still there is nothing to draw, and the result is a null image rather
    // than a blank one.
    QVERIFY(composition.image().isNull());
    QImage still(100, 80, QImage::Format_RGB32);
    still.fill(Qt::red);
    composition.setStillImage(still);
    composition.setEffectIndex(LMCaptureComposition::StillEffect);
    QCOMPARE(composition.image(), still);
    // The still is fitted into the box like video: 100 x 80 halves to 50 x 40.
    QCOMPARE(composition.image(QSize(50, 50)).size(), QSize(50, 40));
}

// The still is not kept as a previous effect. After 3, still, 7 the previous one is 3 rather than
// the still, so leaving a still can find the live effect. Choosing a bank shows its grid, effect
// 0, and this time 7 is remembered.
void tst_LMCaptureComposition::viewRemembersNoStill()
{
    LMCaptureQCView view;
    view.setEffectIndex(3);
    view.setEffectIndex(LMCaptureComposition::StillEffect);
    view.setEffectIndex(7);
    QCOMPARE(view.previousEffectIndex(), 3);
    view.setBankIndex(1);
    QCOMPARE(view.effectIndex(), 0);
    QCOMPARE(view.bankIndex(), 1);
    QCOMPARE(view.previousEffectIndex(), 7);
}

QTEST_MAIN(tst_LMCaptureComposition)
#include "tst_LMCaptureComposition.moc"
