#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Starts the program anew, as a language change or an update needs. Main thread only.
class LMRestart
{
public:
    // Answers whether the application may quit now (it may ask the user to save).
    using QuitCheck = std::function<bool()>;
    static void setQuitCheck(QuitCheck check);

    struct Command
    {
        QString program;
        QStringList arguments;
    };
    // The bundle's "restartApp" helper with this process's id and the bundle
    // path when the edition has one, else the program itself.
    static Command restartCommand();

    // Asks the quit check until it agrees (giving up after a few refusals),
    // starts restartCommand() detached, without a shell, and ends the event
    // loop with status 0 (the program ends once control is back in it).
    // Returns false, with the program going on, when it may not quit or the
    // start failed.
    static bool restartClient();
};
