/*
 * Opens the capture sheet on a fake video source, brings it into one state per table row and
 * writes a picture of its window as a PNG. The main window, the home and the output folder are set
 * up once and shared, whereas each test opens its own sheet and must close it again. Waiting for
 * the sheet's state comes before each grab, since video, shots and the missing-camera message
 * arrive through the event loop. The flash view is drawn without a sheet.
 */
#include <QtTest>

#include <QDialog>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

#include <memory>

#include "CaptureTestSupport.h"
#include "capture/LMCaptureQCView.h"
#include "capture/LMCaptureWindowController.h"
#include "capture/LMFakeVideoSource.h"
#include "capture/LMFlashView.h"
#include "core/BRPreferences.h"
#include "core/LMLocale.h"
#include "helpers/LMFileFormats.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

namespace {
// The order counts: the old settings go first, then the language is set, and the last call brings
// the settings back under that language. Its result is not needed.
void useLanguage(const QString &language)
{
    BRPreferences::resetForTests();
    LMLocale::resetForTests({language});
    BRPreferences::preferences();
}
} // namespace

// Grabs the capture sheet on the demo edition in its states, and the flash
// view with a hole, into the build folder's "screenshots" folder for a look.
class tst_CaptureScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void sheet_data();
    void sheet();
    void noCamera();
    void flashWithHole();

private:
    LMCaptureWindowController *open(int firstFrameMs);
    void close();
    void save(QWidget *widget, const QString &name);

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<QWidget> m_mainWindow;
    RecordingDelegate m_delegate;
    // Becomes null by itself when the sheet is deleted, which is what close() waits for.
    QPointer<LMCaptureWindowController> m_controller;
    QString m_folder;
};

// LUMARO_BUNDLE must name an existing path; otherwise the check fails here and QtTest runs none of
// the tests. The pictures go beside the bundle.
void tst_CaptureScreenshots::initTestCase()
{
    m_home = std::make_unique<TemporaryHome>();
    const QString bundle = qEnvironmentVariable("LUMARO_BUNDLE");
    QVERIFY(QFileInfo::exists(bundle));
    Bundle::setMainBundlePath(bundle);
    BRPreferences::resetForTests();
    m_folder = QFileInfo(bundle).absolutePath() + QStringLiteral("/screenshots");
    QDir().mkpath(m_folder);
    m_mainWindow = std::make_unique<QWidget>();
    m_mainWindow->resize(1100, 760);
    m_mainWindow->show();
}

void tst_CaptureScreenshots::cleanupTestCase()
{
    m_mainWindow.reset();
    BRPreferences::resetForTests();
}

LMCaptureWindowController *tst_CaptureScreenshots::open(int firstFrameMs)
{
    m_controller = LMCaptureWindowController::runModalSheetForWindow(
        m_mainWindow.get(), &m_delegate, new LMFakeVideoSource(firstFrameMs, QSize(1280, 720)), new RecordingSounds);
    return m_controller;
}

// The controller is deleted some time after done(), so the wait keeps one row's sheet from
// reaching into the next.
void tst_CaptureScreenshots::close()
{
    if (m_controller)
        m_controller->done();
    QTRY_VERIFY(m_controller.isNull());
}

// Pending events are processed first so that outstanding layout and state changes are in the
// picture. A failed check returns from this helper alone; the caller goes on, with the test
// already marked as failed.
void tst_CaptureScreenshots::save(QWidget *widget, const QString &name)
{
    QCoreApplication::processEvents();
    const QImage picture = widget->grab().toImage();
    QVERIFY(!picture.isNull());
    QVERIFY(picture.save(m_folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Two languages by three states make six rows, named like "de grid".
void tst_CaptureScreenshots::sheet_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    for (const char *language : {"en", "de"})
        for (const char *state : {"live", "grid", "shots"})
            QTest::addRow("%s %s", language, state) << QString::fromLatin1(language) << QString::fromLatin1(state);
}

void tst_CaptureScreenshots::sheet()
{
    QFETCH(QString, language);
    QFETCH(QString, state);
    useLanguage(language);
    LMFileFormats::resetTemporaryDirectoryForTests();
    auto *controller = open(0);
    QTRY_VERIFY_WITH_TIMEOUT(controller->shutterReleaseEnabled(), 15000);
    if (state == QLatin1String("grid")) {
        // English shows the first bank and German the second, so the two rows together picture
        // both grids.
        controller->bankSegments()[language == QLatin1String("en") ? 0 : 1]->click();
    } else if (state == QLatin1String("shots")) {
        controller->mainView()->setEffectIndex(1);
        for (int i = 0; i < 2; ++i) {
            controller->shutterReleaseButton()->click();
            // Waits for the live picture before the next click, because the shutter pressed on a
            // still returns to live instead of shooting.
            QTRY_COMPARE_WITH_TIMEOUT(controller->captureState(), 0, 15000);
        }
        // Row 1 is the second shot; selecting it switches the view to effect 10, the still.
        controller->imageTableView()->selectRow(1);
        QCOMPARE(controller->mainView()->effectIndex(), 10);
    }
    save(controller->window(), QStringLiteral("capture-%1-%2").arg(state, language));
    close();
}

void tst_CaptureScreenshots::noCamera()
{
    useLanguage(QStringLiteral("en"));
    auto *controller = open(-1);
    // Has to be announced before the message comes, and the test fails if it never does. Twelve
    // checks of half a second take about 6 seconds, well inside the 30 allowed below.
    QTest::ignoreMessage(QtWarningMsg, "no video signal after 12 x 0.50 seconds");
    QTRY_VERIFY_WITH_TIMEOUT(controller->noCameraMessageField()->isVisible(), 30000);
    save(controller->window(), QStringLiteral("capture-no-camera"));
    close();
}

void tst_CaptureScreenshots::flashWithHole()
{
    // The hole runs past the view's edges: from x 420 to 720 in a width of 640, and from y 260 to
    // 460 in a height of 400. A corner piece of 220 x 140 lies inside.
    LMFlashView view(QRect(0, 0, 640, 400), QColor::fromRgbF(1.0, 1.0, 0.95), QRect(420, 260, 300, 200));
    save(&view, QStringLiteral("capture-flash-hole"));
}

QTEST_MAIN(tst_CaptureScreenshots)
#include "tst_CaptureScreenshots.moc"
