/*
 * Checks the socket client from both ends: the limit on path length, a reply that arrives in
 * pieces or not at all, a peer that stays silent and a path with no listener. FakePeer plays the
 * agent on its own thread while the test thread calls VLUnixSocket::roundTrip(). Errors are
 * flattened to the number of their kind plus their text, so one string comparison covers both.
 */
#include "Velmora/access/agent/FileEntry.h"
#include "Velmora/access/agent/UnixSocket.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <thread>

#include <unistd.h>

// A peer on a socket in the temporary folder that accepts one connection and plays a script.
class FakePeer
{
public:
    // The socket is bound and listening before the constructor returns, so a client can connect at
    // once, even if the thread has not reached accept() yet.
    FakePeer(const QString &path, std::function<void(int)> script)
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const sockaddr_un address = VLUnixSocket::address(path);
        ::bind(m_listen, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength);
        ::listen(m_listen, 4);
        m_thread = std::thread([this, script] {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            script(fd);
            ::close(fd);
        });
    }
    ~FakePeer()
    {
        // Waits for the script to end, so a test must connect once: until then the thread sits in
        // accept(). The listening socket is closed only after the thread is done with it.
        m_thread.join();
        ::close(m_listen);
    }

private:
    int m_listen = -1;
    std::thread m_thread;
};

// Gives "kind text" for a VLFilesError and "no error" for a call that returns. Other exceptions
// pass through.
static QString failure(const std::function<void()> &call)
{
    try {
        call();
    } catch (const VLFilesError &error) {
        return QString::number(int(error.kind())) + QLatin1Char(' ') + error.errorDescription();
    }
    return QStringLiteral("no error");
}

static QString io(const QString &text)
{
    return QString::number(int(VLFilesError::Kind::io)) + QLatin1Char(' ') + text;
}

class TestUnixSocket : public QObject
{
    Q_OBJECT
private slots:
    void pathLimit();
    void replies_data();
    void replies();
    void silentPeerTimesOut();
    void nobodyListening();

private:
    QTemporaryDir m_dir { QStringLiteral("/tmp/vlsock-XXXXXX") };
};

void TestUnixSocket::pathLimit()
{
    const QString base = m_dir.path() + QLatin1Char('/');
    // The folder and slash take 19 bytes, so 84 letters fill the path to exactly 103.
    const QString exact = base + QString(103 - base.toUtf8().size(), QLatin1Char('a'));
    QCOMPARE(exact.toUtf8().size(), 103);
    QCOMPARE(QByteArray(VLUnixSocket::address(exact).sun_path), exact.toUtf8());
    // Two-byte letters count as two.
    const QString over = base + QString((104 - base.toUtf8().size()) / 2, QChar(0x0436))
        + QString((104 - base.toUtf8().size()) % 2, QLatin1Char('a'));
    // With a 19-byte base, 85 bytes are needed: 42 two-byte letters and one "a". That is only 62
    // characters, so a limit counted in characters would let it through.
    QCOMPARE(over.toUtf8().size(), 104);
    const QString text = io(QStringLiteral("путь сокета длиннее 103 байт: ") + over);
    QCOMPARE(failure([&] { VLUnixSocket::address(over); }), text);
    QCOMPARE(failure([&] { VLUnixSocket::roundTrip(over, "{}\n", 1); }), text);
}

void TestUnixSocket::replies_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("result");
    QTest::newRow("in pieces") << QList<QByteArray>({ "{\"ok\"", ":tr", "ue}\n" }) << "{\"ok\":true}";
    // Without a line feed the close ends the reply, and what came before it is returned.
    QTest::newRow("three bytes then close") << QList<QByteArray>({ "abc" }) << "abc";
    QTest::newRow("nothing") << QList<QByteArray>() << "1 агент закрыл связь без ответа";
    QTest::newRow("only a line feed") << QList<QByteArray>({ "\n" }) << "1 агент закрыл связь без ответа";
}

void TestUnixSocket::replies()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, result);
    // The first letter of the row's tag goes into the name as a number, "in pieces" giving s105. A
    // new row needs a different first letter, because the socket file stays after its peer and a
    // second bind() to it would fail.
    const QString path = m_dir.filePath(QStringLiteral("s") + QString::number(QTest::currentDataTag()[0]));
    // Lives outside the block so that it is read only after the peer's destructor has joined the
    // thread that fills it.
    QByteArray request;
    {
        FakePeer peer(path, [&](int fd) {
            char buffer[64];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            request = QByteArray(buffer, n > 0 ? n : 0);
            for (const QByteArray &piece : pieces) {
                VLUnixSocket::writeAll(fd, piece);
                // The pause lets the pieces arrive apart, so the client has to join them.
                QThread::msleep(20);
            }
        });
        QString got;
        try {
            got = QString::fromUtf8(VLUnixSocket::roundTrip(path, "{\"op\":\"ping\"}\n", 5));
        } catch (const VLFilesError &error) {
            got = QString::number(int(error.kind())) + QLatin1Char(' ') + error.errorDescription();
        }
        QCOMPARE(got, result);
    }
    QCOMPARE(request, QByteArray("{\"op\":\"ping\"}\n"));
}

void TestUnixSocket::silentPeerTimesOut()
{
    const QString path = m_dir.filePath(QStringLiteral("silent"));
    // The peer closes after 1600 ms, past the 1500 ms bound below, so an error inside that bound
    // comes from the one-second timeout and not from the close.
    FakePeer peer(path, [](int) { QThread::msleep(1600); });
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(
        failure([&] { VLUnixSocket::roundTrip(path, "{}\n", 1); }), io(QStringLiteral("агент не ответил вовремя")));
    QVERIFY(clock.elapsed() >= 900 && clock.elapsed() < 1500);
}

void TestUnixSocket::nobodyListening()
{
    // No socket file has this name, and the failure has its own kind, needsAgent, with the hint as
    // text.
    QCOMPARE(failure([&] { VLUnixSocket::roundTrip(m_dir.filePath(QStringLiteral("none")), "{}\n", 1); }),
        QString::number(int(VLFilesError::Kind::needsAgent)) + QLatin1Char(' ') + VLFiles::hint());
}

QTEST_GUILESS_MAIN(TestUnixSocket)
#include "tst_unixsocket.moc"
