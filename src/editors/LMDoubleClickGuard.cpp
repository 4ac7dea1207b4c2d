/*
 * Filters mouse button events in two states. Unarmed, it sits on the watched list and notes the
 * time of the latest button event there; rowOpened() takes that time and the list's place on
 * screen and puts the filter on the whole application. Armed, it lets swallows() decide until a
 * late event disarms the guard.
 */
#include "editors/LMDoubleClickGuard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

namespace {
bool isButtonEvent(const QEvent *event)
{
    const auto type = event->type();
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick
        || type == QEvent::MouseButtonRelease;
}

// The floor of 0 keeps a negative setting from becoming a huge unsigned interval.
quint64 doubleClickInterval()
{
    return quint64(std::max(0, QGuiApplication::styleHints()->mouseDoubleClickInterval()));
}
} // namespace

LMDoubleClickGuard::~LMDoubleClickGuard()
{
    disarm();
}

void LMDoubleClickGuard::watch(QWidget *list)
{
    if (m_list)
        m_list->removeEventFilter(this);
    m_list = list;
    if (m_list)
        m_list->installEventFilter(this);
}

void LMDoubleClickGuard::rowOpened()
{
    // The opening runs inside the handling of the list's event: anything
    // older is no click of the customer's that opened this row.
    if (!m_list || !m_sinceListEvent.isValid() || quint64(m_sinceListEvent.elapsed()) > doubleClickInterval())
        return;
    // Each list event can arm the guard only once.
    m_sinceListEvent.invalidate();
    m_area = QRect(m_list->mapToGlobal(QPoint(0, 0)), m_list->size());
    m_openedAt = m_lastListEvent;
    m_holding = false;
    if (!m_armed)
        qApp->installEventFilter(this);
    m_armed = true;
}

bool LMDoubleClickGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!isButtonEvent(event) || !watched->isWidgetType())
        return false;
    const auto &mouse = *static_cast<const QMouseEvent *>(event);
    if (m_armed)
        return swallows(mouse);
    if (watched == m_list) {
        m_lastListEvent = mouse.timestamp();
        m_sinceListEvent.start();
    }
    return false;
}

bool LMDoubleClickGuard::swallows(const QMouseEvent &event)
{
    // Time stamps, not the clock: a customer's double click is told by them,
    // however long the editor took to open.
    const bool tail = event.timestamp() >= m_openedAt && event.timestamp() - m_openedAt <= doubleClickInterval();
    // The release of a swallowed press goes too, even outside the area or after the interval, so
    // no widget gets a release without its press.
    if (event.type() == QEvent::MouseButtonRelease && m_holding) {
        m_holding = false;
        if (!tail)
            disarm();
        return true;
    }
    // Opened at 1000 with a 400 ms interval, a press at 1300 gets past this test to the area
    // check; one at 1500 disarms the guard and passes through.
    if (!tail) {
        disarm();
        return false;
    }
    if (!m_area.contains(event.globalPosition().toPoint()))
        return false;
    m_holding = event.type() != QEvent::MouseButtonRelease;
    return true;
}

void LMDoubleClickGuard::disarm()
{
    if (m_armed && qApp)
        qApp->removeEventFilter(this);
    m_armed = false;
    m_holding = false;
}
