/*
 * Exercises LocalRunningApps, through which copies of a program find each other over a Unix socket
 * and pass on requests to activate, open files or quit. The copy that has announced itself serves
 * on the test's own thread, so the asking side runs in another thread while this one processes
 * events; blocking here instead is how a busy owner is imitated. Other tests put raw sockets on
 * either side to play silent, slow, oversized or foreign peers. Each test makes a TestHome first
 * and uses a bundle name of its own, which keeps the meeting points apart.
 */
#include "platform/linux/LocalRunningApps.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtConcurrent>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The struct starts zeroed and at most one byte less than sun_path is copied, so the name stays
// terminated. A longer path is cut, not refused.
sockaddr_un addressOf(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(qMin<qsizetype>(name.size(), sizeof(address.sun_path) - 1)));
    return address;
}

// A plain blocking client of the socket at `path`, with a time limit on each read and write.
int connectTo(const QString &path, int timeoutMs = 6000)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        // Callers can try again on -1, as when nobody listens yet.
        return -1;
    }
    // Whole seconds and the rest in microseconds: 1500 ms would give 1 s and 500000 µs.
    const timeval limit { timeoutMs / 1000, (timeoutMs % 1000) * 1000 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    return fd;
}

// True when the other end closed the connection; false when it stayed open until the limit.
bool closedByPeer(int fd)
{
    // A result of 0 is an orderly close; ECONNRESET can come instead when the peer closed with our
    // data still unread. Running into the receive limit gives EAGAIN and so false, and so does a
    // byte that arrives.
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// A later copy, in a thread of its own while this one serves: what it finds.
QList<RunningApp> laterCopyFinds(const QString &bundle)
{
    auto found = QtConcurrent::run([bundle] {
        LocalRunningApps later;
        return later.withBundle(bundle);
    });
    // Waiting on the future directly would block the thread on which the first copy answers, and
    // the later copy would find nobody. Events are processed in slices of up to 20 ms instead, for
    // 10 s at most.
    QDeadlineTimer deadline(10000);
    while (!found.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // result() would block on an unfinished future, so running out of time gives an empty list,
    // which callers see as nothing found.
    return found.isFinished() ? found.result() : QList<RunningApp> {};
}

// lstat() does not follow links, so a link to a private folder fails here. The permissions must be
// exactly 0700 and the owner this user.
bool isPrivateFolder(const QString &path)
{
    struct stat st {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
        && (st.st_mode & 0777) == 0700;
}

} // namespace

// Two copies in one process: the first announces itself, the second finds it over the socket.
class TestRunningApps : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyFindsAndActivatesTheFirst();
    void staleSocketIsTakenOver();
    void placeIsAPrivateFolder_data();
    void placeIsAPrivateFolder();
    void placeFollowsTheAccountNotHome();
    void busyOwnerKeepsThePlace();
    void answerOfAnotherUserIsNotTrusted();
    void tricklingPeerCostsOneDeadline();
    void longLineIsDropped();
    void idleConnectionIsClosed();
    void floodOfConnections();
    void ownerIsAskedToQuit();
    void programOfAnApp();
    void launchPassesArgumentsExactly();

private:
    // Runs with the environment's runtime folder put back afterwards.
    QByteArray m_runtime = qgetenv("XDG_RUNTIME_DIR");
};

void TestRunningApps::secondCopyFindsAndActivatesTheFirst()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.test");
    LocalRunningApps first;
    // Nobody has announced this bundle yet, so the search must come back empty before announce()
    // takes the place.
    QVERIFY(first.withBundle(bundle).isEmpty());
    QVERIFY(first.announce(bundle));
    QSignalSpy activated(&first, &RunningApps::activateRequested);
    QSignalSpy files(&first, &RunningApps::filesReceived);

    // The second copy asks from another thread while the first serves on this one.
    auto asked = QtConcurrent::run([bundle] {
        LocalRunningApps second;
        // The negative results tell which step went wrong: -2 if the second copy could take the
        // place too, -1 if it did not find exactly one copy. A real pid is positive.
        if (second.announce(bundle))
            return qint64(-2);
        const QList<RunningApp> found = second.withBundle(bundle);
        if (found.size() != 1)
            return qint64(-1);
        second.activate(found.first());
        second.open(found.first(), {QStringLiteral("/tmp/a b.txt")});
        return found.first().pid;
    });
    // QTRY_VERIFY processes events while it waits, and that is what lets the first copy answer.
    QTRY_VERIFY(asked.isFinished());
    QCOMPARE(asked.result(), QCoreApplication::applicationPid());
    // Compared without further waiting: both requests must have reached the first copy by the time
    // the asker is seen to be finished.
    QCOMPARE(activated.count(), 1);
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.first().first().toStringList(), QStringList{QStringLiteral("/tmp/a b.txt")});
}

