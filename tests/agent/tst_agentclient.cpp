/*
 * Runs the client functions of `VLAgent` against state that each test lays out on disk: a key
 * file, a property list, an app bundle, and marker files that steer a shell script standing in for
 * launchctl. A test then calls one or two client functions and judges them by what they return,
 * what they left on disk, the arguments the script logged, and the requests a `FakeAgent` on the
 * client's socket path received. `init()` empties the home's Library and Applications folders and
 * makes a new script folder before each run, so no test relies on another's leftovers. The tests
 * share one process, so whatever they change there, such as the home, the umask or the tool table,
 * has to be put back.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/access/agent/FileEntry.h"
#include "agent/FakeAgent.h"
#include "platform/ToolTable.h"
#include "support/ChildLines.h"
#include "support/HostileFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The client side of the file agent in the test's own home (a fresh HOME for this program): the
// key, the call and its failures, the status, the launch agent's property list, and installing
// against a recording `launchctl`.
class TestAgentClient : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls `init()` before and `cleanup()` after each test function, and again for each
    // data row. Slots ending in `_data` are not tests themselves but fill the rows for the
    // function of the same name.
    void init();
    void cleanup();
    void keyFromFile_data();
    void keyFromFile();
    void ensureKeyMakesOnePrivateKey();
    void ensureKeyReplacesABlankFile();
    void ensureKeyRacingStartersAgree();
    void ensureKeyMakesPrivateFolders();
    void hostileKeyFileIsNoKey_data();
    void hostileKeyFileIsNoKey();
    void readmeNamesWhatPassesTheProbe();
    void plistMatchesByteForByte();
    void callWithoutKeyDoesNotConnect();
    void callSetsItsOwnKeys();
    void callFailures_data();
    void callFailures();
    void pingReportsDiskAndAgent();
    void installRefusesWithoutProgram();
    void installWritesAndLoadsAChangedService();
    void installLeavesAnUnchangedServiceAlone();
    void installGoesOnWhenAlreadyLoaded();
    void installReportsAFailedBootstrap();
    void installStopsAtTheFirstAnsweringPing();
    void installGivesUpOnASilentAgent();
    void restartAndUninstall();

private:
    // Stores the bytes as given, without checking them, so that tests can plant malformed keys.
    // Returns the key file's path, or an empty string when it could not be opened.
    QString writeKey(const QByteArray &contents);
    // Builds the smallest bundle that `install()` accepts: one executable file under
    // Contents/MacOS. Returns that file's path, which `VLAgent::plist()` takes as its argument.
    QString makeApp();
    QStringList calls() const;

    // The home in force when the test began; `plistMatchesByteForByte()` needs it to undo its own
    // change of home.
    QString m_home;
    // Owns the folder with the script, its `calls` log and its marker files. It is made anew for
    // each run, so the log starts out absent and `calls()` empty.
    std::unique_ptr<QTemporaryDir> m_tool;
};

// 64 lower-case hex digits, the one form accepted as a key. The key file and the `FakeAgent` are
// given the same value wherever a call is meant to get through.
static const QString testKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

void TestAgentClient::init()
{
    // Taken from the client itself, and the folders below it are deleted next, so a test that left
    // another home set would redirect this deletion.
    m_home = VLAgent::home();
    QDir(m_home + QStringLiteral("/Library")).removeRecursively();
    QDir(m_home + QStringLiteral("/Applications")).removeRecursively();
    // A path that does not exist, so that no such database on the machine running the tests can
    // influence a result.
    VLAgent::setSystemTCC(QStringLiteral("/nonexistent/TCC.db"));

    // A `launchctl` that writes down each call and answers from files in its folder: `loaded`
    // makes "print" succeed, `bootstrap-out` makes "bootstrap" fail with that output.
    m_tool = std::make_unique<QTemporaryDir>();
    const QString state = m_tool->path();
    const QString script = state + QStringLiteral("/launchctl");
    QFile file(script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // `arg()` fills in only `%1`; the `%s` for printf stays because no digit follows its percent
    // sign. The `loaded` marker is the script's memory between calls: "bootstrap" creates it and
    // "bootout" removes it, so a "print" after "bootout" exits with 113 and one after "bootstrap"
    // with 0.
    file.write(
        QStringLiteral("#!/bin/sh\n"
                       "S='%1'\n"
                       "printf '%s\\n' \"$*\" >> \"$S/calls\"\n"
                       "case \"$1\" in\n"
                       "print) [ -f \"$S/loaded\" ] && { echo 'state = running'; exit 0; }; echo 'Bad request.'; "
                       "exit 113 ;;\n"
                       "bootstrap) [ -f \"$S/bootstrap-out\" ] && { cat \"$S/bootstrap-out\"; exit 5; }; "
                       "touch \"$S/loaded\" ;;\n"
                       "bootout) rm -f \"$S/loaded\" ;;\n"
                       "esac\n"
                       "exit 0\n")
            .arg(state)
            .toUtf8());
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    QVERIFY(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // From here on a lookup of /bin/launchctl yields the script, until `cleanup()` resets the
    // table. Without this, the install tests would act on the real service of whoever runs them.
    ToolTable::setForTesting(QStringLiteral("/bin/launchctl"), script);
}

void TestAgentClient::cleanup()
{
    // The table is reset before the folder goes, so it never names a script that has been deleted.
    ToolTable::resetForTesting();
    m_tool.reset();
}

QString TestAgentClient::writeKey(const QByteArray &contents)
{
    QDir().mkpath(VLAgent::dir());
    QFile file(VLAgent::keyPath());
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(contents);
    return file.fileName();
}

QString TestAgentClient::makeApp()
{
    const QString folder = m_home + QStringLiteral("/Applications/Orlin Agent.app/Contents/MacOS");
    QDir().mkpath(folder);
    const QString program = folder + QStringLiteral("/orlin-agent");
    QFile file(program);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\n");
    file.close();
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

// One entry for each run of the script, its arguments joined by single spaces as `$*` writes them.
// The list is empty when launchctl was never run, because the log then does not exist.
QStringList TestAgentClient::calls() const
{
    QFile file(m_tool->filePath(QStringLiteral("calls")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The log ends in a line feed, which would otherwise add an empty last entry and upset
    // comparisons of the whole list.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestAgentClient::keyFromFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("expected"); // empty: no key
    QTest::newRow("plain") << testKey.toLatin1() << testKey;
    // White space around a key is dropped, while the row "more after it" shows that further text
    // behind the space spoils it.
    QTest::newRow("line feed and spaces") << QByteArray(testKey.toLatin1() + "\n  ") << testKey;
    QTest::newRow("white space only") << QByteArray(" \n\t ") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    // Only the key's own form is a key.
    QTest::newRow("upper case") << testKey.toUpper().toLatin1() << QString();
    QTest::newRow("one digit short") << testKey.left(63).toLatin1() << QString();
    // 63 digits and a "g" keep the length at 64, so only the check of the characters can reject
    // this row. The 64 zero bytes below do the same for binary content.
    QTest::newRow("not hex") << QByteArray(testKey.left(63).toLatin1() + "g") << QString();
    QTest::newRow("more after it") << QByteArray(testKey.toLatin1() + " x") << QString();
    QTest::newRow("zero bytes") << QByteArray(64, '\0') << QString();
}

void TestAgentClient::keyFromFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, expected);
    // Shows that `init()` really left no key behind; otherwise the rows that expect none would
    // prove nothing about `contents`.
    QVERIFY(!VLAgent::key());
    QVERIFY(!writeKey(contents).isEmpty());
    // `value_or()` turns "no key" into the empty string that the rows use for it.
    QCOMPARE(VLAgent::key().value_or(QString()), expected);
}

void TestAgentClient::ensureKeyMakesOnePrivateKey()
{
    const QString key = VLAgent::ensureKey();
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch(), qPrintable(key));
    // A second call has to return the stored key. A new one each time would shut out clients and
    // servers that still hold the first.
    QCOMPARE(VLAgent::ensureKey(), key);
    QCOMPARE(VLAgent::key(), key);
    struct stat info {
    };
    QCOMPARE(::stat(QFile::encodeName(VLAgent::keyPath()).constData(), &info), 0);
    // `st_mode` also carries the file type, so the mask keeps just the nine permission bits.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(::stat(QFile::encodeName(VLAgent::dir()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0700));
    // Nothing is left beside the key.
    QCOMPARE(QDir(VLAgent::dir()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("agent.key") });
}

// White space alone counts as no key, so the existing file must not stop `ensureKey()` from making
// one. Reading it back through `key()` shows that the new key reached the disk and was not merely
// returned.
void TestAgentClient::ensureKeyReplacesABlankFile()
{
    QVERIFY(!writeKey(" \n").isEmpty());
    const QString key = VLAgent::ensureKey();
    QCOMPARE(key.size(), 64);
    QCOMPARE(VLAgent::key(), key);
}

// Starters that find no key at the same moment must all end up with the key on disk; one that
// replaced another's key would leave a server and its clients holding different keys.
void TestAgentClient::ensureKeyRacingStartersAgree()
{
    // A race may go well by luck, so 12 starters run in each of 15 rounds, 180 starts in all.
    constexpr int starters = 12;
    for (int round = 0; round < 15; ++round) {
        // The whole folder goes, not just the key, so the starters also compete to create the
        // folder.
        QDir(VLAgent::dir()).removeRecursively();
        const QByteArray all = childLines(starters, []() -> QByteArray {
            QByteArray line;
            try {
                line = VLAgent::ensureKey().toLatin1();
            } catch (const VLFilesError &) {
                line = "failed";
            } catch (const VLSystemFileError &) {
                line = "failed";
            }
            // Pads or cuts each line to the width of a key: "failed" becomes 6 letters and 58
            // spaces. It can never equal the key on disk, so a starter that threw fails the
            // comparison below.
            return line.leftJustified(64, ' ', true);
        });
        // Trimming removes the last line feed, which would otherwise make `split()` return a
        // thirteenth, empty item.
        const QList<QByteArray> keys = all.trimmed().split('\n');
        QCOMPARE(keys.size(), starters);
        const QString onDisk = VLAgent::key().value_or(QString());
        // Rules out agreement on nothing, since a missing key reads as an empty string here.
        QCOMPARE(onDisk.size(), 64);
        for (const QByteArray &key : keys)
            QCOMPARE(QString::fromLatin1(key), onDisk);
        // Starters that lost the race must also have cleared away whatever files they made on the
        // way.
        QCOMPARE(
            QDir(VLAgent::dir()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("agent.key") });
    }
}

void TestAgentClient::ensureKeyMakesPrivateFolders()
{
    // With this mask a folder made with the usual 0777 ends up as 0755, so the 0700 expected below
    // can only come from `ensureKey()` asking for it. Under a mask of 077 the test would pass
    // without that.
    const mode_t old = ::umask(022);
    VLAgent::ensureKey();
    ::umask(old);
    // `init()` removed Library, so each of these levels is newly made and none has a mode from
    // earlier.
    for (const char *folder : { "/Library", "/Library/Application Support", "/Library/Application Support/Velmora",
             "/Library/Application Support/Velmora/agent" })
        QCOMPARE(modeOf(m_home + QLatin1String(folder)), 0700);
}

void TestAgentClient::hostileKeyFileIsNoKey_data()
{
    // `hostileKeyFileIsNoKey()` fetches a column named `kind`, so these shared rows have to supply
    // it.
    HostileFiles::addRows();
}

// What lies where the key belongs and is no regular file of key size gives no key, at once; the
// next key made replaces it.
void TestAgentClient::hostileKeyFileIsNoKey()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(VLAgent::dir()));
    QVERIFY(HostileFiles::make(kind, VLAgent::keyPath()));
    // In a child of its own, so that a reader that blocks on the FIFO fails the test, not hangs it.
    const pid_t child = ::fork();
    // The child reports through its exit code: 0 for no key, 1 for a key. `_exit()` leaves at
    // once, without running the exit handlers or flushing the output buffers that the fork copied
    // from the test.
    if (child == 0)
        ::_exit(VLAgent::key() ? 1 : 0);
    // -1 means "still running": `waitpid()` fills in the status only once it has collected the
    // child, and an exit with 0 makes it 0.
    int status = -1;
    // With `WNOHANG` the call returns 0 while the child runs, so this polls every 10 ms and gives
    // up after about 10 seconds. A child that ends sooner ends the loop at once.
    for (int waited = 0; waited < 10000 && ::waitpid(child, &status, WNOHANG) == 0; waited += 10)
        QTest::qSleep(10);
    // SIGKILL also ends a process that is blocked opening a FIFO. The second, blocking wait
    // collects it, so no zombie stays behind.
    if (status == -1) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        QFAIL("reading the key did not end");
    }
    // False when a signal ended the child, so a crash while reading is not mistaken for "no key";
    // the exit code has meaning only after this check.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);

    const QString key = VLAgent::ensureKey();
    QCOMPARE(key.size(), 64);
    // Compares the raw bytes: the file holds the 64 digits and nothing else, not even a line feed.
    QCOMPARE(readFile(VLAgent::keyPath()), key.toLatin1());
}

// The README tells where the Full Disk Access probe passes on Linux; each place it names makes
// the probe pass in a home that has nothing else.
void TestAgentClient::readmeNamesWhatPassesTheProbe()
{
    const QString readme = QString::fromUtf8(readFile(QStringLiteral(VL_README)));
    const qsizetype start = readme.indexOf(QStringLiteral("Full Disk Access probe"));
    QVERIFY2(start >= 0, "the README says nothing of the Full Disk Access probe");
    // The passage ends at the next list item, or at the end of the README when none follows, where
    // a length of -1 makes `mid()` take the rest.
    const qsizetype end = readme.indexOf(QStringLiteral("\n- "), start);
    const QString paragraph = readme.mid(start, end < 0 ? -1 : end - start);
    QStringList places;
    // Collects what stands between `~/` and the closing backtick: from `~/a/b.db` it takes
    // "a/b.db", ready to be put below another home.
    for (const QRegularExpressionMatch &match :
        QRegularExpression(QStringLiteral("`~/([^`]+)`")).globalMatch(paragraph))
        places << match.captured(1);
    // With no places the loop below would not run at all, and the test would pass without checking
    // anything.
    QVERIFY2(!places.isEmpty(), qPrintable(paragraph));
    for (const QString &place : std::as_const(places)) {
        QTemporaryDir home;
        // The probe must fail in the empty home first; only then does its success below come from
        // the one place just made.
        QVERIFY(!VLAgent::fullDiskAccess(home.path()));
        const QString path = home.path() + QLatin1Char('/') + place;
        // The name decides what is created: a place ending in ".db" becomes a file, any other a
        // folder.
        if (place.endsWith(QLatin1String(".db")))
            QVERIFY(writeFile(path, "db"));
        else
            QVERIFY(QDir().mkpath(path));
        QVERIFY2(VLAgent::fullDiskAccess(home.path()), qPrintable(place));
    }
}

void TestAgentClient::plistMatchesByteForByte()
{
    QFile fixture(QStringLiteral(VL_AGENT_TEST_DATA "/agent.plist"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    VLAgent::setHome(QStringLiteral("/Users/u & co"));
    // The `&` in the home and the `<` in the program's name cannot stand bare in XML text, so the
    // comparison covers their escaping too.
    const QByteArray made
        = VLAgent::plist(QStringLiteral("/Users/u & co/Applications/Orlin Agent.app/Contents/MacOS/<orlin>-agent"))
              .toUtf8();
    // Put back before the comparison, because a failing `QCOMPARE` leaves the function. The next
    // `init()` would then take the foreign home for its own and delete folders below it.
    VLAgent::setHome(m_home);
    QCOMPARE(made, fixture.readAll());
}

void TestAgentClient::callWithoutKeyDoesNotConnect()
{
    // The agent listens and knows the key, so a client that connected anyway would leave a trace
    // in `requests()`. The one thing absent is the key file.
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    try {
        VLAgent::call(QStringLiteral("ping"), {}, 2);
        QFAIL("a call without a key must fail");
    } catch (const VLFilesError &error) {
        QCOMPARE(error, VLFilesError::needsAgent());
    }
    // Lets the event loop run for a moment, so that a request still on its way is recorded before
    // the list is checked.
    QTest::qWait(100);
    QVERIFY(agent.requests().isEmpty());

    // `ping()` meets the same lack of a key but reports it in the status instead of throwing.
    const VLAgent::Status status = VLAgent::ping(2);
    QCOMPARE(status.running, false);
    QCOMPARE(status.error, VLFiles::hint());
}

void TestAgentClient::callSetsItsOwnKeys()
{
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    // The caller's `op`, `key` and `v` clash with the call's own fields and must lose: "trash"
    // becomes "ping", "mine" becomes the stored key and 7 becomes 1. `extra` belongs to nobody
    // else and arrives unchanged.
    const QJsonObject reply = VLAgent::call(QStringLiteral("ping"),
        { { "op", "trash" }, { "key", "mine" }, { "v", 7 }, { "extra", QJsonArray { 1, "a" } } }, 2);
    QCOMPARE(reply.value("ok"), QJsonValue(true));
    QCOMPARE(reply.value("home"), QJsonValue(m_home));
    QCOMPARE(agent.requests().size(), 1);
    const QJsonObject sent = agent.requests().constFirst();
    QCOMPARE(
        sent, (QJsonObject { { "op", "ping" }, { "key", testKey }, { "v", 1 }, { "extra", QJsonArray { 1, "a" } } }));
}

void TestAgentClient::callFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int denied = int(VLFilesError::Kind::denied);
    const int agent = int(VLFilesError::Kind::agent);
    QTest::newRow("denied") << QByteArray(R"({"ok":false,"error":"путь вне дома или секрет","code":"denied"})")
                            << denied << QStringLiteral("путь вне дома или секрет");
    // For this code the kind says it all, so the agent's text "x" is dropped and the expected text
    // is empty.
    QTest::newRow("nofda") << QByteArray(R"({"ok":false,"error":"x","code":"nofda"})")
                           << int(VLFilesError::Kind::noFullDisk) << QString();
    QTest::newRow("other code") << QByteArray(R"({"ok":false,"error":"нет файла /x","code":"error"})") << agent
                                << QStringLiteral("нет файла /x");
    QTest::newRow("no code, no error") << QByteArray(R"({"ok":false})") << agent << QStringLiteral("ошибка агента");
    // The code and the text are judged apart: 5 is no text, so the default wording steps in, yet
    // the kind still follows from "denied".
    QTest::newRow("error not text") << QByteArray(R"({"ok":false,"error":5,"code":"denied"})") << denied
                                    << QStringLiteral("ошибка агента");
    // Only the JSON value `true` is success; the text "true" is a failure even though a result
    // comes with it.
    QTest::newRow("ok as text") << QByteArray(R"({"ok":"true","entries":[]})") << agent
                                << QStringLiteral("ошибка агента");
    QTest::newRow("not json") << QByteArray("hello") << agent << QStringLiteral("непонятный ответ агента");
    // Valid JSON, but not an object, so it is treated like a reply that cannot be parsed at all.
    QTest::newRow("array") << QByteArray("[1,2]") << agent << QStringLiteral("непонятный ответ агента");
}

void TestAgentClient::callFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, kind);
    QFETCH(QString, text);
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    // Answers every request alike, whatever its `op`, so the ping at the end of the test meets the
    // same failure as the "list" call.
    agent.answer([reply](const QJsonObject &) { return reply; });
    try {
        VLAgent::call(QStringLiteral("list"), { { "path", "/x" } }, 2);
        QFAIL("the call must fail");
    } catch (const VLFilesError &error) {
        QCOMPARE(int(error.kind()), kind);
        QCOMPARE(error.text(), text);
    }
    // The status carries the same failure as words.
    const VLAgent::Status status = VLAgent::ping(2);
    QCOMPARE(status.running, false);
    QVERIFY(!status.error.isEmpty());
}

void TestAgentClient::pingReportsDiskAndAgent()
{
    VLAgent::Status status = VLAgent::ping(1);
    // The values are, in order, running, full disk access, two flags for the installed program and
    // property list, the agent's version, its process id, and the error. In an empty home all are
    // unset but the error, which holds the hint.
    QCOMPARE(status, (VLAgent::Status { false, false, false, false, 0, 0, VLFiles::hint() }));

    makeApp();
    QDir().mkpath(QFileInfo(VLAgent::plistPath()).path());
    QFile plist(VLAgent::plistPath());
    QVERIFY(plist.open(QIODevice::WriteOnly));
    // The file stays empty: that it exists is enough for the flag, whatever it contains.
    plist.close();
    writeKey(testKey.toLatin1());
    // Nobody listens: the key alone does not make a running agent.
    status = VLAgent::ping(1);
    QCOMPARE(status, (VLAgent::Status { false, false, true, true, 0, 0, VLFiles::hint() }));

    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    status = VLAgent::ping(1);
    // The fake agent lives in this process, so the id it reports is the test's own.
    QCOMPARE(status, (VLAgent::Status { true, false, true, true, 1, qint64(::getpid()), QString() }));
    // Running is not enough to be ready: the reply denies full disk access, and the status below
    // turns ready once it grants it.
    QVERIFY(!status.ready());
    agent.answer(
        [](const QJsonObject &) { return QByteArray(R"({"ok":true,"fullDisk":true,"version":1.5,"pid":"7"})"); });
    status = VLAgent::ping(1);
    QCOMPARE(status, (VLAgent::Status { true, true, true, true, 0, 0, QString() }));
    QVERIFY(status.ready());
}

// Two refusals with different words: first there is no bundle, then there is one whose program is
// missing. Both must come before launchctl is touched, which the empty log confirms.
void TestAgentClient::installRefusesWithoutProgram()
{
    QCOMPARE(VLAgent::install(),
        QStringLiteral(
            "нет программы Orlin Agent.app в ~/Applications — собери: ~/Projects/velmora/tools/agent-install.sh"));
    const QString app = m_home + QStringLiteral("/Applications/Orlin Agent.app");
    QDir().mkpath(app + QStringLiteral("/Contents/MacOS"));
    QCOMPARE(VLAgent::install(), QStringLiteral("в ") + app + QStringLiteral(" нет исполняемого файла агента"));
    QVERIFY(calls().isEmpty());
}

void TestAgentClient::installWritesAndLoadsAChangedService()
{
    const QString program = makeApp();
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    QDir().mkpath(QFileInfo(VLAgent::plistPath()).path());
    QFile old(VLAgent::plistPath());
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Differs from what `VLAgent::plist()` produces, which is what makes `install()` replace the
    // file and reload the service.
    old.write("an older property list");
    old.close();

    // A mask that takes nothing from the owner, so the log folder's 0700 below must come from
    // `install()`.
    const mode_t oldMask = ::umask(022);
    QCOMPARE(VLAgent::install(), std::nullopt);
    ::umask(oldMask);
    const QString service = QStringLiteral("gui/%1/app.orlin.agent").arg(::getuid());
    // The order matters: the old service is unloaded, "print" finds it gone, and only then is the
    // new list loaded and started. "bootstrap" takes the domain and the file, the others the full
    // service name; for user 501 that is "gui/501" against "gui/501/app.orlin.agent".
    QCOMPARE(calls(),
        QStringList({ QStringLiteral("bootout ") + service, QStringLiteral("print ") + service,
            QStringLiteral("bootstrap gui/%1 ").arg(::getuid()) + VLAgent::plistPath(),
            QStringLiteral("kickstart ") + service }));
    QFile written(VLAgent::plistPath());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), VLAgent::plist(program).toUtf8());
    QVERIFY(QFileInfo(VLAgent::logPath()).dir().exists());
    QCOMPARE(modeOf(QFileInfo(VLAgent::logPath()).path()), 0700);
}

void TestAgentClient::installLeavesAnUnchangedServiceAlone()
{
    const QString program = makeApp();
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    QDir().mkpath(QFileInfo(VLAgent::plistPath()).path());
    QFile plist(VLAgent::plistPath());
    QVERIFY(plist.open(QIODevice::WriteOnly));
    plist.write(VLAgent::plist(program).toUtf8());
    plist.close();
    // Three days back, so that any rewrite of the file shows in its modification time, even one
    // within the same second as its creation.
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-3);
    // `setFileTime()` needs an open file, and opening it with `WriteOnly` again would empty it.
    QVERIFY(plist.open(QIODevice::ReadWrite));
    QVERIFY(plist.setFileTime(past, QFileDevice::FileModificationTime));
    plist.close();
    // Only creates the `loaded` marker; the script looks at whether it exists and not at its
    // contents.
    QFile::copy(VLAgent::plistPath(), m_tool->filePath(QStringLiteral("loaded")));

    QCOMPARE(VLAgent::install(), std::nullopt);
    const QString service = QStringLiteral("gui/%1/app.orlin.agent").arg(::getuid());
    // Neither "bootout" nor "bootstrap": an unchanged, loaded service is merely started.
    QCOMPARE(calls(), QStringList({ QStringLiteral("print ") + service, QStringLiteral("kickstart ") + service }));
    // Compared in whole seconds, as a file system may store times less finely than `QDateTime`.
    QCOMPARE(QFileInfo(VLAgent::plistPath()).lastModified().toSecsSinceEpoch(), past.toSecsSinceEpoch());
    QCOMPARE(agent.ops(), QStringList { QStringLiteral("ping") });
}

void TestAgentClient::installGoesOnWhenAlreadyLoaded()
{
    makeApp();
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    QFile out(m_tool->filePath(QStringLiteral("bootstrap-out")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The script exits with 5 here and in the next test alike, so `install()` can tell this
    // harmless failure only by its output. It must go on to "kickstart".
    out.write("Bootstrap failed: 37: Operation already in progress\n");
    out.close();
    QCOMPARE(VLAgent::install(), std::nullopt);
    QVERIFY(calls().last().startsWith(QLatin1String("kickstart ")));
}

void TestAgentClient::installReportsAFailedBootstrap()
{
    makeApp();
    QFile out(m_tool->filePath(QStringLiteral("bootstrap-out")));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("\n  Bootstrap failed: 5: Input/output error\n");
    out.close();
    // The output is trimmed of its line feeds and spaces before it is put into the message.
    // "bootstrap" being the last call shows that nothing was started after the failure.
    QCOMPARE(VLAgent::install(), QStringLiteral("launchctl bootstrap: Bootstrap failed: 5: Input/output error"));
    QVERIFY(calls().last().startsWith(QLatin1String("bootstrap ")));
}

void TestAgentClient::installStopsAtTheFirstAnsweringPing()
{
    makeApp();
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    QCOMPARE(VLAgent::install(), std::nullopt);
    // Exactly one ping: a successful answer ends the waiting, and no further ping is sent to
    // confirm it.
    QCOMPARE(agent.ops(), QStringList { QStringLiteral("ping") });
}

void TestAgentClient::installGivesUpOnASilentAgent()
{
    makeApp();
    writeKey(testKey.toLatin1());
    FakeAgent agent(VLAgent::socketPath(), testKey, m_home);
    // An agent that answers, but never with success.
    agent.answer([](const QJsonObject &) { return QByteArray(R"({"ok":false,"error":"x","code":"denied"})"); });
    QCOMPARE(
        VLAgent::install(), QStringLiteral("служба записана, но агент не отвечает — смотри ") + VLAgent::logPath());
    // Counts every ping sent before `install()` gives up, so a change to its number of tries has
    // to be matched here.
    QCOMPARE(agent.ops().size(), 21);
}

void TestAgentClient::restartAndUninstall()
{
    const QString service = QStringLiteral("gui/%1/app.orlin.agent").arg(::getuid());
    QCOMPARE(VLAgent::restart(), true);
    // With `-k` launchctl kills a running instance before it starts the service again; `install()`
    // starts it without that option.
    QCOMPARE(calls(), QStringList { QStringLiteral("kickstart -k ") + service });

    QDir().mkpath(QFileInfo(VLAgent::plistPath()).path());
    QFile plist(VLAgent::plistPath());
    QVERIFY(plist.open(QIODevice::WriteOnly));
    plist.close();
    VLAgent::uninstall();
    // Only the last entry is checked, since the log still holds the "kickstart" from the restart
    // above.
    QCOMPARE(calls().last(), QStringLiteral("bootout ") + service);
    QVERIFY(!QFile::exists(VLAgent::plistPath()));

    // A launchctl that cannot be started is no success.
    ToolTable::setForTesting(QStringLiteral("/bin/launchctl"), m_tool->filePath(QStringLiteral("missing")));
    QCOMPARE(VLAgent::restart(), false);
}

// Supplies a `main()` with a `QCoreApplication`, which gives `qWait()` its event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestAgentClient)
#include "tst_agentclient.moc"
