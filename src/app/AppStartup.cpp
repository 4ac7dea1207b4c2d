#include "app/AppStartup.h"

#include <QCoreApplication>

#include "HelperClasses/LMExtensions.h"
#include "HelperClasses/LMLog.h"
#include "app/core/BRPreferences.h"
#include "app/core/BRPrefsKeys.h"
#include "platform/NotificationCenter.h"

namespace AppStartup {

namespace {
const int kDefaultLogLevel = 2;

bool isLogSetting(const QString &key)
{
    // No key: the settings were re-read as a whole.
    return key.isEmpty() || key == BRPrefsLogLevel || key == BRPrefsLogToFile;
}

bool switchIsOn(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return extensions::boolValue(value.toString());
    return value.toBool();
}
} // namespace

void startPreferences()
{
    BRPreferences *preferences = BRPreferences::preferences();
    applyLogSettings();
    NotificationCenter::defaultCenter()->addObserver(
        QCoreApplication::instance(), BRPreferences::ChangedNotification,
        [](const Notification &note) {
            if (isLogSetting(note.userInfo.value(BRPreferences::ChangedKeyKey).toString()))
                applyLogSettings();
        },
        preferences);
}

void applyLogSettings()
{
    BRPreferences *preferences = BRPreferences::preferences();
    const QVariant level = preferences->keyValue(BRPrefsLogLevel);
    LMLog *logger = LMLog::sharedLogger();
    logger->setLogLevel(level.isValid() ? level.toInt() : kDefaultLogLevel);
    logger->setLogToFile(switchIsOn(preferences->keyValue(BRPrefsLogToFile)));
}

} // namespace AppStartup
