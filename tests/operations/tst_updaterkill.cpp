// An update ended by SIGKILL at any moment of an install never leaves a broken app: the installed
// path holds the whole previous app or the whole new one, and the next run finishes the job.
#include "UpdateFixture.h"

#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"
#include "tests/support/ScriptFolder.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace UpdateFixture;
using Outcome = VLUpdater::Outcome;

namespace {

// Whether two files hold the same bytes.
bool sameBytes(const std::string &a, const std::string &b)
{
    const int first = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int second = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    bool same = first >= 0 && second >= 0;
    char left[16384];
    char right[16384];
    while (same) {
        const ssize_t n = ::read(first, left, sizeof left);
        const ssize_t m = n < 0 ? -1 : ::read(second, right, size_t(n) + 1);
        same = n >= 0 && m == n && std::memcmp(left, right, size_t(n)) == 0;
        if (n == 0)
            break;
    }
    if (first >= 0)
        ::close(first);
    if (second >= 0)
        ::close(second);
    return same;
}

std::vector<std::string> namesIn(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Whether two trees hold the same entries with the same contents, links as links. Plain system
// calls: the test compares hundreds of trees, and the sanitizer's bookkeeping of every
// allocation would cost more than the installs.
bool sameTree(const std::string &a, const std::string &b)
{
    struct stat first;
    struct stat second;
    if (::lstat(a.c_str(), &first) != 0 || ::lstat(b.c_str(), &second) != 0
        || (first.st_mode & S_IFMT) != (second.st_mode & S_IFMT))
        return false;
    if (S_ISLNK(first.st_mode)) {
        char left[4096];
        char right[4096];
        const ssize_t n = ::readlink(a.c_str(), left, sizeof left);
        return n >= 0 && ::readlink(b.c_str(), right, sizeof right) == n && std::memcmp(left, right, size_t(n)) == 0;
    }
    if (S_ISREG(first.st_mode))
        return first.st_size == second.st_size && sameBytes(a, b);
    if (!S_ISDIR(first.st_mode))
        return false;
    const std::vector<std::string> names = namesIn(a);
    if (names != namesIn(b))
        return false;
    for (const std::string &name : names) {
        if (!sameTree(a + '/' + name, b + '/' + name))
            return false;
    }
    return true;
}

bool same(const QString &bundle, const QString &other)
{
    return sameTree(QFile::encodeName(bundle).toStdString(), QFile::encodeName(other).toStdString());
}

struct ProcessRow {
    pid_t parent = 0;
    char state = '?';
};

// Every process of the machine with its parent and state, as /proc tells them. Read with plain
// system calls: the test looks often, and every process of the machine is read each time.
QMap<pid_t, ProcessRow> processes()
{
    QMap<pid_t, ProcessRow> rows;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return rows;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char line[1024];
        const ssize_t n = ::read(fd, line, sizeof line - 1);
        ::close(fd);
        if (n <= 0)
            continue;
        line[n] = '\0';
        // "pid (name) state ppid …": the name may hold blanks and parentheses.
        const char *close = std::strrchr(line, ')');
        char state = '?';
        long parent = 0;
        if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2)
            rows.insert(pid_t(pid), { pid_t(parent), state });
    }
    ::closedir(proc);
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

// An update in a child process of this one, forked rather than started anew so that a start
// costs nothing. It begins at once and ends with status 0 when the app was updated.
class Update
{
public:
    Update()
    {
        m_pid = ::fork();
        if (m_pid != 0)
            return;
        const QList<QPair<QString, Outcome>> rows = VLUpdater::run(VLUpdater::base(), false);
        ::_exit(rows.size() == 1 && rows.value(0).second.kind == Outcome::Kind::updated ? 0 : 1);
    }
    ~Update()
    {
        if (m_pid > 0 && !m_ended) {
            ::kill(m_pid, SIGKILL);
            wait(10000);
        }
    }
    Update(const Update &) = delete;
    Update &operator=(const Update &) = delete;

    pid_t pid() const { return m_pid; }

