/*
 * Drives a prints display through Qt Test, from its camera button to the image pool. Qt Test runs
 * init() before each test slot and cleanup() after it, so a test starts with its own temporary
 * home, display and shown window. One test opens the capture sheet by the button; another starts
 * it directly with a fake video source and follows two shots into the display and the shared
 * BRImagePool.
 */
#include <QtTest>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QToolButton>

#include "app/PlaceholderPrintsDisplay.h"
#include "capture/LMCaptureWindowController.h"
#include "capture/LMFakeVideoSource.h"
#include "capture/LMSoundPlayer.h"
#include "helpers/LMFileFormats.h"
#include "images/BRImage.h"
#include "images/BRImagePool.h"
#include "support/TestSupport.h"

namespace {
class QuietSounds : public LMSoundPlayer
{
public:
    void playSound(const QString &) override {}
};

LMCaptureWindowController *openSheet()
{
    // The sheet is found through the widget tree, since clicking the button hands back no pointer.
    // The search is recursive and stops at the first match; null means no sheet is open.
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *controller = window->findChild<LMCaptureWindowController *>())
            return controller;
    return nullptr;
}
} // namespace

// The prints screen's stand-in: its camera button and the shots it takes.
class tst_PlaceholderPrintsDisplay : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cameraButtonOpensTheSheet();
    void shotsReachTheSelectedFormat();
    void recordWithoutPictureIsSkipped();

private:
    // Members are destroyed in reverse order, so the window goes first and the home last, as in
    // cleanup().
    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<PlaceholderPrintsDisplay> m_display;
    std::unique_ptr<QWidget> m_mainWindow;
};

void tst_PlaceholderPrintsDisplay::init()
{
    m_home = std::make_unique<TemporaryHome>();
    LMFileFormats::resetTemporaryDirectoryForTests();
    m_display = std::make_unique<PlaceholderPrintsDisplay>(QStringLiteral("Prints"), QStringLiteral("text"));
    m_mainWindow = std::make_unique<QWidget>();
    // Parenting comes before show(): a child added to an already visible window stays hidden, and
    // the button's isVisible() check would fail.
    m_display->view()->setParent(m_mainWindow.get());
    m_mainWindow->resize(900, 600);
    m_mainWindow->show();
}

void tst_PlaceholderPrintsDisplay::cleanup()
{
    if (LMCaptureWindowController *controller = openSheet()) {
        // The QPointer turns null when the controller is destroyed, and QTRY_VERIFY keeps the
        // event loop running until then.
        QPointer<LMCaptureWindowController> closing = controller;
        controller->done();
        QTRY_VERIFY(closing.isNull());
    }
    // Deleting the window also deletes the view parented to it, while the display still exists.
    m_mainWindow.reset();
    m_display.reset();
    m_home.reset();
}

void tst_PlaceholderPrintsDisplay::cameraButtonOpensTheSheet()
{
    QPushButton *button = m_display->cameraButton();
    QVERIFY(button);
    QCOMPARE(button->objectName(), QStringLiteral("mISightButton"));
    QVERIFY(button->isVisible());
    QVERIFY(!button->text().isEmpty());
    button->click();
    LMCaptureWindowController *controller = openSheet();
    QVERIFY(controller);
    QVERIFY(controller->window()->isVisible());
    QCOMPARE(controller->window()->parentWidget(), m_mainWindow.get());
    QCOMPARE(controller->window()->windowModality(), Qt::WindowModal);
}

void tst_PlaceholderPrintsDisplay::shotsReachTheSelectedFormat()
{
    QPointer<LMCaptureWindowController> controller = LMCaptureWindowController::runModalSheetForWindow(
        m_mainWindow.get(), m_display.get(), new LMFakeVideoSource(0), new QuietSounds);
    QTRY_VERIFY_WITH_TIMEOUT(controller->shutterReleaseEnabled(), 15000);
    for (int i = 0; i < 2; ++i) {
        controller->shutterReleaseButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(controller->captureState(), 0, 15000);
    }
    // Copied before OK is clicked, because the controller is gone once the sheet closes.
    const QVariantList shots = controller->shots();
    QCOMPARE(shots.size(), 2);
    controller->okButton()->click();
    QTRY_VERIFY(controller.isNull());

    QCOMPARE(m_display->addedImages(), shots);
    for (const QVariant &shot : shots) {
        const QString path = shot.toMap().value(QStringLiteral("ImagePath")).toString();
        QVERIFY(BRImagePool::pool()->containsImageForPath(path));
        // The pool entry must carry the same attributes as the shot's own map, not just its path.
        QCOMPARE(BRImagePool::pool()->imageForPath(path)->attributes(), shot.toMap());
    }
}

void tst_PlaceholderPrintsDisplay::recordWithoutPictureIsSkipped()
{
    // This record has a Caption but no ImagePath, so nothing may be added.
    m_display->addCapturedImages({QVariantMap{{QStringLiteral("Caption"), QStringLiteral("2026-01-01 10:00")}}});
    QVERIFY(m_display->addedImages().isEmpty());
    m_display->addCapturedImages({});
    QVERIFY(m_display->addedImages().isEmpty());
}

QTEST_MAIN(tst_PlaceholderPrintsDisplay)
#include "tst_PlaceholderPrintsDisplay.moc"
