#pragma once

namespace AppStartup {
// Creates the settings store, which registers the default settings, builds
// the bundle dictionary and answers the helper classes' configuration
// questions from then on; then applies the log settings and keeps them
// applied when they change. Main thread, once, after the application object.
void startPreferences();
// Applies the user's log level and log file switch to the shared logger.
void applyLogSettings();
} // namespace AppStartup
