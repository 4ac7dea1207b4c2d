/*
 * Runs a camera dialog from opening to teardown: it polls for a first frame, counts down, lights
 * the screen, takes the picture, writes it as a JPEG and lists it. m_captureState drives the
 * controls: 0 is live, 1 to 3 are the self timer's steps and -1 is a shot being taken or a still
 * on show. The picture view holds the effect index, and its changes come back through
 * effectIndexChanged into setEffectIndex, which sets the capture state to match. Countdown steps,
 * video checks, the flash wait and the return to live go through later(), so that endSheet can
 * cancel them together. Row i of the table and entry i of m_shots describe the same shot.
 */
#include "capture/LMCaptureWindowController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <optional>

#include "capture/LMCaptureIcons.h"
#include "capture/LMCaptureDelegate.h"
#include "capture/LMCaptureQCView.h"
#include "capture/LMConsole.h"
#include "capture/LMFlash.h"
#include "capture/LMQtCameraSource.h"
#include "capture/LMRemovableImageCell.h"
#include "capture/LMSoundPlayer.h"
#include "helpers/LMFileCrypter.h"
#include "helpers/LMFileFormats.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMLog.h"

namespace {
// Keys of a shot record. The delegate receives the records under exactly these strings, so
// changing one changes what it is handed.
const QString kImagePath = QStringLiteral("ImagePath");
const QString kCaption = QStringLiteral("Caption");
const QString kSuppressQualityWarning = QStringLiteral("kBRImageViewSuppressQualityWarning");
// Seconds per self timer step; the three steps make a countdown of 3 seconds.
constexpr double kTimerStep = 1.0;
constexpr double kStillShown = 1.0;
constexpr int kDiagnosticsIntervalMs = 200;
constexpr int kThumbnailWidth = 160;

// Used for the log only. The switch has no default, so a value outside the enum falls through to
// the empty string.
QString remoteButtonName(LMCaptureWindowController::RemoteButton button)
{
    switch (button) {
    case LMCaptureWindowController::VolumeUp: return QStringLiteral("Volume up");
    case LMCaptureWindowController::VolumeDown: return QStringLiteral("Volume down");
    case LMCaptureWindowController::Menu: return QStringLiteral("Menu");
    case LMCaptureWindowController::Play: return QStringLiteral("Play");
    case LMCaptureWindowController::Right: return QStringLiteral("Right");
    case LMCaptureWindowController::Left: return QStringLiteral("Left");
    case LMCaptureWindowController::RightHolding: return QStringLiteral("Right holding");
    case LMCaptureWindowController::LeftHolding: return QStringLiteral("Left holding");
    case LMCaptureWindowController::PlaySleep: return QStringLiteral("Play (sleep mode)");
    }
    return {};
}

// Media keys stand in for the buttons of a remote control.
std::optional<LMCaptureWindowController::RemoteButton> remoteButtonForKey(int key)
{
    // Menu, PlaySleep and the two holding buttons have no key here, so no key press of the window
    // produces them.
    switch (key) {
    case Qt::Key_VolumeUp: return LMCaptureWindowController::VolumeUp;
    case Qt::Key_VolumeDown: return LMCaptureWindowController::VolumeDown;
    case Qt::Key_MediaPlay:
    case Qt::Key_MediaTogglePlayPause: return LMCaptureWindowController::Play;
    case Qt::Key_MediaNext: return LMCaptureWindowController::Right;
    case Qt::Key_MediaPrevious: return LMCaptureWindowController::Left;
    default: return std::nullopt;
    }
}

// The sheet's window: Esc and the window's close button cancel, media keys
// reach the controller as remote buttons.
class LMCaptureWindow : public QDialog
{
public:
    LMCaptureWindow(QWidget *parent, LMCaptureWindowController *controller)
        : QDialog(parent), m_controller(controller)
    {
    }
    // Does not call QDialog::reject: done() ends the sheet and endSheet hides the window itself. A
    // second call finds m_ended set and does nothing.
    void reject() override
    {
        if (m_controller)
            m_controller->done();
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (!handleRemote(event, true))
            QDialog::keyPressEvent(event);
    }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        if (!handleRemote(event, false))
            QDialog::keyReleaseEvent(event);
    }

private:
    // Returns true when the key belongs to the remote, which keeps it from QDialog's own key
    // handling.
    bool handleRemote(QKeyEvent *event, bool pressedDown)
    {
        const auto button = remoteButtonForKey(event->key());
        if (!button || !m_controller)
            return false;
        // Auto-repeat events are swallowed but not passed on, so holding a volume key down moves
        // one effect and not a whole series.
        if (!event->isAutoRepeat())
            m_controller->remoteButton(*button, pressedDown);
        return true;
    }
    // A QPointer, because the controller is a separate object that can be gone before the window;
    // reject and handleRemote test it for null.
    QPointer<LMCaptureWindowController> m_controller;
};

