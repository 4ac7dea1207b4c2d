/*
 * Runs the whole capture sheet against a fake camera, a recorder of sounds, a recording delegate
 * and, for the flash, a fake backlight. Each test gets a fresh home and main window, opens its
 * sheet through open() or openLive(), presses the real buttons and compares the controller's
 * state, the shots and the light. Capture state 0 is live, positive numbers are the self-timer's
 * steps and -1 is a still on show. Compares directly after a click check what happens at once, and
 * the QTRY macros wait for the rest. cleanup() ends the sheet and checks that no flash window
 * stays behind.
 */
#include <QtTest>

#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QImageReader>
#include <QPushButton>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include <cmath>
#include <memory>

#include "CaptureTestSupport.h"
#include "capture/LMCaptureIcons.h"
#include "capture/LMCaptureQCView.h"
#include "capture/LMCaptureWindowController.h"
#include "capture/LMFakeVideoSource.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLog.h"
#include "support/TestSupport.h"

namespace {
// An upper limit in milliseconds for slow machines; a wait ends as soon as its condition holds.
constexpr int kPatience = 15000;
}

class tst_LMCaptureWindowController : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void videoArrivingEnablesTheShutter();
    void shotWithoutSelfTimer();
    void selfTimerCountsDown();
    void gridClick_data();
    void gridClick();
    void bankShowsItsGrid();
    void bankButtonsAreExplained_data();
    void bankButtonsAreExplained();
    void choosingAShotShowsIt();
    void removeBadge();
    void aspect_data();
    void aspect();
    void okHandsTheShots_data();
    void okHandsTheShots();
    void flashShot();
    void flashShotWithoutBacklight();
    void leavingPermanentLight_data();
    void leavingPermanentLight();
    void endingCancelsEverything();
    void remoteButtons();
    void closingTheMainWindowLeavesNoLight();

private:
    // Opens the sheet on a fake source whose video starts after firstFrameMs.
    LMCaptureWindowController *open(int firstFrameMs = 0);
    LMCaptureWindowController *openLive();
    void shoot();

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QWidget> m_mainWindow;
    // Handed to the sheet by open() and kept here so that tests can read the names played and set
    // a note; never deleted here.
    RecordingSounds *m_sounds = nullptr;
    // Shared by the tests of this class, so init() clears its calls.
    RecordingDelegate m_delegate;
    LMFakeVideoSource *m_source = nullptr;
    // Turns null when the controller is deleted, which tells the tests that the sheet is really
    // gone.
    QPointer<LMCaptureWindowController> m_controller;
};

// The temporary directory is reset after the new home is in place and before a sheet can write a
// shot.
void tst_LMCaptureWindowController::init()
{
    m_home = std::make_unique<TemporaryHome>();
    LMFileFormats::resetTemporaryDirectoryForTests();
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->resize(1000, 700);
    m_mainWindow->show();
    m_delegate.calls.clear();
}

// The sheet must be gone before its main window and the home are taken away. The last check lets a
// test fail if it left a flash window on the screen.
void tst_LMCaptureWindowController::cleanup()
{
    if (m_controller)
        m_controller->done();
    QTRY_VERIFY(m_controller.isNull());
    m_mainWindow.reset();
    m_home.reset();
    QVERIFY(!LMFlash::flashWindow());
}

LMCaptureWindowController *tst_LMCaptureWindowController::open(int firstFrameMs)
{
    m_sounds = new RecordingSounds;
    m_source = new LMFakeVideoSource(firstFrameMs, QSize(640, 480));
    m_controller = LMCaptureWindowController::runModalSheetForWindow(m_mainWindow.get(), &m_delegate, m_source, m_sounds);
    return m_controller;
}

// Uses qWaitFor because the QTRY macros return without a value, which a function with a result
// does not allow. A timeout just warns and the test carries on with a sheet that is not live.
LMCaptureWindowController *tst_LMCaptureWindowController::openLive()
{
    open(0);
    if (!QTest::qWaitFor([&] { return m_controller->shutterReleaseEnabled(); }, kPatience))
        qWarning("the shutter was never enabled");
    return m_controller;
}

