#pragma once

// Shared set-up of the fuzz targets: a private home (no reader may touch the
// user's settings or pictures), a quiet log (the readers log every damaged
// input, which would slow the runs to a crawl), an application object for the
// readers that need one, and input files for the readers that take a path.

#include "helpers/LMLog.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QString>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <sys/stat.h>

namespace fuzzsupport {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The source tree the target was built from: its seeds and the demo
// edition's data, found the same from any working folder.
inline QString sourceRoot()
{
    return QStringLiteral(LUMARO_FUZZ_SOURCE_ROOT);
}

inline QTemporaryDir &home()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/lumaro-fuzz-XXXXXX"));
    return dir;
}

// The private home and the quiet log, for targets that make their own application object.
inline void setUpEnvironment()
{
    const QByteArray root = QFile::encodeName(home().path());
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "TMPDIR"}) {
        const QByteArray path = root + '/' + name;
        QDir().mkpath(QFile::decodeName(path));
        setenv(name, path.constData(), 1);
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!qEnvironmentVariableIsSet("LUMARO_FUZZ_LOG")) {
        LMLog::sharedLogger()->setLogLevel(0);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    }
}

// Call from LLVMFuzzerInitialize. Set LUMARO_FUZZ_LOG=1 to see the readers' log.
inline void setUp(int *argc, char ***argv)
{
    setUpEnvironment();
    // Text elements measure their fonts, which needs the (offscreen) GUI.
    static QGuiApplication app(*argc, *argv);
}

// Writes data to a file of the private home named name; its path.
inline QString writeInput(const QByteArray &data, const QString &name)
{
    const QString path = home().path() + u'/' + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(data);
    return path;
}

// Lays in folder (made when missing) the files a customer may be handed in
// place of a document or a picture, under the names seeds give them: a named
// pipe ("pipe.*"), a link to /dev/zero ("zero.*") and a folder ("folder.*"),
// each with every extension given. A seed cannot be such a file itself; it
// names one. A file above the readers' bounds is left out: a seed that large
// would be read whole by the fuzzer before any reader saw it.
inline void layHostileFiles(const QString &folder, const QStringList &extensions)
{
    QDir().mkpath(folder);
    for (const QString &extension : extensions) {
        const QString pipe = folder + QStringLiteral("/pipe.") + extension;
        if (!QFileInfo::exists(pipe) && ::mkfifo(QFile::encodeName(pipe).constData(), 0600) != 0)
            std::abort();
        QFile::link(QStringLiteral("/dev/zero"), folder + QStringLiteral("/zero.") + extension);
        QDir().mkpath(folder + QStringLiteral("/folder.") + extension);
    }
}

} // namespace fuzzsupport
