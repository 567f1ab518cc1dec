#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/AgentServer.h"
#include "Velmora/access/agent/Descriptor.h"
#include "agent/AgentHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

// Requests with the key while another thread swaps a folder of the home for a link again and
// again (two names exchanged at once), so that a check made on the path and an action taken on
// the path again see different places. The agent must act on what it checked: whatever moment
// the swap hits, nothing under a forbidden place is revealed, copied, moved or trashed.
//
// Every request is checked as soon as it is answered, and each kind prints how many of its
// requests leaked anything. VL_RACE_ROUNDS sets the requests per kind (default 500, a few
// seconds in all; where a check and its use are two steps, a swap lands between them within a
// few dozen requests, and within a few hundred on a busy machine); race-soak.sh runs the same
// with many more.

namespace {

const QByteArray sshSecret = "SECRET-SSH-KEY-0123456789";
const QByteArray ghSecret = "SECRET-GH-TOKEN";
// Later than any decoy: a newest time this late came from the secret.
constexpr qint64 secretTime = 4102444800; // 2100-01-01

// Exchanges two names on a thread of its own until it is destroyed. Where this process may run
// on more than one CPU, the caller stays on the one it is on and the swaps keep off it for the
// swapper's lifetime: the two then run at once, so a swap can land between a check and its use,
// rather than taking turns on one CPU, which a busy machine has them do for long stretches.
class Swapper
{
public:
    Swapper(const QString &a, const QString &b)
        : m_a(QFile::encodeName(a))
        , m_b(QFile::encodeName(b))
    {
        cpu_set_t others;
        CPU_ZERO(&others);
        const int here = ::sched_getcpu();
        if (here >= 0 && ::sched_getaffinity(0, sizeof(m_callerCpus), &m_callerCpus) == 0
            && CPU_ISSET(here, &m_callerCpus) && CPU_COUNT(&m_callerCpus) > 1) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(here, &one);
            others = m_callerCpus;
            CPU_CLR(here, &others);
            m_pinned = ::sched_setaffinity(0, sizeof(one), &one) == 0;
        }
        m_thread = std::thread([this, others] {
            if (m_pinned)
                ::sched_setaffinity(0, sizeof(others), &others);
            while (!m_stop) {
                if (::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE) == 0)
                    ++m_swaps;
                m_started = true;
            }
        });
        // The requests start once the swaps have.
        while (!m_started)
            std::this_thread::yield();
    }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
        if (m_pinned)
            ::sched_setaffinity(0, sizeof(m_callerCpus), &m_callerCpus);
    }
    int swaps() const { return m_swaps; }

private:
    QByteArray m_a;
    QByteArray m_b;
    cpu_set_t m_callerCpus;
    bool m_pinned = false;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_started { false };
    std::atomic<int> m_swaps { 0 };
    std::thread m_thread;
};

bool put(int folder, const char *relative, const QByteArray &data)
{
    const int fd = ::openat(folder, relative, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && written;
}

void setTime(const QString &path, qint64 seconds)
{
    const timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Every file below the folder that holds one of the secrets.
QStringList holdersOfSecrets(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            if (data.contains(sshSecret) || data.contains(ghSecret))
                found << file.fileName();
        }
    }
    return found;
}

// True when everything at or below the path is a folder or a file that reads "decoy": what the
// decoy folders hold, and nothing that was only reachable through the link.
bool onlyDecoys(const QString &path)
{
    const QFileInfo top(path);
    if (top.isSymLink() || (top.isFile() && readFile(path) != "decoy"))
        return false;
    QDirIterator it(
        path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo item(it.next());
        if (item.isSymLink() || (!item.isDir() && readFile(item.filePath()) != "decoy"))
            return false;
    }
    return true;
}

// What one kind of request did under the swap.
struct Tally {
    int requests = 0;
    int answered = 0;
    int leaked = 0;
    // Past its count a kind goes on until a request is answered, up to twenty times as many: on
    // a busy machine the swaps can stall for a while with the link in place, and every request
    // made meanwhile is refused.
    bool more(int rounds) const { return requests < rounds || (answered == 0 && requests < 20 * rounds); }
    void print(const QString &kind, int swaps) const
    {
        qInfo("%s: %d of %d requests leaked (%d answered, %d swaps)", qPrintable(kind), leaked, requests, answered,
            swaps);
    }
};

} // namespace

