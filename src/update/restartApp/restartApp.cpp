// restartApp PID BUNDLE: waits until the process PID has ended, then starts
// BUNDLE/Contents/bin/lumaro again, detached and without a shell. Installed in
// the application folder's Contents/Resources; the client starts it just
// before it quits to restart (after an update or a change of language).

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

namespace {

// The client has quit long before this; a process still running by then is not going away.
constexpr int kWaitSeconds = 60;
constexpr auto kPollPause = std::chrono::milliseconds(50);

bool parsePid(const char *text, pid_t *pid)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value <= 0 || value != pid_t(value))
        return false;
    *pid = pid_t(value);
    return true;
}

bool hasEnded(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A pidfd tells the moment the process ends; older kernels are polled.
bool waitForEnd(pid_t pid)
{
#ifdef SYS_pidfd_open
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, kWaitSeconds * 1000);
        ::close(pidfd);
        return ready > 0;
    }
    if (errno == ESRCH)
        return true;
#endif
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!hasEnded(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollPause);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    pid_t pid = 0;
    if (argc != 3 || !parsePid(argv[1], &pid) || argv[2][0] != '/') {
        std::fprintf(stderr, "usage: restartApp PROCESS-ID ABSOLUTE-BUNDLE-PATH\n");
        return 2;
    }
    if (!waitForEnd(pid)) {
        std::fprintf(stderr, "restartApp: process %d has not ended; not starting a second client\n", int(pid));
        return 1;
    }
    const std::string program = std::string(argv[2]) + "/Contents/bin/lumaro";
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the new client outlives this helper and any terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char *const arguments[] = {const_cast<char *>(program.c_str()), nullptr};
    pid_t child = 0;
    const int failed = ::posix_spawn(&child, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        std::fprintf(stderr, "restartApp: can't start %s: %s\n", program.c_str(), std::strerror(failed));
        return 1;
    }
    return 0;
}
