/*
 * Lights the screen with a covering window and reads or sets the backlight through sysfs. One
 * window pointer and one menu bar flag are shared by the show and hide calls, and showing again
 * first removes the window before it. Brightness calls turn a display id into a device folder,
 * then scale between the device's own steps and the range 0 to 1. Setting writes the file directly
 * where permitted and otherwise asks the login manager over D-Bus.
 */
#include "capture/LMFlash.h"

#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <limits>
#include <optional>

#include "capture/LMConsole.h"
#include "capture/LMFlashView.h"
#include "helpers/LMLog.h"

namespace {
// Becomes null by itself when the widget is deleted elsewhere, for example with its parent or on
// close, so hideFlashWindow() cannot delete it twice.
QPointer<QWidget> s_flashWindow;
bool s_menuBarHidden = false;
QString s_sysfsRoot = QStringLiteral("/sys");

QStringList backlightDevices()
{
    QDir folder(s_sysfsRoot + QStringLiteral("/class/backlight"));
    // Sorting by name keeps the numbering stable, because a display id is a position in this list.
    return folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The backlight folder of a display id, empty when there is no such device.
QString deviceFolder(quint32 displayID)
{
    const QStringList devices = backlightDevices();
    // Ids count from 1: with two devices, 1 and 2 map to list positions 0 and 1, while 0 and 3
    // give an empty folder name.
    if (displayID == 0 || displayID > quint32(devices.size()))
        return {};
    return s_sysfsRoot + QStringLiteral("/class/backlight/") + devices.at(int(displayID - 1));
}

std::optional<qint64> readNumber(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    // The trailing newline is trimmed before parsing; empty or non-numeric content yields no value
    // rather than 0.
    const qint64 value = file.readAll().trimmed().toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

bool writeNumber(const QString &path, qint64 value)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = QByteArray::number(value) + '\n';
    return file.write(text) == text.size();
}

// The login manager sets a session's backlight without root rights.
bool setThroughLoginManager(const QString &device, qint64 value)
{
    QDBusInterface session(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
                           QStringLiteral("org.freedesktop.login1.Session"), QDBusConnection::systemBus());
    if (!session.isValid())
        return false;
    const QDBusReply<void> reply =
        session.call(QStringLiteral("SetBrightness"), QStringLiteral("backlight"), device, quint32(value));
    return reply.isValid();
}
} // namespace

void LMFlash::showFlashWindowForWindow(QWidget *window, bool hole)
{
    // This also resets the menu bar flag, so it has to run before the flag is set below.
    if (s_flashWindow)
        hideFlashWindow();
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect frame = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (!hole)
        s_menuBarHidden = true;
    // The frame geometry includes the window's decorations and is in screen coordinates. A null
    // window gives an empty hole, which leads to the full-screen branch.
    const QRect holeRect = hole && window ? window->window()->frameGeometry() : QRect();
    auto *view = new LMFlashView(frame, QColor::fromRgbF(1.0, 1.0, 0.95, 1.0), holeRect,
                                 window ? window->window() : nullptr);
    // Qt::Window makes the view a top-level window although it has a parent; the parent still owns
    // it.
    view->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setGeometry(frame);
    // A mask is in the widget's own coordinates: on a screen starting at (1920, 0), a hole at
    // (2020, 100) becomes (100, 100).
    if (!holeRect.isEmpty()) {
        // Cut the sheet out of the window itself, so no compositor is needed
        // and clicks in the hole reach the sheet.
        view->setMask(QRegion(QRect(QPoint(0, 0), frame.size())) - QRegion(holeRect.translated(-frame.topLeft())));
        view->show();
    } else {
        view->showFullScreen();
    }
    view->raise();
    s_flashWindow = view;
}

void LMFlash::hideFlashWindow()
{
    if (!s_flashWindow)
        return;
    s_menuBarHidden = false;
    // The shared pointer is cleared before the teardown, so flashWindow() no longer returns the
    // window while it is being destroyed.
    QWidget *window = s_flashWindow;
    s_flashWindow = nullptr;
    window->hide();
    window->setParent(nullptr);
    delete window;
}

QWidget *LMFlash::flashWindow()
{
    return s_flashWindow;
}

bool LMFlash::menuBarHidden()
{
    return s_menuBarHidden;
}

quint32 LMFlash::mainDisplayID()
{
    return backlightDevices().isEmpty() ? 0 : 1;
}

float LMFlash::mainDisplayBrightness()
{
    return brightnessForDisplayID(mainDisplayID());
}

float LMFlash::brightnessForDisplayID(quint32 displayID)
{
    const QString folder = deviceFolder(displayID);
    const auto value = folder.isEmpty() ? std::nullopt : readNumber(folder + QStringLiteral("/brightness"));
    const auto maximum = folder.isEmpty() ? std::nullopt : readNumber(folder + QStringLiteral("/max_brightness"));
    // A maximum of zero or less is refused before it can become the divisor.
    if (!value || !maximum || *maximum <= 0) {
        consoleLog(platform::format("can not get display brightness for displayID %p",
                                    reinterpret_cast<void *>(quintptr(displayID))));
        return std::numeric_limits<float>::infinity();
    }
    return float(double(*value) / double(*maximum));
}

bool LMFlash::setMainDisplayBrightness(float brightness)
{
    return setBrightness(brightness, mainDisplayID());
}

bool LMFlash::setBrightness(float brightness, quint32 displayID)
{
    const QString folder = deviceFolder(displayID);
    const auto maximum = folder.isEmpty() ? std::nullopt : readNumber(folder + QStringLiteral("/max_brightness"));
    bool done = false;
    // The finite check turns away the infinity that a failed brightness reading returns; clamping
    // alone would make it full brightness.
    if (maximum && *maximum > 0 && std::isfinite(brightness)) {
        // Out-of-range input is clamped, then rounded to a device step: 0.5 with a maximum of 255
        // is 127.5 and becomes 128.
        const qint64 value = qRound64(double(qBound(0.0f, brightness, 1.0f)) * double(*maximum));
        const QString path = folder + QStringLiteral("/brightness");
        // The choice depends on file permission alone, so a direct write that fails is not retried
        // through the login manager. The login manager takes the device's name, not its path.
        done = QFileInfo(path).isWritable() ? writeNumber(path, value)
                                            : setThroughLoginManager(QFileInfo(folder).fileName(), value);
    }
    if (!done)
        consoleLog(platform::format("can not set display brightness for displayID %p",
                                    reinterpret_cast<void *>(quintptr(displayID))));
    return done;
}

void LMFlash::setSysfsRootForTests(const QString &root)
{
    s_sysfsRoot = root.isEmpty() ? QStringLiteral("/sys") : root;
}
