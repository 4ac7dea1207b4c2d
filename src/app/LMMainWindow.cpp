#include "app/LMMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

#include "app/AppController.h"

LMMainWindow::LMMainWindow(AppController *controller) : m_controller(controller)
{
    setObjectName(QStringLiteral("mainWindow"));
}

void LMMainWindow::closeEvent(QCloseEvent *event)
{
    if (!m_controller->windowShouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    // Closing the main window ends the run unless a critical update runs.
    if (m_controller->applicationShouldTerminateAfterLastWindowClosed())
        QTimer::singleShot(0, m_controller, [controller = m_controller] { controller->terminate(); });
}

void LMMainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Coming back from the dock: redisplay everything.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        update();
}
