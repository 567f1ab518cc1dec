// Downloads of the updater stop at their size bound, whatever the server says or does not say
// about the length.
#include "Velmora/operations/Updater.h"
#include "tests/support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A server on 127.0.0.1 that answers each request with a body of `length` bytes, sent as fast as
// the client takes it: chunked without a declared length, or with its Content-Length. It counts
// the body bytes it handed to the system before the client went away.
class StreamServer
{
public:
    StreamServer(qint64 length, bool declared)
        : m_length(length)
        , m_declared(declared)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), size) != 0 || ::listen(m_listener, 4) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~StreamServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    qint64 sent() const { return m_sent; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd ready { m_listener, POLLIN, 0 };
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++m_requests;
            answer(client);
            ::close(client);
        }
    }

    bool sendAll(int client, const char *data, size_t size)
    {
        while (size > 0) {
            if (m_stop)
                return false;
            pollfd writable { client, POLLOUT, 0 };
            if (::poll(&writable, 1, 50) <= 0)
                continue;
            const ssize_t n = ::send(client, data, size, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    void answer(int client)
    {
        QByteArray request;
        char buffer[4096];
        while (!request.contains("\r\n\r\n") && request.size() < 65536) {
            pollfd readable { client, POLLIN, 0 };
            if (m_stop || ::poll(&readable, 1, 5000) <= 0)
                return;
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, n);
        }
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
        head += m_declared ? "Content-Length: " + QByteArray::number(m_length) + "\r\n\r\n"
                           : QByteArray("Transfer-Encoding: chunked\r\n\r\n");
        if (!sendAll(client, head.constData(), size_t(head.size())))
            return;
        const QByteArray block(256 * 1024, 'z');
        for (qint64 left = m_length; left > 0;) {
            const qsizetype size = qsizetype(std::min<qint64>(left, block.size()));
            QByteArray piece = m_declared ? QByteArray() : QByteArray::number(size, 16) + "\r\n";
            piece += block.left(size);
            if (!m_declared)
                piece += "\r\n";
            if (!sendAll(client, piece.constData(), size_t(piece.size())))
                return;
            m_sent += size;
            left -= size;
        }
        if (!m_declared)
            sendAll(client, "0\r\n\r\n", 5);
    }

    qint64 m_length;
    bool m_declared;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<qint64> m_sent { 0 };
    std::atomic<int> m_requests { 0 };
    std::thread m_thread;
};

constexpr qint64 MiB = 1024 * 1024;

// What can be on its way between the server and curl when curl is stopped: the socket buffers of
// both ends and what curl writes between two looks at the file, with room to spare.
constexpr qint64 inFlight = 96 * MiB;

// More than any bound here and the buffers together: a download that stops only at the end of
// this was never bounded.
constexpr qint64 endless = 1024 * MiB;

} // namespace

class TestUpdaterDownload : public QObject
{
    Q_OBJECT

private slots:
    void manifestStopsAtItsBound_data();
    void manifestStopsAtItsBound();
    void downloadStopsAtTheCap_data();
    void downloadStopsAtTheCap();
};

void TestUpdaterDownload::manifestStopsAtItsBound_data()
{
    QTest::addColumn<bool>("declared");
    QTest::newRow("no length given") << false;
    QTest::newRow("a length beyond the bound") << true;
}

// A manifest that never ends is given up at a few megabytes, and its temporary file goes.
void TestUpdaterDownload::manifestStopsAtItsBound()
{
    QFETCH(bool, declared);
    TestHome home;
    QTemporaryDir temp;
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    StreamServer server(endless, declared);

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!VLUpdater::latest(server.base()));
    qInfo(
        "manifest: the server sent %lld bytes before the updater stopped, in %lld ms", server.sent(), clock.elapsed());
    QCOMPARE(server.requests(), 1);
    QVERIFY2(server.sent() <= VLUpdater::manifestCap + inFlight, qPrintable(QString::number(server.sent())));
    QCOMPARE(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    qunsetenv("TMPDIR");
}

void TestUpdaterDownload::downloadStopsAtTheCap_data()
{
    QTest::addColumn<qint64>("length");
    QTest::addColumn<bool>("declared");
    QTest::addColumn<bool>("fetched");
    QTest::newRow("endless, no length given") << endless << false << false;
    QTest::newRow("endless, its length given") << endless << true << false;
    QTest::newRow("one byte past the cap") << 16 * MiB + 1 << false << false;
    QTest::newRow("exactly the cap") << 16 * MiB << false << true;
    QTest::newRow("well within") << 3 * MiB << true << true;
}

// An archive download stops as soon as the file passes the cap, and leaves nothing behind; one
// within the cap lands whole.
void TestUpdaterDownload::downloadStopsAtTheCap()
{
    QFETCH(qint64, length);
    QFETCH(bool, declared);
    QFETCH(bool, fetched);
    TestHome home;
    StreamServer server(length, declared);
    const QString to = home.file(QStringLiteral("m.zip"));

    QCOMPARE(VLUpdater::fetch(QStringLiteral("m.zip"), to, server.base(), 16 * MiB), fetched);
    QCOMPARE(QFileInfo(to).exists(), fetched);
    if (fetched) {
        QCOMPARE(QFileInfo(to).size(), length);
    } else {
        qInfo("archive: the server sent %lld bytes before the updater stopped", server.sent());
        QVERIFY2(server.sent() <= 16 * MiB + inFlight, qPrintable(QString::number(server.sent())));
    }
}

QTEST_GUILESS_MAIN(TestUpdaterDownload)
#include "tst_updaterdownload.moc"
