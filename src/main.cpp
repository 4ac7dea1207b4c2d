#include <QApplication>
#include <QDir>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>

#include "BuildSettings.h"
#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/LMInstanceChannel.h"
#include "app/LMTerminationSignals.h"
#include "app/AppUpdateServices.h"
#include "platform/UserDefaults.h"
#include "platform/SessionBus.h"
#include "update/LMUpdateInstaller.h"

namespace {
// The command line as text, before any window system is asked for, so that
// --help, --version and a refused option work without a display.
QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
} // namespace

int main(int argc, char *argv[])
{
    const AppStartup::Arguments arguments = AppStartup::parseArguments(argumentList(argc, argv), QDir::currentPath());
    if (!arguments.unknownOption.isEmpty()) {
        std::fprintf(stderr, "lumaro: unknown option '%s'\n%s", qPrintable(arguments.unknownOption),
                     qPrintable(AppStartup::usageText()));
        return 2;
    }
    if (arguments.help) {
        std::printf("%s", qPrintable(AppStartup::usageText()));
        return 0;
    }
    if (arguments.version) {
        std::printf("Lumaro %s\n", buildsettings::version);
        return 0;
    }
    sessionbus::preventAutolaunch();
    // An update install that was cut off is finished or undone before any of the program's files is read.
    LMUpdateInstaller::recoverInterruptedInstalls();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationVersion(QString::fromLatin1(buildsettings::version));
    QApplication::setOrganizationDomain(QStringLiteral("lumaro.org"));
    QApplication::setDesktopFileName(QStringLiteral("lumaro"));
    // Quitting goes through the controller, which may refuse it.
    QApplication::setQuitOnLastWindowClosed(false);

    // The documents the desktop hands over; a program already running on
    // this edition's settings takes them instead.
    const QStringList documents = arguments.documents;
    LMInstanceChannel instance(UserDefaults::pathForDomain(UserDefaults::applicationDomain()));
    switch (instance.start(documents)) {
    case LMInstanceChannel::Role::HandedOver:
        return 0;
    case LMInstanceChannel::Role::Failed:
        std::fprintf(stderr, "Lumaro is already running on these settings but does not answer.\n");
        return 1;
    case LMInstanceChannel::Role::First:
        break;
    }

    AppStartup::registerServices();
    AppScreens screens;
    screens.services = std::make_unique<AppUpdateServices>();
    AppController controller(std::move(screens));
    AppStartup::installQtTranslations();
    controller.applicationOpenFiles(documents);
    QObject::connect(&instance, &LMInstanceChannel::documentsReceived, &controller, [&controller](const QStringList &paths) {
        controller.applicationOpenFiles(paths);
        controller.mainWindow()->raise();
        controller.mainWindow()->activateWindow();
    });
    // SIGTERM and the end of the desktop session run the quit steps, as Quit does.
    LMTerminationSignals termination([&controller] { controller.terminate(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &controller, [&controller](QSessionManager &manager) {
        // The book editor may ask to save; the session manager must allow that first.
        manager.allowsInteraction();
        if (controller.applicationShouldTerminate())
            controller.applicationWillTerminate();
        else
            manager.cancel();
    });
    if (!controller.awakeFromNib())
        return 0;
    QTimer::singleShot(0, &controller, &AppController::applicationDidFinishLaunching);
    return QApplication::exec();
}