// Waits for the new record and then for the live state. Without the second wait another shoot()
// could click while the still shows, which merely returns to live and takes no shot.
void tst_LMCaptureWindowController::shoot()
{
    const int before = int(m_controller->shots().size());
    m_controller->shutterReleaseButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->shots().size(), before + 1, kPatience);
    QTRY_COMPARE_WITH_TIMEOUT(m_controller->captureState(), 0, kPatience);
}

void tst_LMCaptureWindowController::videoArrivingEnablesTheShutter()
{
    auto *controller = open(1200);
    // Effect 5, the natural picture, is where a new sheet starts.
    QCOMPARE(controller->mainView()->effectIndex(), 5);
    QCOMPARE(controller->effectIndex(), 5);
    QVERIFY(!controller->shutterReleaseEnabled());
    QVERIFY(!controller->shutterReleaseButton()->isEnabled());
    // isHidden() asks about the field itself, whereas isVisible() would also be false if a parent
    // were not shown.
    QVERIFY(controller->noCameraMessageField()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(controller->shutterReleaseEnabled(), kPatience);
    // The checks come 0.5 s apart until the frame, due 1.2 s after opening,
    // is there: three when each comes on time, fewer when a busy machine held
    // the early ones back until the frame had come; never a fourth.
    const int checks = controller->videoChecks();
    QVERIFY2(checks >= 1 && checks <= 3, qPrintable(QString::number(checks)));
    QVERIFY(controller->shutterReleaseButton()->isEnabled());
    QVERIFY(controller->noCameraMessageField()->isHidden());
    QVERIFY(controller->mainView()->isVisible());
    // Once the video is there no further check may stay scheduled.
    QCOMPARE(controller->pendingCallCount(), 0);
}

void tst_LMCaptureWindowController::shotWithoutSelfTimer()
{
    auto *controller = openLive();
    controller->mainView()->setEffectIndex(3);
    const QDateTime before = QDateTime::currentDateTime();
    controller->shutterReleaseButton()->click();

    // At once: no timer, no flash.
    QCOMPARE(controller->shots().size(), 1);
    // The list is compared whole, so an extra sound, such as one from the timer or the flash,
    // would fail the test.
    QCOMPARE(m_sounds->played, QStringList{QStringLiteral("shutterOpen")});
    const QVariantMap record = controller->shots().first().toMap();
    QCOMPARE(record.size(), 3);
    const QString path = record.value(QStringLiteral("ImagePath")).toString();
    const QFileInfo file(path);
    QVERIFY(file.isFile());
    // Both sides are made absolute first, so differing spellings of the same folder do not matter.
    QCOMPARE(file.absolutePath(), QFileInfo(LMFileFormats::temporaryDirectory()).absoluteFilePath());
    const QString process = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The program's name is escaped because it may hold characters with a meaning in a pattern.
    // After it come 36 upper-case hex digits and dashes, the length of a UUID without braces.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1\\.[0-9A-F-]{36}\\.jpg$").arg(QRegularExpression::escape(process)))
                 .match(file.fileName())
                 .hasMatch(),
             qPrintable(file.fileName()));
    QCOMPARE(QImageReader(path).format(), QByteArray("jpeg"));
    const QString caption = record.value(QStringLiteral("Caption")).toString();
    const QDateTime taken = QDateTime::fromString(caption, QStringLiteral("yyyy-MM-dd HH:mm"));
    QVERIFY2(taken.isValid(), qPrintable(caption));
    // The caption has no seconds: a shot at 10:15:59 reads back as 10:15:00, 59 seconds early. Two
    // minutes leave room for that and for a slow run.
    QVERIFY(qAbs(taken.secsTo(before)) < 120);
    QCOMPARE(record.value(QStringLiteral("kBRImageViewSuppressQualityWarning")), QVariant(true));

    // The still shows, then the live picture returns with the effect used before.
    QCOMPARE(controller->mainView()->effectIndex(), 10);
    QCOMPARE(controller->captureState(), -1);
    // Copies of one QIcon share their cache key, so equal keys mean that the button shows this
    // very icon.
    QCOMPARE(controller->shutterReleaseButton()->icon().cacheKey(), capture_icons::triggerIcon(-1).cacheKey());
    QTRY_COMPARE_WITH_TIMEOUT(controller->mainView()->effectIndex(), 3, kPatience);
    QCOMPARE(controller->captureState(), 0);
    QCOMPARE(controller->shots().size(), 1);
}

