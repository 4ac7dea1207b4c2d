/*
 * Publishes a progress state in two places: a D-Bus signal for the launcher and the title of a
 * window. The setters for range, value and flags store their argument and call changed(), which
 * refreshes the title at once and then sends the signal now, leaves it to a running timer or
 * starts one. send() reads the members when it runs, so a delayed signal carries the newest state.
 */
#include "order/LMDockProgress.h"

#include "platform/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <QWidget>

#include <cmath>

namespace {

// ms: fewer than ten signals a second, so that timer slack never makes it eleven
constexpr int kDockProgressInterval = 110;

} // namespace

LMDockProgress::LMDockProgress(QObject *parent) : QObject(parent)
{
    m_pending.setSingleShot(true);
    connect(&m_pending, &QTimer::timeout, this, &LMDockProgress::send);
}

LMDockProgress::~LMDockProgress()
{
    // A launcher last told to show progress needs one more signal to hide it, and a waiting timer
    // dies with this object, so it goes out directly.
    if (m_sentVisible) {
        m_visible = false;
        send();
    }
    if (m_window)
        m_window->setWindowTitle(m_title);
}

void LMDockProgress::setWindow(QWidget *window)
{
    // Reading the title of the same window again would take a percentage already in it for the
    // plain title.
    if (m_window == window)
        return;
    if (m_window)
        m_window->setWindowTitle(m_title);
    m_window = window;
    m_title = window ? window->windowTitle() : QString();
    updateTitle();
}

void LMDockProgress::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    changed();
}

void LMDockProgress::setValue(double value)
{
    m_value = value;
    changed();
}

void LMDockProgress::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    changed();
}

void LMDockProgress::setVisible(bool visible)
{
    m_visible = visible;
    changed();
}

double LMDockProgress::fraction() const
{
    // Written as a negation so that a NaN bound gives 0 too, as an empty range does.
    if (m_indeterminate || !(m_maximum > m_minimum))
        return 0;
    return std::clamp((m_value - m_minimum) / (m_maximum - m_minimum), 0.0, 1.0);
}

void LMDockProgress::changed()
{
    updateTitle();
    // After hiding, one signal still has to go out; once m_sentVisible is false, hidden changes
    // send nothing.
    if (!m_visible && !m_sentVisible)
        return;
    if (m_pending.isActive())
        return;
    // Before the first signal the full interval counts as passed; 40 ms after one, the timer waits
    // the remaining 70.
    const qint64 since = m_lastSent.isValid() ? m_lastSent.elapsed() : kDockProgressInterval;
    if (since >= kDockProgressInterval)
        send();
    else
        m_pending.start(int(kDockProgressInterval - since));
}

void LMDockProgress::send()
{
    m_pending.stop();
    if (!sessionbus::isReachable())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/lumaro/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    const QVariantMap properties{{QStringLiteral("progress"), fraction()},
                                 {QStringLiteral("progress-visible"), m_visible}};
    signal << ApplicationURI << properties;
    bus.send(signal);
    m_lastSent.start();
    m_sentVisible = m_visible;
    ++m_sent;
}

void LMDockProgress::updateTitle()
{
    if (!m_window)
        return;
    if (m_visible && !m_indeterminate)
        m_window->setWindowTitle(QStringLiteral("%1 – %2 %").arg(m_title).arg(int(std::lround(fraction() * 100))));
    else
        m_window->setWindowTitle(m_title);
}
