/*
 * Builds the cache folder path anew on each call and tries to create it.
 */
#include "HelperClasses/LMFileFormats.h"

#include "HelperClasses/LMConfiguration.h"

#include <QDir>

QString LMFileFormats::cachesDirectory()
{
    QString base = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset and an empty variable both lead to ~/.cache.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.cache");
    QString path = base + QStringLiteral("/Lumaro");
    QDir().mkpath(path);
    const QString override = LMConfiguration::shared()->bundleKeyValue(QStringLiteral("operatorLocaleOverride")).toString();
    if (!override.isEmpty()) {
        path += u'/' + override;
        // mkdir() adds one level only; its parent comes from mkpath().
        QDir().mkdir(path);
    }
    return path;
}
