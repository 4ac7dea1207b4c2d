/*
 * Looks up a function in a shared library, trying the "lib" copy before any build-folder copy, and
 * reports the last failure if neither yields it.
 */
#include "platform/Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace modules {

void *entryPoint(const QString &fileName, const char *symbol, QString *failure)
{
    // Resolves the link to the real binary, so "../lib/" is right even when the program starts
    // through a symlink.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QStringList paths{QFileInfo(program).dir().filePath(QStringLiteral("../lib/") + fileName)};
#ifdef LUMARO_BUILD_MODULE_DIR
    paths << QStringLiteral(LUMARO_BUILD_MODULE_DIR "/") + fileName;
#endif
    QString reason = QStringLiteral("%1 not found").arg(fileName);
    for (const QString &path : std::as_const(paths)) {
        // An absent path leaves the reason alone, so an earlier load error survives.
        if (!QFileInfo::exists(path))
            continue;
        // dlopen counts its loads: a module asked for again is the one already loaded.
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            reason = QString::fromLocal8Bit(dlerror());
            continue;
        }
        // The handle stays open, which keeps the returned address valid.
        if (void *entry = dlsym(handle, symbol))
            return entry;
        reason = QStringLiteral("%1 has no entry point %2").arg(path, QString::fromLatin1(symbol));
    }
    if (failure)
        *failure = reason;
    return nullptr;
}

} // namespace modules
