#include "Velmora/core/Run.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a child asked to end may take before it is forced to.
constexpr std::chrono::milliseconds grace { 1000 };

// The longest time-out taken as given; anything longer is as good as no limit and would
// overflow the clock.
constexpr double longestTimeout = 1.0e7;

int msUntil(Clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left + 1, 0, 60 * 60 * 1000));
}

// The time-out guard, armed before the child starts: at the deadline the child's group is asked
// to end, a grace later it is killed.
class Guard
{
public:
    explicit Guard(double timeout)
    {
        const double seconds = timeout > 0 ? std::min(timeout, longestTimeout) : 0.0;
        m_deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    void attach(pid_t group) { m_group = group; }

    // Acts on a deadline that has passed; gives the milliseconds to the next one, or -1 once the
    // group has been killed and there is nothing left to wait for.
    int check()
    {
        const Clock::time_point now = Clock::now();
        if (!m_asked && now >= m_deadline) {
            kill(-m_group, SIGTERM);
            m_asked = true;
            m_forceAt = now + grace;
        }
        if (m_asked && !m_killed && now >= m_forceAt) {
            kill(-m_group, SIGKILL);
            m_killed = true;
        }
        if (m_killed)
            return -1;
        return msUntil(m_asked ? m_forceAt : m_deadline);
    }

    bool fired() const { return m_asked; }

private:
    pid_t m_group = -1;
    Clock::time_point m_deadline;
    Clock::time_point m_forceAt;
    bool m_asked = false;
    bool m_killed = false;
};

// A write into a pipe whose reader has gone raises SIGPIPE in the writing thread, which would end
// the whole caller. While this lives the signal is blocked in this thread, and one raised by our
// own writes is taken off again before the old mask comes back.
class SigpipeShield
{
public:
    SigpipeShield()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        m_pendingBefore = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_old);
    }
    ~SigpipeShield()
    {
        sigset_t pending;
        sigpending(&pending);
        if (!m_pendingBefore && sigismember(&pending, SIGPIPE) == 1) {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec now { 0, 0 };
            while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) { }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigpipeShield(const SigpipeShield &) = delete;
    SigpipeShield &operator=(const SigpipeShield &) = delete;

private:
    sigset_t m_old;
    bool m_pendingBefore = false;
};

// The children of the runs still going, each the leader of a process group of its own, so that
// the application's end can end them. A child stays listed until its run has seen it end and
// before it is reaped: while listed its id cannot pass to another process, so a signal to its
// group never reaches a stranger.
struct Children {
    std::mutex lock;
    std::vector<pid_t> running;
    bool closing = false; // the application quits: no more children
    pid_t owner = getpid(); // a forked copy of this process has no children of these
    std::atomic<QCoreApplication *> hooked { nullptr };
};

Children &children()
{
    // Never destroyed: a run on another thread may still end while the process exits.
    static auto *made = new Children;
    return *made;
}

void forget(pid_t pid)
{
    Children &c = children();
    const std::lock_guard<std::mutex> locker(c.lock);
    c.running.erase(std::remove(c.running.begin(), c.running.end(), pid), c.running.end());
}

// Ties the children's end to the application's: its event loop ending and the process exiting.
void hookQuit()
{
    static const bool atExit = [] {
        std::atexit([] { VLRun::endAll(std::chrono::milliseconds(0)); });
        return true;
    }();
    (void)atExit;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && children().hooked.exchange(app) != app)
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { VLRun::endAll(VLRun::quitGrace); });
}

