#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/AgentServer.h"
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"
#include "agent/AgentHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// What the agent holds for its peers before any key is checked: unfinished lines of many
// connections together, idle connections, and the reply to a large read. Floods are sent from
// threads of this test; where the agent runs as a program of its own, its memory is capped or
// measured from outside.

namespace {

constexpr qint64 floodBytes = qint64(600) << 20;
constexpr int floodConnections = 32;

int connectTo(const QString &socket)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = VLUnixSocket::address(socket);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

void setTimeouts(int fd, int seconds)
{
    const timeval limit { seconds, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

// What this process has resident, in bytes.
qint64 residentBytes()
{
    const QList<QByteArray> pages = readFile(QStringLiteral("/proc/self/statm")).split(' ');
    return pages.size() > 1 ? pages.at(1).toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

// Keyless connections, each sending up to `bytes` without a line feed until the agent closes it.
// `enough` is asked between blocks; once it says so, every sender stops. Returns how many
// connections were made.
int flood(const QString &socket, int connections, qint64 bytes, const std::function<bool()> &enough = {})
{
    std::atomic<int> made { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> senders;
    for (int i = 0; i < connections; ++i) {
        senders.emplace_back([&] {
            const int fd = connectTo(socket);
            if (fd < 0)
                return;
            ++made;
            setTimeouts(fd, 30);
            const QByteArray block(1 << 20, 'x');
            for (qint64 sent = 0; sent < bytes && !stop;) {
                if (enough && enough())
                    stop = true;
                const ssize_t n = ::send(fd, block.constData(), size_t(block.size()), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            ::close(fd);
        });
    }
    for (std::thread &sender : senders)
        sender.join();
    return made;
}

// What a ping says: empty when the agent answered "ok", else why not.
QString ping(const QString &socket, double timeout)
{
    const QByteArray request = "{\"op\":\"ping\",\"key\":\"" + agentTestKey.toLatin1() + "\"}\n";
    try {
        const QJsonObject reply = QJsonDocument::fromJson(VLUnixSocket::roundTrip(socket, request, timeout)).object();
        return reply.value("ok") == QJsonValue(true) ? QString() : QStringLiteral("refused");
    } catch (const VLFilesError &error) {
        return error.errorDescription();
    }
}

// A value in kB from /proc/<pid>/status ("VmHWM", "VmRSS"), or -1.
qint64 statusKB(qint64 pid, const QByteArray &field)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(QByteArray(field + ':')))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The agent program on the home's socket with the test's key, optionally with its data capped:
// the memory it writes to, heap and thread stacks, but not the address space that the C library
// only reserves for each thread's heap.
class AgentProgram
{
public:
    AgentProgram(const AgentHome &home, qint64 data = 0)
    {
        QVERIFY(writeFile(home.path + QStringLiteral("/Library/Application Support/Velmora/agent/agent.key"),
            agentTestKey.toLatin1()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (data > 0) {
            m_process.setChildProcessModifier([data] {
                const rlimit cap { rlim_t(data), rlim_t(data) };
                ::setrlimit(RLIMIT_DATA, &cap);
            });
        }
        m_process.start(QStringLiteral(VL_ORLIN_AGENT), {});
        QVERIFY(m_process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(listening(home.socket), 10000);
    }
    ~AgentProgram()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

class TestAgentBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void floodStaysWithinTheBound();
    void cappedAgentOutlivesAFlood();
    void idleConnectionsLeaveRoomForAPing();
    void silentConnectionIsClosed();
    void readHoldsAboutOneCopy();
    void walkOfSelfLinksRepliesQuickly();
};

void TestAgentBounds::initTestCase()
{
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));
}

// What 32 connections of 600 MiB each hold at once stays within the bound the server counts,
// and the server answers afterwards.
void TestAgentBounds::floodStaysWithinTheBound()
{
    AgentHome home(true);
    VLAgentServer server(home.socket, agentTestKey, home.path, [](const QString &) {});
    server.start();
    // The server runs in this process: should its bound fail, the flood stops before the machine
    // runs short of memory.
    const qint64 start = residentBytes();
    std::atomic<bool> overrun { false };
    QCOMPARE(flood(home.socket, floodConnections, floodBytes,
                 [&] {
                     if (residentBytes() - start > 2 * VLAgentServer::maxPendingBytes)
                         overrun = true;
                     return overrun.load();
                 }),
        floodConnections);
    QVERIFY(!overrun);
    QVERIFY(server.peakPendingBytes() > VLAgentServer::maxPendingBytes / 2); // the flood did reach the bound
    QVERIFY2(server.peakPendingBytes() <= VLAgentServer::maxPendingBytes,
        qPrintable(QString::number(server.peakPendingBytes())));
    QTRY_COMPARE(server.pendingBytes(), qint64(0));
    QCOMPARE(ping(home.socket, 5), QString());
    server.stop();
}

// The agent program with its data capped at 1.5 GB lives through the same flood.
void TestAgentBounds::cappedAgentOutlivesAFlood()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer maps its shadow memory as data, far past any cap that leaves room for the agent");
#endif
    AgentHome home(true);
    AgentProgram agent(home, qint64(1536) << 20);
    QCOMPARE(flood(home.socket, floodConnections, floodBytes), floodConnections);
    QCOMPARE(agent.process().state(), QProcess::Running);
    QCOMPARE(ping(home.socket, 5), QString());
}

// Connections that send nothing keep no one else out: with all slots taken by them, a ping is
// answered within a second.
void TestAgentBounds::idleConnectionsLeaveRoomForAPing()
{
    AgentHome home(true);
    VLAgentServer server(home.socket, agentTestKey, home.path, [](const QString &) {});
    server.start();
    std::vector<int> idle;
    for (int i = 0; i < VLAgentServer::maxConnections; ++i) {
        idle.push_back(connectTo(home.socket));
        QVERIFY(idle.back() >= 0);
    }
    for (int round = 0; round < 3; ++round)
        QCOMPARE(ping(home.socket, 1), QString());
    for (const int fd : idle)
        ::close(fd);
    server.stop();
}

// A connection that starts a line and never ends it is closed without an answer.
void TestAgentBounds::silentConnectionIsClosed()
{
    AgentHome home(true);
    VLAgentServer server(home.socket, agentTestKey, home.path, [](const QString &) {});
    server.start();
    const int fd = connectTo(home.socket);
    QVERIFY(fd >= 0);
    setTimeouts(fd, 60);
    QCOMPARE(::send(fd, "{\"op\":", 6, MSG_NOSIGNAL), ssize_t(6));
    char byte;
    QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0)); // the end of the stream, long before a minute
    ::close(fd);
    server.stop();
}

// A read of a 100 MiB file raises the agent's peak memory by less than twice its reply.
void TestAgentBounds::readHoldsAboutOneCopy()
{
    AgentHome home(true);
    const QString big = home.path + QStringLiteral("/Documents/big.bin");
    QFile file(big);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(qint64(100) << 20)); // sparse: no disk, and reads as zeros
    file.close();
    AgentProgram agent(home);
    QCOMPARE(ping(home.socket, 5), QString());
    const qint64 pid = agent.process().processId();
    // Writing 5 sets the peak back to what is resident now.
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    QVERIFY(clear.open(QIODevice::WriteOnly));
    QCOMPARE(clear.write("5"), qint64(1));
    clear.close();
    const qint64 before = statusKB(pid, "VmRSS");
    QVERIFY(before > 0);

    const int fd = connectTo(home.socket);
    QVERIFY(fd >= 0);
    setTimeouts(fd, 120);
    const QByteArray request
        = "{\"op\":\"read\",\"key\":\"" + agentTestKey.toLatin1() + "\",\"path\":\"" + big.toUtf8() + "\"}\n";
    QCOMPARE(::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL), ssize_t(request.size()));
    // The reply is counted, not kept: only its start and its end are looked at.
    qint64 replySize = 0;
    QByteArray head;
    QByteArray tail;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (!tail.endsWith('\n')) {
        const ssize_t n = ::recv(fd, buffer.data(), size_t(buffer.size()), 0);
        QVERIFY(n > 0);
        replySize += n;
        if (head.size() < 64)
            head += buffer.left(qMin<qsizetype>(n, 64));
        tail = QByteArray(tail + buffer.left(n)).right(256);
    }
    ::close(fd);
    QVERIFY2(head.startsWith("{\"data\":\"AAAA"), head.constData());
    QVERIFY2(tail.endsWith("\"size\":104857600},\"ok\":true}\n"), tail.constData());
    QVERIFY(replySize > (qint64(104857600) + 2) / 3 * 4);

    const qint64 peak = statusKB(pid, "VmHWM");
    const qint64 growth = (peak - before) * 1024;
    qInfo("read of 100 MiB: reply %lld bytes, agent peak grew by %lld bytes", replySize, growth);
    QVERIFY2(growth < 2 * replySize, qPrintable(QString::number(growth)));
}

// A folder holding eight links to itself, walked to the deepest level: the agent replies at once
// with the eight links, and its memory hardly moves.
void TestAgentBounds::walkOfSelfLinksRepliesQuickly()
{
    AgentHome home(true);
    const QString loop = home.path + QStringLiteral("/Documents/loop");
    QVERIFY(QDir().mkpath(loop));
    for (int i = 1; i <= 8; ++i)
        QVERIFY(QFile::link(QStringLiteral("."), loop + QStringLiteral("/l%1").arg(i)));
    AgentProgram agent(home);
    QCOMPARE(ping(home.socket, 5), QString());
    const qint64 pid = agent.process().processId();
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    QVERIFY(clear.open(QIODevice::WriteOnly));
    QCOMPARE(clear.write("5"), qint64(1));
    clear.close();
    const qint64 before = statusKB(pid, "VmRSS");

    const QByteArray request = "{\"op\":\"walk\",\"key\":\"" + agentTestKey.toLatin1() + "\",\"path\":\""
        + loop.toUtf8() + "\",\"depth\":8}\n";
    QElapsedTimer clock;
    clock.start();
    QJsonObject reply;
    QString failure;
    try {
        reply = QJsonDocument::fromJson(VLUnixSocket::roundTrip(home.socket, request, 10)).object();
    } catch (const VLFilesError &error) {
        failure = error.errorDescription();
    }
    const qint64 took = clock.elapsed();
    const qint64 growth = (statusKB(pid, "VmHWM") - before) * 1024;
    qInfo("walk of eight self-links: %lld ms, agent peak grew by %lld bytes", took, growth);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(reply.value(QStringLiteral("ok")), QJsonValue(true));
    QCOMPARE(reply.value(QStringLiteral("entries")).toArray().size(), 8);
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    if (qEnvironmentVariableIsEmpty("VL_SANITIZE"))
        QVERIFY2(growth < 16 * 1024 * 1024, qPrintable(QString::number(growth)));
}

QTEST_GUILESS_MAIN(TestAgentBounds)
#include "tst_agentbounds.moc"
