/*
 * Checks the agent's server from three sides: its path policy and request handler called directly,
 * a server running inside the test and reached over its Unix socket, and the built program started
 * as a child. init gives each test a new home and a started server, and cleanup stops it. A
 * request is one line of JSON and so is its reply; call does that exchange, failure and withHome
 * build what is expected, and names picks the entries out of a reply. The server's log lines
 * gather in a list that the tests compare as well.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/AgentServer.h"
#include "Velmora/access/agent/UnixSocket.h"
#include "agent/AgentHome.h"
#include "support/HostileFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Home = AgentHome;
// The server and the requests share this key, so a refusal in a row that uses it has another cause
// than the key.
static const QString &key = agentTestKey;

class TestAgentServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void repliesOverTheSocket_data();
    void repliesOverTheSocket();
    void withoutFullDiskAccess();
    void policy_data();
    void policy();
    void policyFollowsLinks();
    void ancestorsOfSecretsStayPut_data();
    void ancestorsOfSecretsStayPut();
    void walksLeaveSecretsOut();
    void socketRights();
    void everyLineIsAnswered();
    void emptyLineEndsTheConnection();
    void numbersOutOfRange_data();
    void numbersOutOfRange();
    void skipWithNonTextCountsAsAbsent_data();
    void skipWithNonTextCountsAsAbsent();
    void longPathsAreRefused();
    void startMakesPrivateFolders();
    void otherUserIsRefused();
    void agentProgramAnswersPing();
    void agentProgramStartsOverAHostileKeyFile_data();
    void agentProgramStartsOverAHostileKeyFile();

private:
    // Sends one request on a connection of its own and returns the parsed reply.
    QJsonObject call(const QJsonObject &request, const QString &socket);
    std::unique_ptr<Home> m_home;
    std::unique_ptr<VLAgentServer> m_server;
    QStringList m_log;
    // Guards m_log: the server answers while the test's thread is blocked waiting for the reply,
    // so the log callback runs on another thread.
    QMutex m_logLock;
};

void TestAgentServer::initTestCase()
{
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));
}

void TestAgentServer::init()
{
    // The argument decides whether the Full Disk Access probe passes in this home;
    // withoutFullDiskAccess makes one with false.
    m_home = std::make_unique<Home>(true);
    m_log.clear();
    // The callback writes to members of this object, so the server has to be stopped before they
    // go away.
    m_server = std::make_unique<VLAgentServer>(m_home->socket, key, m_home->path, [this](const QString &line) {
        QMutexLocker locker(&m_logLock);
        m_log << line;
    });
    m_server->start();
}

void TestAgentServer::cleanup()
{
    m_server->stop();
    m_server.reset();
}

QJsonObject TestAgentServer::call(const QJsonObject &request, const QString &socket)
{
    // The compact form is required: a line break ends a request, and the indented form would
    // arrive as several broken ones.
    const QByteArray line
        = VLUnixSocket::roundTrip(socket, QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n', 5);
    // A missing or unreadable reply becomes an empty object here, which then fails the caller's
    // comparison.
    return QJsonDocument::fromJson(line).object();
}

// The whole reply to a failed request. Tests compare it as one object, so an extra or a missing
// field fails too.
static QJsonObject failure(const QString &error, const QString &code)
{
    return QJsonObject { { "ok", false }, { "error", error }, { "code", code } };
}

void TestAgentServer::repliesOverTheSocket_data()
{
    QTest::addColumn<QJsonObject>("request");
    QTest::addColumn<QJsonObject>("expected"); // exact reply; null keys are checked by the test body
    const QString home = QStringLiteral("HOME"); // replaced with the real home below
    QTest::newRow("wrong key") << QJsonObject { { "op", "ping" }, { "key", "nope" } }
                               << failure("неверный ключ среды", "denied");
    // With the right key and no operation the answer is "badop", with a wrong key it is "denied"
    // even for a valid ping.
    QTest::newRow("no op") << QJsonObject { { "key", key } } << failure("неизвестная операция «»", "badop");
    QTest::newRow("unknown op") << QJsonObject { { "op", "format" }, { "key", key } }
                                << failure("неизвестная операция «format»", "badop");
    // For stat a missing path is a valid answer, not an error; "newest" in the last row fails on
    // the same path.
    QTest::newRow("stat missing") << QJsonObject { { "op", "stat" }, { "key", key }, { "path", "HOME/none" } }
                                  << QJsonObject { { "ok", true }, { "exists", false } };
    // The file's five bytes exceed the limit of 3, and the request fails instead of returning the
    // first three.
    QTest::newRow("read over max") << QJsonObject { { "op", "read" }, { "key", key },
        { "path", "HOME/Documents/note.txt" }, { "max", 3 } }
                                   << failure("файл больше 3 байт", "error");
    // A negative limit is taken as given, not as absent: a file of any size is larger than -5
    // bytes, and the message repeats the number. Compare numbersOutOfRange, where the default
    // applies.
    QTest::newRow("read with negative max")
        << QJsonObject { { "op", "read" }, { "key", key }, { "path", "HOME/Documents/note.txt" }, { "max", -5 } }
        << failure("файл больше -5 байт", "error");
    QTest::newRow("write bad base64") << QJsonObject { { "op", "write" }, { "key", key },
        { "path", "HOME/Documents/w" }, { "data", "@@@" } }
                                      << failure("нет данных", "error");
    // Copying never replaces: an existing target is an error even though both paths are permitted.
    QTest::newRow("copy onto existing") << QJsonObject {
        { "op", "copy" }, { "key", key }, { "from", "HOME/Documents/a" }, { "to", "HOME/Documents/note.txt" }
    } << failure("занято: HOME/Documents/note.txt — копирую только на новое место", "error");
    QTest::newRow("copy missing") << QJsonObject { { "op", "copy" }, { "key", key }, { "from", "HOME/nothing" },
        { "to", "HOME/x" } } << failure("нет HOME/nothing", "error");
    QTest::newRow("secret") << QJsonObject { { "op", "read" }, { "key", key }, { "path", "HOME/.ssh/id" } }
                            << failure("путь вне дома или секрет", "denied");
    // A path of the wrong JSON type is refused with the same reply as a secret one, so it is
    // treated like a path that is not allowed.
    QTest::newRow("path not text") << QJsonObject { { "op", "list" }, { "key", key }, { "path", 5 } }
                                   << failure("путь вне дома или секрет", "denied");
    QTest::newRow("newest missing") << QJsonObject { { "op", "newest" }, { "key", key }, { "path", "HOME/none" } }
                                    << failure("нет папки HOME/none", "error");
}

// Puts the test's home folder where the table says HOME.
static QJsonValue withHome(const QJsonValue &value, const QString &home)
{
    // Replaces the word anywhere in a text, since error messages carry the path in their middle:
    // "нет HOME/none" becomes "нет " followed by the real path.
    if (value.isString())
        return value.toString().replace(QStringLiteral("HOME"), home);
    // Objects are rebuilt value by value with their keys unchanged. Other values, arrays among
    // them, come back as they are.
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = withHome(it.value(), home);
        return object;
    }
    return value;
}

void TestAgentServer::repliesOverTheSocket()
{
    QFETCH(QJsonObject, request);
    QFETCH(QJsonObject, expected);
    QCOMPARE(
        call(withHome(request, m_home->path).toObject(), m_home->socket), withHome(expected, m_home->path).toObject());
    // A failed request is logged once, with its operation, its path and the error.
    QMutexLocker locker(&m_logLock);
    // The log is read right after the reply, so the server has to log a failure before it answers;
    // logging later would make this count unreliable.
    QCOMPARE(m_log.size(), expected.value("ok").toBool() ? 0 : 1);
}

// Keeps the order of the reply. A refused request has no entries and gives an empty list, so a
// check that a name is absent means something only beside one that another name is present.
static QStringList names(const QJsonObject &reply)
{
    QStringList out;
    for (const QJsonValue &entry : reply.value("entries").toArray())
        out << entry.toObject().value("name").toString();
    return out;
}

void TestAgentServer::withoutFullDiskAccess()
{
    // Ping works and tells; everything else is refused as "nofda".
    const QJsonObject ping = call({ { "op", "ping" }, { "key", key } }, m_home->socket);
    QCOMPARE(ping.value("fullDisk"), QJsonValue(true));
    QCOMPARE(ping.value("version"), QJsonValue(1));
    // This server runs inside the test, so the pid is the test's own; agentProgramAnswersPing
    // expects the child's.
    QCOMPARE(ping.value("pid"), QJsonValue(qint64(::getpid())));
    QCOMPARE(ping.value("home"), QJsonValue(m_home->path));

    const QString docs = m_home->path + QStringLiteral("/Documents");
    QCOMPARE(names(call({ { "op", "list" }, { "key", key }, { "path", docs } }, m_home->socket)),
        QStringList({ "a", "note.txt" }));
    // The top level holds two names, as the list above shows, and the levels below add eight,
    // which makes ten.
    QCOMPARE(
        names(call({ { "op", "walk" }, { "key", key }, { "path", docs }, { "depth", 20 } }, m_home->socket)).size(),
        2 + 8);
    // A depth given as text is not converted to 2 but counts as absent, so the walk stays at the
    // top level.
    QCOMPARE(names(call({ { "op", "walk" }, { "key", key }, { "path", docs }, { "depth", "2" } }, m_home->socket)),
        QStringList({ "a", "note.txt" }));
    const QJsonObject read
        = call({ { "op", "read" }, { "key", key }, { "path", QString(docs + "/note.txt") } }, m_home->socket);
    QCOMPARE(read.value("data"), QJsonValue("aGVsbG8="));

    // A second server on its own socket, beside the one from init. The home is declared first and
    // therefore outlives the server that uses it.
    Home bare(false);
    VLAgentServer server(bare.socket, key, bare.path, [](const QString &) {});
    server.start();
    const QJsonObject barePing = call({ { "op", "ping" }, { "key", key } }, bare.socket);
    QCOMPARE(barePing.value("ok"), QJsonValue(true));
    QCOMPARE(barePing.value("fullDisk"), QJsonValue(false));
    QCOMPARE(call({ { "op", "list" }, { "key", key }, { "path", bare.path } }, bare.socket),
        failure("нет «Полного доступа к диску»", "nofda"));
    // Without an operation the fixture's server says "badop"; here "nofda" comes first, so the
    // access check precedes the look at the operation's name.
    QCOMPARE(call({ { "key", key } }, bare.socket), failure("нет «Полного доступа к диску»", "nofda"));
    server.stop();
}

// Paths with the answer expected for the home /Users/u. An allowed path comes back in its normal
// form, which is why the results are texts and not just yes or no.
void TestAgentServer::policy_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result"); // empty: refused
    QTest::newRow("documents") << "/Users/u/Documents"
                               << "/Users/u/Documents";
    QTest::newRow("home itself") << "/Users/u"
                                 << "/Users/u";
    // The trailing slash is dropped from the result.
    QTest::newRow("home with slash") << "/Users/u/"
                                     << "/Users/u";
    // The text "/Users/uX" begins with "/Users/u" but is another folder: a prefix counts only
    // where a path component ends. The row "sshx" checks the same rule for a forbidden folder.
    QTest::newRow("neighbour") << "/Users/uX"
                               << "";
    QTest::newRow("relative") << "Users/u/a"
                              << "";
    QTest::newRow("ssh") << "/Users/u/.ssh"
                         << "";
    QTest::newRow("ssh key") << "/Users/u/.ssh/id"
                             << "";
    // The agent's own key is out of reach even for a request that already carries it.
    QTest::newRow("agent key") << "/Users/u/Library/Application Support/Velmora/agent/agent.key"
                               << "";
    QTest::newRow("keychains") << "/Users/u/Library/Keychains"
                               << "";
    QTest::newRow("sshx") << "/Users/u/.sshx"
                          << "/Users/u/.sshx";
    // The dots are resolved before the decision: this path is /Users/u/.ssh/x, although it starts
    // inside Documents.
    QTest::newRow("dot dot") << "/Users/u/Documents/../.ssh/x"
                             << "";
    // A path need not exist to be allowed, or nothing new could be written.
    QTest::newRow("not yet") << "/Users/u/new/dir/file"
                             << "/Users/u/new/dir/file";
    QTest::newRow("volume") << "/Volumes/Data/x"
                            << "/Volumes/Data/x";
    QTest::newRow("system volume") << "/Volumes/Macintosh HD/Users/u/x"
                                   << "";
    // A number after the system volume's name does not get round the refusal, so comparing with
    // the exact name would not be enough.
    QTest::newRow("system volume 2") << "/Volumes/Macintosh HD 2/x"
                                     << "";
    // What lies on a volume may be allowed, but the folder that holds the volumes is not.
    QTest::newRow("volumes") << "/Volumes"
                             << "";
    QTest::newRow("root") << "/"
                          << "";
    QTest::newRow("etc") << "/etc/passwd"
                         << "";
}

void TestAgentServer::policy()
{
    QFETCH(QString, path);
    QFETCH(QString, result);
    const std::optional<QString> allowed = VLAgentServer::allowed(path, QStringLiteral("/Users/u"));
    // A refusal has no value and is turned into an empty text, the table's sign for refused.
    QCOMPARE(allowed.value_or(QString()), result);
    // A request without a usable path hands over no value, and that is refused as well.
    QCOMPARE(VLAgentServer::allowed(std::nullopt, QStringLiteral("/Users/u")), std::nullopt);
}

void TestAgentServer::policyFollowsLinks()
{
    const QString home = m_home->path;
    // Both links lie inside the home by name while their targets are forbidden, so a decision made
    // on the name alone would let them through.
    QVERIFY(QFile::link(QStringLiteral("/etc"), home + QStringLiteral("/etc-link")));
    QVERIFY(QFile::link(home + QStringLiteral("/.ssh"), home + QStringLiteral("/keys")));
    QCOMPARE(VLAgentServer::allowed(home + QStringLiteral("/etc-link/passwd"), home), std::nullopt);
    QCOMPARE(VLAgentServer::allowed(home + QStringLiteral("/keys/id"), home), std::nullopt);
    // The existing part is resolved and the missing rest is appended: "keys" turns into ".ssh",
    // then "none/deeper" follows. A file that is yet to be created can thus be judged by where it
    // would land.
    QCOMPARE(VLAgentServer::realPath(home + QStringLiteral("/keys/none/deeper")),
        home + QStringLiteral("/.ssh/none/deeper"));
    // A home reached through a link is served under both names.
    const QString linked = m_home->dir.path() + QStringLiteral("/linked");
    QVERIFY(QFile::link(home, linked));
    // The answer keeps the spelling of the question: asked through the link, the path comes back
    // through the link. The secret folder stays closed under the real name too.
    QCOMPARE(
        VLAgentServer::allowed(linked + QStringLiteral("/Documents"), linked), linked + QStringLiteral("/Documents"));
    QCOMPARE(VLAgentServer::allowed(home + QStringLiteral("/Documents"), linked), home + QStringLiteral("/Documents"));
    QCOMPARE(VLAgentServer::allowed(home + QStringLiteral("/.ssh/id"), linked), std::nullopt);
}

// The sources are given relative to the home, so the empty one is the home itself. Each of them
// has a forbidden place somewhere below it.
void TestAgentServer::ancestorsOfSecretsStayPut_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("from");
    QTest::newRow("copy home") << "copy"
                               << "";
    QTest::newRow("copy Library") << "copy"
                                  << "/Library";
    QTest::newRow("move Library") << "move"
                                  << "/Library";
    QTest::newRow("trash Library") << "trash"
                                   << "/Library";
}

void TestAgentServer::ancestorsOfSecretsStayPut()
{
    QFETCH(QString, op);
    QFETCH(QString, from);
    const QString source = m_home->path + from;
    QJsonObject request { { "op", op }, { "key", key } };
    // Trash names its target "path", while copy and move take "from" and "to".
    if (op == QLatin1String("trash")) {
        request.insert("path", source);
    } else {
        request.insert("from", source);
        // The target lies in an ordinary folder of the home, so the refusal is owed to the source.
        request.insert("to", QString(m_home->path + QStringLiteral("/Documents/loot")));
    }
    QCOMPARE(call(request, m_home->socket), failure("путь вне дома или секрет", "denied"));
    // Nothing may have been carried before the refusal, and after a move or trash the source must
    // still be in place.
    QVERIFY(!QFile::exists(m_home->path + QStringLiteral("/Documents/loot")));
    QVERIFY(QFile::exists(m_home->path + QStringLiteral("/Library/Keychains")));
    // A folder without secrets below it is copied as usual.
    const QJsonObject copy
        = call({ { "op", "copy" }, { "key", key }, { "from", QString(m_home->path + "/Documents/a") },
                   { "to", QString(m_home->path + "/Documents/a2") } },
            m_home->socket);
    QCOMPARE(copy.value("entry").toObject().value("name"), QJsonValue("a2"));
}

void TestAgentServer::walksLeaveSecretsOut()
{
    const QString docs = m_home->path + QStringLiteral("/Documents");
    // The link gives the walk a second way to the secrets, from inside a folder it is allowed to
    // enter.
    QVERIFY(QFile::link(m_home->path + QStringLiteral("/.ssh"), docs + QStringLiteral("/keys")));
    const QJsonObject walk
        = call({ { "op", "walk" }, { "key", key }, { "path", m_home->path }, { "depth", 8 } }, m_home->socket);
    const QStringList found = names(walk);
    // This shows that the walk succeeded; with an error reply the absences checked below would
    // hold for an empty list.
    QVERIFY(found.contains(QStringLiteral("note.txt")));
    // The link's own name is left out too, not just what lies behind it.
    QVERIFY(!found.contains(QStringLiteral("keys")));
    QVERIFY(!found.contains(QStringLiteral("id")));
    QVERIFY(!found.contains(QStringLiteral("Keychains")));
    // Writing through the link into the secret folder is refused as well.
    QCOMPARE(call({ { "op", "write" }, { "key", key }, { "path", QString(docs + "/keys/authorized_keys") },
                      { "data", "eA==" } },
                 m_home->socket),
        failure("путь вне дома или секрет", "denied"));
}

void TestAgentServer::socketRights()
{
    struct stat info {
    };
    QCOMPARE(::stat(QFile::encodeName(m_home->socket).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The mask removes the file type bits. Connecting to the socket is left to its owner, and the
    // folder around it, checked next, keeps others from reaching it at all.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(QFileInfo(m_home->socket).path()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    m_server->stop();
    // Stopping removes the socket file. The same server object can then be started again, and
    // cleanup finds it running as usual.
    QVERIFY(!QFile::exists(m_home->socket));
    m_server->start();
}

// Uses a bare socket, because call opens a connection for each request and could not show that one
// connection serves several.
void TestAgentServer::everyLineIsAnswered()
{
    // Two requests in one write, and a line that is not JSON: three replies, in order.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = VLUnixSocket::address(m_home->socket);
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength), 0);
    const QByteArray ping = "{\"op\":\"ping\",\"key\":\"" + key.toLatin1() + "\"}\n";
    VLUnixSocket::writeAll(fd, ping + "not json\n" + ping);
    QByteArray all;
    // A stream keeps no message borders, so one recv may bring half a reply or all three; the line
    // ends are counted instead. Without the check on n, a connection closed early would keep this
    // loop running for ever.
    while (all.count('\n') < 3) {
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        QVERIFY(n > 0);
        all.append(buffer, n);
    }
    ::close(fd);
    const QList<QByteArray> lines = all.split('\n');
    QCOMPARE(QJsonDocument::fromJson(lines.at(0)).object().value("ok"), QJsonValue(true));
    // A line that is not JSON carries no key and is therefore refused like a wrong one. The third
    // reply shows that the connection survives it.
    QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object(), failure("неверный ключ среды", "denied"));
    QCOMPARE(QJsonDocument::fromJson(lines.at(2)).object().value("ok"), QJsonValue(true));
    QMutexLocker locker(&m_logLock);
    // The question mark stands for the missing operation, and the path before the colon is empty.
    // The two good pings leave no line.
    QCOMPARE(m_log, QStringList({ "? : неверный ключ среды" }));
}

void TestAgentServer::emptyLineEndsTheConnection()
{
    // An empty line ends the reading with no answer, as a connection that ends at once does.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = VLUnixSocket::address(m_home->socket);
    QCOMPARE(::connect(fd, reinterpret_cast<const sockaddr *>(&address), VLUnixSocket::addressLength), 0);
    // If the server kept the connection open, recv would fail after thirty seconds and return -1
    // rather than block the test.
    const timeval limit { 30, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    VLUnixSocket::writeAll(fd, "\n");
    char byte;
    // Zero is the orderly end of the stream: closed, with no byte sent.
    QCOMPARE(::recv(fd, &byte, 1, 0), ssize_t(0));
    ::close(fd);
    QMutexLocker locker(&m_logLock);
    QCOMPARE(m_log, QStringList());
}

void TestAgentServer::numbersOutOfRange_data()
{
    // Numbers no integer holds count as absent: the operation's default applies.
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("value");
    // The largest 64-bit integer is about 9.22e18, so 9.3e18 lies just past it and 1e300 far past,
    // each with its negative. Converting such a double to that type is undefined in C++, so the
    // range has to be checked before the conversion.
    for (const double value : { 1e300, -1e300, 9.3e18, -9.3e18 }) {
        const QByteArray suffix = " " + QByteArray::number(value);
        QTest::newRow(QByteArray("walk depth" + suffix).constData()) << "walk"
                                                                     << "depth" << value;
        QTest::newRow(QByteArray("newest depth" + suffix).constData()) << "newest"
                                                                       << "depth" << value;
        QTest::newRow(QByteArray("read max" + suffix).constData()) << "read"
                                                                   << "max" << value;
    }
}

void TestAgentServer::numbersOutOfRange()
{
    QFETCH(QString, op);
    QFETCH(QString, field);
    QFETCH(double, value);
    const QString docs = m_home->path + QStringLiteral("/Documents");
    // A time that only a walk deeper than the default depth 1 of "newest" reaches.
    const timespec late[2] = { { 4102444800, 0 }, { 4102444800, 0 } };
    // Counted from Documents, "a" is at depth 0, "a/b" at 1 and "a/b/c" at 2. A huge depth taken
    // at its word would reach the last and report its time, whereas the default of 1 stops before
    // it.
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(docs + "/a/b/c").constData(), late, 0), 0);
    const QString path = op == QLatin1String("read") ? docs + QStringLiteral("/note.txt") : docs;
    // Calls the handler without the socket, with the same key as the request's and as the expected
    // one.
    const QJsonObject reply = VLAgentServer::handle(
        { { "op", op }, { "key", key }, { "path", path }, { field, value } }, key, m_home->path);
    QCOMPARE(reply.value("ok"), QJsonValue(true));
    if (op == QLatin1String("walk"))
        QCOMPARE(names(reply), QStringList({ "a", "note.txt" })); // depth 0
    if (op == QLatin1String("newest"))
        QVERIFY(reply.value("mtime").toDouble() < 4102444800.0);
    // The default limit lets the whole file through, so neither sign of the number was used as a
    // size.
    if (op == QLatin1String("read"))
        QCOMPARE(reply.value("data"), QJsonValue("aGVsbG8="));
}

// A valid list replaces the default list of folders to skip, and the default contains
// node_modules. Whether that folder is entered therefore tells which of the two was in force.
void TestAgentServer::skipWithNonTextCountsAsAbsent_data()
{
    QTest::addColumn<QJsonValue>("skip");
    QTest::addColumn<bool>("entered"); // whether node_modules is walked into
    QTest::newRow("texts") << QJsonValue(QJsonArray { "other" }) << true;
    // An empty list is valid and means that nothing is skipped; it is not the same as an absent
    // one.
    QTest::newRow("empty") << QJsonValue(QJsonArray {}) << true;
    QTest::newRow("a number") << QJsonValue(QJsonArray { 1 }) << false;
    // One element that is not a text discards the whole list, including the good name beside it.
    QTest::newRow("texts and a null") << QJsonValue(QJsonArray { "other", QJsonValue::Null }) << false;
    QTest::newRow("not a list") << QJsonValue("other") << false;
}

void TestAgentServer::skipWithNonTextCountsAsAbsent()
{
    QFETCH(QJsonValue, skip);
    QFETCH(bool, entered);
    // The file lies one level below the folder, so the walk needs the depth of 1 that the request
    // gives it.
    m_home->write(QStringLiteral("Documents/node_modules/inside"), "x");
    const QJsonObject reply
        = VLAgentServer::handle({ { "op", "walk" }, { "key", key }, { "path", QString(m_home->path + "/Documents") },
                                    { "depth", 1 }, { "skip", skip } },
            key, m_home->path);
    // Skipping a folder keeps its contents out of the reply, but the folder itself is still
    // listed.
    QVERIFY(names(reply).contains(QStringLiteral("node_modules")));
    QCOMPARE(names(reply).contains(QStringLiteral("inside")), entered);
}

void TestAgentServer::longPathsAreRefused()
{
    const QString docs = m_home->path + QStringLiteral("/Documents/");
    // No path this long names anything; the policy refuses it with the usual reply.
    const QString huge = docs + QStringLiteral("a/").repeated(50000);
    QCOMPARE(VLAgentServer::allowed(huge, m_home->path), std::nullopt);
    QCOMPARE(call({ { "op", "list" }, { "key", key }, { "path", huge } }, m_home->socket),
        failure("путь вне дома или секрет", "denied"));
    // PATH_MAX counts the closing zero byte, so the longest path has PATH_MAX - 1 characters. With
    // a limit of 4096 and a folder of 40 characters, 4055 letters are added and the path has 4095;
    // one more letter is refused.
    QString longest = docs + QString(PATH_MAX - 1 - docs.size(), QLatin1Char('b'));
    QCOMPARE(VLAgentServer::allowed(longest, m_home->path), longest);
    QCOMPARE(VLAgentServer::allowed(longest + QLatin1Char('b'), m_home->path), std::nullopt);
    // Resolving the nearest existing ancestor of such a path takes time in proportion to its length.
    QElapsedTimer timer;
    timer.start();
    // Unlike the policy, realPath sets no limit on length. The last slash is dropped, so 50000
    // repeats of "a/" come back as 49999 and a final "a".
    QCOMPARE(VLAgentServer::realPath(huge), docs + QStringLiteral("a/").repeated(49999) + QLatin1Char('a'));
    const qint64 elapsed = timer.elapsed();
    qInfo("realPath of a path of %lld characters: %lld ms", qint64(huge.size()), elapsed);
    // Going over the remaining text again for each of the 50000 parts would touch about 50000
    // times 50000, or 2.5 billion, characters; a single pass stays far below the limit of one
    // second.
    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
}

void TestAgentServer::startMakesPrivateFolders()
{
    // With this mask an ordinary mkdir would give 0755, so a mode of 0700 below has to come from
    // the server. The mask belongs to the whole process and is restored before the checks, since a
    // failed one returns at once.
    const mode_t old = ::umask(022);
    // Nothing exists under this folder yet, so the server has to create the whole chain, and the
    // parents are checked along with the last folder.
    const QString base = m_home->dir.path() + QStringLiteral("/fresh");
    VLAgentServer server(base + QStringLiteral("/Library/Application Support/Velmora/agent/agent.sock"), key,
        m_home->path, [](const QString &) {});
    server.start();
    server.stop();
    ::umask(old);
    for (const char *folder : { "/Library", "/Library/Application Support", "/Library/Application Support/Velmora",
             "/Library/Application Support/Velmora/agent" })
        QCOMPARE(modeOf(base + QLatin1String(folder)), 0700);
}

void TestAgentServer::otherUserIsRefused()
{
    if (::geteuid() != 0)
        QSKIP("only root can become another user");
    // The child may only reach the socket through folders it can enter.
    ::chmod(QFile::encodeName(m_home->dir.path()).constData(), 0755);
    // Climbs from the socket's folder up to the temporary one and opens each on the way; the
    // parent of the temporary folder no longer begins with its path, which ends the loop.
    for (QString folder = QFileInfo(m_home->socket).path(); folder.startsWith(m_home->dir.path());
         folder = QFileInfo(folder).path())
        ::chmod(QFile::encodeName(folder).constData(), 0777);
    ::chmod(QFile::encodeName(m_home->socket).constData(), 0666);

    // Built before the fork. The server's threads do not exist in the child and may have held
    // locks at that moment, so the child keeps to plain system calls.
    const sockaddr_un address = VLUnixSocket::address(m_home->socket);
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because after setuid the process no longer has the right to
        // do it. The exit codes name the step that failed: 3 for the identity, 4 for the
        // connection, 5 for an unexpected answer.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0)
            ::_exit(4);
        const char request[] = "{\"op\":\"ping\"}\n";
        // The server may close before the request arrives; the flag turns the signal that would
        // kill the child into an error, and that error does not matter here.
        [[maybe_unused]] const ssize_t sent = ::send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
        char byte;
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        // Closed without a byte: the end of the stream, or a reset for the request left unread.
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 5);
    }
    int status = 0;
    // Reaps the child, so that its exit code can be told apart from a death by signal.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The refused connection brings no reply to wait for, so the test polls until the server's
    // thread has logged the line.
    QTRY_COMPARE(m_log.size(), 1);
    QCOMPARE(m_log.first(), QStringLiteral("чужой пользователь uid=65534 — отказ"));
    // The server goes on serving its own user.
    QCOMPARE(call({ { "op", "ping" }, { "key", key } }, m_home->socket).value("ok"), QJsonValue(true));
}

// Starts the agent program in `home`, its output passed through to the test's.
static void startAgentProgram(QProcess &agent, const Home &home)
{
    // The given environment replaces the inherited one completely, so it starts as a copy and just
    // HOME is changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path);
    agent.setProcessEnvironment(environment);
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.start(QStringLiteral(VL_ORLIN_AGENT), {});
    QVERIFY(agent.waitForStarted());
}

void TestAgentServer::agentProgramAnswersPing()
{
    // A home apart from the fixture's, whose socket is already taken by the server from init.
    Home home(true);
    QProcess agent;
    startAgentProgram(agent, home);
    // Once the socket accepts connections the key file is expected to be there, so it is read
    // after this wait and not before.
    QTRY_VERIFY_WITH_TIMEOUT(listening(home.socket), 5000);
    QFile keyFile(home.path + QStringLiteral("/Library/Application Support/Velmora/agent/agent.key"));
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    const QByteArray agentKey = keyFile.readAll();
    // The program made this key itself, so the test has to read it from the file instead of using
    // its own.
    QCOMPARE(agentKey.size(), 64);
    QCOMPARE(keyFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QJsonObject reply = call({ { "op", "ping" }, { "key", QString::fromLatin1(agentKey) } }, home.socket);
    QCOMPARE(reply.value("ok"), QJsonValue(true));
    QCOMPARE(reply.value("pid"), QJsonValue(qint64(agent.processId())));
    QCOMPARE(reply.value("fullDisk"), QJsonValue(true));
    agent.terminate();
    QVERIFY(agent.waitForFinished(5000));
    // An exit code of 0 and a removed socket show that the terminate signal led to an orderly
    // stop, not to a sudden end.
    QCOMPARE(agent.exitCode(), 0);
    QVERIFY(!QFile::exists(home.socket));
}

void TestAgentServer::agentProgramStartsOverAHostileKeyFile_data()
{
    // The helper supplies the rows, including the column "kind" that the test fetches and hands
    // back to it.
    HostileFiles::addRows();
}

// What lies where the key belongs is no key: the program makes its own and serves.
void TestAgentServer::agentProgramStartsOverAHostileKeyFile()
{
    QFETCH(QString, kind);
    Home home(true);
    const QString keyPath = home.path + QStringLiteral("/Library/Application Support/Velmora/agent/agent.key");
    // The folder is normally the program's to make, but the hostile entry has to lie in it before
    // the program starts.
    QVERIFY(QDir().mkpath(QFileInfo(keyPath).path()));
    QVERIFY(HostileFiles::make(kind, keyPath));
    QProcess agent;
    startAgentProgram(agent, home);
    QTRY_VERIFY_WITH_TIMEOUT(listening(home.socket), 10000);
    // Read after the start, so this is what the program put in place of the hostile entry.
    const QByteArray agentKey = readFile(keyPath);
    QCOMPARE(agentKey.size(), 64);
    // An accepted ping proves that the running server uses the very key that is on disk; a key
    // kept only in memory would lock its clients out.
    QCOMPARE(call({ { "op", "ping" }, { "key", QString::fromLatin1(agentKey) } }, home.socket).value("ok"),
        QJsonValue(true));
    agent.terminate();
    QVERIFY(agent.waitForFinished(5000));
}

QTEST_GUILESS_MAIN(TestAgentServer)
#include "tst_agentserver.moc"
