// An update ended by SIGKILL at any moment of an install never leaves a broken app: the installed
// path holds the whole previous app or the whole new one, and the next run finishes the job.
#include "UpdateFixture.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace UpdateFixture;
using Outcome = VLUpdater::Outcome;

namespace {

// Every entry of a bundle by its path inside it: "d" for a folder, "l target" for a link, the
// bytes for a file. Two bundles are the same app exactly when these are equal.
QMap<QString, QByteArray> contents(const QString &bundle)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(
        bundle, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString relative = info.filePath().mid(bundle.size() + 1);
        if (info.isSymLink()) {
            entries.insert(relative, "l " + QFile::encodeName(info.symLinkTarget()));
        } else if (info.isDir()) {
            entries.insert(relative, "d");
        } else {
            QFile file(info.filePath());
            entries.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        }
    }
    return entries;
}

struct ProcessRow {
    pid_t parent = 0;
    char state = '?';
};

// Every process of the machine with its parent and state, as /proc tells them.
QMap<pid_t, ProcessRow> processes()
{
    QMap<pid_t, ProcessRow> rows;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = name.toInt(&number);
        QFile stat(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold blanks and parentheses.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        rows.insert(pid, { pid_t(fields.value(1).toInt()), fields.value(0).isEmpty() ? '?' : fields.value(0).at(0) });
    }
    return rows;
}

// Ends the updater and every tool it started at the same moment, as a crash or a forced quit of
// the whole tree would. All are stopped first, so that none goes on meanwhile: a process with a
// stop pending starts no other, so once a look at the processes finds no new one below the
// stopped ones, the tree is whole.
void killTree(pid_t pid)
{
    ::kill(pid, SIGSTOP);
    QList<pid_t> tree { pid };
    for (bool grown = true; grown;) {
        grown = false;
        const QMap<pid_t, ProcessRow> rows = processes();
        for (qsizetype i = 0; i < tree.size(); ++i) {
            for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
                if (it.value().parent == tree.at(i) && !tree.contains(it.key())) {
                    ::kill(it.key(), SIGSTOP);
                    tree << it.key();
                    grown = true;
                }
            }
        }
    }
    for (const pid_t member : tree)
        ::kill(member, SIGKILL);
    // A tool started a moment ago may still hold what the updater had open (its lock above all)
    // until it has ended.
    QElapsedTimer patience;
    patience.start();
    for (bool alive = true; alive && patience.elapsed() < 10000;) {
        const QMap<pid_t, ProcessRow> rows = processes();
        alive = false;
        for (const pid_t member : tree.mid(1)) {
            const auto row = rows.constFind(member);
            alive = alive || (row != rows.cend() && row->state != 'Z');
        }
        if (alive)
            QThread::usleep(500);
    }
}

// The update to be ended, in a process of its own, started while the previous one is looked at.
// It says "ready" once started and begins on "go".
class Probe
{
public:
    Probe(const QByteArray &ownerKey, const QString &tool)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        QList<QByteArray> variables;
        for (char **entry = environ; *entry; ++entry)
            variables << QByteArray(*entry);
        variables << "PROBE_OWNER_KEY=" + ownerKey.toHex() << "PROBE_TOOL=" + QFile::encodeName(tool);
        std::vector<char *> envp;
        for (QByteArray &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char program[] = VL_UPDATERKILL_PROBE;
        char *argv[] = { program, nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (::posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Probe()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            wait(10000);
        }
        ::close(m_in);
        ::close(m_out);
    }
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;

    pid_t pid() const { return m_pid; }

    bool begin()
    {
        QByteArray said;
        while (m_pid > 0 && !said.endsWith('\n')) {
            pollfd ready { m_out, POLLIN, 0 };
            char c;
            if (::poll(&ready, 1, 10000) <= 0 || ::read(m_out, &c, 1) != 1)
                return false;
            said += c;
        }
        return said == "ready\n" && ::write(m_in, "go\n", 3) == 3;
    }

    // The exit status once the process has ended, or -1 when it still runs after `ms`.
    int wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (clock.elapsed() > ms)
                return -1;
            QThread::usleep(200);
        }
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    bool m_ended = false;
};

void removeEntries(const QString &folder)
{
    for (const QString &name :
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(folder + QLatin1Char('/') + name).toStdString(), ignored);
    }
}

} // namespace

class TestUpdaterKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void killedInstallLeavesAWholeApp();

private:
    // The apps folder holds the previous version alone; no rollback copy, no work left.
    void reset();
    std::unique_ptr<Probe> prepareChild() { return std::make_unique<Probe>(m_owner.publicKey(), m_tool); }
    QString app() const { return m_home.filePath(QStringLiteral("Applications/Корвид.app")); }

    QTemporaryDir m_home;
    QTemporaryDir m_source;
    QTemporaryDir m_temp;
    QString m_tool; // pgrep and pkill: nothing runs, nothing is stopped
    Key m_owner;
    QString m_previous; // the previous version's bundle, as installed before each update
    QMap<QString, QByteArray> m_old;
    QMap<QString, QByteArray> m_new;
};