// Makes one checkable button of a row. With a text it shows the text alone, otherwise the icon.
// Checkable buttons toggle by themselves on a click, before the clicked handlers read isChecked().
QToolButton *segment(QWidget *parent, const QIcon &icon, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setMinimumHeight(25);
    if (!text.isEmpty()) {
        button->setText(text);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    }
    return button;
}
} // namespace

// Shows the sheet and returns at once without waiting for it to end; the shots arrive later
// through the delegate. The returned pointer dangles once the sheet has ended and been deleted, so
// a caller that keeps it should hold a QPointer.
LMCaptureWindowController *LMCaptureWindowController::runModalSheetForWindow(QWidget *window,
                                                                            LMCaptureDelegate *delegate,
                                                                            LMVideoSource *source,
                                                                            LMSoundPlayer *sounds)
{
    auto *controller = new LMCaptureWindowController(window, delegate, source, sounds);
    QDialog *sheet = controller->window();
    // Set before show(), as Qt does not apply a new modality to a window that is already visible.
    // Without a parent window there is nothing to block, so the whole application is blocked
    // instead.
    sheet->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return controller;
}

// The source and the sounds must be in place before buildWindow and windowDidLoad, which hand the
// source to the view and start rendering. Reparenting to the window has to wait until buildWindow
// has created it.
LMCaptureWindowController::LMCaptureWindowController(QWidget *parentWindow, LMCaptureDelegate *delegate,
                                                     LMVideoSource *source, LMSoundPlayer *sounds)
    : m_delegate(delegate), m_sounds(sounds), m_source(source ? source : new LMQtCameraSource)
{
    m_source->setParent(this);
    if (!m_sounds)
        m_sounds = std::make_unique<LMQtSoundPlayer>();
    buildWindow(parentWindow);
    // The controller lives exactly as long as its sheet.
    setParent(m_window);
    windowDidLoad();
}

// Usually runs while the window deletes its children, so the picture view and other widgets may
// already be gone. Nothing here may touch them; the timers and the source are the controller's own
// children and still exist.
LMCaptureWindowController::~LMCaptureWindowController()
{
    // Gone with its parent window without having ended: leave no light on.
    if (!m_ended) {
        cancelPendingCalls();
        if (m_flashShotPending)
            endFlashShot();
        setFlashMode(FlashOff);
    }
    m_source->stop();
    LMLogDebug("CaptureWindowController deallocated");
}

