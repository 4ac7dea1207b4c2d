#include <QApplication>
#include <QTimer>

#include "app/AppController.h"
#include "app/AppStartup.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setOrganizationDomain(QStringLiteral("lumaro.org"));
    // Quitting goes through the controller, which may refuse it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppStartup::registerServices();
    AppController controller;
    // The system takes no options: a lone argument is the document the desktop hands over.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2 && !arguments.at(1).startsWith(QLatin1Char('-')))
        controller.applicationOpenFile(arguments.at(1));
    if (!controller.awakeFromNib())
        return 0;
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunching);
    return QApplication::exec();
}
