#include "Parcelo/main/engine/Shell.h"

#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for the child until the deadline; false when it is still running then.
bool reap(pid_t pid, Clock::time_point deadline)
{
    for (int pause = 1;; pause = std::min(pause * 2, 50)) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= deadline)
            return false;
        usleep(useconds_t(pause) * 1000);
    }
}

} // namespace

namespace Shell {

QString run(const QString &path, const QStringList &arguments, std::chrono::milliseconds timeout)
{
    // The tools work on the same preference files as the app: what the app wrote must be on disk
    // before one starts.
    UserDefaults::synchronizeAll();

    const QByteArray program = QFile::encodeName(path);
    QList<QByteArray> encoded { program };
    for (const QString &argument : arguments)
        encoded << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that tools started at the same time by other threads do not inherit
    // this pipe and keep it open.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    // A session of its own makes the tool the leader of a process group that also holds its
    // children, so that a time-out can end them all.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The app ignores SIGPIPE, and an ignored signal stays ignored across exec: the tool gets
    // the default back, so that writing into a closed pipe ends it as it would from a shell.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        return {};
    }

    // Read to the end of the output first, then wait for the exit. Only the first keptOutput
    // bytes are kept; the rest is read and dropped, so that a tool that prints without end
    // neither grows the app nor blocks on a full pipe before its time-out.
    const Clock::time_point deadline = Clock::now() + timeout;
    QByteArray output;
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        pollfd p { fds[0], POLLIN, 0 };
        const int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            break;
        }
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (output.size() < keptOutput)
            output.append(buffer, std::min<qsizetype>(n, keptOutput - output.size()));
    }
    close(fds[0]);

    if (timedOut || !reap(pid, deadline)) {
        // The whole group goes: a child of the tool may be the one holding the pipe open.
        kill(-pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        return {};
    }
    return QString::fromUtf8(output);
}

} // namespace Shell
