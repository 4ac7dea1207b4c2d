#pragma once

#include <QString>

// Parts of the program that pull in many libraries of their own (older
// picture formats, camera video and sounds) are modules, loaded when first
// needed instead of at start-up. A module sits in the application folder's
// "lib" beside "bin"; a build with tests also knows the folder it built them in.
namespace modules {

// The address of the entry point `symbol` of the module `fileName`, loaded on
// the first call and kept for the run; null (with `failure` set) when the
// module is missing or cannot be loaded. Any thread.
void *entryPoint(const QString &fileName, const char *symbol, QString *failure);

// The table of functions that the entry point `symbol` (taking nothing) hands
// out, when its `version` is the `Functions::Version` of this build; null
// with `failure` set otherwise.
template <typename Functions>
const Functions *functionTable(const QString &fileName, const char *symbol, QString *failure)
{
    using Entry = const Functions *(*)();
    const auto entry = reinterpret_cast<Entry>(entryPoint(fileName, symbol, failure));
    const Functions *found = entry ? entry() : nullptr;
    if (found && found->version == Functions::Version)
        return found;
    if (found && failure)
        *failure = QStringLiteral("%1 is of another build").arg(fileName);
    return nullptr;
}

} // namespace modules