void TestRunningApps::staleSocketIsTakenOver()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.stale");
    // A plain file lies where the socket belongs and nobody listens on it. Opening it for writing
    // also needs the folder to exist, and QFile does not create folders, so socketPath() must have
    // made it.
    QFile stale(LocalRunningApps::socketPath(bundle));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
}

void TestRunningApps::placeIsAPrivateFolder_data()
{
    QTest::addColumn<QString>("runtime"); // relative to the home; "-" for unset
    QTest::addColumn<int>("runtimeMode");
    QTest::addColumn<bool>("inRuntime");

    QTest::newRow("private runtime folder") << "run" << 0700 << true;
    QTest::newRow("no runtime folder") << "-" << 0 << false;
    QTest::newRow("runtime folder open to others") << "run" << 0755 << false;
    QTest::newRow("runtime folder open to the group") << "run" << 0710 << false;
    // A mode of 0 means the test creates no folder. The named one does not exist, and the place
    // under the home is expected instead.
    QTest::newRow("runtime folder missing") << "gone" << 0 << false;
    QTest::newRow("relative runtime folder") << "" << 0 << false;
}

void TestRunningApps::placeIsAPrivateFolder()
{
    QFETCH(QString, runtime);
    QFETCH(int, runtimeMode);
    QFETCH(bool, inRuntime);
    TestHome home;
    const QString runtimePath = home.file(runtime);
    if (runtime == QLatin1String("-"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray("run") : QFile::encodeName(runtimePath));
    if (runtimeMode) {
        QVERIFY(QDir().mkpath(runtimePath));
        // mkpath() is subject to the umask, so the exact mode is set separately.
        QVERIFY(::chmod(QFile::encodeName(runtimePath).constData(), mode_t(runtimeMode)) == 0);
    }

    const QString bundle = QStringLiteral("app.orlin.place");
    const QString path = LocalRunningApps::socketPath(bundle);
    const QString lock = LocalRunningApps::lockPath(bundle);
    // Put back before the first check on the results, because a failing QVERIFY returns from the
    // function at once and would leave the changed variable to later tests.
    qputenv("XDG_RUNTIME_DIR", m_runtime);
    QVERIFY(!path.isEmpty());
    const QString folder = QFileInfo(path).path();
    QCOMPARE(folder, inRuntime ? runtimePath : home.file(QStringLiteral(".cache/velmora/run")));
    QVERIFY(isPrivateFolder(folder));
    QVERIFY(!folder.startsWith(QDir::tempPath() + QStringLiteral("/velmora")));
    // The lock has to lie in the same private folder as the socket.
    QCOMPARE(QFileInfo(lock).path(), folder);
}

void TestRunningApps::placeFollowsTheAccountNotHome()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.account");
    const QString path = LocalRunningApps::socketPath(bundle);
    qputenv("HOME", QFile::encodeName(home.file(QStringLiteral("elsewhere"))));
    // With the runtime folder unchanged, a new HOME must not move the place, or two copies started
    // with different HOME values would not meet.
    QCOMPARE(LocalRunningApps::socketPath(bundle), path);

    // Without a runtime folder the place is under the account's home, whatever HOME says.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = LocalRunningApps::socketPath(bundle);
    qputenv("HOME", QFile::encodeName(home.file(QStringLiteral("third"))));
    QCOMPARE(LocalRunningApps::socketPath(bundle), fallback);
    qputenv("XDG_RUNTIME_DIR", m_runtime);

    // A folder under the home that someone opened to others is not used.
    QVERIFY(::chmod(QFile::encodeName(QFileInfo(fallback).path()).constData(), 0777) == 0);
    qunsetenv("XDG_RUNTIME_DIR");
    // The answer is kept in a variable so that the environment is restored before it is checked.
    // An empty path means that no place is offered at all.
    const QString refused = LocalRunningApps::socketPath(bundle);
    qputenv("XDG_RUNTIME_DIR", m_runtime);
    QVERIFY2(refused.isEmpty(), qPrintable(refused));
}