void TestUpdaterKill::initTestCase()
{
    QVERIFY(m_home.isValid() && m_source.isValid() && m_temp.isValid());
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("VL_TEST_PASSWD_HOME", QFile::encodeName(m_home.path()));
    qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
    qputenv("ORLIN_GET", "file://" + QFile::encodeName(m_source.path()));
    VLHub::resetForTesting();
    // No process of the machine counts as the module's, and none is stopped.
    m_tool = QStringLiteral("/bin/false");
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), m_tool);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), m_tool);
    VLUpdater::setOwnerKeyForTesting(m_owner.publicKey());

    // Two versions of an app of some 150 small files in nested folders.
    const auto build = [](const QString &folder, const QString &version) {
        const QString bundle = makeApp(folder, QStringLiteral("Корвид"), version, QStringLiteral("1"));
        for (int i = 0; i < 150; ++i) {
            write(bundle + QStringLiteral("/Contents/Resources/%1/r%2.txt").arg(i % 12).arg(i),
                version.toUtf8() + " resource " + QByteArray::number(i) + QByteArray(i % 7 * 100, 'r'));
        }
        return bundle;
    };
    m_previous = build(m_home.filePath(QStringLiteral("templates/old")), QStringLiteral("1.0"));
    const QString next = build(m_home.filePath(QStringLiteral("templates/new")), QStringLiteral("2.0"));
    QVERIFY(m_owner.signApp(next));
    QVERIFY(zip(next, m_source.filePath(QStringLiteral("korvid.zip"))));
    QVERIFY(publish(m_source.path(),
        { entry(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"), 1,
            QStringLiteral("korvid.zip"), sha256(m_source.filePath(QStringLiteral("korvid.zip")))) }));
    m_old = contents(m_previous);
    m_new = contents(next);
    QVERIFY(m_old.size() > 150);
    QVERIFY(m_old != m_new);
}

void TestUpdaterKill::cleanupTestCase()
{
    VLUpdater::setOwnerKeyForTesting({});
    ToolTable::resetForTesting();
}

void TestUpdaterKill::reset()
{
    const QString apps = m_home.filePath(QStringLiteral("Applications"));
    QDir().mkpath(apps);
    removeEntries(apps);
    removeEntries(m_temp.path());
    QDir(VLHub::root() + QStringLiteral("/rollback")).removeRecursively();
    std::filesystem::copy(QFile::encodeName(m_previous).toStdString(), QFile::encodeName(app()).toStdString(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
}

void TestUpdaterKill::killedInstallLeavesAWholeApp()
{
    // How long one install takes here, from the moment the update begins.
    reset();
    std::unique_ptr<Probe> child = prepareChild();
    QVERIFY(child->begin());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(child->wait(60000), 0);
    const qint64 installUs = clock.nsecsElapsed() / 1000;
    QCOMPARE(contents(app()), m_new);

    const quint32 seed = qEnvironmentVariableIsSet("TST_UPDATERKILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("TST_UPDATERKILL_SEED"))
        : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int foundOld = 0;
    int foundNew = 0;
    // Each child starts while the previous round is checked, so that its start costs no time.
    child = prepareChild();
    for (int round = 0; round < 50; ++round) {
        reset();
        const qint64 at = qint64(random.bounded(quint32(installUs + 1)));
        QVERIFY(child->begin());
        QThread::usleep(quint64(at));
        killTree(child->pid());
        QVERIFY(child->wait(10000) >= 0);
        child = prepareChild();

        const QString where
            = QStringLiteral("seed %1, round %2, killed at %3 of %4 µs").arg(seed).arg(round).arg(at).arg(installUs);
        const QMap<QString, QByteArray> left = contents(app());
        QVERIFY2(left == m_old || left == m_new, qPrintable(where));
        ++(left == m_old ? foundOld : foundNew);

        const QList<QPair<QString, Outcome>> rows = VLUpdater::run(VLUpdater::base(), false);
        QVERIFY2(rows.size() == 1
                && (rows.value(0).second == Outcome::updated(QStringLiteral("1.0 → 2.0"))
                    || rows.value(0).second == Outcome::upToDate()),
            qPrintable(where + QStringLiteral(": ") + rows.value(0).second.text));
        QVERIFY2(contents(app()) == m_new, qPrintable(where));
        QVERIFY2(contents(VLHub::root() + QStringLiteral("/rollback/Корвид.app")) == m_old, qPrintable(where));
        QVERIFY2(QDir(app() + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                == QStringList { QStringLiteral("Корвид.app") },
            qPrintable(where));
        QVERIFY2(
            QDir(m_temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), qPrintable(where));
    }
    child.reset();
    qInfo("one install takes %lld µs; after 50 kills the installed app was the previous one %d times and "
          "the new one %d times (seed %u)",
        installUs, foundOld, foundNew, seed);
}

QTEST_GUILESS_MAIN(TestUpdaterKill)
#include "tst_updaterkill.moc"
