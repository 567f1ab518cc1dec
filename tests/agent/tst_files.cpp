/*
 * Rebuilds a small home folder before each test, starts an agent on the socket in it, then calls
 * the facade and compares both the results and the requests the agent recorded. A call on a
 * protected path should leave a request, and a local one should leave none, so the request log
 * proves which road was taken. The cache tests count read requests in the same way to show when a
 * copy was reused. The home path is fixed once, while files, key and agent are renewed for each
 * test, in that order.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/Files.h"
#include "Velmora/access/agent/LocalFiles.h"
#include "agent/FakeAgent.h"
#include "support/ChildLines.h"
#include "support/HostileFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTest>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

// The file facade against an agent in the test process that answers with the real server's
// request handling and keeps every request: which road each call takes, what it sends, what it
// makes of the replies, the local road's own checks, and the cache of materialised files.
class TestFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void normalize_data();
    void normalize();
    void isProtected_data();
    void isProtected();
    void roads_data();
    void roads();
    void withoutAgent();
    void agentReplies();
    void unreadableData_data();
    void unreadableData();
    void localRead_data();
    void localRead();
    void localReadChecksTheSizeFirst();
    void localReadTakesOnlyRegularFiles_data();
    void localReadTakesOnlyRegularFiles();
    void materializeLeavesOrdinaryPaths();
    void materializeCopiesOncePerVersion();
    void materializeFolder();
    void materializeMissing();
    void materializeAtOnceInThreads();
    void materializeAtOnceInProcesses();
    void pruneCache();
    void pruneCacheFollowsNoSwappedLink();

private:
    // Expects a path without a leading slash, relative to the home folder.
    QString h(const QString &relative) const { return m_home + QLatin1Char('/') + relative; }
    void put(const QString &relative, const QByteArray &data) const;
    // Counts only "read" requests, and only those of the current test, since each test gets a new
    // agent. The stat that comes before a copy is not included.
    int reads() const { return int(m_agent->ops().count(QStringLiteral("read"))); }

    QString m_home;
    std::unique_ptr<FakeAgent> m_agent;
};

// The same value goes into the key file, which the facade reads, and into the agent, which must
// expect the same key.
static const QString testKey = QStringLiteral("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");

void TestFiles::initTestCase()
{
    // Everything in this folder is deleted before each test, so the process must be started with a
    // home that can be thrown away.
    m_home = VLAgent::home();
    // With a path that does not exist, the results do not depend on a system privacy database of
    // the machine running the tests.
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));
}

// Creates missing parent folders and replaces an existing file. A failed QVERIFY leaves only this
// helper: the test is marked as failed, but its caller runs on.
void TestFiles::put(const QString &relative, const QByteArray &data) const
{
    const QString file = h(relative);
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

void TestFiles::init()
{
    // Hidden is needed so that dot names are wiped too; otherwise one test's leftovers would reach
    // the next.
    for (const QString &name : QDir(m_home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (QFileInfo(h(name)).isDir())
            QDir(h(name)).removeRecursively();
        else
            QFile::remove(h(name));
    }
    // The agent holds Full Disk Access when the user's privacy database opens.
    put(QStringLiteral("Library/Application Support/com.apple.TCC/TCC.db"), "db");
    // Later tests rely on these files: "hello" gives the size 5, and Documents holds exactly one
    // file and one folder with a file in it.
    put(QStringLiteral("Documents/note.txt"), "hello");
    put(QStringLiteral("Documents/sub/deep.txt"), "deep");
    // Shares its first letters with a protected folder, to catch a check that compares prefixes
    // instead of whole path components.
    put(QStringLiteral("Documents2/note.txt"), "not protected");
    put(QStringLiteral("Downloads/a.txt"), "a");
    put(QStringLiteral("Pictures/p.jpg"), "p");
    put(QStringLiteral("plain/x.txt"), "x");
    QDir().mkpath(h(QStringLiteral("Desktop")));
    QDir().mkpath(VLAgent::dir());
    QFile keyFile(VLAgent::keyPath());
    QVERIFY(keyFile.open(QIODevice::WriteOnly));
    keyFile.write(testKey.toLatin1());
    // Closing flushes the key to disk, which must happen before the agent starts and the first
    // call reads the file.
    keyFile.close();
    m_agent = std::make_unique<FakeAgent>(VLAgent::socketPath(), testKey, m_home);
}

void TestFiles::cleanup()
{
    // The agent has to be gone before the next init wipes the home it serves and starts another on
    // the same socket path.
    m_agent.reset();
}

void TestFiles::normalize_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tilde") << "~"
                           << "/Users/u";
    QTest::newRow("tilde slash") << "~/"
                                 << "/Users/u";
    QTest::newRow("dots and slashes") << "~/Documents/./a//b/"
                                      << "/Users/u/Documents/a/b";
    QTest::newRow("parent") << "/Users/u/Documents/../.ssh/x"
                            << "/Users/u/.ssh/x";
    // A parent step at the root has nowhere to go and is dropped.
    QTest::newRow("parent above root") << "/../a"
                                       << "/a";
    // In a relative path "." and doubled slashes go, but ".." stays, unlike in an absolute path,
    // where it is resolved.
    QTest::newRow("relative stays relative") << "a/./b/../c/"
                                             << "a/b/../c";
    QTest::newRow("tilde inside") << "/x/~/y"
                                  << "/x/~/y";
    // The home passed in stands only for a bare tilde. A name after the tilde selects that user's
    // home, which for root on Linux is /root.
    QTest::newRow("another user's home") << "~root/x"
                                         << "/root/x";
    QTest::newRow("root") << "/"
                          << "/";
}

void TestFiles::normalize()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(VLFiles::normalize(path, QStringLiteral("/Users/u")), expected);
}

void TestFiles::isProtected_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("expected");
    QTest::newRow("~/Documents/x") << "~/Documents/x" << true;
    QTest::newRow("Documents") << "/Users/u/Documents" << true;
    QTest::newRow("Mobile Documents") << "/Users/u/Library/Mobile Documents/a" << true;
    QTest::newRow("Trash") << "~/.Trash" << true;
    // The path is normalised before it is judged: this one becomes /Users/u/Music/a. Judging the
    // raw text would miss it.
    QTest::newRow("Music through ..") << "~/Library/../Music/a" << true;
    QTest::newRow("Documents2") << "/Users/u/Documents2" << false;
    QTest::newRow("Caches") << "/Users/u/Library/Caches/x" << false;
    // Folder names are compared with their letter case, so this spelling is not protected.
    QTest::newRow("letter case") << "/Users/u/documents" << false;
    QTest::newRow("home itself") << "~" << false;
    // Volumes are protected wherever the home is, whereas the other folders count only below the
    // home that is passed in.
    QTest::newRow("Volumes") << "/Volumes" << true;
    QTest::newRow("a volume") << "/Volumes/Disk/a" << true;
    QTest::newRow("VolumesX") << "/VolumesX" << false;
    QTest::newRow("another home's Desktop") << "/Users/v/Desktop" << false;
}

void TestFiles::isProtected()
{
    QFETCH(QString, path);
    QFETCH(bool, expected);
    QCOMPARE(VLFiles::isProtected(path, QStringLiteral("/Users/u")), expected);
}

using Operation = std::function<void()>;
// Lets QVariant carry the function object, which a test data column requires.
Q_DECLARE_METATYPE(Operation)

void TestFiles::roads_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QJsonObject>("sent"); // with HOME for the home folder; empty: worked on locally
    using namespace VLFiles;
    QTest::newRow("list protected") << Operation([] { list(QStringLiteral("~/Documents")); })
                                    << QJsonObject { { "op", "list" }, { "path", "HOME/Documents" } };
    QTest::newRow("list Documents2") << Operation([] { list(QStringLiteral("~/Documents2")); }) << QJsonObject();
    // The last argument asks for the local road, so even a protected folder causes no request.
    QTest::newRow("list direct") << Operation([] { list(QStringLiteral("~/Documents"), true); }) << QJsonObject();
    // The agent gets the normalised path, without the doubled and the trailing slash.
    QTest::newRow("list a volume") << Operation([] { list(QStringLiteral("/Volumes/Disk//x/")); })
                                   << QJsonObject { { "op", "list" }, { "path", "/Volumes/Disk/x" } };
    QTest::newRow("list caches") << Operation([] { list(QStringLiteral("~/Library")); }) << QJsonObject();
    // The depth is brought into the range 0 to 8 before it is sent: 20 becomes 8 here, and -3
    // becomes 0 in the next row.
    QTest::newRow("walk depth 20") << Operation(
        [] { walk(QStringLiteral("~/Documents"), 20, { QStringLiteral("node_modules") }); })
                                   << QJsonObject { { "op", "walk" }, { "path", "HOME/Documents" }, { "depth", 8 },
                                          { "skip", QJsonArray { "node_modules" } } };
    QTest::newRow("walk depth -3") << Operation([] {
        walk(QStringLiteral("~/Documents"), -3, {});
    }) << QJsonObject { { "op", "walk" }, { "path", "HOME/Documents" }, { "depth", 0 }, { "skip", QJsonArray() } };
    QTest::newRow("walk plain") << Operation([] { walk(QStringLiteral("~/plain"), 20, {}); }) << QJsonObject();
    QTest::newRow("stat") << Operation([] { statOrThrow(QStringLiteral("~/Documents/note.txt")); })
                          << QJsonObject { { "op", "stat" }, { "path", "HOME/Documents/note.txt" } };
    // There is no request of its own for existence; the question is sent as a stat.
    QTest::newRow("exists") << Operation([] { exists(QStringLiteral("~/Downloads/a.txt")); })
                            << QJsonObject { { "op", "stat" }, { "path", "HOME/Downloads/a.txt" } };
    QTest::newRow("exists plain") << Operation([] { exists(QStringLiteral("~/plain/x.txt")); }) << QJsonObject();
    // This operation has a lower ceiling than walk: 9 is sent as 4.
    QTest::newRow("newest depth 9") << Operation([] { newest(QStringLiteral("~/Documents"), 9); })
                                    << QJsonObject { { "op", "newest" }, { "path", "HOME/Documents" }, { "depth", 4 } };
    QTest::newRow("read") << Operation([] { read(QStringLiteral("~/Documents/note.txt"), 100); })
                          << QJsonObject { { "op", "read" }, { "path", "HOME/Documents/note.txt" }, { "max", 100 } };
    QTest::newRow("read plain") << Operation([] { read(QStringLiteral("~/plain/x.txt")); }) << QJsonObject();
    // File contents travel as base64, since JSON cannot carry raw bytes: "hi" becomes "aGk=".
    QTest::newRow("write") << Operation([] { write("hi", QStringLiteral("~/Desktop/w.txt")); })
                           << QJsonObject { { "op", "write" }, { "path", "HOME/Desktop/w.txt" }, { "data", "aGk=" } };
    QTest::newRow("write plain") << Operation([] { write("hi", QStringLiteral("~/plain/w.txt")); }) << QJsonObject();
    QTest::newRow("mkdir") << Operation([] { mkdir(QStringLiteral("~/Music/new")); })
                           << QJsonObject { { "op", "mkdir" }, { "path", "HOME/Music/new" } };
    // One protected end is enough to send the whole operation to the agent, whichever end it is.
    // Here it is the target, and in the move row below it is the source.
    QTest::newRow("copy into Desktop") << Operation([] {
        copy(QStringLiteral("~/plain/x.txt"), QStringLiteral("~/Desktop/x.txt"));
    }) << QJsonObject { { "op", "copy" }, { "from", "HOME/plain/x.txt" }, { "to", "HOME/Desktop/x.txt" } };
    QTest::newRow("copy direct") << Operation([] {
        copy(QStringLiteral("~/plain/x.txt"), QStringLiteral("~/Desktop/x.txt"), true);
    }) << QJsonObject();
    QTest::newRow("copy plain") << Operation([] { copy(QStringLiteral("~/plain/x.txt"), QStringLiteral("~/plain/y")); })
                                << QJsonObject();
    QTest::newRow("move out of Downloads")
        << Operation([] { move(QStringLiteral("~/Downloads/a.txt"), QStringLiteral("/tmp/moved.txt")); })
        << QJsonObject { { "op", "move" }, { "from", "HOME/Downloads/a.txt" }, { "to", "/tmp/moved.txt" } };
    QTest::newRow("trash") << Operation([] { trash(QStringLiteral("~/Pictures/p.jpg")); })
                           << QJsonObject { { "op", "trash" }, { "path", "HOME/Pictures/p.jpg" } };
}

void TestFiles::roads()
{
    QFETCH(Operation, operation);
    QFETCH(QJsonObject, sent);
    try {
        operation();
    } catch (const VLFilesError &) {
        // What the agent answered is not the point here; what reached it is.
    } catch (const VLSystemFileError &) { }
    // Taken after the call has ended, successfully or not, so that a failed operation is still
    // judged by what it sent.
    const QList<QJsonObject> requests = m_agent->requests();
    if (sent.isEmpty()) {
        QCOMPARE(requests.size(), 0);
        return;
    }
    QCOMPARE(requests.size(), 1);
    QJsonObject got = requests.constFirst();
    // take() also removes the member. With key and version gone, the final comparison covers
    // everything else in the request, so an unexpected extra field fails too.
    QCOMPARE(got.take(QStringLiteral("key")), QJsonValue(testKey));
    QCOMPARE(got.take(QStringLiteral("v")), QJsonValue(1));
    // The rows are built with the word HOME in place of the real folder, which is put in here.
    // Numbers and arrays stay as they are.
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        if (it.value().isString())
            it.value() = it.value().toString().replace(QStringLiteral("HOME"), m_home);
    }
    QCOMPARE(got, sent);
}

void TestFiles::withoutAgent()
{
    // The agent keeps running, but without the key file the facade must give up before it sends
    // anything; the last check of this test confirms that.
    QFile::remove(VLAgent::keyPath());
    try {
        VLFiles::list(QStringLiteral("~/Documents/none"));
        QFAIL("a protected folder needs the agent");
    } catch (const VLFilesError &error) {
        QCOMPARE(error.errorDescription(), VLFiles::hint());
    }
    // On the direct road the missing agent does not matter, so the error is now about the folder
    // itself.
    try {
        VLFiles::list(QStringLiteral("~/Documents/none"), true);
        QFAIL("a missing folder cannot be listed");
    } catch (const VLFilesError &error) {
        QCOMPARE(error.errorDescription(), QStringLiteral("нет папки ") + h(QStringLiteral("Documents/none")));
    }
    // No value means "could not find out", which callers must keep apart from false, "is not
    // there".
    QCOMPARE(VLFiles::exists(QStringLiteral("~/Documents/note.txt")), std::nullopt);
    QCOMPARE(VLFiles::exists(QStringLiteral("~/Documents/note.txt"), true), true);
    QCOMPARE(VLFiles::stat(QStringLiteral("~/Documents/note.txt")), std::nullopt);
    QCOMPARE(VLFiles::newest(QStringLiteral("~/Documents")), std::nullopt);
    QVERIFY(m_agent->requests().isEmpty());
}

void TestFiles::agentReplies()
{
    QList<VLFileEntry> entries = VLFiles::list(QStringLiteral("~/Documents"));
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).path, h(QStringLiteral("Documents/note.txt")));
    QCOMPARE(entries.at(1).isDir, true);
    // Depth 1 goes one level below the start: note.txt, sub and sub/deep.txt make three.
    QCOMPARE(VLFiles::walk(QStringLiteral("~/Documents"), 1, {}).size(), 3);
    QCOMPARE(VLFiles::read(QStringLiteral("~/Documents/note.txt")), QByteArray("hello"));
    QCOMPARE(VLFiles::statOrThrow(QStringLiteral("~/Documents/note.txt"))->size, 5);
    // A missing file is an answer, not a failure, so nothing is thrown even by this variant.
    QCOMPARE(VLFiles::statOrThrow(QStringLiteral("~/Documents/none")), std::nullopt);
    QCOMPARE(VLFiles::exists(QStringLiteral("~/Documents/note.txt")), true);
    QCOMPARE(VLFiles::exists(QStringLiteral("~/Documents/none")), false);
    // The fallback of 0 makes a missing value and a zero time fail alike.
    QVERIFY(VLFiles::newest(QStringLiteral("~/Documents")).value_or(0) > 0);
    // The folder "new" does not exist yet, so the write has to create it. The read after it takes
    // the direct road and so looks at the disk itself, not at the agent's word.
    VLFiles::write("written", QStringLiteral("~/Desktop/new/w.txt"));
    QCOMPARE(VLFiles::read(QStringLiteral("~/Desktop/new/w.txt"), 100, true), QByteArray("written"));

    // Entries that give no entry are dropped; a list that holds anything but objects is no list.
    m_agent->answer([](const QJsonObject &) {
        return QByteArray(R"({"ok":true,"entries":[{"path":"/a"},{"name":"no path"},{"path":5}]})");
    });
    entries = VLFiles::list(QStringLiteral("~/Documents"));
    // Of the three objects only the first has a path that is a string; its name is taken from that
    // path.
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.constFirst().name, QStringLiteral("a"));
    // The 3 spoils the whole reply: the valid entry beside it is not returned either.
    m_agent->answer([](const QJsonObject &) { return QByteArray(R"({"ok":true,"entries":[{"path":"/a"},3]})"); });
    QVERIFY(VLFiles::list(QStringLiteral("~/Documents")).isEmpty());
    // Values of the wrong type are not converted: "yes" is not true and "1" is not a time, so all
    // three calls below report that they do not know.
    m_agent->answer([](const QJsonObject &) { return QByteArray(R"({"ok":true,"exists":"yes","mtime":"1"})"); });
    QCOMPARE(VLFiles::exists(QStringLiteral("~/Documents/note.txt")), std::nullopt);
    QCOMPARE(VLFiles::newest(QStringLiteral("~/Documents")), std::nullopt);
    QCOMPARE(VLFiles::statOrThrow(QStringLiteral("~/Documents/note.txt")), std::nullopt);
}

void TestFiles::unreadableData_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("no data") << QByteArray(R"({"ok":true})");
    QTest::newRow("number") << QByteArray(R"({"ok":true,"data":5})");
    // This is "hello" without its closing "=". Decoding is strict, so data cut short cannot pass
    // for a shorter file.
    QTest::newRow("no padding") << QByteArray(R"({"ok":true,"data":"aGVsbG8"})");
    QTest::newRow("not base64") << QByteArray(R"({"ok":true,"data":"a$b="})");
    // In the raw literal \n is a JSON escape, so the decoded string contains a real line break,
    // which a lenient base64 decoder would skip.
    QTest::newRow("line break") << QByteArray(R"({"ok":true,"data":"aGVs\nbG8="})");
}

void TestFiles::unreadableData()
{
    QFETCH(QByteArray, reply);
    m_agent->answer([reply](const QJsonObject &) { return reply; });
    try {
        VLFiles::read(QStringLiteral("~/Documents/note.txt"));
        QFAIL("the read must fail");
    } catch (const VLFilesError &error) {
        QCOMPARE(error, VLFilesError::agent(QStringLiteral("агент не прислал данные")));
    }
}

void TestFiles::localRead_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<qint64>("max");
    QTest::addColumn<QString>("failure"); // empty: the ten bytes come back
    // The limit is inclusive: ten bytes pass with a maximum of 10 and are refused with 9.
    QTest::newRow("exactly max") << "plain/ten" << qint64(10) << QString();
    QTest::newRow("one over max") << "plain/ten" << qint64(9) << "файл больше 9 байт: HOME/plain/ten";
    QTest::newRow("missing") << "plain/none" << qint64(10) << "нет файла HOME/plain/none";
    // A folder is reported with the same text as a missing file.
    QTest::newRow("folder") << "plain" << qint64(10) << "нет файла HOME/plain";
}

void TestFiles::localRead()
{
    QFETCH(QString, relative);
    QFETCH(qint64, max);
    QFETCH(QString, failure);
    put(QStringLiteral("plain/ten"), "0123456789");
    try {
        QCOMPARE(VLFiles::read(h(relative), max), QByteArray("0123456789"));
        // Catches a read that succeeds in a row that expects a failure. The opposite case is
        // caught below, where an unexpected error is compared with an empty text.
        QVERIFY(failure.isEmpty());
    } catch (const VLFilesError &error) {
        QCOMPARE(error, VLFilesError::io(failure.replace(QStringLiteral("HOME"), m_home)));
    }
}

// A file far larger than asked for is refused by its size, before anything is read: a sparse
// file of 4 GiB takes no disk, but reading it whole would take the memory.
void TestFiles::localReadChecksTheSizeFirst()
{
    QFile big(h(QStringLiteral("plain/big")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // The cast comes before the shift because 4 << 30 is 4294967296, too large for a 32-bit int.
    QVERIFY(big.resize(qint64(4) << 30));
    big.close();
    QElapsedTimer timer;
    timer.start();
    try {
        VLFiles::read(big.fileName(), 10);
        QFAIL("the file is larger than allowed");
    } catch (const VLFilesError &error) {
        QCOMPARE(error.text(), QStringLiteral("файл больше 10 байт: ") + big.fileName());
    }
    // A generous limit for looking up a size, but a tight one for reading 4 GiB.
    QVERIFY(timer.elapsed() < 1000);
}

void TestFiles::localReadTakesOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("endless device") << "endless device";
}

// A FIFO or a device has no contents to give: it reads as no file, at once.
void TestFiles::localReadTakesOnlyRegularFiles()
{
    QFETCH(QString, kind);
    const QString path = h(QStringLiteral("plain/odd"));
    // Opening a FIFO for reading normally waits until someone writes to it, and an endless device
    // never reports an end. If the kind of file were not checked, this test could hang instead of
    // failing.
    QVERIFY(HostileFiles::make(kind, path));
    try {
        VLFiles::read(path, 10);
        QFAIL("only a regular file can be read");
    } catch (const VLFilesError &error) {
        QCOMPARE(error, VLFilesError::io(QStringLiteral("нет файла ") + path));
    }
}

void TestFiles::materializeLeavesOrdinaryPaths()
{
    // An unprotected file is used in place: the result is the normalised original path, not a copy
    // in the cache.
    QCOMPARE(VLFiles::materialize(QStringLiteral("~/plain//x.txt")), h(QStringLiteral("plain/x.txt")));
    QVERIFY(m_agent->requests().isEmpty());
}

// Builds the expected version folder: 16 hex digits of the path's SHA-1, the change time in
// seconds and the size. The hash is always that of Documents/note.txt, and the path argument
// supplies only time and size, so call this while the file still has the version in question.
static QString versionOf(const QString &home, const QString &path)
{
    const QFileInfo info(path);
    return VLFiles::cacheDir() + QLatin1Char('/')
        + VLLocalFiles::sha1(home + QStringLiteral("/Documents/note.txt")).left(16) + QLatin1Char('-')
        + QString::number(info.lastModified().toSecsSinceEpoch()) + QLatin1Char('-') + QString::number(info.size());
}

void TestFiles::materializeCopiesOncePerVersion()
{
    QCOMPARE(VLFiles::cacheDir(), h(QStringLiteral("Library/Caches/Velmora/files")));
    const QString source = h(QStringLiteral("Documents/note.txt"));
    const QString first = VLFiles::materialize(QStringLiteral("~/Documents/note.txt"));
    QCOMPARE(first, versionOf(m_home, source) + QStringLiteral("/note.txt"));
    QFile copy(first);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), QByteArray("hello"));
    copy.close();
    QCOMPARE(reads(), 1);
    // Only the finished copy is in the version folder.
    QCOMPARE(QDir(QFileInfo(first).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("note.txt") });

    // The absolute spelling leads to the same cache entry as the tilde form, because the path is
    // normalised before it is hashed.
    QCOMPARE(VLFiles::materialize(source), first);
    QCOMPARE(reads(), 1);

    // A new version replaces the old one.
    put(QStringLiteral("Documents/note.txt"), "hello again");
    // Both versions may be written within the same second, and then only the size tells them
    // apart: 5 bytes for "hello", 11 for "hello again".
    const QString second = VLFiles::materialize(source);
    QCOMPARE(second, versionOf(m_home, source) + QStringLiteral("/note.txt"));
    QVERIFY(second != first);
    QCOMPARE(reads(), 2);
    QVERIFY(!QFileInfo::exists(QFileInfo(first).path()));
    // Hidden is left out of this filter, so entries whose names start with a dot are not counted.
    QCOMPARE(QDir(VLFiles::cacheDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
}

void TestFiles::materializeFolder()
{
    const QString target = VLFiles::materialize(QStringLiteral("~/Documents/sub"));
    QVERIFY(target.startsWith(VLFiles::cacheDir() + QLatin1Char('/')));
    QVERIFY(target.endsWith(QStringLiteral("/sub")));
    QFile deep(target + QStringLiteral("/deep.txt"));
    QVERIFY(deep.open(QIODevice::ReadOnly));
    QCOMPARE(deep.readAll(), QByteArray("deep"));
    // A folder cannot come back as one block of data, so the agent is asked to copy it into the
    // cache instead of being sent a read.
    QCOMPARE(m_agent->ops(), QStringList({ "stat", "copy" }));
    QCOMPARE(QDir(QFileInfo(target).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("sub") });
}

void TestFiles::materializeMissing()
{
    try {
        VLFiles::materialize(QStringLiteral("~/Documents/none"));
        QFAIL("nothing to materialise");
    } catch (const VLFilesError &error) {
        // The agent reported this, so it is an agent error; the local road uses the io kind with
        // the same wording.
        QCOMPARE(error, VLFilesError::agent(QStringLiteral("нет файла ") + h(QStringLiteral("Documents/none"))));
    }
}

// Callers that ask for the same file at once get one copy, made once, and never a half-made one.
void TestFiles::materializeAtOnceInThreads()
{
    // 8 << 20 is 8388608 bytes, enough for the copying to take a while and the calls to overlap.
    put(QStringLiteral("Documents/big.bin"), QByteArray(8 << 20, 'b'));
    std::vector<std::future<QString>> calls;
    // The async policy gives each call its own thread. With the default policy the calls could be
    // deferred and run one after another in get(), and nothing would be tested.
    for (int i = 0; i < 8; ++i)
        calls.push_back(
            std::async(std::launch::async, [] { return VLFiles::materialize(QStringLiteral("~/Documents/big.bin")); }));
    QStringList paths;
    // get() rethrows what the call threw, so a failure in one of the threads is not lost.
    for (std::future<QString> &call : calls)
        paths << call.get();
    paths.removeDuplicates();
    QCOMPARE(paths.size(), 1);
    QCOMPARE(QFileInfo(paths.constFirst()).size(), qint64(8 << 20));
    QCOMPARE(reads(), 1);
}

void TestFiles::materializeAtOnceInProcesses()
{
    put(QStringLiteral("Documents/big.bin"), QByteArray(8 << 20, 'c'));
    // A lock within one process is not enough here, as the callers are separate processes. They
    // all talk to the agent in this one, so its count covers them together. Exceptions become text
    // because a line of output is all that comes back from a child.
    const QByteArray all = childLines(4, []() -> QByteArray {
        try {
            const QString path = VLFiles::materialize(QStringLiteral("~/Documents/big.bin"));
            return QFileInfo(path).size() == (8 << 20) ? path.toUtf8() : QByteArray("short");
        } catch (const std::exception &error) {
            return QByteArray("failed: ") + error.what();
        }
    });
    QList<QByteArray> lines = all.trimmed().split('\n');
    QCOMPARE(lines.size(), 4);
    // Lines equal to the first are removed, so whatever remains shows a child that got another
    // path or failed.
    lines.removeIf([&](const QByteArray &line) { return line == lines.constFirst(); });
    QVERIFY2(lines.isEmpty(), all.constData());
    // Needed as well, because four children failing with the same message would also give four
    // equal lines.
    QVERIFY2(all.startsWith(VLFiles::cacheDir().toUtf8()), all.constData());
    QCOMPARE(reads(), 1);
}

void TestFiles::pruneCache()
{
    const QString cache = VLFiles::cacheDir();
    // init has just emptied the home, so the cache folder cannot exist yet.
    QVERIFY(!QFileInfo::exists(cache));
    VLFiles::pruneCache(0); // no cache folder: nothing to do

    // Sets the access and modification times of a cache entry back by the given number of seconds;
    // a negative number puts them in the future.
    const auto age = [&](const QString &name, qint64 seconds) {
        const QString path = cache + QLatin1Char('/') + name;
        const utimbuf times { time_t(QDateTime::currentSecsSinceEpoch() - seconds),
            time_t(QDateTime::currentSecsSinceEpoch() - seconds) };
        QCOMPARE(::utime(QFile::encodeName(path).constData(), &times), 0);
    };
    put(QStringLiteral("Library/Caches/Velmora/files/old-1-1/a.txt"), "a");
    put(QStringLiteral("Library/Caches/Velmora/files/week-1-1/b.txt"), "b");
    // A plain file lying directly in the cache is cleaned by age like the version folders.
    put(QStringLiteral("Library/Caches/Velmora/files/loose"), "c");
    put(QStringLiteral("Library/Caches/Velmora/files/fresh-1-1/d.txt"), "d");
    // The ages must be set after all files are written, since creating a file in a folder renews
    // that folder's own change time.
    age(QStringLiteral("old-1-1"), 10 * 86400);
    age(QStringLiteral("week-1-1"), 2 * 86400);
    age(QStringLiteral("loose"), 10 * 86400);
    age(QStringLiteral("fresh-1-1"), -100); // changed in the future
    VLFiles::pruneCache(7);
    // With a limit of 7 days the two entries aged 10 days go and the one aged 2 days stays. The
    // list comes sorted by name.
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({ "fresh-1-1", "week-1-1" }));
    VLFiles::pruneCache(0);
    // A limit of 0 removes what was changed before now, so only the entry dated 100 seconds ahead
    // is left.
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { "fresh-1-1" });
}

// A cache entry swapped for a link to a folder elsewhere, again and again while the cache is
// cleaned: the link is removed or left, what it points at never.
void TestFiles::pruneCacheFollowsNoSwappedLink()
{
    const QString cache = VLFiles::cacheDir();
    const QString entry = cache + QStringLiteral("/old-1-1");
    const QString flip = h(QStringLiteral("flip"));
    put(QStringLiteral("decoy/keep.txt"), "keep");
    const QByteArray decoy = QFile::encodeName(h(QStringLiteral("decoy")));
    // Both variables are shared with the swapping thread, so they must be atomic.
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    // Restores whichever of the two names the cleaning has removed. exists() follows links and
    // says no for one whose target is gone, hence the separate isSymLink() test before creating
    // anything.
    const auto ensure = [&] {
        QDir().mkpath(cache);
        if (!QFileInfo(entry).exists() && !QFileInfo(entry).isSymLink())
            put(QStringLiteral("Library/Caches/Velmora/files/old-1-1/a.txt"), "a");
        if (!QFileInfo(flip).exists() && !QFileInfo(flip).isSymLink())
            ::symlink(decoy.constData(), QFile::encodeName(flip).constData());
    };
    // Must run before the thread starts, so that both names are there for the first exchange.
    ensure();
    std::thread swapper([&] {
        const QByteArray a = QFile::encodeName(entry);
        const QByteArray b = QFile::encodeName(flip);
        while (!stop) {
            // RENAME_EXCHANGE swaps the two names in one step, so the entry is a folder at one
            // moment and a link at the next, with no gap between. The call fails while either name
            // is missing, and the loop simply tries again.
            if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    // Stops as soon as the file behind the link is gone, since the result is then settled.
    for (int i = 0; i < 2000 && QFile::exists(QString::fromUtf8(decoy) + QStringLiteral("/keep.txt")); ++i) {
        ensure();
        VLFiles::pruneCache(-1); // everything in the cache is older than tomorrow
    }
    // The thread must be joined before the checks: a failing QVERIFY returns at once, and
    // destroying a thread that is still joinable ends the process.
    stop = true;
    swapper.join();
    // Without a single successful swap the race was never tried, and the check below would prove
    // nothing.
    QVERIFY(swaps > 0);
    QVERIFY(QFile::exists(QString::fromUtf8(decoy) + QStringLiteral("/keep.txt")));
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
