#pragma once

class QKeyEvent;

// Which of the keys that steer an automatic-layout drag are held down.
// Keys are Qt key codes (Qt::Key_Space, Qt::Key_Left, Qt::Key_Right).
class LMKeyboardState
{
public:
    virtual ~LMKeyboardState() = default;
    virtual bool isKeyHeld(int qtKey) const = 0;
};

// The shared key-state tracker that the automatic layout designers ask
// which key is pressed during a drag. Codes are the virtual key numbers the
// layout files and designers use: 123 left arrow, 124 right arrow, 49 space;
// 0 for none. Main thread only.
class LMEventHandler
{
public:
    static constexpr int NoKeyCode = 0;
    static constexpr int LeftArrowKeyCode = 123;
    static constexpr int RightArrowKeyCode = 124;
    static constexpr int SpaceKeyCode = 49;

    static LMEventHandler *sharedEventHandler();

    // The key of a key event, else the held key (space before right before left), else the last-seen code.
    int currentKeyCodeForEvent(const QKeyEvent *event) const;
    // Ends listening for key events; the handler never listens, so this changes nothing.
    void stop();
    // Replaces the keyboard state (not owned); null restores the one read from Qt's key events.
    void setKeyboardState(LMKeyboardState *state);

private:
    LMEventHandler();
    LMKeyboardState *m_state = nullptr;
    LMKeyboardState *m_qtState = nullptr;
    int m_lastKeyCode = NoKeyCode;
};
