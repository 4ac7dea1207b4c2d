/*
 * Loads the media module's function table once and hands the same pointer to later callers.
 */
#include "capture/LMMedia.h"

#include "capture/media/LMMediaModule.h"
#include "helpers/LMLog.h"
#include "platform/Modules.h"

#include <mutex>

namespace lmmedia {

const LMMediaFunctions *functions()
{
    static const LMMediaFunctions *loaded = nullptr;
    static std::once_flag once;
    // Simultaneous first callers wait here; a failed load is remembered as null and not retried.
    std::call_once(once, [] {
        QString failure;
        loaded = modules::functionTable<LMMediaFunctions>(QStringLiteral("lumaro_media.so"), LUMARO_MEDIA_ENTRY, &failure);
        if (!loaded)
            LMLogError("Camera video and sounds cannot be loaded: %@", failure);
    });
    return loaded;
}

} // namespace lmmedia
