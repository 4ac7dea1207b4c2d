/*
 * Shows the book page over the whole widget with a bar of buttons floating above it, and turns
 * keys and clicks into the signals that BRBookPreview acts on. Pointer moves from the view and its
 * children meet in mouseMoved(), which shows the bar and arms a timer; when the timer fires the
 * bar fades out, and the next move fades it in again. The timer id, the fading-in flag and the
 * last pointer position tie these steps together. start() begins a run and stop() ends it, leaving
 * the bar visible and no timer pending.
 */
#include "editors/BRBookPreviewContentView.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

#include "chrome/BRBackgroundView.h"
#include "editors/BRBookPreviewView.h"
#include "editors/BRPreviewClock.h"
#include "helpers/LMLocalizedString.h"
#include "helpers/LMSpinner.h"
#include "renderer/LMNamedImages.h"

namespace {
const QString kBackgroundImage = QStringLiteral("preview_background");
const QString kCupImage = QStringLiteral("preview_cup");
const QString kControlBackgroundImage = QStringLiteral("preview_control_bg");
constexpr int kBarBottomMargin = 40;
} // namespace

BRBookPreviewContentView::BRBookPreviewContentView(QWidget *parent)
    : QWidget(parent),
      m_bookView(new BRBookPreviewView(this)),
      m_controls(new BRBackgroundView(this)),
      m_controlsOpacity(new QGraphicsOpacityEffect(m_controls)),
      m_animation(new BRPreviewFade(FadeMs, FramesPerSecond, [this](qreal value) { setControlsOpacity(value); }, this))
{
    setObjectName(QStringLiteral("bookPreviewContent"));
    // Qt does not clear the widget before painting, so paintEvent has to cover the whole area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves would arrive only while a mouse button is held, and the bar would
    // not come back.
    setMouseTracking(true);
    m_bookView->setObjectName(QStringLiteral("bookPreviewPage"));
    m_bookView->setMouseTracking(true);

    // The bar draws no border and shows its picture.
    m_controls->setObjectName(QStringLiteral("bookPreviewControls"));
    m_controls->setDrawsBorder(false);
    m_controls->setBackgroundColor(QColor(0, 0, 0, 150));
    m_controls->setBackgroundImage(namedimages::imageNamed(kControlBackgroundImage));
    m_controls->setGraphicsEffect(m_controlsOpacity);
    m_controls->setMouseTracking(true);
    m_previousButton = makeButton(QStringLiteral("preview_previous"), LMLocalizedString(QStringLiteral("previewPrevious")));
    m_nextButton = makeButton(QStringLiteral("preview_next"), LMLocalizedString(QStringLiteral("previewNext")));
    m_exitButton = makeButton(QStringLiteral("preview_exit"), LMLocalizedString(QStringLiteral("previewExit")));
    m_previousButton->setToolTip(LMLocalizedString(QStringLiteral("previewPreviousTip")));
    m_nextButton->setToolTip(LMLocalizedString(QStringLiteral("previewNextTip")));
    m_exitButton->setToolTip(LMLocalizedString(QStringLiteral("previewExitTip")));
    m_progressIndicator = new LMSpinner(m_controls);
    m_progressIndicator->setColor(Qt::white);
    m_progressIndicator->hide();
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(18, 6, 18, 6);
    row->setSpacing(12);
    row->addWidget(m_previousButton);
    row->addWidget(m_nextButton);
    row->addSpacing(12);
    row->addWidget(m_exitButton);
    row->addWidget(m_progressIndicator);
    connect(m_previousButton, &QToolButton::clicked, this, &BRBookPreviewContentView::moveLeft);
    connect(m_nextButton, &QToolButton::clicked, this, &BRBookPreviewContentView::moveRight);
    connect(m_exitButton, &QToolButton::clicked, this, &BRBookPreviewContentView::cancelOperation);
    connect(m_animation, &BRPreviewFade::finished, this, &BRBookPreviewContentView::animationDidEnd);
    // These children receive the pointer moves over them first, so the filter passes them on to
    // mouseMoved().
    for (QWidget *child : {static_cast<QWidget *>(m_bookView), static_cast<QWidget *>(m_controls),
                           static_cast<QWidget *>(m_previousButton), static_cast<QWidget *>(m_nextButton),
                           static_cast<QWidget *>(m_exitButton)})
        child->installEventFilter(this);
}

BRBookPreviewContentView::~BRBookPreviewContentView()
{
    // The pending callback captures this, so it must not outlive the view.
    cancelHideTimer();
}

