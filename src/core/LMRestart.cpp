#include "core/LMRestart.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "helpers/LMLog.h"
#include "platform/Bundle.h"
#include "platform/MainThread.h"

namespace {
const QString kRestartHelper = QStringLiteral("restartApp");

std::mutex g_mutex;
LMRestart::QuitCheck g_quitCheck;

bool mayQuit()
{
    LMRestart::QuitCheck check;
    {
        std::lock_guard lock(g_mutex);
        check = g_quitCheck;
    }
    // Asked once: a refusal is the user's answer (or a state asking again would not change),
    // and an installed update simply takes effect at the next start.
    return !check || check();
}
} // namespace

void LMRestart::setQuitCheck(QuitCheck check)
{
    std::lock_guard lock(g_mutex);
    g_quitCheck = std::move(check);
}

LMRestart::Command LMRestart::restartCommand()
{
    const Bundle &bundle = Bundle::main();
    const QString helper = bundle.pathForResource(kRestartHelper);
    if (!helper.isEmpty() && QFileInfo(helper).isExecutable())
        return {helper, {QString::number(QCoreApplication::applicationPid()), bundle.bundlePath()}};
    return {bundle.executablePath(), {}};
}

bool LMRestart::restartClient()
{
    // 1. Only restart when the program may quit.
    if (!mayQuit()) {
        LMLogWarn("restart cancelled: the application may not quit now");
        return false;
    }
    // 2. Settings are written as they change; nothing waits to be saved.
    // 3. Find the command that restarts us.
    const Command command = restartCommand();
    LMLogWarn("my process id is: %d; my bundle path is: %@", QCoreApplication::applicationPid(),
              Bundle::main().bundlePath());
    std::fprintf(stderr, "%s\n", qPrintable(command.program));
    // 4. An argument list, never a shell command line.
    if (!QProcess::startDetached(command.program, command.arguments)) {
        LMLogError("can't start %@", command.program);
        return false;
    }
    // 5. Quit.
    platform::quitApplication(0);
    return true;
}