// Creates the widgets, lays them out and connects them. Texts come later from localize(), and
// starting values from windowDidLoad().
void LMCaptureWindowController::buildWindow(QWidget *parentWindow)
{
    m_window = new LMCaptureWindow(parentWindow ? parentWindow->window() : nullptr, this);
    // endSheet deletes the window with deleteLater, so closing it must not delete it as well.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(860, 560);

    m_mainView = new LMCaptureQCView(m_window);
    m_mainView->setVideoSource(m_source);
    m_noCameraMessageField = new QLabel(m_window);
    m_noCameraMessageField->setAlignment(Qt::AlignCenter);
    m_noCameraMessageField->setWordWrap(true);
    m_noCameraMessageField->setMargin(24);
    m_noCameraMessageField->setStyleSheet(QStringLiteral("QLabel { background: black; color: white; font-size: 15px; }"));
    auto *pictureArea = new QWidget(m_window);
    auto *stack = new QStackedLayout(pictureArea);
    // StackAll keeps both widgets visible at once with the current one on top, so which of them
    // shows is decided by setVisible in setVideoAvailable.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_noCameraMessageField);
    stack->addWidget(m_mainView);
    stack->setCurrentWidget(m_mainView);
    // The message only once the video checks have given up.
    m_noCameraMessageField->hide();

    m_imageTableView = new QTableWidget(0, 1, m_window);
    m_imageTableView->setItemDelegateForColumn(0, new LMRemovableImageCell(m_imageTableView));
    m_imageTableView->verticalHeader()->hide();
    m_imageTableView->verticalHeader()->setDefaultSectionSize(90);
    m_imageTableView->horizontalHeader()->setStretchLastSection(true);
    m_imageTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_imageTableView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_imageTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_imageTableView->setFixedWidth(170);

    m_diagnosticsTextField = new QLabel(m_window);
    m_shutterReleaseButton = new QToolButton(m_window);
    m_shutterReleaseButton->setIconSize(QSize(48, 48));
    m_shutterReleaseButton->setAutoRaise(true);
    // The order counts: localize() and takeCameraModeFromSegments() take index 0 as the self timer
    // and index 1 as the flash.
    m_cameraModeSegments = {segment(m_window, capture_icons::selfTimerIcon(), {}),
                            segment(m_window, capture_icons::flashIcon(), {})};
    m_bankSegments = {segment(m_window, {}, QStringLiteral("1")), segment(m_window, {}, QStringLiteral("2"))};
    m_aspectPopUp = new QComboBox(m_window);
    // Filled before the signal is connected, so the first entry does not reach takeAspectFromPopUp
    // by itself; windowDidLoad calls it. Each entry must keep the form width:height, which is
    // parsed there.
    m_aspectPopUp->addItems({QStringLiteral("4:3"), QStringLiteral("3:2"), QStringLiteral("16:9"), QStringLiteral("1:1")});
    m_cancelButton = new QPushButton(m_window);
    m_okButton = new QPushButton(m_window);
    m_okButton->setDefault(true);

    auto *bar = new QHBoxLayout;
    for (QToolButton *button : m_cameraModeSegments)
        bar->addWidget(button);
    bar->addSpacing(12);
    for (QToolButton *button : m_bankSegments)
        bar->addWidget(button);
    bar->addWidget(m_aspectPopUp);
    bar->addStretch(1);
    bar->addWidget(m_shutterReleaseButton);
    bar->addStretch(1);
    bar->addWidget(m_diagnosticsTextField);
    bar->addWidget(m_cancelButton);
    bar->addWidget(m_okButton);
    auto *grid = new QGridLayout(m_window);
    grid->addWidget(pictureArea, 0, 0);
    grid->addWidget(m_imageTableView, 0, 1);
    grid->addLayout(bar, 1, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    connect(m_mainView, &LMCaptureQCView::effectIndexChanged, this, &LMCaptureWindowController::setEffectIndex);
    connect(m_shutterReleaseButton, &QToolButton::clicked, this, &LMCaptureWindowController::shutterButtonPressed);
    connect(m_okButton, &QPushButton::clicked, this, &LMCaptureWindowController::useImages);
    connect(m_cancelButton, &QPushButton::clicked, this, &LMCaptureWindowController::done);
    for (QToolButton *button : m_cameraModeSegments)
        connect(button, &QToolButton::clicked, this, &LMCaptureWindowController::takeCameraModeFromSegments);
    for (int i = 0; i < m_bankSegments.size(); ++i)
        connect(m_bankSegments[i], &QToolButton::clicked, this, [this, i] { takeBankIndexFromSegments(i); });
    connect(m_aspectPopUp, &QComboBox::currentIndexChanged, this, &LMCaptureWindowController::takeAspectFromPopUp);
    connect(m_imageTableView, &QTableWidget::itemSelectionChanged, this,
            &LMCaptureWindowController::tableViewSelectionDidChange);
    // Needed besides itemSelectionChanged: clicking a row that is already selected changes no
    // selection, yet should bring its still back after a return to live.
    connect(m_imageTableView, &QTableWidget::clicked, this, [this](const QModelIndex &index) { thumbAction(index.row()); });
    // The cast holds because this method installed an LMRemovableImageCell as the delegate of
    // column 0 above.
    auto *cell = static_cast<LMRemovableImageCell *>(m_imageTableView->itemDelegateForColumn(0));
    connect(cell, &LMRemovableImageCell::removeRequested, this, [this](const QModelIndex &index) {
        if (!m_shutterReleaseEnabled)
            return;
        m_imageTableView->selectRow(index.row());
        // After the press has been handled, as the list may still be tracking it.
        QTimer::singleShot(0, this, &LMCaptureWindowController::remove);
    });
}

// Sets the starting state once the widgets exist. The mode buttons start unchecked, so reading
// them replaces the FlashAtShot set first with FlashOff and sets the self timer to 0.
void LMCaptureWindowController::windowDidLoad()
{
    // 2. Flash and remote control (media keys, handled by the window).
    m_flashMode = FlashAtShot;
    m_flashDuration = 1.0;
    // 5. Camera mode from the segments, live state, the effect binding and the natural picture.
    takeCameraModeFromSegments();
    setCaptureState(0);
    m_effectIndex = -1;
    m_mainView->setEffectIndex(5);
    takeAspectFromPopUp();
    // 6. Translate the window.
    localize();
    // 7. No shutter until video arrives.
    m_shutterReleaseEnabled = false;
    updateControls();
    m_mainView->startRendering();
    // Must start before scheduleVideoCheck, which measures the time to the next check against this
    // clock.
    m_videoCheckClock.start();
    scheduleVideoCheck();
    // 8. Diagnostics for whoever opens the sheet with Ctrl+Alt held.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    m_debugUIHidden = !(held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::AltModifier));
    m_diagnosticsTextField->setVisible(!m_debugUIHidden);
    if (!m_debugUIHidden) {
        // Created only when the diagnostics are shown, so m_diagnosticsTimer otherwise stays null
        // and endSheet tests it.
        m_diagnosticsTimer = new QTimer(this);
        connect(m_diagnosticsTimer, &QTimer::timeout, this, &LMCaptureWindowController::refreshDiagnostics);
        m_diagnosticsTimer->start(kDiagnosticsIntervalMs);
    }
}

void LMCaptureWindowController::localize()
{
    m_window->setWindowTitle(LMLocalizedString(QStringLiteral("ISCWindowTitle")));
    m_imageTableView->setHorizontalHeaderLabels({LMLocalizedString(QStringLiteral("ISCCapturedImages"))});
    m_cancelButton->setText(LMLocalizedString(QStringLiteral("ISCCancel")));
    m_okButton->setText(LMLocalizedString(QStringLiteral("ISCOK")));
    m_noCameraMessageField->setText(LMLocalizedString(QStringLiteral("ISCNoCam")));
    m_cameraModeSegments[0]->setToolTip(LMLocalizedString(QStringLiteral("ISCSelfTimer")));
    m_cameraModeSegments[1]->setToolTip(LMLocalizedString(QStringLiteral("ISCFlash")));
    for (int i = 0; i < m_bankSegments.size(); ++i)
        m_bankSegments[i]->setToolTip(LMLocalizedString(platform::format(QStringLiteral("ISCBank%d"), i + 1)));
    m_aspectPopUp->setToolTip(LMLocalizedString(QStringLiteral("ISCAspect")));
    m_shutterReleaseButton->setToolTip(LMLocalizedString(QStringLiteral("ISCShutter")));
    QList<QStringList> labels;
    for (int bank = 1; bank <= 2; ++bank) {
        QStringList bankLabels;
        // Builds two lists of nine labels. Effect 5 is the natural picture in both banks and
        // shares one text; the others use keys from Bank1Effect1 to Bank2Effect9.
        for (int effect = 1; effect <= 9; ++effect)
            bankLabels << LMLocalizedString(effect == 5 ? QStringLiteral("ISCNatural")
                                                        : platform::format("Bank%dEffect%d", bank, effect));
        labels << bankLabels;
    }
    m_mainView->composition().setEffectLabels(labels);
}

// --- Video ---

void LMCaptureWindowController::checkVideoInput()
{
    // Counted before the test, so the sheet gives up on the 13th failed check: 12 > 12 is false
    // and 13 > 12 is true. With checks due every 0.5 seconds that is about 6.5 seconds after
    // opening. The first frame ends the polling, as no further check is then scheduled.
    ++m_videoChecks;
    if (m_mainView->pullFrame()) {
        setVideoAvailable(true);
    } else if (m_videoChecks > MaxVideoChecks) {
        consoleLog(platform::format("no video signal after %d x %.2f seconds", MaxVideoChecks, VideoCheckInterval));
        setVideoAvailable(false);
    } else {
        scheduleVideoCheck();
    }
}

void LMCaptureWindowController::scheduleVideoCheck()
{
    // Each check at its own moment after opening, so that a busy event loop
    // delays one check but does not push all later ones back.
    const double due = (m_videoChecks + 1) * VideoCheckInterval;
    // After three checks the fourth is due at 4 x 0.5 = 2.0 seconds: with 1.7 seconds elapsed it
    // waits 0.3, and with 2.4 elapsed qMax makes it run at once instead of asking for a negative
    // delay.
    later(qMax(0.0, due - m_videoCheckClock.elapsed() / 1000.0), [this] { checkVideoInput(); });
}

void LMCaptureWindowController::setVideoAvailable(bool available)
{
    m_videoAvailable = available;
    m_noCameraMessageField->setVisible(!available);
    m_mainView->setVisible(available);
    if (available)
        m_mainView->update();
    // Sets the same state again, because the shutter's enabling depends on m_videoAvailable and is
    // worked out only in setCaptureState.
    setCaptureState(m_captureState);
}

// --- Shutter and shots ---

void LMCaptureWindowController::shutterButtonPressed()
{
    // A press by hand on a still returns to live at once; the automatic return,
    // left pending, would then take an unwanted shot a moment later.
    if (m_returnToLive) {
        m_pending.removeAll(m_returnToLive);
        delete m_returnToLive.data();
    }
    advanceShutter();
}

// Moves one state on and does what the new state asks. With the self timer a press gives 1, then 2
// and 3 at one-second steps, then 4, which becomes -1 and shoots. Without it, 1 becomes -1 at
// once. From -1 the next state is 0, which goes back to the effect shown before the still.
void LMCaptureWindowController::advanceShutter()
{
    int next = m_captureState + 1;
    // Only whether m_selfTimer is zero matters here; the number of steps is fixed at three
    // whatever its value.
    if (next == 4 || (next == 1 && m_selfTimer == 0))
        next = -1;
    setCaptureState(next);
    if (next == 0) {
        m_mainView->setEffectIndex(m_mainView->previousEffectIndex());
    } else if (next >= 1 && next <= 3) {
        playSound(QStringLiteral("Morse"));
        later(kTimerStep, [this] { advanceShutter(); });
    } else if (next == -1) {
        shoot();
    }
}

// Takes the picture at once, or after the screen has been lit for m_flashDuration seconds. Under
// PermanentLight the light is already on, so there is no wait.
void LMCaptureWindowController::shoot()
{
    if (m_flashMode != FlashAtShot) {
        realShoot();
        return;
    }
    // Read before the display goes to full, or the old value would be lost and endFlashShot would
    // have nothing to go back to.
    m_previousBrightness = LMFlash::mainDisplayBrightness();
    LMFlash::showFlashWindowForWindow(m_window, false);
    LMFlash::setMainDisplayBrightness(1.0f);
    playSound(QStringLiteral("Glass"));
    // Tells endSheet and the destructor that the flash is still lit if the sheet ends during the
    // wait, when realShoot will no longer come to put it out.
    m_flashShotPending = true;
    later(m_flashDuration, [this] { realShoot(); });
}

void LMCaptureWindowController::realShoot()
{
    playSound(QStringLiteral("shutterOpen"));
    // Fetches a fresh frame, so that the shot shows the scene as lit by the flash and not as it
    // was before the wait.
    m_mainView->pullFrame();
    const QImage bitmap = m_mainView->renderedImage();
    if (!bitmap.isNull()) {
        m_mainView->composition().setStillImage(bitmap);
        // Effect 10 shows the still. It is set after renderedImage() has been taken, so the shot
        // carries the live effect.
        m_mainView->setEffectIndex(10);
    }
    if (bitmap.isNull() || !writeShot(bitmap))
        consoleLog(QStringLiteral("can not get bitmapImage from composition"));
    // The light goes out only now, after the picture has been taken.
    if (m_flashShotPending)
        endFlashShot();
    // Scheduled even when the shot failed, since the state is already -1 and would otherwise stay
    // there until the next press. The timer is remembered so that shutterButtonPressed can drop
    // it.
    m_returnToLive = later(kStillShown, [this] { advanceShutter(); });
}

// Writes the picture to the temporary folder and adds its record and table row. On failure it
// returns false before touching either, so the list and the table stay in step.
bool LMCaptureWindowController::writeShot(const QImage &bitmap)
{
    const QString folder = LMFileFormats::temporaryDirectory();
    if (folder.isEmpty())
        return false;
    // The UUID gives each shot a file name of its own, so a later shot does not overwrite an
    // earlier one.
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QLatin1Char('.') +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg");
    const QString path = folder + QLatin1Char('/') + name;
    QImageWriter writer(path, "jpg");
    writer.setQuality(90);
    if (!writer.write(bitmap)) {
        LMLogError("could not write %@: %@", path, writer.errorString());
        return false;
    }
    // Record and row are both appended at the end; chooseRow and remove rely on the two having the
    // same index.
    m_shots.append(QVariantMap{{kImagePath, path},
                               {kCaption, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
                               {kSuppressQualityWarning, true}});
    const int row = m_imageTableView->rowCount();
    m_imageTableView->insertRow(row);
    auto *item = new QTableWidgetItem;
    item->setData(Qt::DecorationRole, bitmap.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation));
    item->setData(Qt::ToolTipRole, m_shots.last().toMap().value(kCaption));
    m_imageTableView->setItem(row, 0, item);
    m_imageTableView->scrollToBottom();
    return true;
}

// Undoes shoot(): clears the flag, restores the brightness and hides the flash window. It may run
// only while m_flashShotPending is set, as m_previousBrightness otherwise belongs to no shot.
void LMCaptureWindowController::endFlashShot()
{
    m_flashShotPending = false;
    // A brightness that could not be read is not a brightness to go back to.
    if (std::isfinite(m_previousBrightness))
        LMFlash::setMainDisplayBrightness(m_previousBrightness);
    LMFlash::hideFlashWindow();
}

// Leaves the old mode before entering the new one. Only PermanentLight acts on the display here;
// FlashAtShot is merely stored until shoot() reads it.
void LMCaptureWindowController::setFlashMode(int mode)
{
    if (mode == m_flashMode)
        return;
    const int old = m_flashMode;
    m_flashMode = mode;
    if (old == PermanentLight) {
        // Keep a brightness the user changed by hand meanwhile.
        const float now = LMFlash::mainDisplayBrightness();
        // Restores only if the display is still at full. With 0.4 saved, a reading of 1.0 goes
        // back to 0.4, while a reading of 0.7 is left alone. An unreadable NaN fails the
        // comparison too.
        if (now >= 1.0f && std::isfinite(now) && std::isfinite(m_previousBrightness))
            LMFlash::setMainDisplayBrightness(m_previousBrightness);
        LMFlash::hideFlashWindow();
    }
    if (mode == PermanentLight) {
        m_previousBrightness = LMFlash::mainDisplayBrightness();
        LMFlash::setMainDisplayBrightness(1.0f);
        LMFlash::showFlashWindowForWindow(m_window, true);
    }
}

// --- Controls ---

void LMCaptureWindowController::setCaptureState(int state)
{
    m_captureState = state;
    m_cameraUIHidden = state != 0;
    const bool idle = state == 0 || state == -1;
    m_shutterReleaseEnabled = idle && m_videoAvailable;
    m_finishUIHidden = !idle;
    m_mainView->setMouseSensitive(idle);
    updateControls();
}

void LMCaptureWindowController::updateControls()
{
    m_shutterReleaseButton->setIcon(capture_icons::triggerIcon(m_captureState));
    m_shutterReleaseButton->setEnabled(m_shutterReleaseEnabled);
    m_imageTableView->setEnabled(m_shutterReleaseEnabled);
    for (QToolButton *button : m_cameraModeSegments + m_bankSegments)
        button->setVisible(!m_cameraUIHidden);
    m_aspectPopUp->setVisible(!m_cameraUIHidden);
    m_okButton->setVisible(!m_finishUIHidden);
    m_cancelButton->setVisible(!m_finishUIHidden);
}

// Receives the effect changes of the picture view. It sets the view's index nowhere, so a caller
// who wants another effect must ask m_mainView, which reports back here. Index 10 means a still,
// so the state becomes -1; other indexes mean live.
void LMCaptureWindowController::setEffectIndex(int index)
{
    m_effectIndex = index;
    setCaptureState(index == 10 ? -1 : 0);
    // A bank button shows as checked only under index 0; with a single effect or a still on show
    // both are unchecked.
    for (int i = 0; i < m_bankSegments.size(); ++i)
        m_bankSegments[i]->setChecked(index == 0 && i == m_mainView->bankIndex());
}

// Reads both buttons whichever was clicked. It can choose only FlashAtShot or FlashOff, so a click
// on either button also ends a PermanentLight set by other means.
void LMCaptureWindowController::takeCameraModeFromSegments()
{
    m_selfTimer = m_cameraModeSegments[0]->isChecked() ? 3 : 0;
    setFlashMode(m_cameraModeSegments[1]->isChecked() ? FlashAtShot : FlashOff);
}

void LMCaptureWindowController::takeBankIndexFromSegments(int segment)
{
    // Clicking the button that is already checked would uncheck it; setting both here puts it
    // back.
    for (int i = 0; i < m_bankSegments.size(); ++i)
        m_bankSegments[i]->setChecked(i == segment);
    m_mainView->setBankIndex(segment);
}

void LMCaptureWindowController::takeAspectFromPopUp()
{
    // For example, "16:9" splits into 16 and 9. An empty text gives a single part and leaves the
    // aspect as it was.
    const QStringList parts = m_aspectPopUp->currentText().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return;
    m_mainView->composition().setAspect(parts[0].trimmed().toInt(), parts[1].trimmed().toInt());
    m_mainView->update();
}

// --- Shot list ---

void LMCaptureWindowController::tableViewSelectionDidChange()
{
    if (!m_shutterReleaseEnabled)
        return;
    const QModelIndexList rows = m_imageTableView->selectionModel()->selectedRows();
    // With several rows selected the current row wins if it is among them, otherwise the last one
    // listed. An empty selection goes back to the live effect, but only if a still is on show.
    if (!rows.isEmpty())
        chooseRow(m_imageTableView->currentRow() >= 0 &&
                          m_imageTableView->selectionModel()->isRowSelected(m_imageTableView->currentRow())
                      ? m_imageTableView->currentRow()
                      : rows.last().row());
    else if (m_mainView->effectIndex() == 10)
        returnToPreviousEffect();
}

void LMCaptureWindowController::thumbAction(int row)
{
    if (m_shutterReleaseEnabled && row >= 0)
        chooseRow(row);
}

// Shows the stored picture of a row as the still. A row out of range or a file that yields no
// image leaves the view as it is.
void LMCaptureWindowController::chooseRow(int row)
{
    if (row < 0 || row >= m_shots.size())
        return;
    const QImage still = cryptography::imageWithContentsOfEncryptedFile(m_shots.at(row).toMap().value(kImagePath).toString());
    if (still.isNull())
        return;
    m_mainView->composition().setStillImage(still);
    m_mainView->setEffectIndex(10);
}

void LMCaptureWindowController::returnToPreviousEffect()
{
    m_mainView->setEffectIndex(m_mainView->previousEffectIndex());
}

void LMCaptureWindowController::remove()
{
    // Tested again because the cell's request arrives through a zero timer, and a countdown may
    // have begun or the sheet may have ended since.
    if (!m_shutterReleaseEnabled || m_ended)
        return;
    QList<int> rows;
    for (const QModelIndex &index : m_imageTableView->selectionModel()->selectedRows())
        rows << index.row();
    // From the highest row down, so that removals do not shift the rows still to come: for rows 1
    // and 3, taking 1 first would move 3 to 2.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    for (int row : rows) {
        m_shots.removeAt(row);
        m_imageTableView->removeRow(row);
    }
    if (m_mainView->effectIndex() == 10)
        returnToPreviousEffect();
}

