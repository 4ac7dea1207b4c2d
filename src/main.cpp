#include "app/AppStartup.h"
#include "HelperClasses/LMLog.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumaro"));
    QApplication::setOrganizationDomain(QStringLiteral("lumaro.org"));

    AppStartup::startPreferences();
    std::unique_ptr<QMainWindow> window(AppStartup::createMainWindow());
    window->show();
    const int status = app.exec();
    LMLogDebug("Closing Log");
    LMLog::releaseSharedLogger();
    return status;
}