QToolButton *BRBookPreviewContentView::makeButton(const QString &picture, const QString &title)
{
    auto *button = new QToolButton(m_controls);
    button->setObjectName(picture);
    button->setText(title);
    button->setIcon(QIcon(QPixmap::fromImage(namedimages::imageNamed(picture))));
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // The arrow keys belong to the page, not to the buttons.
    button->setFocusPolicy(Qt::NoFocus);
    button->setMouseTracking(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    // BRBookPreview disables the previous and next buttons at the ends of the book; the fainter
    // white shows it.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    button->setPalette(palette);
    return button;
}

// Also runs for each value of the fade. At 0.5 the effect is on, at 1.0 it is off and the bar
// paints directly.
void BRBookPreviewContentView::setControlsOpacity(qreal opacity)
{
    // Only a fade draws through the effect: its cache mixes up a button's own repaints.
    m_controlsOpacity->setOpacity(opacity);
    m_controlsOpacity->setEnabled(opacity < 1.0);
}

void BRBookPreviewContentView::start()
{
    m_controls->show();
    setControlsOpacity(1.0);
    setFocus(Qt::OtherFocusReason);
    // Acts as a first pointer move in the top-left corner, away from the bar, so that the bar
    // hides by itself even if the mouse is never touched.
    mouseMoved(QPoint(0, 0));
}

void BRBookPreviewContentView::stop()
{
    cancelHideTimer();
    releaseAnimationAndShow(true);
}

// A move during a fade-in only records the position, which animationDidEnd() reads later. A move
// while the bar is hidden starts the fade-in. Otherwise the bar is set to full opacity, which also
// breaks off a fade-out, and the wait begins anew.
void BRBookPreviewContentView::mouseMoved(QPoint pos)
{
    m_lastMouse = pos;
    if (m_fadingIn)
        return;
    // isVisible() is also false while a parent is hidden, so a start in a window not yet on screen
    // takes the fade-in path.
    if (!m_controls->isVisible()) {
        releaseAnimationAndShow(false);
        fadeInControls();
        return;
    }
    releaseAnimationAndShow(true);
    // Cancelling before arming keeps at most one timer pending. With the pointer on the bar none
    // is armed, so the bar stays.
    cancelHideTimer();
    if (!m_controls->geometry().contains(pos))
        m_timerToHideControls = BRPreviewClock::shared().callAfter(HideAfterMs, this, [this] { myTimerFireMethod(); });
}

void BRBookPreviewContentView::cancelHideTimer()
{
    // An id of 0 means that no timer is pending; resetting it here makes a second call harmless.
    if (m_timerToHideControls != 0)
        BRPreviewClock::shared().cancel(std::exchange(m_timerToHideControls, 0));
}

void BRBookPreviewContentView::myTimerFireMethod()
{
    // The timer has fired, so its id is dropped before anything can try to cancel it.
    m_timerToHideControls = 0;
    fadeOutControls();
}

void BRBookPreviewContentView::fadeInControls()
{
    // Set before the fade starts, so that further moves do not restart it from the beginning.
    m_fadingIn = true;
    m_controls->show();
    m_animation->start(true);
}

void BRBookPreviewContentView::fadeOutControls()
{
    // The fading-in flag stays false and the bar stays visible until the fade ends, which lets a
    // move interrupt it.
    m_animation->start(false);
}

void BRBookPreviewContentView::releaseAnimationAndShow(bool show)
{
    // The fade stops first, since a later tick would overwrite the opacity set below.
    m_animation->stop();
    m_fadingIn = false;
    setControlsOpacity(show ? 1.0 : 0.0);
    m_controls->setVisible(show);
}

void BRBookPreviewContentView::animationDidEnd(bool in)
{
    if (!in) {
        // Hiding the bar is what makes the next move choose the fade-in path.
        m_controls->hide();
        return;
    }
    m_fadingIn = false;
    // A single move brings the bar back; it goes again unless the pointer rests on it.
    if (!m_controls->geometry().contains(m_lastMouse))
        m_timerToHideControls = BRPreviewClock::shared().callAfter(HideAfterMs, this, [this] { myTimerFireMethod(); });
}

qreal BRBookPreviewContentView::controlsOpacity() const
{
    // The effect may still hold an older value while the bar is hidden, so a hidden bar counts as
    // 0.
    return m_controls->isVisible() ? m_controlsOpacity->opacity() : 0.0;
}

void BRBookPreviewContentView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QImage background = namedimages::imageNamed(kBackgroundImage);
    if (background.isNull())
        painter.fillRect(rect(), QColor(24, 24, 28));
    else
        painter.drawImage(QRectF(rect()), background);
    // The cup steams in the top-right corner.
    const QImage cup = namedimages::imageNamed(kCupImage);
    if (!cup.isNull())
        painter.drawImage(QPointF(width() - cup.width(), 0), cup);
}

void BRBookPreviewContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_bookView->setGeometry(rect());
    // The bar is centred and measured from the bottom edge, so it has to be placed again for each
    // new size.
    layOutControls();
}

void BRBookPreviewContentView::layOutControls()
{
    const QSize bar = m_controls->sizeHint().expandedTo(QSize(320, 72));
    // In a view of 1920 by 1080, a bar of 320 by 72 lands at x = 800 and y = 968.
    m_controls->setGeometry((width() - bar.width()) / 2, height() - bar.height() - kBarBottomMargin, bar.width(),
                            bar.height());
    m_controls->raise();
}

void BRBookPreviewContentView::keyPressEvent(QKeyEvent *event)
{
    // The arrow signals go out at the ends of the book too; showNextPage() and showPreviousPage()
    // in BRBookPreview check the range.
    switch (event->key()) {
    case Qt::Key_Escape:
        emit cancelOperation();
        break;
    case Qt::Key_Right:
        emit moveRight();
        break;
    case Qt::Key_Left:
        emit moveLeft();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BRBookPreviewContentView::mouseMoveEvent(QMouseEvent *event)
{
    mouseMoved(event->position().toPoint());
}

bool BRBookPreviewContentView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        auto *widget = static_cast<QWidget *>(watched);
        // The event's position is relative to the child, while the bar's geometry is in this
        // view's coordinates: (10, 5) on a bar at (800, 968) becomes (810, 973).
        mouseMoved(widget->mapTo(this, static_cast<QMouseEvent *>(event)->position().toPoint()));
    }
    // The move is only observed, not consumed, so the buttons still receive it.
    return QWidget::eventFilter(watched, event);
}