// The note runs inside playSound(), so it catches the state and the icon at the moment of each
// sound. An entry like "Morse 2 1" reads as the sound, capture state 2, and 1 for an icon that
// matches that state.
void tst_LMCaptureWindowController::selfTimerCountsDown()
{
    auto *controller = openLive();
    m_sounds->note = [this] {
        return QStringLiteral(" %1 %2").arg(m_controller->captureState()).arg(
            m_controller->shutterReleaseButton()->icon().cacheKey() ==
            capture_icons::triggerIcon(m_controller->captureState()).cacheKey());
    };
    controller->cameraModeSegments()[0]->click();
    QCOMPARE(controller->selfTimer(), 3);
    controller->shutterReleaseButton()->click();
    QVERIFY(!controller->shutterReleaseEnabled());
    QVERIFY(controller->cameraUIHidden());
    QVERIFY(controller->finishUIHidden());
    QVERIFY(controller->okButton()->isHidden());
    QTRY_COMPARE_WITH_TIMEOUT(controller->shots().size(), 1, kPatience);
    // One Morse for each of the three steps, counting up, and the shutter sound once the state is
    // already -1.
    QCOMPARE(m_sounds->played, (QStringList{QStringLiteral("Morse 1 1"), QStringLiteral("Morse 2 1"),
                                            QStringLiteral("Morse 3 1"), QStringLiteral("shutterOpen -1 1")}));

    // The shutter pressed on the still returns to live at once, and nothing more is shot.
    QCOMPARE(controller->captureState(), -1);
    controller->shutterReleaseButton()->click();
    QCOMPARE(controller->captureState(), 0);
    QCOMPARE(controller->mainView()->effectIndex(), 5);
    // The return to live that was still due must be cancelled too, or it would strike later on a
    // live picture.
    QCOMPARE(controller->pendingCallCount(), 0);
    QCOMPARE(controller->shots().size(), 1);
}

void tst_LMCaptureWindowController::gridClick_data()
{
    addGridCellRows();
}

// Clicks the real view once per cell, in the second bank, to show that a click reaches both the
// view and the controller while the bank stays.
void tst_LMCaptureWindowController::gridClick()
{
    QFETCH(QPointF, fraction);
    QFETCH(int, effect);
    auto *controller = openLive();
    controller->takeBankIndexFromSegments(1);
    LMCaptureQCView *view = controller->mainView();
    QCOMPARE(view->effectIndex(), 0);
    // The grid is the 4:3 picture centred in the view.
    const QSizeF shown = QSizeF(4, 3).scaled(QSizeF(view->size()), Qt::KeepAspectRatio);
    // The bars beside or above the picture are added to the click. In a view of 800 x 450 the
    // picture is 600 x 450 and starts at (100, 0), so the first cell's centre is clicked at (200,
    // 75).
    const QPointF origin((view->width() - shown.width()) / 2, (view->height() - shown.height()) / 2);
    QTest::mouseClick(view, Qt::LeftButton, {},
                      (origin + QPointF(fraction.x() * shown.width(), fraction.y() * shown.height())).toPoint());
    QCOMPARE(view->effectIndex(), effect);
    QCOMPARE(controller->effectIndex(), effect);
    QCOMPARE(view->bankIndex(), 1);
    // Away from the grid a click chooses nothing.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    QCOMPARE(view->effectIndex(), effect);
}

// The buttons mark the grid on show, not the bank in use: choosing a single effect unchecks both.
void tst_LMCaptureWindowController::bankShowsItsGrid()
{
    auto *controller = openLive();
    const auto segments = controller->bankSegments();
    segments[1]->click();
    QCOMPARE(controller->mainView()->effectIndex(), 0);
    QCOMPARE(controller->mainView()->bankIndex(), 1);
    QVERIFY(segments[1]->isChecked());
    QVERIFY(!segments[0]->isChecked());
    segments[0]->click();
    QCOMPARE(controller->mainView()->bankIndex(), 0);
    QVERIFY(segments[0]->isChecked());
    QVERIFY(!segments[1]->isChecked());
    controller->mainView()->setEffectIndex(7);
    QVERIFY(!segments[0]->isChecked());
    QVERIFY(!segments[1]->isChecked());
}

