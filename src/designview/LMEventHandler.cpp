// The key-state tracker. X11 alone could tell which keys are down without
// an event; Wayland and the offscreen platform cannot, so the held keys are
// those whose press the application saw and whose release it has not yet seen.
#include "designview/LMEventHandler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QSet>

namespace {
class QtKeyboardStateEventHandler : public QObject, public LMKeyboardState
{
public:
    explicit QtKeyboardStateEventHandler(QObject *parent) : QObject(parent) { parent->installEventFilter(this); }

    bool isKeyHeld(int qtKey) const override { return m_held.contains(qtKey); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool tracked = key->key() == Qt::Key_Space || key->key() == Qt::Key_Left
                || key->key() == Qt::Key_Right;
            if (tracked && !key->isAutoRepeat()) {
                if (event->type() == QEvent::KeyPress)
                    m_held.insert(key->key());
                else
                    m_held.remove(key->key());
            }
        } else if (event->type() == QEvent::ApplicationDeactivate) {
            // Releases in another program's window never reach us.
            m_held.clear();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<int> m_held;
};
} // namespace

LMEventHandler::LMEventHandler()
{
    if (QCoreApplication *application = QCoreApplication::instance())
        m_qtState = new QtKeyboardStateEventHandler(application);
    m_state = m_qtState;
}

LMEventHandler *LMEventHandler::sharedEventHandler()
{
    static LMEventHandler *handler = new LMEventHandler;
    return handler;
}

int LMEventHandler::currentKeyCodeForEvent(const QKeyEvent *event) const
{
    // 1. The key of this event.
    if (event && event->type() == QEvent::KeyPress) {
        if (event->key() == Qt::Key_Left)
            return LeftArrowKeyCode;
        if (event->key() == Qt::Key_Right)
            return RightArrowKeyCode;
        if (event->key() == Qt::Key_Space || event->text() == QLatin1String(" "))
            return SpaceKeyCode;
    }
    // 2. A key still held down.
    if (m_state) {
        if (m_state->isKeyHeld(Qt::Key_Space))
            return SpaceKeyCode;
        if (m_state->isKeyHeld(Qt::Key_Right))
            return RightArrowKeyCode;
        if (m_state->isKeyHeld(Qt::Key_Left))
            return LeftArrowKeyCode;
    }
    // 3. The key seen last.
    return m_lastKeyCode;
}

void LMEventHandler::stop()
{
}

void LMEventHandler::setKeyboardState(LMKeyboardState *state)
{
    m_state = state ? state : m_qtState;
}
