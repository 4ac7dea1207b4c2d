#include <QApplication>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "BuildSettings.h"
#include "app/AppController.h"
#include "app/AppStartup.h"
#include "app/LMInstanceChannel.h"
#include "app/LMTerminationSignals.h"
#include "platform/UserDefaults.h"
#include "platform/SessionBus.h"

namespace {
// --help and --version answer before any window system is asked for, so
// they work without a display.
bool answeredInformationOption(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("Lumaro %s\n", buildsettings::version);
            return true;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: lumaro [DOCUMENT]\n"
                        "Orders prints, photo books and calendars from your photos.\n\n"
                        "  DOCUMENT       a photo book (.pbf, .tms_pb) or shopping cart (.vkt, .vktp) to open\n"
                        "  -h, --help     show this help and exit\n"
                        "  -v, --version  show the version and exit\n");
            return true;
        }
    }
    return false;
}
} // namespace

int main(int argc, char *argv[])
{
    if (answeredInformationOption(argc, argv))
        return 0;
    sessionbus::preventAutolaunch();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setApplicationVersion(QString::fromLatin1(buildsettings::version));
    QApplication::setOrganizationDomain(QStringLiteral("lumaro.org"));
    QApplication::setDesktopFileName(QStringLiteral("lumaro"));
    // Quitting goes through the controller, which may refuse it.
    QApplication::setQuitOnLastWindowClosed(false);

    // A lone argument is the document the desktop hands over.
    const QStringList arguments = QApplication::arguments();
    QStringList documents;
    if (arguments.size() == 2 && !arguments.at(1).startsWith(QLatin1Char('-')))
        documents << QFileInfo(arguments.at(1)).absoluteFilePath();

    // A program already running on these settings takes the document instead.
    LMInstanceChannel instance(QFileInfo(UserDefaults::pathForDomain(UserDefaults::applicationDomain())).absolutePath());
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
    AppController controller;
    AppStartup::installQtTranslations();
    if (!documents.isEmpty())
        controller.applicationOpenFile(documents.first());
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