void tst_LMCaptureWindowController::bankButtonsAreExplained_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("toolTips");
    QTest::newRow("English") << "English" << QStringList{"Colour effects", "Shape effects"};
    QTest::newRow("German") << "de" << QStringList{"Farbeffekte", "Formeffekte"};
}

void tst_LMCaptureWindowController::bankButtonsAreExplained()
{
    QFETCH(QString, language);
    QFETCH(QStringList, toolTips);
    BRPreferences::preferences(); // the edition's texts come with the settings store
    LMLocale::resetForTests({language});
    auto *controller = open();
    QStringList shown;
    for (const QToolButton *segment : controller->bankSegments())
        shown << segment->toolTip();
    // Set back before the compare, because a failed QCOMPARE returns at once and would leave the
    // language for the tests that follow.
    LMLocale::resetForTests({QStringLiteral("English")});
    QCOMPARE(shown, toolTips);
}

// Selecting a row shows that shot and clearing the selection brings back the live effect used
// before, here 2, rather than the natural one.
void tst_LMCaptureWindowController::choosingAShotShowsIt()
{
    auto *controller = openLive();
    controller->mainView()->setEffectIndex(2);
    shoot();
    QCOMPARE(controller->mainView()->effectIndex(), 2);
    controller->imageTableView()->selectRow(0);
    QCOMPARE(controller->mainView()->effectIndex(), 10);
    QCOMPARE(controller->captureState(), -1);
    const QString path = controller->shots().first().toMap().value(QStringLiteral("ImagePath")).toString();
    // Compared by size with the file on disk, since JPEG does not keep pixels exactly.
    QCOMPARE(controller->mainView()->composition().stillImage().size(), QImage(path).size());
    controller->imageTableView()->clearSelection();
    QCOMPARE(controller->mainView()->effectIndex(), 2);
    QCOMPARE(controller->captureState(), 0);
}

void tst_LMCaptureWindowController::removeBadge()
{
    auto *controller = openLive();
    shoot();
    shoot();
    const QStringList before = {controller->shots()[0].toMap().value(QStringLiteral("ImagePath")).toString(),
                                controller->shots()[1].toMap().value(QStringLiteral("ImagePath")).toString()};
    QTableWidget *table = controller->imageTableView();
    // The cell's rectangle is needed for the clicks, so the table has to be on the screen first.
    QTRY_VERIFY(table->isVisible());
    const QRect cell = table->visualRect(table->model()->index(1, 0));
    // Beside the badge the click only selects.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    // Gives a removal that was merely queued its chance to run, so that the count of 2 means
    // something.
    QCoreApplication::processEvents();
    QCOMPARE(controller->shots().size(), 2);
    // Hits a point 14 pixels in from the cell's right and top edges. In a cell with its right edge
    // at 199 and its top at 0 that is (185, 14).
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 6 - 8, cell.top() + 6 + 8));
    QTRY_COMPARE(controller->shots().size(), 1);
    QCOMPARE(controller->shots()[0].toMap().value(QStringLiteral("ImagePath")).toString(), before[0]);
    QCOMPARE(table->rowCount(), 1);
    // The first click had put the second shot on show; with that shot removed the live picture
    // must return.
    QCOMPARE(controller->mainView()->effectIndex(), 5);
}

void tst_LMCaptureWindowController::aspect_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("16:9") << "16:9" << 16 << 9;
    QTest::newRow("4:3") << "4:3" << 4 << 3;
    QTest::newRow("1:1") << "1:1" << 1 << 1;
}

void tst_LMCaptureWindowController::aspect()
{
    QFETCH(QString, item);
    QFETCH(int, width);
    QFETCH(int, height);
    auto *controller = openLive();
    // Setting the text that is already current changes nothing, so another aspect is chosen first
    // to make each row a real change.
    controller->aspectPopUp()->setCurrentText(QStringLiteral("3:2"));
    controller->aspectPopUp()->setCurrentText(item);
    QCOMPARE(controller->mainView()->composition().aspectWidth(), width);
    QCOMPARE(controller->mainView()->composition().aspectHeight(), height);
    const QImage picture = controller->mainView()->renderedImage();
    // Multiplying crosswise avoids rounding: for 640 x 360 at 16:9 both sides are 5760.
    QCOMPARE(picture.width() * height, picture.height() * width);
}

