#include "app/AppStartup.h"

#include "HelperClasses/LMLog.h"
#include "platform/UserDefaults.h"

#include <QMainWindow>

namespace AppStartup {

void applyLogSettings()
{
    UserDefaults *defaults = UserDefaults::standard();
    const QVariant level = defaults->value(QStringLiteral("BRPrefsLogLevel"));
    LMLog::sharedLogger()->setLogLevel(level.isValid() ? level.toInt() : 2);
    LMLog::sharedLogger()->setLogToFile(defaults->value(QStringLiteral("BRPrefsLogToFile")).toBool());
}

QMainWindow *createMainWindow()
{
    auto *window = new QMainWindow;
    window->setWindowTitle(QStringLiteral("Lumaro"));
    window->resize(1024, 700);
    return window;
}

} // namespace AppStartup
