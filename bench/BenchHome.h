#pragma once

// A home of the benchmark's own for settings and caches, and offscreen
// windows, so that a run touches no user's files and needs no display.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace benchhome {

// Call before the application object is made.
inline void useHomeIn(const QTemporaryDir &home)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
}

} // namespace benchhome
