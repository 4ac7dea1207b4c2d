#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>

class QMouseEvent;
class QWidget;

// A list whose row opens an editor in the list's place on a click: the rest
// of that click, or of the double click it began, must not reach what now
// lies where the row was (the second press would pick a month there, or press
// a button). Armed as the row opens, the guard swallows the presses, double
// clicks and releases inside the list's old area whose time stamps lie within
// a double-click interval of the opening event, and the release of any press
// it swallowed. An opening by keyboard or by a call arms nothing. Main thread
// only.
class LMDoubleClickGuard : public QObject
{
public:
    explicit LMDoubleClickGuard(QObject *parent = nullptr) : QObject(parent) {}
    ~LMDoubleClickGuard() override;

    // The widget that takes the list's clicks (its viewport).
    void watch(QWidget *list);
    // Arms the guard when the list's last mouse button event is the one
    // being handled now.
    void rowOpened();
    bool isArmed() const { return m_armed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool swallows(const QMouseEvent &event);
    void disarm();

    QPointer<QWidget> m_list;
    QRect m_area;
    quint64 m_openedAt = 0;
    quint64 m_lastListEvent = 0;
    QElapsedTimer m_sinceListEvent;
    bool m_armed = false;
    bool m_holding = false;
};