void TestRunningApps::busyOwnerKeepsThePlace()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.busy");
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));

    // The first copy's thread is busy (it is blocked right here) and answers nobody meanwhile: a
    // copy starting now must not take the place from under it.
    auto second = QtConcurrent::run([bundle] {
        LocalRunningApps copy;
        return copy.announce(bundle);
    });
    // Waits without processing events, so the first copy's thread cannot answer while the second
    // tries to announce itself.
    second.waitForFinished();
    QVERIFY(!second.result());
    QVERIFY(QFileInfo::exists(LocalRunningApps::socketPath(bundle)));

    // Now events are processed again, and the same first copy answers: the attempt in between did
    // not cost it its socket.
    const QList<RunningApp> found = laterCopyFinds(bundle);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().pid, QCoreApplication::applicationPid());
}

void TestRunningApps::answerOfAnotherUserIsNotTrusted()
{
    if (::getuid() != 0)
        QSKIP("needs root to answer as another user");
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.foreign");
    const QString path = LocalRunningApps::socketPath(bundle);
    const sockaddr_un address = addressOf(path);
    const QByteArray reply = "{\"ok\":true,\"pid\":4242,\"bundle\":\"app.orlin.foreign\"}\n";

    // Another user listens at the meeting point and answers every request.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Bound before the fork, while still root, since the folder is private to root. The child
    // calls listen() only after changing its user, because Linux reports to a connecting client
    // the credentials the listener had at listen().
    QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, the process may not change its
        // groups freely. _exit() ends the child without running the exit handlers inherited from
        // the test.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0
            || ::listen(listener, 8) != 0)
            ::_exit(2);
        for (;;) {
            const int peer = ::accept(listener, nullptr, nullptr);
            if (peer < 0)
                ::_exit(0);
            char buffer[512];
            if (::read(peer, buffer, sizeof(buffer)) > 0 && ::write(peer, reply.constData(), size_t(reply.size())) < 0)
                ::_exit(3);
            ::close(peer);
        }
    }
    ::close(listener);
    QVERIFY(child > 0);
    // Runs on each way out, a failed check or a skip included. The child loops in accept(), so it
    // has to be killed, and waitpid() then reaps it.
    auto stop = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });

    // It does answer…
    int fd = -1;
    // The child may not have reached listen() yet, and until then connecting is refused. A hundred
    // tries with pauses of 20 ms give it about 2 s.
    for (int i = 0; i < 100 && fd < 0; ++i) {
        fd = connectTo(path);
        if (fd < 0)
            QThread::msleep(20);
    }
    QVERIFY(fd >= 0);
    QVERIFY(::write(fd, "{\"type\":\"hello\"}\n", 17) == 17);
    char buffer[512] = {};
    // One byte less than the buffer is read, so the zero at the end still terminates the text for
    // QByteArray below.
    QVERIFY(::read(fd, buffer, sizeof(buffer) - 1) > 0);
    ::close(fd);
    QVERIFY(QByteArray(buffer).contains("4242"));

    // …but a copy of this user neither believes it nor hands it anything.
    LocalRunningApps asker;
    QVERIFY(asker.withBundle(bundle).isEmpty());
    // withBundle() returned nothing to pass on, so the target is built by hand: open() and
    // activate() must refuse the foreign listener themselves, without relying on an earlier
    // search.
    QVERIFY(!asker.open(RunningApp { 4242, bundle }, { QStringLiteral("/tmp/secret.txt") }));
    QVERIFY(!asker.activate(RunningApp { 4242, bundle }));
}