    // The exit status once the process has ended, or -1 when it still runs after `ms`.
    int wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
            if (m_pid < 0 || clock.elapsed() > ms)
                return -1;
            QThread::usleep(200);
        }
        m_ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    bool m_ended = false;
};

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
    bool reset();
    int m_resets = 0;
    QString app() const { return m_home.filePath(QStringLiteral("Applications/Корвид.app")); }

    QTemporaryDir m_home;
    QTemporaryDir m_source;
    QTemporaryDir m_temp;
    ScriptFolder m_tools;
    Key m_owner;
    QString m_previous; // the previous version's bundle, as installed before each update
    QString m_next; // the new version's bundle, as the release holds it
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
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), QStringLiteral("/bin/false"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), QStringLiteral("/bin/false"));
    VLUpdater::setOwnerKeyForTesting(m_owner.publicKey());

    // Two versions of an app of over a hundred small files in nested folders.
    const auto build = [](const QString &folder, const QString &version) {
        const QString bundle = makeApp(folder, QStringLiteral("Корвид"), version, QStringLiteral("1"));
        for (int i = 0; i < 120; ++i) {
            write(bundle + QStringLiteral("/Contents/Resources/%1/r%2.txt").arg(i % 12).arg(i),
                version.toUtf8() + " resource " + QByteArray::number(i) + QByteArray(i % 7 * 100, 'r'));
        }
        return bundle;
    };
    m_previous = build(m_home.filePath(QStringLiteral("templates/old")), QStringLiteral("1.0"));
    m_next = build(m_home.filePath(QStringLiteral("templates/new")), QStringLiteral("2.0"));
    QVERIFY(m_owner.signApp(m_next));
    QVERIFY(zip(m_next, m_source.filePath(QStringLiteral("korvid.zip"))));
    QVERIFY(publish(m_source.path(),
        { entry(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"), 1,
            QStringLiteral("korvid.zip"), sha256(m_source.filePath(QStringLiteral("korvid.zip")))) }));
    // The copies are made by cp, and unpacking hands over the signed bundle that the archive
    // holds: the stand-in ditto built with the sanitizer takes longer to start than the install
    // takes, and the install is what is tested here (the other tests run the stand-in).
    ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
        m_tools.script("[ \"$1\" = -x ] && exec cp -a '" + QFile::encodeName(QFileInfo(m_next).path())
            + "' \"$4\"\nexec cp -a \"$1\" \"$2\""));
    QVERIFY(!same(m_previous, m_next));
    // A copy of the previous version for each update to come, made at once by the system's cp.
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("trash"))));
    QCOMPARE(VLRun::run(QStringLiteral("/bin/sh"),
                 { QStringLiteral("-c"),
                     QStringLiteral("mkdir \"$2\" && for i in $(seq 0 50); do cp -a \"$1\" \"$2/$i\" || exit 1; done"),
                     QStringLiteral("copies"), m_previous, m_home.filePath(QStringLiteral("copies")) },
                 std::nullopt, 120)
                 .code,
        0);
}

void TestUpdaterKill::cleanupTestCase()
{
    VLRun::run(
        QStringLiteral("/bin/rm"), { QStringLiteral("-rf"), QStringLiteral("--"), m_home.path() }, std::nullopt, 120);
    VLUpdater::setOwnerKeyForTesting({});
    ToolTable::resetForTesting();
}

bool TestUpdaterKill::reset()
{
    // Renames only: what the last update left goes to the trash, one of the copies made at the
    // start takes its place.
    const QString apps = m_home.filePath(QStringLiteral("Applications"));
    const QString rollback = VLHub::root() + QStringLiteral("/rollback");
    const QString trash = m_home.filePath(QStringLiteral("trash/%1-").arg(m_resets));
    const QString copy = m_home.filePath(QStringLiteral("copies/%1").arg(m_resets++));
    return (!QFileInfo::exists(apps) || QDir().rename(apps, trash + QStringLiteral("apps")))
        && (!QFileInfo::exists(rollback) || QDir().rename(rollback, trash + QStringLiteral("rollback")))
        && QDir().mkpath(apps) && QDir().rename(copy, app())
        && QDir(m_temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

void TestUpdaterKill::killedInstallLeavesAWholeApp()
{
    // How long one install takes here, from the moment the update begins.
    QVERIFY(reset());
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Update().wait(60000), 0);
    const qint64 installUs = clock.nsecsElapsed() / 1000;
    QVERIFY(same(app(), m_next));

    const quint32 seed = qEnvironmentVariableIsSet("TST_UPDATERKILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("TST_UPDATERKILL_SEED"))
        : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int foundOld = 0;
    int foundNew = 0;
    for (int round = 0; round < 50; ++round) {
        QVERIFY(reset());
        const qint64 at = qint64(random.bounded(quint32(installUs + 1)));
        Update update;
        QVERIFY(update.pid() > 0);
        QThread::usleep(quint64(at));
        killTree(update.pid());
        QVERIFY(update.wait(10000) >= 0);

        const QString where
            = QStringLiteral("seed %1, round %2, killed at %3 of %4 µs").arg(seed).arg(round).arg(at).arg(installUs);
        const bool old = same(app(), m_previous);
        QVERIFY2(old || same(app(), m_next), qPrintable(where));
        ++(old ? foundOld : foundNew);

        const QList<QPair<QString, Outcome>> rows = VLUpdater::run(VLUpdater::base(), false);
        QVERIFY2(rows.size() == 1
                && (rows.value(0).second == Outcome::updated(QStringLiteral("1.0 → 2.0"))
                    || rows.value(0).second == Outcome::upToDate()),
            qPrintable(where + QStringLiteral(": ") + rows.value(0).second.text));
        QVERIFY2(same(app(), m_next), qPrintable(where));
        QVERIFY2(same(VLHub::root() + QStringLiteral("/rollback/Корвид.app"), m_previous), qPrintable(where));
        QVERIFY2(QDir(app() + QStringLiteral("/..")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                == QStringList { QStringLiteral("Корвид.app") },
            qPrintable(where));
        QVERIFY2(
            QDir(m_temp.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), qPrintable(where));
    }
    qInfo("one install takes %lld µs; after 50 kills the installed app was the previous one %d times and "
          "the new one %d times (seed %u)",
        installUs, foundOld, foundNew, seed);
}

QTEST_GUILESS_MAIN(TestUpdaterKill)
#include "tst_updaterkill.moc"