// --- Remote control ---

void LMCaptureWindowController::remoteButton(RemoteButton button, bool pressedDown)
{
    const bool holding = button == RightHolding || button == LeftHolding;
    consoleLog(platform::format("remote: %@ %@", remoteButtonName(button),
                                holding ? QString(pressedDown ? "(down)" : "(up)") : QString()));
    if (!pressedDown || m_captureState != 0)
        return;
    const int effect = m_mainView->effectIndex();
    // Index 0 and the still at 10 lie outside the cycle, so the volume buttons leave them alone.
    const bool stepping = effect >= 1 && effect <= 9;
    if (button == VolumeUp && stepping)
        m_mainView->setEffectIndex(effect == 9 ? 1 : effect + 1);
    else if (button == VolumeDown && stepping)
        m_mainView->setEffectIndex(effect == 1 ? 9 : effect - 1);
    else if (button == Play && m_shutterReleaseEnabled)
        shutterButtonPressed();
}

void LMCaptureWindowController::refreshDiagnostics()
{
    double fps = 0, load = 0;
    m_mainView->takeStatistics(&fps, &load);
    m_diagnosticsTextField->setText(platform::format("%5.1f FPS - %3.0f%% load", fps, load));
}

// --- Ending ---

void LMCaptureWindowController::useImages()
{
    if (m_ended)
        return;
    if (m_delegate)
        m_delegate->addCapturedImages(m_shots);
    done();
}

