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

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Requests with the key while another thread swaps a folder of the home for a link again and
// again (two names exchanged at once), so that a check made on the path and an action taken on
// the path again see different places. The agent must act on what it checked: whatever moment
// the swap hits, nothing under a forbidden place is revealed, copied, moved or trashed.
//
// VL_RACE_ROUNDS sets the requests per kind (default 2000, a few seconds in all); race-soak.sh
// runs the same with many more.

namespace {

const QByteArray sshSecret = "SECRET-SSH-KEY-0123456789";
const QByteArray ghSecret = "SECRET-GH-TOKEN";
// Later than any decoy: a newest time this late came from the secret.
constexpr qint64 secretTime = 4102444800; // 2100-01-01

// Exchanges two names on a thread of its own until it is destroyed.
class Swapper
{
public:
    Swapper(const QString &a, const QString &b)
        : m_a(QFile::encodeName(a))
        , m_b(QFile::encodeName(b))
        , m_thread([this] {
            while (!m_stop) {
                if (::renameat2(AT_FDCWD, m_a.constData(), AT_FDCWD, m_b.constData(), RENAME_EXCHANGE) == 0)
                    ++m_swaps;
            }
        })
    { }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
    }
    int swaps() const { return m_swaps; }

private:
    QByteArray m_a;
    QByteArray m_b;
    std::atomic<bool> m_stop { false };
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
    int m_rounds = 2000;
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
    int answered = 0;
    Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
    for (int round = 0; round < m_rounds; ++round) {
        const QJsonObject reply
            = request({ { "op", op }, { "path", QString(h + QLatin1Char('/') + relative) }, { "depth", 1 } });
        if (reply.value("ok") != QJsonValue(true)) {
            QCOMPARE(reply.value("code"), QJsonValue("denied"));
            continue;
        }
        ++answered;
        QJsonArray entries = reply.value("entries").toArray();
        if (reply.value("entry").isObject())
            entries.append(reply.value("entry"));
        for (const QJsonValue &entry : std::as_const(entries)) {
            QVERIFY2(entry["name"] != QJsonValue("only-secret"), qPrintable(op));
            QVERIFY2(entry["size"] != QJsonValue(sshSecret.size()), qPrintable(op));
            QVERIFY2(entry["mtime"].toDouble() < secretTime, qPrintable(op));
        }
        QVERIFY2(reply.value("mtime").toDouble() < secretTime, qPrintable(op));
        QVERIFY(!QByteArray::fromBase64(reply.value("data").toString().toLatin1()).contains(sshSecret));
    }
    QVERIFY(swapper.swaps() > 0);
    QVERIFY2(answered > 0, "every request was refused: the race was never run");
}

void TestAgentRace::trashTakesOnlyTheDecoy()
{
    const QString h = m_home->path;
    QVERIFY(QFile::link(h + QStringLiteral("/.ssh"), h + QStringLiteral("/flip-link")));
    int trashed = 0;
    {
        Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
        for (int round = 0; round < m_rounds; ++round) {
            const QJsonObject reply = request({ { "op", "trash" }, { "path", QString(h + "/flip/id_rsa") } });
            if (reply.value("ok") == QJsonValue(true)) {
                ++trashed;
                QVERIFY(put(m_flip.get(), "id_rsa", "decoy"));
            }
        }
        QVERIFY(swapper.swaps() > 0);
    }
    QVERIFY2(trashed > 0, "nothing was trashed: the race was never run");
    QCOMPARE(readFile(h + QStringLiteral("/.ssh/id_rsa")), sshSecret);
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
    QCOMPARE(holdersOfSecrets(trash), QStringList());
    QCOMPARE(
        QDir(trash + QStringLiteral("/files")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
        trashed);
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
    int carried = 0;
    {
        Swapper swapper(h + QStringLiteral("/flip"), h + QStringLiteral("/flip-link"));
        // Each of these requests does far more on disk than a read: half as many keep the time.
        for (int round = 0; round < m_rounds / 2; ++round) {
            const QString to = h + QStringLiteral("/Documents/out/") + QString::number(round);
            const QJsonObject reply = request({ { "op", op }, { "from", source }, { "to", to } });
            if (reply.value("ok") != QJsonValue(true))
                continue;
            ++carried;
            if (op == QLatin1String("move")) // the decoy is back for the next round
                QVERIFY(::mkdirat(m_flip.get(), decoy.constData(), 0700) == 0);
        }
        QVERIFY(swapper.swaps() > 0);
    }
    QVERIFY2(carried > 0, "nothing was carried: the race was never run");
    QCOMPARE(holdersOfSecrets(h + QStringLiteral("/Documents")), QStringList());
    QCOMPARE(readFile(h + QStringLiteral("/.ssh/id_rsa")), sshSecret);
    QCOMPARE(readFile(h + QStringLiteral("/.config/gh/hosts.yml")), ghSecret);
}

QTEST_GUILESS_MAIN(TestAgentRace)
#include "tst_agentrace.moc"
