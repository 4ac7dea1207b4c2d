#pragma once

#include <QString>

// The user's base folders as the XDG base-directory rules define them: the
// variable when it holds an absolute path, else the default under HOME (a
// relative value is ignored).
namespace xdg {
QString configHome();
QString cacheHome();
} // namespace xdg
