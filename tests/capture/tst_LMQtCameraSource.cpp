/*
 * Opens the capture sheet on the real camera source and lets it run until it gives up looking for
 * a video signal. The sheet must then show its message, keep the shutter disabled and leave no
 * delayed calls behind. Closing it has to delete the controller without any call to the delegate.
 */
#include <QtTest>

#include <QLabel>
#include <QToolButton>

#include "CaptureTestSupport.h"
#include "capture/LMCaptureQCView.h"
#include "capture/LMCaptureWindowController.h"
#include "capture/LMQtCameraSource.h"
#include "support/TestSupport.h"

// The sheet on the system's own camera and audio, as it runs on a machine
// without a camera (the test machines have none).
class tst_LMQtCameraSource : public QObject
{
    Q_OBJECT

private slots:
    void noCamera();
};

void tst_LMQtCameraSource::noCamera()
{
    if (LMQtCameraSource::hasVideoInput())
        QSKIP("this machine has a camera");
    TemporaryHome home;
    QWidget mainWindow;
    mainWindow.resize(900, 600);
    mainWindow.show();
    RecordingDelegate delegate;
    QPointer<LMCaptureWindowController> controller =
        LMCaptureWindowController::runModalSheetForWindow(&mainWindow, &delegate);
    // Must be registered before the warning appears; the test also fails if it never comes. Twelve
    // waits of 0.50 seconds take about 6 seconds, well inside the 30 second limit below.
    QTest::ignoreMessage(QtWarningMsg, "no video signal after 12 x 0.50 seconds");
    QVERIFY(controller->noCameraMessageField()->isHidden());
    QTRY_VERIFY_WITH_TIMEOUT(controller->noCameraMessageField()->isVisible(), 30000);
    QCOMPARE(controller->videoChecks(), LMCaptureWindowController::MaxVideoChecks + 1);
    QVERIFY(!controller->shutterReleaseEnabled());
    QVERIFY(!controller->shutterReleaseButton()->isEnabled());
    QVERIFY(controller->mainView()->isHidden());
    QCOMPARE(controller->pendingCallCount(), 0);
    controller->done();
    // Deletion may need the event loop, so this polls the QPointer.
    QTRY_VERIFY(controller.isNull());
    QVERIFY(delegate.calls.isEmpty());
}

QTEST_MAIN(tst_LMQtCameraSource)
#include "tst_LMQtCameraSource.moc"