// A time limit on each read alone would start again with every byte and let this peer hold the
// asker for 27 × 300 ms, about 8 s. The limit has to cover the whole exchange.
void TestRunningApps::tricklingPeerCostsOneDeadline()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.trickle");
    const sockaddr_un address = addressOf(LocalRunningApps::socketPath(bundle));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    QVERIFY(::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0);
    QVERIFY(::listen(listener, 4) == 0);
    // A peer that sends one byte of its answer every 300 ms, for 8 s, and never a line feed.
    std::thread trickler([listener] {
        const int peer = ::accept(listener, nullptr, nullptr);
        for (int i = 0; i < 27 && peer >= 0; ++i) {
            // MSG_NOSIGNAL turns writing to an asker that hung up into an error instead of
            // SIGPIPE, which would end the test program. The error ends the loop early.
            if (::send(peer, "{", 1, MSG_NOSIGNAL) != 1)
                break;
            QThread::msleep(300);
        }
        ::close(peer);
    });

    QElapsedTimer clock;
    clock.start();
    LocalRunningApps asker;
    const QList<RunningApp> found = asker.withBundle(bundle);
    // Taken before the join, which may wait for the trickler to finish its current pause.
    const qint64 took = clock.elapsed();
    ::shutdown(listener, SHUT_RDWR);
    // If the asker never connected, the thread is still in accept(); the shutdown above wakes it,
    // or the join would not return.
    trickler.join();
    ::close(listener);
    QVERIFY(found.isEmpty());
    // The extra 500 ms allow for scheduling around the deadline.
    QVERIFY2(took < LocalRunningApps::exchangeMs + 500, qPrintable(QString::number(took)));
}

void TestRunningApps::longLineIsDropped()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.long");
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
    QSignalSpy files(&first, &RunningApps::filesReceived);
    const QString path = LocalRunningApps::socketPath(bundle);

    // 2 MiB of a request with no line feed: the running copy hangs up after the first MiB.
    auto dropped = QtConcurrent::run([path] {
        const int fd = connectTo(path);
        // Thirty-two chunks of 64 KiB make the 2 MiB.
        const QByteArray chunk(64 * 1024, 'x');
        bool ended = false;
        for (int i = 0; i < 32 && !ended; ++i)
            ended = ::send(fd, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) < 0 && errno != EAGAIN;
        // EAGAIN from a send is only its time limit and does not count as hanging up. If no send
        // failed otherwise, the close is looked for by reading.
        ended = ended || closedByPeer(fd);
        ::close(fd);
        return ended;
    });
    QTRY_VERIFY_WITH_TIMEOUT(dropped.isFinished(), 15000);
    QVERIFY(dropped.result());
    QCOMPARE(files.count(), 0);
    // Dropping one connection must not stop the service: a later copy still gets its answer from
    // the first.
    QCOMPARE(laterCopyFinds(bundle).size(), 1);
}

void TestRunningApps::idleConnectionIsClosed()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.idle");
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
    const QString path = LocalRunningApps::socketPath(bundle);

    // Started before the connection exists, so the measured time cannot be shorter than the
    // connection's life.
    QElapsedTimer clock;
    clock.start();
    auto closed = QtConcurrent::run([path] {
        // The client waits 3 s longer than the owner's idle limit, so a connection that stays open
        // shows as a timeout and gives false. The wait below is 2 s longer still.
        const int fd = connectTo(path, LocalRunningApps::idleMs + 3000);
        const bool ended = closedByPeer(fd);
        ::close(fd);
        return ended;
    });
    QTRY_VERIFY_WITH_TIMEOUT(closed.isFinished(), LocalRunningApps::idleMs + 5000);
    QVERIFY(closed.result());
    // Closing too early is wrong as well; 200 ms are allowed for imprecise timers.
    QVERIFY(clock.elapsed() >= LocalRunningApps::idleMs - 200);
}

void TestRunningApps::floodOfConnections()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.flood");
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
    const QString path = LocalRunningApps::socketPath(bundle);

    // Forty connections that say nothing: only the newest few are kept open.
    QList<int> flood;
    // The loop processes no events, so the first copy accepts none of these meanwhile and its
    // listen queue has to hold them.
    for (int i = 0; i < 40; ++i) {
        const int fd = connectTo(path);
        QVERIFY(fd >= 0);
        flood << fd;
    }
    const auto stillOpen = [&flood] {
        int open = 0;
        for (const int fd : std::as_const(flood)) {
            char byte;
            // Without blocking, EAGAIN means open with nothing to read, while 0 means the owner
            // closed it. Only the former is counted.
            if (::recv(fd, &byte, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN)
                ++open;
        }
        return open;
    };
    QTRY_VERIFY2(stillOpen() <= LocalRunningApps::maxConnections, qPrintable(QString::number(stillOpen())));

    // A later copy still finds the running one.
    const QList<RunningApp> found = laterCopyFinds(bundle);
    // Closed before the comparisons, since a failing one returns and would leave the descriptors
    // open.
    for (const int fd : std::as_const(flood))
        ::close(fd);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().pid, QCoreApplication::applicationPid());
}

