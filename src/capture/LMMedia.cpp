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
    std::call_once(once, [] {
        QString failure;
        using Entry = const LMMediaFunctions *(*)();
        const auto entry = reinterpret_cast<Entry>(
            modules::entryPoint(QStringLiteral("lumaro_media.so"), LUMARO_MEDIA_ENTRY, &failure));
        const LMMediaFunctions *found = entry ? entry() : nullptr;
        if (found && found->version == LMMediaFunctions::Version)
            loaded = found;
        else
            LMLogError("Camera video and sounds cannot be loaded: %@",
                       found ? QStringLiteral("the module is of another build") : failure);
    });
    return loaded;
}

} // namespace lmmedia
