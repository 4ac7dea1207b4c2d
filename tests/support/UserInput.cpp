/*
 * Sends mouse and drag-and-drop input to the point of the screen where a widget shows, and sizes
 * the screen that input lands on. Clicks and drags first ask what lies at the point, then turn it
 * into coordinates of the top-level window and hand the events to that window, so Qt picks the
 * receiver. A drop has no such route here: it finds the receiving widget itself and sends it
 * enter, move and drop in turn, stopping at the first refusal. The screen has to be set up before
 * the application object exists, since the platform is read from the environment then.
 */
#include "support/UserInput.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {
// Takes null, as widgetAt() returns it where no widget of the program lies.
QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("nothing");
    const QString name = widget->objectName();
    return QString::fromLatin1(widget->metaObject()->className()) + (name.isEmpty() ? QString() : QLatin1Char(' ') + name);
}

// Exactly (-1, -1) stands for the centre; a widget of 100 x 40 then gives (49, 19). Other points
// pass unchanged, negative ones included.
QPoint pointIn(const QWidget *widget, QPoint point)
{
    return point == QPoint(-1, -1) ? widget->rect().center() : point;
}

// The window that receives the events and the point in its coordinates,
// once the point is known to show widget.
QWindow *windowAt(QWidget *widget, QPoint point, QPoint *inWindow, QString *why)
{
    // Comes first because it also turns away a null or hidden widget, which the lines below would
    // dereference.
    if (!testsupport::isUnderPoint(widget, point, why))
        return nullptr;
    QWindow *window = widget->window()->windowHandle();
    if (!window) {
        if (why)
            *why = describe(widget) + QStringLiteral(" has no window");
        return nullptr;
    }
    *inWindow = window->mapFromGlobal(widget->mapToGlobal(pointIn(widget, point)));
    return window;
}
} // namespace

namespace testsupport {
bool isUnderPoint(QWidget *widget, QPoint point, QString *why)
{
    if (!widget || !widget->isVisible()) {
        if (why)
            *why = describe(widget) + QStringLiteral(" is not shown");
        return false;
    }
    const QPoint local = pointIn(widget, point);
    QWidget *hit = QApplication::widgetAt(widget->mapToGlobal(local));
    // A child at the point counts as a hit, as a control's inner parts cover it; a sibling or
    // another window does not.
    if (hit == widget || (hit && widget->isAncestorOf(hit)))
        return true;
    if (why)
        *why = QStringLiteral("%1 lies at (%2, %3) of %4").arg(describe(hit)).arg(local.x()).arg(local.y()).arg(describe(widget));
    return false;
}

bool userClick(QWidget *widget, QPoint point, QString *why, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    QPoint inWindow;
    QWindow *window = windowAt(widget, point, &inWindow, why);
    if (!window)
        return false;
    QTest::mouseClick(window, button, modifiers, inWindow);
    return true;
}

bool userDoubleClick(QWidget *widget, QPoint point, QString *why, Qt::KeyboardModifiers modifiers)
{
    QPoint inWindow;
    QWindow *window = windowAt(widget, point, &inWindow, why);
    if (!window)
        return false;
    QTest::mouseDClick(window, Qt::LeftButton, modifiers, inWindow);
    return true;
}

bool userDrag(QWidget *source, QPoint point, QString *why)
{
    QPoint inWindow;
    QWindow *window = windowAt(source, point, &inWindow, why);
    if (!window)
        return false;
    // Past the threshold on both axes: with a drag distance of 10 the pointer ends 12 right and 12
    // down.
    const int distance = QApplication::startDragDistance() + 2;
    const QPoint moved = inWindow + QPoint(distance, distance);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow);
    QTest::mouseMove(window, inWindow + QPoint(1, 1));
    QTest::mouseMove(window, moved);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, moved);
    // Tells that the events were sent, not that the source began a drag.
    return true;
}

bool userDrop(const QMimeData *data, QWidget *target, QPoint point, QString *why)
{
    if (!isUnderPoint(target, point, why))
        return false;
    const QPoint global = target->mapToGlobal(pointIn(target, point));
    QWidget *receiver = QApplication::widgetAt(global);
    // Stops at the window, so a dialog never passes the drop on to the window that owns it.
    while (receiver && !receiver->acceptDrops() && !receiver->isWindow())
        receiver = receiver->parentWidget();
    if (!receiver || !receiver->acceptDrops()) {
        if (why)
            *why = describe(target) + QStringLiteral(" takes no drops");
        return false;
    }
    // The receiver may be a parent or a child of target, so the point is mapped again into its own
    // coordinates.
    const QPoint local = receiver->mapFromGlobal(global);
    const auto refused = [&](const char *step) {
        if (why)
            *why = QStringLiteral("%1 refused the %2").arg(describe(receiver), QString::fromLatin1(step));
        return false;
    };
    QDragEnterEvent enter(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted())
        return refused("drag");
    // As the window does: the move starts with what the enter answered.
    QDragMoveEvent move(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    // A receiver that answers only the enter, with no move handler, thus keeps its acceptance.
    move.setAccepted(true);
    QApplication::sendEvent(receiver, &move);
    if (!move.isAccepted()) {
        // Lets the receiver undo what the accepted enter set up, such as a highlight; a refused
        // enter needs no leave.
        QDragLeaveEvent leave;
        QApplication::sendEvent(receiver, &leave);
        return refused("move");
    }
    QDropEvent drop(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(move.dropAction());
    QApplication::sendEvent(receiver, &drop);
    return drop.isAccepted() || refused("drop");
}
} // namespace testsupport

testsupport::OffscreenScreen::OffscreenScreen(QSize size)
{
    // Compares the whole value, so a platform string that already carries options is left as it
    // is.
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen"))
        return;
    const QJsonObject screen{{QStringLiteral("name"), QStringLiteral("Screen")}, {QStringLiteral("x"), 0},
                             {QStringLiteral("y"), 0}, {QStringLiteral("width"), size.width()},
                             {QStringLiteral("height"), size.height()}, {QStringLiteral("logicalDpi"), 96},
                             {QStringLiteral("logicalBaseDpi"), 96}, {QStringLiteral("dpr"), 1}};
    QFile file(m_dir.filePath(QStringLiteral("screens.json")));
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), QJsonArray{screen}}}).toJson()) < 0)
        return;
    // Closing flushes the buffered text, so the platform plugin finds the file complete.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file.fileName()));
}
