#pragma once

#include <QString>

class QWidget;

// The screen as a flash: a frameless window on top of everything in a warm
// white, with or without a hole for the capture sheet, and the display's
// backlight brightness. Class operations only; main thread only.
class LMFlash
{
public:
    // Shows the one flash window above window; with hole, window's frame stays
    // uncovered and takes clicks. Without hole it covers the whole screen.
    static void showFlashWindowForWindow(QWidget *window, bool hole);
    static void hideFlashWindow();
    // The flash window while shown (tests look at it), else null.
    static QWidget *flashWindow();
    // Whether showing the flash covers the panels and menu bar.
    static bool menuBarHidden();

    // The main display's brightness from 0 to 1; +infinity when it cannot be read (logged).
    static float mainDisplayBrightness();
    static float brightnessForDisplayID(quint32 displayID);
    // Whether the brightness was set (logged when not).
    static bool setMainDisplayBrightness(float brightness);
    static bool setBrightness(float brightness, quint32 displayID);

    // The backlight devices live below root + "/class/backlight"; "/sys" unless tests set another.
    static void setSysfsRootForTests(const QString &root);
    // The main display's id: 1 for the first backlight device, 0 when there is none.
    static quint32 mainDisplayID();
};
