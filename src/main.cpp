#include <QApplication>
#include <QTimer>

#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/AppUpdateServices.h"
#include "update/LMUpdateInstaller.h"

int main(int argc, char *argv[])
{
    // An update install that was cut off is finished or undone before any of the program's files is read.
    LMUpdateInstaller::recoverInterruptedInstalls();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setOrganizationDomain(QStringLiteral("lumaro.org"));
    // Quitting goes through the controller, which may refuse it.
    QApplication::setQuitOnLastWindowClosed(false);

    AppStartup::registerServices();
    AppScreens screens;
    screens.services = std::make_unique<AppUpdateServices>();
    AppController controller(std::move(screens));
    // The system takes no options: a lone argument is the document the desktop hands over.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 2 && !arguments.at(1).startsWith(QLatin1Char('-')))
        controller.applicationOpenFile(arguments.at(1));
    if (!controller.awakeFromNib())
        return 0;
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunching);
    return QApplication::exec();
}
