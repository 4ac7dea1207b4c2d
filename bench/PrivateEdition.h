#pragma once

// A home and an empty edition of the benchmark's own, so that a run reads
// and writes no user's settings.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include "core/BRPreferences.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"

namespace privateedition {

// Points HOME and the XDG folders at home, makes the edition there the
// main bundle and starts the settings afresh; false when it cannot be written.
inline bool useEditionIn(const QTemporaryDir &home)
{
    for (const char *variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qputenv(variable, home.path().toUtf8());
    QDir().mkpath(home.path() + QStringLiteral("/Edition/Contents/Resources"));
    QFile info(home.path() + QStringLiteral("/Edition/Contents/Info.plist"));
    if (!info.open(QIODevice::WriteOnly))
        return false;
    info.write(PropertyList::toXml(QVariantMap{{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.lumaro.bench")},
                                               {QStringLiteral("CFBundleExecutable"), QStringLiteral("Lumaro")}}));
    info.close();
    Bundle::setMainBundlePath(home.path() + QStringLiteral("/Edition"));
    BRPreferences::resetForTests();
    return true;
}

} // namespace privateedition