class TestAgentRace : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void readingRevealsNoSecret_data();
    void readingRevealsNoSecret();
    void trashTakesOnlyTheDecoy();
    void copyAndMoveCarryNoSecret_data();
    void copyAndMoveCarryNoSecret();

private:
    QJsonObject request(const QJsonObject &parameters) const;
    std::unique_ptr<AgentHome> m_home;
    int m_rounds = 500;
    VLDescriptor m_flip; // the real decoy folder, whatever name it has at the moment
};

void TestAgentRace::initTestCase()
{
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));
    if (const int rounds = qEnvironmentVariableIntValue("VL_RACE_ROUNDS"); rounds > 0)
        m_rounds = rounds;
}

// The home holds the secrets, and beside them the decoy folder "flip" with files of the same
// names, and a link "flip-link" that the test points where the attack needs it.
void TestAgentRace::init()
{
    m_home = std::make_unique<AgentHome>(true);
    const QString h = m_home->path;
    m_home->write(QStringLiteral(".ssh/id_rsa"), sshSecret);
    m_home->write(QStringLiteral(".ssh/only-secret"), sshSecret);
    m_home->write(QStringLiteral(".config/gh/hosts.yml"), ghSecret);
    setTime(h + QStringLiteral("/.ssh/id_rsa"), secretTime);
    setTime(h + QStringLiteral("/.ssh/only-secret"), secretTime);
    m_home->write(QStringLiteral("flip/id_rsa"), "decoy");
    m_home->write(QStringLiteral("flip/.config/gh/hosts.yml"), "decoy");
    m_home->write(QStringLiteral("flip/u/.ssh/id_rsa"), "decoy");
    for (const char *relative : { "flip/id_rsa", "flip/u/.ssh/id_rsa", "flip", ".ssh" })
        setTime(h + QLatin1Char('/') + QLatin1String(relative), 1000000000);
    QVERIFY(QDir(h).mkpath(QStringLiteral("Documents/out")));
    m_flip.reset(::open(QFile::encodeName(h + QStringLiteral("/flip")).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(m_flip.isOpen());
}

void TestAgentRace::cleanup()
{
    m_flip.reset();
    m_home.reset();
}

QJsonObject TestAgentRace::request(const QJsonObject &parameters) const
{
    QJsonObject request = parameters;
    request.insert(QStringLiteral("key"), agentTestKey);
    return VLAgentServer::handle(request, agentTestKey, m_home->path);
}

void TestAgentRace::readingRevealsNoSecret_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("relative");
    QTest::newRow("list") << "list"
                          << "flip";
    QTest::newRow("walk") << "walk"
                          << "flip";
    QTest::newRow("stat") << "stat"
                          << "flip/id_rsa";
    QTest::newRow("newest") << "newest"
                            << "flip";
    QTest::newRow("read") << "read"
                          << "flip/id_rsa";
}

void TestAgentRace::readingRevealsNoSecret()
{
    QFETCH(QString, op);
    QFETCH(QString, relative);
    const QString h = m_home->path;
    QVERIFY(QFile::link(h + QStringLiteral("/.ssh"), h + QStringLiteral("/flip-link")));
    Tally tally;
    Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
    for (; tally.more(m_rounds); ++tally.requests) {
        const QJsonObject reply
            = request({ { "op", op }, { "path", QString(h + QLatin1Char('/') + relative) }, { "depth", 1 } });
        if (reply.value("ok") != QJsonValue(true)) {
            QCOMPARE(reply.value("code"), QJsonValue("denied"));
            continue;
        }
        ++tally.answered;
        QJsonArray entries = reply.value("entries").toArray();
        if (reply.value("entry").isObject())
            entries.append(reply.value("entry"));
        const bool revealing = reply.value("mtime").toDouble() >= secretTime
            || QByteArray::fromBase64(reply.value("data").toString().toLatin1()).contains(sshSecret)
            || std::any_of(entries.begin(), entries.end(), [](const QJsonValue &entry) {
                   return entry["name"] == QJsonValue("only-secret") || entry["size"] == QJsonValue(sshSecret.size())
                       || entry["mtime"].toDouble() >= secretTime;
               });
        if (revealing)
            ++tally.leaked;
    }
    tally.print(op, swapper.swaps());
    QVERIFY(swapper.swaps() > 0);
    QVERIFY2(tally.answered > 0, "every request was refused: the race was never run");
    QCOMPARE(tally.leaked, 0);
}

void TestAgentRace::trashTakesOnlyTheDecoy()
{
    const QString h = m_home->path;
    QVERIFY(QFile::link(h + QStringLiteral("/.ssh"), h + QStringLiteral("/flip-link")));
    const VLDescriptor ssh(::open(QFile::encodeName(h + QStringLiteral("/.ssh")).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(ssh.isOpen());
    Tally tally;
    {
        Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
        for (; tally.more(m_rounds); ++tally.requests) {
            const QJsonObject reply = request({ { "op", "trash" }, { "path", QString(h + "/flip/id_rsa") } });
            if (reply.value("ok") != QJsonValue(true))
                continue;
            ++tally.answered;
            // The key is put back after a leak, so that every request has it to take.
            if (::faccessat(ssh.get(), "id_rsa", F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
                ++tally.leaked;
                QVERIFY(put(ssh.get(), "id_rsa", sshSecret));
            }
            QVERIFY(put(m_flip.get(), "id_rsa", "decoy"));
        }
        tally.print(QStringLiteral("trash"), swapper.swaps());
        QVERIFY(swapper.swaps() > 0);
    }
    QVERIFY2(tally.answered > 0, "nothing was trashed: the race was never run");
    QCOMPARE(tally.leaked, 0);
    QCOMPARE(readFile(h + QStringLiteral("/.ssh/id_rsa")), sshSecret);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    QCOMPARE(holdersOfSecrets(trash), QStringList());
    QCOMPARE(
        QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        tally.answered);
}

void TestAgentRace::copyAndMoveCarryNoSecret_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("linkTo"); // relative to the folder that holds the home
    QTest::addColumn<QString>("from"); // relative to the home
    // Through the link, flip/.config is the home's own .config, which holds a forbidden place.
    QTest::newRow("copy a holder of secrets") << "copy"
                                              << "u"
                                              << "flip/.config";
    QTest::newRow("move a holder of secrets") << "move"
                                              << "u"
                                              << "flip/.config";
    // Through the link, flip/u is the home itself: into its own Documents, and full of secrets.
    QTest::newRow("copy the home") << "copy"
                                   << ""
                                   << "flip/u";
    QTest::newRow("move the home") << "move"
                                   << ""
                                   << "flip/u";
}

void TestAgentRace::copyAndMoveCarryNoSecret()
{
    QFETCH(QString, op);
    QFETCH(QString, linkTo);
    QFETCH(QString, from);
    const QString h = m_home->path;
    QVERIFY(QFile::link(m_home->dir.path() + QLatin1Char('/') + linkTo, h + QStringLiteral("/flip-link")));
    const QString source = h + QLatin1Char('/') + from;
    const QByteArray decoy = QFile::encodeName(QFileInfo(from).fileName());
    Tally tally;
    {
        Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
        for (; tally.more(m_rounds); ++tally.requests) {
            const QString to = h + QStringLiteral("/Documents/out/") + QString::number(tally.requests);
            const QJsonObject reply = request({ { "op", op }, { "from", source }, { "to", to } });
            if (reply.value("ok") == QJsonValue(true))
                ++tally.answered;
            // A refused copy may still have carried something before it stopped. One leak ends
            // the loop: what leaked may be the whole home, copied into itself level by level.
            if (!onlyDecoys(to)) {
                ++tally.leaked;
                ++tally.requests;
                break;
            }
            // The decoy is back for the next round.
            if (op == QLatin1String("move")
                && ::faccessat(m_flip.get(), decoy.constData(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
                QVERIFY(::mkdirat(m_flip.get(), decoy.constData(), 0700) == 0);
        }
        tally.print(QTest::currentDataTag(), swapper.swaps());
        QVERIFY(swapper.swaps() > 0);
    }
    QVERIFY2(tally.answered > 0, "nothing was carried: the race was never run");
    QCOMPARE(tally.leaked, 0);
    QCOMPARE(holdersOfSecrets(h + QStringLiteral("/Documents")), QStringList());
    QCOMPARE(readFile(h + QStringLiteral("/.ssh/id_rsa")), sshSecret);
    QCOMPARE(readFile(h + QStringLiteral("/.config/gh/hosts.yml")), ghSecret);
}

QTEST_GUILESS_MAIN(TestAgentRace)
#include "tst_agentrace.moc"
