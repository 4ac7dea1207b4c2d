/*
 * Drives the flash code against a fake backlight and real widgets. Brightness goes in and out as a
 * fraction of the backlight's maximum, and a machine with no backlight has to fail with fixed
 * console lines. The flash itself is one shared window, reached through static calls, with a hole
 * where the sheet sits. That hole is checked twice, as the window's mask and as the pixels the
 * view paints. Tests that show the window hide it again, since the shared state would otherwise
 * reach the next test.
 */
#include <QtTest>

#include <cmath>

#include "CaptureTestSupport.h"
#include "capture/LMFlash.h"
#include "capture/LMFlashView.h"

class tst_LMFlash : public QObject
{
    Q_OBJECT

private slots:
    void readsAndWritesTheBacklight();
    void withoutBacklight();
    void showingTwiceLeavesOneWindow();
    void holeCutsTheWindow();
    void viewPaintsAroundTheHole_data();
    void viewPaintsAroundTheHole();
};

void tst_LMFlash::readsAndWritesTheBacklight()
{
    FakeBacklight backlight(60, 120);
    QCOMPARE(LMFlash::mainDisplayID(), 1u);
    QCOMPARE(LMFlash::mainDisplayBrightness(), 0.5f);
    QVERIFY(LMFlash::setMainDisplayBrightness(1.0f));
    // The fraction is scaled by the maximum of 120: 1.0 gives 120, and 0.25 further down gives 30.
    QCOMPARE(backlight.value(), 120);
    QCOMPARE(LMFlash::mainDisplayBrightness(), 1.0f);
    QVERIFY(LMFlash::setMainDisplayBrightness(0.25f));
    QCOMPARE(backlight.value(), 30);
}

void tst_LMFlash::withoutBacklight()
{
    // With no arguments there is no backlight, so the display ID is 0 and reading yields positive
    // infinity. The whole console list is compared, so one line per failed call is allowed and the
    // ID query must log nothing.
    FakeBacklight none;
    ConsoleMessages console;
    QCOMPARE(LMFlash::mainDisplayID(), 0u);
    const float brightness = LMFlash::mainDisplayBrightness();
    QVERIFY(std::isinf(brightness) && brightness > 0);
    QVERIFY(!LMFlash::setMainDisplayBrightness(1.0f));
    QCOMPARE(console.lines(), (QStringList{QStringLiteral("can not get display brightness for displayID 0x0"),
                                           QStringLiteral("can not set display brightness for displayID 0x0")}));
}

void tst_LMFlash::showingTwiceLeavesOneWindow()
{
    QWidget sheet;
    sheet.setGeometry(100, 100, 300, 200);
    sheet.show();
    LMFlash::showFlashWindowForWindow(&sheet, false);
    // A QPointer turns null when its widget is destroyed, which proves below that the second show
    // deleted the first window at once, without the event loop running.
    QPointer<QWidget> first = LMFlash::flashWindow();
    QVERIFY(first);
    QVERIFY(LMFlash::menuBarHidden());
    QVERIFY(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(first->windowFlags().testFlag(Qt::FramelessWindowHint));
    LMFlash::showFlashWindowForWindow(&sheet, true);
    QVERIFY(first.isNull());
    QVERIFY(LMFlash::flashWindow());
    QVERIFY(!LMFlash::menuBarHidden());
    int flashViews = 0;
    for (QWidget *window : QApplication::topLevelWidgets())
        flashViews += qobject_cast<LMFlashView *>(window) != nullptr;
    QCOMPARE(flashViews, 1);
    LMFlash::hideFlashWindow();
    QVERIFY(!LMFlash::flashWindow());
    // Hiding with no window open must be harmless.
    LMFlash::hideFlashWindow();
}

void tst_LMFlash::holeCutsTheWindow()
{
    QWidget sheet;
    sheet.setGeometry(100, 100, 300, 200);
    sheet.show();
    LMFlash::showFlashWindowForWindow(&sheet, true);
    QWidget *flash = LMFlash::flashWindow();
    // The mask is in the flash window's own coordinates, so the sheet's global centre is shifted
    // by the window's origin.
    const QPoint insideSheet = sheet.frameGeometry().center() - flash->geometry().topLeft();
    QVERIFY(!flash->mask().contains(insideSheet));
    QVERIFY(flash->mask().contains(QPoint(5, 5)));
    QVERIFY(!static_cast<LMFlashView *>(flash)->isOpaque());
    LMFlash::hideFlashWindow();
}

void tst_LMFlash::viewPaintsAroundTheHole_data()
{
    QTest::addColumn<QRect>("hole");
    QTest::newRow("inside") << QRect(60, 40, 100, 50);
    QTest::newRow("partly off screen") << QRect(150, -20, 100, 80);
    QTest::newRow("no hole") << QRect();
}

void tst_LMFlash::viewPaintsAroundTheHole()
{
    QFETCH(QRect, hole);
    const QColor warmWhite = QColor::fromRgbF(1.0, 1.0, 0.95);
    LMFlashView view(QRect(0, 0, 200, 150), warmWhite, hole);
    QCOMPARE(view.isOpaque(), hole.isEmpty());
    const QImage picture = view.grab().toImage();
    QCOMPARE(picture.size(), QSize(200, 150));
    // Clipped to the view, the partly off-screen hole (150, -20, 100 x 80) becomes (150, 0, 50 x
    // 60).
    const QRect inside = hole.intersected(view.rect());
    for (int y = 0; y < picture.height(); y += 3) {
        for (int x = 0; x < picture.width(); x += 3) {
            const bool inHole = inside.contains(x, y);
            const bool painted = picture.pixel(x, y) == warmWhite.rgb();
            // Each sampled pixel must be either in the hole or painted, so equal flags mean an
            // error in one direction or the other.
            if (inHole == painted)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 %3").arg(x).arg(y).arg(inHole ? "painted in the hole"
                                                                                         : "left out")));
        }
    }
}

QTEST_MAIN(tst_LMFlash)
#include "tst_LMFlash.moc"
