#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class LMCaptureDelegate;
class LMCaptureQCView;
class LMSoundPlayer;
class LMVideoSource;

// The capture sheet: the live camera picture with two banks of nine effects,
// a self timer, a screen flash and the list of shots, which OK hands to the
// delegate as image records. The controller belongs to its sheet and goes
// with it when the sheet ends. Main thread only.
class LMCaptureWindowController : public QObject
{
    Q_OBJECT
public:
    enum FlashMode { FlashOff = 0, FlashAtShot = 1, PermanentLight = 2 };
    enum RemoteButton { VolumeUp, VolumeDown, Menu, Play, Right, Left, RightHolding, LeftHolding, PlaySleep };

    // Opens the sheet on window with delegate (not owned). source and sounds
    // (owned) default to the system's camera and audio output.
    static LMCaptureWindowController *runModalSheetForWindow(QWidget *window, LMCaptureDelegate *delegate,
                                                             LMVideoSource *source = nullptr,
                                                             LMSoundPlayer *sounds = nullptr);
    ~LMCaptureWindowController() override;

    QDialog *window() const { return m_window; }

    // Actions of the window.
    void shutterButtonPressed();
    void useImages();
    void done();
    void remove();
    void thumbAction(int row);
    void takeCameraModeFromSegments();
    void takeBankIndexFromSegments(int segment);
    void takeAspectFromPopUp();
    void tableViewSelectionDidChange();
    // A button of a remote control (media keys on this system), pressed or released.
    void remoteButton(RemoteButton button, bool pressedDown);

    float previousBrightness() const { return m_previousBrightness; }
    double flashDuration() const { return m_flashDuration; }
    void setFlashDuration(double seconds) { m_flashDuration = seconds; }
    int flashMode() const { return m_flashMode; }
    void setFlashMode(int mode);
    int selfTimer() const { return m_selfTimer; }
    void setSelfTimer(int seconds) { m_selfTimer = seconds; }
    bool selfTimerRepeats() const { return m_selfTimerRepeats; }
    void setSelfTimerRepeats(bool on) { m_selfTimerRepeats = on; }
    bool cameraUIHidden() const { return m_cameraUIHidden; }
    bool finishUIHidden() const { return m_finishUIHidden; }
    bool debugUIHidden() const { return m_debugUIHidden; }
    bool shutterReleaseEnabled() const { return m_shutterReleaseEnabled; }
    int effectIndex() const { return m_effectIndex; }
    void setEffectIndex(int index);
    int captureState() const { return m_captureState; }
    void setCaptureState(int state);
    int videoChecks() const { return m_videoChecks; }
    // The shot records in list order.
    QVariantList shots() const { return m_shots; }
    // Delayed calls still to come (timer steps, video checks, flash wait, return to live).
    int pendingCallCount() const;

    // Outlets.
    LMCaptureQCView *mainView() const { return m_mainView; }
    QTableWidget *imageTableView() const { return m_imageTableView; }
    QToolButton *shutterReleaseButton() const { return m_shutterReleaseButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QPushButton *okButton() const { return m_okButton; }
    QLabel *noCameraMessageField() const { return m_noCameraMessageField; }
    QList<QToolButton *> cameraModeSegments() const { return m_cameraModeSegments; }
    QList<QToolButton *> bankSegments() const { return m_bankSegments; }
    QComboBox *aspectPopUp() const { return m_aspectPopUp; }
    QLabel *diagnosticsTextField() const { return m_diagnosticsTextField; }

    static constexpr int MaxVideoChecks = 12;
    static constexpr double VideoCheckInterval = 0.5;

private:
    LMCaptureWindowController(QWidget *parentWindow, LMCaptureDelegate *delegate, LMVideoSource *source,
                              LMSoundPlayer *sounds);
    void buildWindow(QWidget *parentWindow);
    void windowDidLoad();
    void localize();
    void checkVideoInput();
    void scheduleVideoCheck();
    void setVideoAvailable(bool available);
    // The shutter's state machine, for a press by hand or by a timer.
    void advanceShutter();
    void shoot();
    void realShoot();
    bool writeShot(const QImage &bitmap);
    void endFlashShot();
    void chooseRow(int row);
    void returnToPreviousEffect();
    void updateControls();
    void refreshDiagnostics();
    void endSheet();
    // Runs fn after seconds on the main loop unless the sheet ends first.
    QTimer *later(double seconds, std::function<void()> fn);
    void cancelPendingCalls();
    void playSound(const QString &name);

    LMCaptureDelegate *m_delegate;
    std::unique_ptr<LMSoundPlayer> m_sounds;
    LMVideoSource *m_source; // a child of this controller

    QDialog *m_window = nullptr;
    LMCaptureQCView *m_mainView = nullptr;
    QTableWidget *m_imageTableView = nullptr;
    QToolButton *m_shutterReleaseButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QPushButton *m_okButton = nullptr;
    QLabel *m_noCameraMessageField = nullptr;
    QList<QToolButton *> m_cameraModeSegments;
    QList<QToolButton *> m_bankSegments;
    QComboBox *m_aspectPopUp = nullptr;
    QLabel *m_diagnosticsTextField = nullptr;
    QTimer *m_diagnosticsTimer = nullptr;

    float m_previousBrightness = 1.0f;
    double m_flashDuration = 1.0;
    int m_flashMode = FlashOff;
    bool m_flashShotPending = false;
    int m_selfTimer = 0;
    bool m_selfTimerRepeats = false;
    bool m_cameraUIHidden = false;
    bool m_finishUIHidden = false;
    bool m_debugUIHidden = true;
    bool m_shutterReleaseEnabled = false;
    bool m_videoAvailable = false;
    int m_effectIndex = -1;
    int m_captureState = 0;
    int m_videoChecks = 0;
    QElapsedTimer m_videoCheckClock;
    bool m_ended = false;
    QVariantList m_shots;
    QList<QPointer<QTimer>> m_pending;
    QPointer<QTimer> m_returnToLive;
};
