/*
 * Puts a spinner and an optional text into a status view while a long action runs.
 * startLongRunAction stores the text, and startSpinner then creates or moves both widgets and lays
 * them out; stopLongRunAction merely starts a single-shot timer whose timeout clears them. Both
 * widgets are children of the status view and are held through QPointer, so when the view is
 * destroyed the pointers turn null, which the methods check for. An event filter on the view
 * repeats the layout at each resize.
 */
#include "helpers/LMStatusViewController.h"

#include <QEvent>
#include <QWidget>

#include "helpers/LMConfiguration.h"
#include "helpers/LMLog.h"
#include "helpers/LMSpinner.h"
#include "helpers/LMStatusLabel.h"

namespace {
constexpr int SpinnerInset = 10;
constexpr int LowStripHeight = 20;
constexpr int TextLeftMargin = 4;

QRect spinnerStrip(const QRect &bounds)
{
    // QRect::right() is one less than the real edge, hence the + 1: a view 200 wide at 0 gives a
    // strip from 164 to the edge.
    return QRect(bounds.right() + 1 - LMStatusViewController::SpinnerStripWidth, bounds.top(),
                 LMStatusViewController::SpinnerStripWidth, bounds.height());
}

QRect spinnerFrame(const QRect &strip)
{
    const int bottomMargin = strip.height() <= LowStripHeight ? 3 : 4;
    // For a strip at 164 that is 20 high, the margin is 3 and the frame starts at x 174, y 20 - 3
    // - 14 = 3.
    return QRect(strip.left() + SpinnerInset, strip.bottom() + 1 - bottomMargin - LMSpinner::Size,
                 LMSpinner::Size, LMSpinner::Size);
}
} // namespace

LMStatusViewController *LMStatusViewController::sharedController()
{
    // Lives for the run; never destroyed after the application object.
    static auto *controller = new LMStatusViewController;
    return controller;
}

LMStatusViewController::LMStatusViewController()
{
    m_clearTimer.setSingleShot(true);
    m_clearTimer.setInterval(ClearDelayMilliseconds);
    connect(&m_clearTimer, &QTimer::timeout, this, &LMStatusViewController::clearSpinner);
}

void LMStatusViewController::setStatusView(QWidget *view)
{
    if (m_statusView == view)
        return;
    if (m_statusView)
        m_statusView->removeEventFilter(this);
    // A spinner or text already showing stays in the old view until startSpinner() moves it.
    m_statusView = view;
    if (view)
        view->installEventFilter(this);
}

void LMStatusViewController::setStatusString(const QString &key)
{
    // The text is kept even without a label; the next startSpinner() shows it.
    m_statusString = key.isEmpty() ? QString() : LMConfiguration::shared()->localizedString(key);
    if (m_label)
        m_label->setText(m_statusString);
}

void LMStatusViewController::startLongRunAction(const QString &key, QWidget *view)
{
    // A clear still pending from the last action would take this one's spinner.
    m_clearTimer.stop();
    if (view)
        setStatusView(view);
    setStatusString(key);
    startSpinner();
}

void LMStatusViewController::stopLongRunAction()
{
    // A second call while the clear is pending begins the delay anew.
    m_clearTimer.start();
}

void LMStatusViewController::clearSpinner()
{
    // Needed for direct calls, where a clear may still be pending.
    m_clearTimer.stop();
    m_statusString.clear();
    removeText();
    stopSpinner();
    if (m_statusView)
        m_statusView->update();
}

LMSpinner *LMStatusViewController::spinner() const
{
    return m_spinner;
}

LMStatusLabel *LMStatusViewController::statusLabel() const
{
    return m_label;
}

void LMStatusViewController::startSpinner()
{
    // 1. Only a view inside a window can show it.
    if (!m_statusView || m_statusView->isWindow()) {
        LMLogError("starting spinner with view ingored");
        return;
    }
    // 4. and 5. Reuse the spinner, moving it into the current view.
    if (!m_spinner)
        m_spinner = new LMSpinner(m_statusView);
    else if (m_spinner->parentWidget() != m_statusView)
        m_spinner->setParent(m_statusView);
    // 2. and 3. Place it in the strip at the right end.
    layoutInView();
    // A new child of a visible parent, or one moved by setParent(), stays hidden until it is
    // shown.
    m_spinner->show();
    m_spinner->raise();
    // 6. The text fills the rest.
    showText();
    // 7. Start the spinner.
    m_spinner->startAnimation();
}

void LMStatusViewController::stopSpinner()
{
    if (!m_spinner)
        return;
    m_spinner->stopAnimation();
    // Deleting resets the QPointer to null, so the next start creates a new spinner.
    delete m_spinner.data();
}

bool LMStatusViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusView && event->type() == QEvent::Resize)
        layoutInView();
    // Passing the event on lets the view handle its own resize as well.
    return QObject::eventFilter(watched, event);
}

void LMStatusViewController::layoutInView()
{
    if (!m_statusView)
        return;
    const QRect bounds = m_statusView->rect();
    const QRect frame = spinnerFrame(spinnerStrip(bounds));
    if (m_spinner)
        m_spinner->setGeometry(frame);
    if (m_label) {
        // The text line is centred on the spinner.
        const int lineHeight = m_label->fontMetrics().height();
        const int top = frame.center().y() + 1 - (lineHeight + 1) / 2;
        // A view too narrow for any text gets width 0 rather than a negative one.
        m_label->setGeometry(TextLeftMargin, top, std::max(0, frame.left() - SpinnerInset - TextLeftMargin),
                             lineHeight);
    }
}

void LMStatusViewController::showText()
{
    if (m_statusString.isEmpty()) {
        removeText();
        return;
    }
    if (!m_label)
        m_label = new LMStatusLabel(m_statusView);
    else if (m_label->parentWidget() != m_statusView)
        m_label->setParent(m_statusView);
    m_label->setText(m_statusString);
    // The layout in startSpinner() ran before a new label existed, so it has to be placed here.
    layoutInView();
    m_label->show();
}

void LMStatusViewController::removeText()
{
    delete m_label.data();
}