// A line feed before the last byte starts the kept tail after it; without one the last line is
// longer than the tail, which then starts at the first whole character.
void keepLastLines(QByteArray &bytes, qsizetype kept)
{
    if (bytes.size() <= kept)
        return;
    const qsizetype from = bytes.size() - kept - 1; // the byte before the tail tells whether it starts a line
    const qsizetype feed = bytes.indexOf('\n', from);
    qsizetype start = bytes.size() - kept;
    if (feed >= 0 && feed < bytes.size() - 1) {
        start = feed + 1;
    } else {
        for (int i = 0; i < 3 && start < bytes.size() && (uchar(bytes.at(start)) & 0xC0) == 0x80; ++i)
            ++start;
    }
    bytes.remove(0, start);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

int exitCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return 1;
}

VLRun::Out notStarted(const QString &program, int error)
{
    VLRun::Out out;
    out.code = 127;
    out.text = program + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    return out;
}

} // namespace

namespace VLRun {

Out run(const QString &program, const QStringList &arguments, const std::optional<QString> &input, double timeout,
    qsizetype kept, Errors errors, const Environment &environment, Keep keep)
{
    // The deadline runs from the call, so that a slow start counts against it too.
    Guard guard(timeout);
    hookQuit();
    kept = std::max<qsizetype>(kept, 0);

    const QByteArray path = QFile::encodeName(program);
    QList<QByteArray> encoded { path };
    for (const QString &argument : arguments)
        encoded << argument.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : encoded)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The inherited environment with the caller's changes: a changed name is dropped from what is
    // inherited and, when it has a value, added anew.
    QList<QByteArray> variables;
    for (char **entry = environ; *entry; ++entry) {
        const QByteArray variable(*entry);
        const qsizetype equals = variable.indexOf('=');
        const QString name = QString::fromLocal8Bit(equals < 0 ? variable : variable.left(equals));
        if (!environment.contains(name))
            variables << variable;
    }
    for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
        if (it.value())
            variables << it.key().toLocal8Bit() + '=' + it.value()->toLocal8Bit();
    }
    std::vector<char *> envp;
    for (QByteArray &v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);

    // Close-on-exec, so that children started at the same time by other threads do not inherit
    // these pipes and keep them open.
    int output[2] = { -1, -1 };
    int feed[2] = { -1, -1 };
    if (pipe2(output, O_CLOEXEC) != 0)
        return notStarted(program, errno);
    if (input && pipe2(feed, O_CLOEXEC) != 0) {
        const int error = errno;
        closeFd(output[0]);
        closeFd(output[1]);
        return notStarted(program, error);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    if (errors == Errors::discarded)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // Whatever else the caller has open (sockets, lock files, other pipes) stays out of the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    // A session of its own makes the child the leader of a process group that also holds its
    // children, so that a time-out can end them all.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A caller that ignores SIGPIPE would pass that on across exec: the child gets the default
    // back, so that writing into a closed pipe ends it as it would from a shell.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int failed = ECANCELED;
    {
        // Started and listed in one step, so that the application's end cannot fall between.
        Children &c = children();
        const std::lock_guard<std::mutex> locker(c.lock);
        if (!c.closing) {
            failed = posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), envp.data());
            if (failed == 0)
                c.running.push_back(pid);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeFd(output[1]);
    closeFd(feed[0]);
    if (failed != 0) {
        // Nothing started, so the guard has nothing to end: it is dropped unfired.
        closeFd(output[0]);
        closeFd(feed[1]);
        return notStarted(program, failed);
    }
    guard.attach(pid);

    Out out;
    out.started = true;
    QByteArray bytes;
    const QByteArray feedBytes = input ? input->toUtf8() : QByteArray();
    qsizetype written = 0;
    if (feed[1] >= 0) {
        fcntl(feed[1], F_SETFL, fcntl(feed[1], F_GETFL) | O_NONBLOCK);
        if (feedBytes.isEmpty())
            closeFd(feed[1]);
    }

    // The input is written while the output is read, so that neither side can block the other
    // on a full pipe; both end at the guard's deadline at the latest.
    {
        SigpipeShield shield;
        char buffer[8192];
        while (output[0] >= 0 || feed[1] >= 0) {
            const int wait = guard.check();
            if (wait < 0)
                break; // killed: whatever still holds a pipe is outside the child's group
            pollfd fds[2];
            nfds_t count = 0;
            if (output[0] >= 0)
                fds[count++] = pollfd { output[0], POLLIN, 0 };
            if (feed[1] >= 0)
                fds[count++] = pollfd { feed[1], POLLOUT, 0 };
            const int ready = poll(fds, count, wait);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            for (nfds_t i = 0; i < count; ++i) {
                if (fds[i].revents == 0)
                    continue;
                if (fds[i].fd == output[0]) {
                    const ssize_t n = read(output[0], buffer, sizeof buffer);
                    if (n < 0 && (errno == EINTR || errno == EAGAIN))
                        continue;
                    if (n <= 0) {
                        closeFd(output[0]);
                        continue;
                    }
                    if (keep == Keep::first) {
                        if (bytes.size() < kept)
                            bytes.append(buffer, std::min<qsizetype>(n, kept - bytes.size()));
                    } else {
                        bytes.append(buffer, n);
                        // Cut back now and then, to the tail and the byte before it, so that
                        // dropping costs little per byte read.
                        if (kept < unlimited / 4 && bytes.size() > 2 * kept + 2 + qsizetype(sizeof buffer))
                            bytes.remove(0, bytes.size() - kept - 1);
                    }
                } else {
                    const ssize_t n = write(feed[1], feedBytes.constData() + written,
                        size_t(std::min<qsizetype>(feedBytes.size() - written, 65536)));
                    if (n < 0 && (errno == EINTR || errno == EAGAIN))
                        continue;
                    if (n < 0) {
                        // The child closed its input: the rest of it is not wanted.
                        closeFd(feed[1]);
                        continue;
                    }
                    written += n;
                    if (written >= feedBytes.size())
                        closeFd(feed[1]);
                }
            }
        }
        closeFd(output[0]);
        closeFd(feed[1]);
    }

    // The status is read only when waitpid gives it: a host that ignores SIGCHLD has the system
    // reap its children, and then there is no status to read at all. The child's end is first
    // seen without reaping it, so that it leaves the list while its id is still its own.
    bool ended = false;
    for (int pause = 1;;) {
        siginfo_t info {};
        const int seen = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (seen == 0 && info.si_pid == pid) {
            ended = true;
            break;
        }
        if (seen < 0 && errno != EINTR)
            break;
        const int wait = guard.check();
        if (wait < 0) {
            int result;
            while ((result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) { }
            ended = result == 0;
            break;
        }
        usleep(useconds_t(std::min(pause, wait)) * 1000);
        pause = std::min(pause * 2, 50);
    }
    forget(pid);
    int status = 0;
    bool statusRead = false;
    if (ended) {
        pid_t reaped;
        while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) { }
        statusRead = reaped == pid;
    }
    // A child that ended in time is never signalled; a grandchild that outlived it and held the
    // output open past the deadline was, with the rest of the group.
    out.timedOut = guard.fired();
    out.code = statusRead ? exitCode(status) : unreadStatus;
    if (keep == Keep::lastLines)
        keepLastLines(bytes, kept);
    out.text = QString::fromUtf8(bytes);
    return out;
}

void endAll(std::chrono::milliseconds grace)
{
    Children &c = children();
    if (getpid() != c.owner)
        return;
    {
        const std::lock_guard<std::mutex> locker(c.lock);
        c.closing = true;
        for (const pid_t group : c.running)
            kill(-group, SIGTERM);
    }
    // Each run takes its child off the list once it has ended.
    const auto forceAt = Clock::now() + grace;
    while (Clock::now() < forceAt) {
        {
            const std::lock_guard<std::mutex> locker(c.lock);
            if (c.running.empty())
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::lock_guard<std::mutex> locker(c.lock);
    for (const pid_t group : c.running)
        kill(-group, SIGKILL);
}

} // namespace VLRun