// OK without a shot still calls the delegate once, with an empty list.
void tst_LMCaptureWindowController::okHandsTheShots_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("none") << 0;
    QTest::newRow("two") << 2;
}

void tst_LMCaptureWindowController::okHandsTheShots()
{
    QFETCH(int, count);
    auto *controller = openLive();
    for (int i = 0; i < count; ++i)
        shoot();
    // Copied now because the controller is gone after the click.
    const QVariantList shots = controller->shots();
    // The message that the controller was deallocated is logged at debug level, so the level is
    // raised for the click and set back afterwards.
    LMLog::sharedLogger()->setLogLevel(LMLog::Debug);
    {
        ConsoleCapture console;
        controller->okButton()->click();
        QTRY_VERIFY(m_controller.isNull());
        const QString text = console.text();
        QVERIFY2(text.contains(QStringLiteral("[DEBUG]")) && text.contains(QStringLiteral("CaptureWindowController deallocated")),
                 qPrintable(text));
    }
    LMLog::sharedLogger()->setLogLevel(LMLog::Exception);
    QCOMPARE(m_delegate.calls.size(), 1);
    // The recorder wraps the list of each call in one QVariant, so it is unwrapped here; the
    // number of entries is the number of calls.
    QCOMPARE(m_delegate.calls.first().toList(), shots);
    QCOMPARE(m_delegate.calls.first().toList().size(), count);
}