void LMCaptureWindowController::done()
{
    if (m_ended)
        return;
    // Puts out a permanent light. A flash lit for a single shot is tracked by its own flag and
    // ended in endSheet.
    setFlashMode(FlashOff);
    endSheet();
}

// Runs once, guarded by m_ended in done(). The pending calls are cancelled before the flash is
// ended, so that realShoot cannot follow.
void LMCaptureWindowController::endSheet()
{
    m_ended = true;
    // Nothing may run for a sheet that has gone: no shot, no timer step, no check.
    cancelPendingCalls();
    if (m_flashShotPending)
        endFlashShot();
    if (m_diagnosticsTimer)
        m_diagnosticsTimer->stop();
    m_mainView->stopRendering();
    // From here on a change in the view must no longer set the state or the controls.
    disconnect(m_mainView, &LMCaptureQCView::effectIndexChanged, this, &LMCaptureWindowController::setEffectIndex);
    m_window->hide();
    // Deferred, because this usually runs inside a signal or key event of the window or one of its
    // buttons. Deleting the window also deletes this controller, its child.
    m_window->deleteLater();
}

QTimer *LMCaptureWindowController::later(double seconds, std::function<void()> fn)
{
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer, fn = std::move(fn)] {
        // The timer leaves m_pending before fn runs, so fn may cancel all pending calls without
        // deleting the timer whose handler, and fn with it, is still running. deleteLater is used
        // for the same reason.
        m_pending.removeAll(timer);
        timer->deleteLater();
        fn();
    });
    m_pending.append(timer);
    // Rounded to whole milliseconds, so 0.5 becomes 500.
    timer->start(int(std::lround(seconds * 1000)));
    return timer;
}

void LMCaptureWindowController::cancelPendingCalls()
{
    // The list is emptied first, then the timers are deleted, which stops them and drops their
    // functions. Entries whose timer is already gone are null, and deleting null does nothing.
    const auto pending = std::exchange(m_pending, {});
    for (const QPointer<QTimer> &timer : pending)
        delete timer.data();
}

int LMCaptureWindowController::pendingCallCount() const
{
    int count = 0;
    for (const QPointer<QTimer> &timer : m_pending)
        count += timer && timer->isActive();
    return count;
}

void LMCaptureWindowController::playSound(const QString &name)
{
    // m_sounds is not null here, as the constructor puts in a default player when none was passed.
    m_sounds->playSound(name);
}
