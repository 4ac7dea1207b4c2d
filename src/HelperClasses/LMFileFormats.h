#pragma once

#include <QString>

// Where the system's data files, caches and temporary files live.
class LMFileFormats
{
public:
    // $XDG_CACHE_HOME/Lumaro, plus a sub-folder named by the bundle key
    // "operatorLocaleOverride" when that is set; created on demand.
    static QString cachesDirectory();
};
