#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <Qt>

class QMimeData;
class QWidget;

// Input as a customer gives it: at a point of the screen, to whatever window
// lies there. A test that calls a control's own slot, or sends events to the
// control alone, cannot see a pane lying over it; these can.
namespace testsupport {
// Whether the widget at point (widget coordinates; its centre when none is
// given) on the screen is widget or lies inside it. Otherwise false, with
// what lies there instead in why.
bool isUnderPoint(QWidget *widget, QPoint point = QPoint(-1, -1), QString *why = nullptr);
// Checks isUnderPoint, then presses and releases the button there through
// the top-level window, as the desktop delivers a click. False, with the
// reason in why, when something else lies at the point (nothing is sent).
bool userClick(QWidget *widget, QPoint point = QPoint(-1, -1), QString *why = nullptr,
               Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool userDoubleClick(QWidget *widget, QPoint point = QPoint(-1, -1), QString *why = nullptr,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A hand starting a drag: presses the left button at the point, moves past
// the drag distance and releases, all through the top-level window. The
// desktop's drag loop does not run offscreen, so a view hands the drag it
// starts to its drag runner; the test sets that runner to end the drag with
// userDrop.
bool userDrag(QWidget *source, QPoint point = QPoint(-1, -1), QString *why = nullptr);
// Drops data at the point of target as the window does: the widget lying
// there, or the nearest of its parents that takes drops, gets the enter,
// move and drop. False, with the reason in why, when something else lies at
// the point or the drop is refused.
bool userDrop(const QMimeData *data, QWidget *target, QPoint point = QPoint(-1, -1), QString *why = nullptr);

// The offscreen platform's screen is 800 x 600, and nothing beyond it takes
// a click. Made in main before the application, this gives the test program
// a screen of the size asked for instead (when it runs offscreen); the
// screen's description lives as long as the object.
class OffscreenScreen
{
public:
    explicit OffscreenScreen(QSize size);

private:
    QTemporaryDir m_dir;
};
} // namespace testsupport

// Fail the test function where the point is covered; otherwise as userClick
// and userDoubleClick.
#define USER_CLICK_AT(widget, point)                                                               \
    do {                                                                                           \
        QString userInputWhy_;                                                                     \
        QVERIFY2(testsupport::userClick((widget), (point), &userInputWhy_), qPrintable(userInputWhy_)); \
    } while (false)
#define USER_CLICK(widget) USER_CLICK_AT(widget, QPoint(-1, -1))
#define USER_DOUBLE_CLICK_AT(widget, point)                                                        \
    do {                                                                                           \
        QString userInputWhy_;                                                                     \
        QVERIFY2(testsupport::userDoubleClick((widget), (point), &userInputWhy_),                  \
                 qPrintable(userInputWhy_));                                                       \
    } while (false)
#define USER_DOUBLE_CLICK(widget) USER_DOUBLE_CLICK_AT(widget, QPoint(-1, -1))
#define USER_DRAG_AT(widget, point)                                                                \
    do {                                                                                           \
        QString userInputWhy_;                                                                     \
        QVERIFY2(testsupport::userDrag((widget), (point), &userInputWhy_), qPrintable(userInputWhy_)); \
    } while (false)

// QTEST_MAIN on a desktop-sized screen (1440 x 900), for tests that click
// where a window larger than the default offscreen screen shows a control.
#define QTEST_MAIN_ON_DESKTOP_SCREEN(TestObject)                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testsupport::OffscreenScreen screen_(QSize(1440, 900));                                    \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