void TestRunningApps::ownerIsAskedToQuit()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.quitter");
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
    QSignalSpy asked(&first, &RunningApps::terminateRequested);
    const qint64 pid = QCoreApplication::applicationPid();

    // A request naming another process reaches nobody.
    auto wrong = QtConcurrent::run([bundle, pid] {
        LocalRunningApps second;
        // The bundle is right, so the request goes to the real owner's meeting point. The
        // differing pid alone must make it fail.
        return second.terminate(RunningApp { pid + 1, bundle });
    });
    QTRY_VERIFY(wrong.isFinished());
    QVERIFY(!wrong.result());
    QCOMPARE(asked.count(), 0);

    auto right = QtConcurrent::run([bundle, pid] {
        LocalRunningApps second;
        return second.terminate(RunningApp { pid, bundle });
    });
    QTRY_VERIFY(right.isFinished());
    QVERIFY(right.result());
    // Waits for the signal, which may come after the asker has its reply. Here it is only
    // recorded, so the test process goes on.
    QTRY_COMPARE(asked.count(), 1);
}

void TestRunningApps::programOfAnApp()
{
    TestHome home;
    const QString app = home.file(QStringLiteral("Apps/Тест.app"));
    QVERIFY(QDir().mkpath(app + QStringLiteral("/Contents/MacOS")));
    // Rewrites the whole Info.plist on each call, so one app folder can be tried with several
    // executable names.
    const auto plist = [&app](const QByteArray &exe) {
        QFile file(app + QStringLiteral("/Contents/Info.plist"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                   "<key>CFBundleExecutable</key><string>"
            + exe + "</string></dict></plist>");
    };
    const QString program = app + QStringLiteral("/Contents/MacOS/run");
    QFile file(program);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();

    plist("run");
    QCOMPARE(LocalRunningApps::program(app), QString()); // not executable yet
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    QCOMPARE(LocalRunningApps::program(app), program);
    // Given the executable itself instead of an app folder, program() returns that path unchanged.
    QCOMPARE(LocalRunningApps::program(program), program);
    // From Contents/MacOS three steps up lead out of the app into its parent folder, and such a
    // name gives an empty result.
    plist("../../../bin/sh");
    QCOMPARE(LocalRunningApps::program(app), QString());
    // This would name the Contents folder, which exists but is not a program.
    plist("..");
    QCOMPARE(LocalRunningApps::program(app), QString());
    QCOMPARE(LocalRunningApps::program(home.file(QStringLiteral("missing.app"))), QString());
}

void TestRunningApps::launchPassesArgumentsExactly()
{
    TestHome home;
    const QString script = home.file(QStringLiteral("record"));
    const QString out = home.file(QStringLiteral("args"));
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A bar follows each argument, so "a b", an empty text and "--x" give "a b|", "|" and "--x|".
    // Splitting at the space or losing the empty argument would change the recorded text.
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"" + QFile::encodeName(out) + "\"\n");
    file.close();
    QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    LocalRunningApps apps;
    QVERIFY(apps.launch(script, { QStringLiteral("a b"), QString(), QStringLiteral("--x") }));
    // The shell creates the file before the loop prints into it, so the size is awaited and not
    // mere existence.
    QTRY_VERIFY(QFileInfo(out).size() > 0);
    QFile result(out);
    QVERIFY(result.open(QIODevice::ReadOnly));
    QCOMPARE(result.readAll(), QByteArray("a b||--x|"));
    // A program that does not exist must be reported by the return value.
    QVERIFY(!apps.launch(home.file(QStringLiteral("nothing")), {}));
}

QTEST_GUILESS_MAIN(TestRunningApps)
#include "tst_runningapps.moc"
