/*
 * Reads a few old picture formats through a library loaded at run time. The extension is first
 * turned into a format name; only a known one makes module() load the library, and the calls then
 * go through the function table it returns. An unknown extension or a library that would not load
 * gives false, an invalid size or a null image.
 */
#include "images/LMMagickCodec.h"

#include "helpers/LMLog.h"
#include "images/magick/LMMagickModule.h"
#include "platform/Modules.h"

#include <mutex>

namespace magickcodec {
namespace {

const QString kMagickModuleName = QStringLiteral("lumaro_magick.so");

// The library's name of the format: a QuickDraw picture has no signature
// to find it by, so the extension names it.
const char *formatForExtension(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("pict") || lower == QLatin1String("pct") || lower == QLatin1String("pic"))
        return "PICT";
    if (lower == QLatin1String("fpx"))
        return "FPX";
    // Null stops the callers before module(), so other extensions do not cause the library to be
    // loaded.
    return nullptr;
}

// Loaded once, on the first picture that needs it; kept for the run.
const LMMagickFunctions *module()
{
    static const LMMagickFunctions *functions = nullptr;
    static std::once_flag once;
    // Concurrent first callers wait here for one load. A failure leaves functions null and is not
    // retried, so it is logged once.
    std::call_once(once, [] {
        QString failure;
        functions = modules::functionTable<LMMagickFunctions>(kMagickModuleName, LUMARO_MAGICK_ENTRY, &failure);
        if (!functions)
            LMLogError("The reader of older picture formats cannot be loaded: %@", failure);
    });
    return functions;
}

} // namespace

bool readsExtension(const QString &extension)
{
    const char *format = formatForExtension(extension);
    const LMMagickFunctions *functions = format ? module() : nullptr;
    return functions && functions->readsFormat(format);
}

QSize size(const QByteArray &data, const QString &extension)
{
    const char *format = formatForExtension(extension);
    // Empty data are turned away before the library is touched.
    const LMMagickFunctions *functions = format && !data.isEmpty() ? module() : nullptr;
    return functions ? functions->size(data, format) : QSize();
}

QImage decode(const QByteArray &data, const QString &extension, QString *errorText)
{
    const char *format = formatForExtension(extension);
    const LMMagickFunctions *functions = format && !data.isEmpty() ? module() : nullptr;
    if (!functions) {
        if (errorText)
            *errorText = QStringLiteral("no reader for “%1” files").arg(extension);
        return {};
    }
    return functions->decode(data, format, errorText);
}

} // namespace magickcodec