void tst_LMCaptureWindowController::flashShot()
{
    // 50 of a maximum of 100, which the controller must read as 0.5.
    FakeBacklight backlight(50);
    auto *controller = openLive();
    controller->cameraModeSegments()[1]->click();
    QCOMPARE(controller->flashMode(), 1);
    // Adds the screen's brightness to each sound, which proves that the shot itself was taken
    // while the light was still full.
    m_sounds->note = [&] { return QStringLiteral(" %1").arg(backlight.value()); };
    controller->shutterReleaseButton()->click();

    QVERIFY(LMFlash::flashWindow());
    QVERIFY(LMFlash::menuBarHidden());
    // An empty mask means that the flash covers its whole window, unlike the permanent light,
    // which has a mask.
    QVERIFY(LMFlash::flashWindow()->mask().isEmpty());
    QCOMPARE(backlight.value(), 100);
    QCOMPARE(controller->previousBrightness(), 0.5f);
    QCOMPARE(m_sounds->played, QStringList{QStringLiteral("Glass 100")});
    // The click only starts the flash; the picture follows after a wait.
    QCOMPARE(controller->shots().size(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(controller->shots().size(), 1, kPatience);
    QCOMPARE(m_sounds->played.last(), QStringLiteral("shutterOpen 100"));
    // No further waiting: once the shot is seen, brightness, window and menu bar must already be
    // back.
    QCOMPARE(backlight.value(), 50);
    QVERIFY(!LMFlash::flashWindow());
    QVERIFY(!LMFlash::menuBarHidden());
}

void tst_LMCaptureWindowController::flashShotWithoutBacklight()
{
    // A brightness that could not be read is never "restored".
    FakeBacklight none;
    auto *controller = openLive();
    controller->setFlashMode(1);
    // Created after the sheet has opened, because it starts with an empty list and should count
    // the messages of this shot alone.
    ConsoleMessages console;
    controller->shutterReleaseButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(controller->shots().size(), 1, kPatience);
    // Infinity stands for a brightness that could not be read.
    QVERIFY(std::isinf(controller->previousBrightness()));
    QCOMPARE(console.count(QStringLiteral("can not get display brightness for displayID 0x0")), 1);
    // One message belongs to the attempt to light up. A second would mean that the controller had
    // also tried to restore.
    QCOMPARE(console.count(QStringLiteral("can not set display brightness for displayID 0x0")), 1);
    QVERIFY(!LMFlash::flashWindow());
}

// -1 leaves the backlight alone, so it still stands at the light's 100 and goes back to 40. A
// value of 30 set meanwhile differs from 100 and is kept.
void tst_LMCaptureWindowController::leavingPermanentLight_data()
{
    QTest::addColumn<int>("userSets");
    QTest::addColumn<int>("expected");
    QTest::newRow("untouched: back to before") << -1 << 40;
    QTest::newRow("lowered by hand: kept") << 30 << 30;
}

void tst_LMCaptureWindowController::leavingPermanentLight()
{
    QFETCH(int, userSets);
    QFETCH(int, expected);
    FakeBacklight backlight(40);
    auto *controller = openLive();
    controller->setFlashMode(2);
    QCOMPARE(backlight.value(), 100);
    QVERIFY(LMFlash::flashWindow());
    // Permanent light keeps the menu bar and gives its window a mask, so the user can go on
    // working; the single flash does neither.
    QVERIFY(!LMFlash::menuBarHidden());
    QVERIFY(!LMFlash::flashWindow()->mask().isEmpty());
    if (userSets >= 0)
        backlight.setValue(userSets);
    controller->setFlashMode(0);
    QCOMPARE(backlight.value(), expected);
    QVERIFY(!LMFlash::flashWindow());
}

void tst_LMCaptureWindowController::endingCancelsEverything()
{
    FakeBacklight backlight(50);
    auto *controller = openLive();
    controller->setFlashMode(1);
    controller->shutterReleaseButton()->click();
    QVERIFY(LMFlash::flashWindow());
    QVERIFY(controller->pendingCallCount() > 0);
    QVERIFY(m_source->isRunning());
    // Counted before Esc, to compare once the flash would have ended.
    const int files = int(QDir(LMFileFormats::temporaryDirectory()).entryList(QDir::Files).size());

    // Esc during the flash wait.
    QTest::keyClick(controller->window(), Qt::Key_Escape);
    // Compared without waiting: calls, video, rendering and light must stop within the key press
    // itself, though the controller is deleted later.
    QCOMPARE(controller->pendingCallCount(), 0);
    QVERIFY(!m_source->isRunning());
    QVERIFY(!controller->mainView()->isRendering());
    QVERIFY(!LMFlash::flashWindow());
    QCOMPARE(backlight.value(), 50);
    QTRY_VERIFY(m_controller.isNull());
    QTest::qWait(1500); // longer than the flash would have lasted
    QCOMPARE(QDir(LMFileFormats::temporaryDirectory()).entryList(QDir::Files).size(), files);
    // Unlike OK, Esc does not call the delegate at all.
    QVERIFY(m_delegate.calls.isEmpty());
}

// Volume up goes from 9 round to 1 and volume down from 1 back to 9.
void tst_LMCaptureWindowController::remoteButtons()
{
    auto *controller = openLive();
    ConsoleMessages console;
    controller->mainView()->setEffectIndex(9);
    QTest::keyClick(controller->window(), Qt::Key_VolumeUp);
    QCOMPARE(controller->mainView()->effectIndex(), 1);
    QTest::keyClick(controller->window(), Qt::Key_VolumeDown);
    QCOMPARE(controller->mainView()->effectIndex(), 9);
    controller->remoteButton(LMCaptureWindowController::RightHolding, true);
    // A key click is a press and a release and each is logged, so every key gives two lines
    // although the effect moves by a single step.
    QCOMPARE(console.lines(), (QStringList{QStringLiteral("remote: Volume up "), QStringLiteral("remote: Volume up "),
                                           QStringLiteral("remote: Volume down "),
                                           QStringLiteral("remote: Volume down "),
                                           QStringLiteral("remote: Right holding (down)")}));
    // From the grid the volume buttons do nothing; play shoots.
    controller->takeBankIndexFromSegments(0);
    QTest::keyClick(controller->window(), Qt::Key_VolumeUp);
    QCOMPARE(controller->mainView()->effectIndex(), 0);
    QTest::keyClick(controller->window(), Qt::Key_MediaPlay);
    QCOMPARE(controller->shots().size(), 1);
}

// The main window is destroyed under an open sheet, without done(). The controller must go with it
// at once and put the light back, as no event loop runs before the checks; cleanup() then finds a
// null pointer and skips done().
void tst_LMCaptureWindowController::closingTheMainWindowLeavesNoLight()
{
    FakeBacklight backlight(50);
    auto *controller = openLive();
    controller->setFlashMode(2);
    QCOMPARE(backlight.value(), 100);
    m_mainWindow.reset();
    QVERIFY(m_controller.isNull());
    QVERIFY(!LMFlash::flashWindow());
    QCOMPARE(backlight.value(), 50);
}

QTEST_MAIN(tst_LMCaptureWindowController)
#include "tst_LMCaptureWindowController.moc"
