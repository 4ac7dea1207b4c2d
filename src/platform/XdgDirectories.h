#pragma once

#include <QString>

// The user's base folders as the XDG base-directory rules define them: the
// variable when it holds an absolute path, else the default under HOME (a
// relative value is ignored).
namespace xdg {
QString configHome();
QString cacheHome();
// The user's Pictures folder as the desktop names it (user-dirs.dirs, in
// the user's language); the home folder when that folder does not exist.
QString picturesFolder();
} // namespace xdg
