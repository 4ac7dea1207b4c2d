#pragma once

class QMainWindow;

namespace AppStartup {
// Applies the user's log settings and keeps them applied when they change.
void applyLogSettings();
// The main window of the run (owned by the caller).
QMainWindow *createMainWindow();
} // namespace AppStartup
