/*
 * Runs the health check on a scratch home with scripted tools and compares the lines it returns.
 * Before each test init() sets up a state in which every check passes, and most tests then spoil
 * one thing and look at the one line it should change, found by its place in Index. Functions
 * ending in _data supply the rows for the test of the same name. The ToolTable entries and the
 * VLAgent home and folder outlive a single test, so init() sets them anew and cleanup() resets the
 * table.
 */
#include "Velmora/access/agent/Agent.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/operations/VelmoraDoctor.h"
#include "agent/FakeAgent.h"
#include "platform/ToolTable.h"
#include "support/HubHome.h"
#include "support/ScriptFolder.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using Line = VLVelmoraDoctor::Line;
// addColumn<Line> and QFETCH carry values through the meta-type system, which needs this
// declaration. The macro must stand outside any namespace and before the first such use.
Q_DECLARE_METATYPE(VLVelmoraDoctor::Line)

QT_BEGIN_NAMESPACE
namespace QTest {
// Lets a failed QCOMPARE print both lines. The specialization has to come before the first
// comparison that would instantiate the general template.
template<> inline char *toString(const Line &line)
{
    // Qt Test frees the result with delete[], so it must be a qstrdup copy and not a pointer into
    // the temporary byte array. The flag prints as a number: a good Gatekeeper line reads {1,
    // "Gatekeeper"}.
    return qstrdup(QStringLiteral("{%1, \"%2\"}").arg(line.ok).arg(line.text).toUtf8().constData());
}
} // namespace QTest
QT_END_NAMESPACE

namespace {

// Written to the agent's key file by init() and given to FakeAgent in agentLine(), so both ends
// hold the same key.
const QString testKey = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Where each line stands in a run with the agent key present.
enum Index { sip, gatekeeper, fileVault, keyFiles, listening, knowledge, agentKey, agent, lineCount };

// The two ports that count, 4747 and 4949, appear on loopback in IPv4 and in IPv6 form. The nginx
// row listens on all interfaces at 8080, so even the good state shows that other ports are
// ignored.
const QString localListeners
    = QStringLiteral("COMMAND   PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n"
                     "python3  4711 anna    3u  IPv4  31337      0t0  TCP 127.0.0.1:4747 (LISTEN)\n"
                     "ardos    4712 anna    5u  IPv6  31338      0t0  TCP [::1]:4949 (LISTEN)\n"
                     "nginx     812 root    6u  IPv4  20001      0t0  TCP *:8080 (LISTEN)\n");

} // namespace

// The health check against canned tool outputs: every tool the check runs is a small script, the
// home, the hub and the agent's folder are the test's own, and the agent, when one answers, is a
// fake in the test process.
class TestVelmoraDoctor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() and cleanup() around every data row as well as every plain test, so no
    // row sees the files or tools of the one before.
    void init();
    void cleanup();
    void allGoodGivesEightLines();
    void toolLines_data();
    void toolLines();
    void toolStoppedAtItsLimitIsNotGood();
    void withoutStandInsProtectionsAreNotGood();
    void openSecrets();
    void openSecretsOfAMissingFolderIsEmpty();
    void keyFilesLine_data();
    void keyFilesLine();
    void listeningLine_data();
    void listeningLine();
    void knowledgeLine_data();
    void knowledgeLine();
    void agentKeyLine_data();
    void agentKeyLine();
    void missingAgentKeyGivesSevenLines();
    void agentLine_data();
    void agentLine();

private:
    // Points the system tool at a script that runs `body`.
    void tool(const QString &systemPath, const QByteArray &body);
    // Writes .config/<entry>/.env.local in the test home and gives it exactly these permissions. A
    // failed QVERIFY inside returns from this helper alone, not from the calling test.
    void writeEnvLocal(const QString &entry, QFile::Permissions permissions);

    // Both objects are made anew by init(). The scripts must live as long as ToolTable points at
    // them.
    std::unique_ptr<HubHome> m_home;
    std::unique_ptr<ScriptFolder> m_scripts;
};

// The home comes first, because the agent paths and the key file are derived from it.
void TestVelmoraDoctor::init()
{
    m_home = std::make_unique<HubHome>();
    m_scripts = std::make_unique<ScriptFolder>();
    VLAgent::setHome(m_home->path());
    VLAgent::setDir(m_home->file(QStringLiteral("Library/Application Support/Velmora/agent")));
    QVERIFY(writeFile(VLAgent::keyPath(), testKey.toLatin1()));
    // Set explicitly, since the mode of a new file otherwise depends on the umask, and the good
    // state needs 0600.
    QVERIFY(QFile::setPermissions(VLAgent::keyPath(), QFile::ReadOwner | QFile::WriteOwner));

    // A machine on which every check passes.
    tool(QStringLiteral("/usr/bin/csrutil"), "echo 'System Integrity Protection status: enabled.'");
    tool(QStringLiteral("/usr/sbin/spctl"), "echo 'assessments enabled'");
    tool(QStringLiteral("/usr/bin/fdesetup"), "echo 'FileVault is On.'");
    // printf '%s' inside single quotes passes the listing on unchanged, percent signs and line
    // breaks included. The text itself must therefore hold no single quote.
    tool(QStringLiteral("/usr/sbin/lsof"), "printf '%s' '" + localListeners.toUtf8() + "'");
}

// Undoes init() in reverse: the table lets go of the script paths before their owner is destroyed.
// Qt Test runs this after a failed test too.
void TestVelmoraDoctor::cleanup()
{
    ToolTable::resetForTesting();
    m_scripts.reset();
    m_home.reset();
}

void TestVelmoraDoctor::tool(const QString &systemPath, const QByteArray &body)
{
    // An empty path means that no script could be made. Registering it would quietly test a
    // missing tool instead.
    const QString script = m_scripts->script(body);
    QVERIFY(!script.isEmpty());
    ToolTable::setForTesting(systemPath, script);
}

void TestVelmoraDoctor::writeEnvLocal(const QString &entry, QFile::Permissions permissions)
{
    const QString path = m_home->file(QStringLiteral(".config/") + entry + QStringLiteral("/.env.local"));
    QVERIFY(writeFile(path, "API_TOKEN=x\n"));
    QVERIFY(QFile::setPermissions(path, permissions));
}

// Compares the whole list, which pins the texts and the order that Index relies on. A line added
// or moved in the check needs the same change in Index. An agent that is not installed counts as
// good.
void TestVelmoraDoctor::allGoodGivesEightLines()
{
    const QList<Line> lines = VLVelmoraDoctor::run();
    const QList<Line> expected { { true, QStringLiteral("Защита системы (SIP)") },
        { true, QStringLiteral("Gatekeeper") }, { true, QStringLiteral("FileVault (шифрование диска)") },
        { true, QStringLiteral("Файлы ключей закрыты (600)") },
        { true, QStringLiteral("RUV и Ardos слушают только этот Мак") },
        { true, QStringLiteral("В общих знаниях нет ключей") },
        { true, QStringLiteral("Ключ агента среды закрыт (600)") },
        { true, QStringLiteral("Агент среды не поставлен (защищённые папки программы не трогают)") } };
    QCOMPARE(lines, expected);
}

void TestVelmoraDoctor::toolLines_data()
{
    QTest::addColumn<QString>("systemPath");
    QTest::addColumn<QByteArray>("body"); // empty: the program cannot be started
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("ok");

    const QString csrutil = QStringLiteral("/usr/bin/csrutil");
    const QString spctl = QStringLiteral("/usr/sbin/spctl");
    const QString fdesetup = QStringLiteral("/usr/bin/fdesetup");
    QTest::newRow("SIP disabled") << csrutil << QByteArray("echo 'System Integrity Protection status: disabled.'")
                                  << int(sip) << false;
    // The answer is taken from what the tool prints: "enabled" counts although the exit status is
    // 1.
    QTest::newRow("SIP enabled, tool fails")
        << csrutil << QByteArray("echo 'status: enabled.'; exit 1") << int(sip) << true;
    QTest::newRow("SIP tool missing") << csrutil << QByteArray() << int(sip) << false;
    QTest::newRow("Gatekeeper disabled") << spctl << QByteArray("echo 'assessments disabled'") << int(gatekeeper)
                                         << false;
    QTest::newRow("Gatekeeper tool missing") << spctl << QByteArray() << int(gatekeeper) << false;
    QTest::newRow("FileVault off") << fdesetup << QByteArray("echo 'FileVault is Off.'") << int(fileVault) << false;
    // "On" alone is no answer: it occurs in many words of other messages.
    QTest::newRow("FileVault off, On elsewhere")
        << fdesetup << QByteArray("echo 'FileVault is Off.'; echo 'One volume is being converted.'") << int(fileVault)
        << false;
    QTest::newRow("FileVault tool missing") << fdesetup << QByteArray() << int(fileVault) << false;
    // Nothing listening makes lsof exit 1; a missing lsof is another thing.
    QTest::newRow("lsof missing") << QStringLiteral("/usr/sbin/lsof") << QByteArray() << int(listening) << false;
}

void TestVelmoraDoctor::toolLines()
{
    QFETCH(QString, systemPath);
    QFETCH(QByteArray, body);
    QFETCH(int, index);
    QFETCH(bool, ok);

    // The folder name in this path contains both "enabled" and "FileVault is On". If the check
    // searched the failure text, a missing tool would pass as a good one.
    if (body.isEmpty()) {
        // The runner names the missing program in its failure text; that text is never searched.
        ToolTable::setForTesting(
            systemPath, m_home->file(QStringLiteral("enabled FileVault is On/") + QFileInfo(systemPath).fileName()));
    } else {
        // Replaces the entry from init() for this tool alone; the others keep their good answers.
        tool(systemPath, body);
    }
    const QList<Line> lines = VLVelmoraDoctor::run();
    // Checked before indexing, since QCOMPARE leaves the function on a mismatch and lines[index]
    // is then never out of range.
    QCOMPARE(lines.size(), int(lineCount));
    QCOMPARE(lines[index].ok, ok);
    // One bad tool must not spoil the other lines, so all seven others have to stay good.
    for (int other = 0; other < lineCount; ++other) {
        if (other != index)
            QVERIFY2(lines[other].ok, qPrintable(lines[other].text));
    }
}

void TestVelmoraDoctor::toolStoppedAtItsLimitIsNotGood()
{
    // It said "enabled" and then hung: the run stops it at the limit and does not trust it.
    tool(QStringLiteral("/usr/sbin/spctl"), "echo 'assessments enabled'; exec sleep 60");
    // The exec in the script replaces the shell with sleep, so stopping the process hits the
    // sleeper itself and leaves no child behind.
    const QList<Line> lines = VLVelmoraDoctor::run();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(lines[gatekeeper], (Line { false, QStringLiteral("Gatekeeper") }));
    QVERIFY(lines[sip].ok);
}

void TestVelmoraDoctor::withoutStandInsProtectionsAreNotGood()
{
    // Linux has nothing like these protections, so no stand-in exists for their tools.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/csrutil"), {});
    ToolTable::setForTesting(QStringLiteral("/usr/sbin/spctl"), {});
    // Guards the premise: if the name still led to an existing program, the bad lines below would
    // not come from a missing tool.
    QVERIFY(!QFileInfo::exists(ToolTable::path(QStringLiteral("/usr/bin/csrutil"))));
    const QList<Line> lines = VLVelmoraDoctor::run();
    QCOMPARE(lines[sip], (Line { false, QStringLiteral("Защита системы (SIP)") }));
    QCOMPARE(lines[gatekeeper], (Line { false, QStringLiteral("Gatekeeper") }));
}

void TestVelmoraDoctor::openSecrets()
{
    const QString config = m_home->file(QStringLiteral(".config"));
    // The four modes are 0644, 0600, 0640 and 0401. Only "closed" has no bit set for group or
    // others, so the other three must be found.
    writeEnvLocal(QStringLiteral("open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    writeEnvLocal(QStringLiteral("closed"), QFile::ReadOwner | QFile::WriteOwner);
    writeEnvLocal(QStringLiteral("group"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // A single execute bit for others is enough to count as open, even though nobody else can read
    // the file.
    writeEnvLocal(QStringLiteral("others only"), QFile::ReadOwner | QFile::ExeOther);
    // Two things to pass over: a folder whose file is named .env and not .env.local, and a plain
    // file where a folder would be expected.
    QVERIFY(QDir().mkpath(config + QStringLiteral("/no-env")));
    QVERIFY(writeFile(config + QStringLiteral("/no-env/.env"), "A=1\n"));
    QVERIFY(writeFile(config + QStringLiteral("/plain-file"), "x"));

    QStringList found = VLVelmoraDoctor::openSecrets(config);
    // The test does not depend on the order of the search, so the result is sorted to match the
    // expected list: group, open, others only.
    found.sort();
    QCOMPARE(found,
        (QStringList { config + QStringLiteral("/group/.env.local"), config + QStringLiteral("/open/.env.local"),
            config + QStringLiteral("/others only/.env.local") }));
}

void TestVelmoraDoctor::openSecretsOfAMissingFolderIsEmpty()
{
    // A missing folder gives an empty list, the same as a folder without open files.
    QCOMPARE(VLVelmoraDoctor::openSecrets(m_home->file(QStringLiteral("no such folder"))), QStringList());
}

void TestVelmoraDoctor::keyFilesLine_data()
{
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("closed");
    QTest::addColumn<Line>("line");

    // Having no key files at all is good, not an error.
    QTest::newRow("none") << 0 << 0 << Line { true, QStringLiteral("Файлы ключей закрыты (600)") };
    QTest::newRow("closed only") << 0 << 2 << Line { true, QStringLiteral("Файлы ключей закрыты (600)") };
    // With three open files and one closed, the text gives 3: only the open ones are counted.
    QTest::newRow("three open") << 3 << 1 << Line { false, QStringLiteral("Открыты для других: 3 файл(ов) ключей") };
}

void TestVelmoraDoctor::keyFilesLine()
{
    QFETCH(int, open);
    QFETCH(int, closed);
    QFETCH(Line, line);

    // Each file needs a folder of its own (open0, open1, open2), because the file name is the same
    // every time.
    for (int i = 0; i < open; ++i)
        writeEnvLocal(QStringLiteral("open%1").arg(i), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    for (int i = 0; i < closed; ++i)
        writeEnvLocal(QStringLiteral("closed%1").arg(i), QFile::ReadOwner | QFile::WriteOwner);
    // value() returns a default Line when the list is too short, so a missing line does not index
    // past the end.
    QCOMPARE(VLVelmoraDoctor::run().value(keyFiles), line);
}

void TestVelmoraDoctor::listeningLine_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("ok");

    const QByteArray header = "COMMAND   PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
    // Empty output with exit status 1 is how lsof reports that it found nothing, and it passes. A
    // lsof that cannot be started fails in toolLines().
    QTest::newRow("nothing listens") << QByteArray() << 1 << true;
    QTest::newRow("loopback only") << localListeners.toUtf8() << 0 << true;
    QTest::newRow("lab server on all interfaces")
        << header + "python3 4711 anna 3u IPv4 31337 0t0 TCP *:4747 (LISTEN)\n"
        << 0 << false;
    // Port 4949 is here twice, on loopback and on all interfaces. One open listener is enough to
    // fail, whatever the others do.
    QTest::newRow("Ardos on all interfaces, lab server local")
        << localListeners.toUtf8() + "ardos 4713 anna 7u IPv6 31339 0t0 TCP *:4949 (LISTEN)\n"
        << 0 << false;
    QTest::newRow("lab server on a network address")
        << header + "python3 4711 anna 3u IPv4 31337 0t0 TCP 192.168.1.20:4747 (LISTEN)\n"
        << 0 << false;
    // Brackets alone do not make an address local: [::1] passes, [fe80::1] does not.
    QTest::newRow("lab server on an IPv6 network address")
        << header + "python3 4711 anna 3u IPv6 31337 0t0 TCP [fe80::1]:4747 (LISTEN)\n"
        << 0 << false;
    // Port 47470 begins with 4747, so this row fails if ports are compared by prefix.
    QTest::newRow("other ports on all interfaces") << header
            + "nginx 812 root 6u IPv4 20001 0t0 TCP *:8080 (LISTEN)\n"
              "other 813 root 6u IPv4 20002 0t0 TCP *:47470 (LISTEN)\n"
                                                   << 0 << true;
    // Without the blank before (LISTEN) no address can be read from the line, though it names the
    // port. Such a line counts as bad and is not skipped.
    QTest::newRow("a kept line without a readable listener")
        << header + "python3 4711 anna 3u IPv4 31337 0t0 TCP *:4747(LISTEN)\n"
        << 0 << false;
    // A missing state alone does not make a loopback line bad.
    QTest::newRow("a kept line without the state")
        << header + "python3 4711 anna 3u IPv4 31337 0t0 TCP 127.0.0.1:4747\n"
        << 0 << true;
}

void TestVelmoraDoctor::listeningLine()
{
    QFETCH(QByteArray, output);
    QFETCH(int, exitCode);
    QFETCH(bool, ok);

    tool(QStringLiteral("/usr/sbin/lsof"), "printf '%s' '" + output + "'; exit " + QByteArray::number(exitCode));
    // The text is the same for both results; only the flag changes.
    QCOMPARE(
        VLVelmoraDoctor::run().value(listening), (Line { ok, QStringLiteral("RUV и Ardos слушают только этот Мак") }));
}

void TestVelmoraDoctor::knowledgeLine_data()
{
    QTest::addColumn<QByteArray>("records"); // empty: no file
    QTest::addColumn<bool>("ok");

    QTest::newRow("no records") << QByteArray() << true;
    QTest::newRow("plain notes") << QByteArray("{\"text\":\"the build needs cmake 3.25\"}\n") << true;
    // The key-like text is in the second record, so a check that stopped after the first one would
    // miss it.
    QTest::newRow("a key among the notes")
        << QByteArray("{\"text\":\"ok\"}\n{\"text\":\"use sk-abcdefghijklmnopqrstuvwxyz0123\"}\n") << false;
}

void TestVelmoraDoctor::knowledgeLine()
{
    QFETCH(QByteArray, records);
    QFETCH(bool, ok);

    // Empty records leave the file out altogether, which tests a missing file and not an empty
    // one.
    if (!records.isEmpty())
        QVERIFY(writeFile(VLHub::recordsFile(), records));
    QCOMPARE(VLVelmoraDoctor::run().value(knowledge), (Line { ok, QStringLiteral("В общих знаниях нет ключей") }));
}

void TestVelmoraDoctor::agentKeyLine_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<Line>("line");

    QTest::newRow("0600") << int(QFile::ReadOwner | QFile::WriteOwner)
                          << Line { true, QStringLiteral("Ключ агента среды закрыт (600)") };
    QTest::newRow("0644") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
                          << Line { false, QStringLiteral("Ключ агента среды открыт для других") };
    // Group may write here but not read, and that counts as open too.
    QTest::newRow("0620") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup)
                          << Line { false, QStringLiteral("Ключ агента среды открыт для других") };
}

void TestVelmoraDoctor::agentKeyLine()
{
    QFETCH(int, permissions);
    QFETCH(Line, line);

    // Replaces the 0600 that init() gave the key file.
    QVERIFY(QFile::setPermissions(VLAgent::keyPath(), QFile::Permissions(permissions)));
    const QList<Line> lines = VLVelmoraDoctor::run();
    QCOMPARE(lines.size(), int(lineCount));
    QCOMPARE(lines[agentKey], line);
}

void TestVelmoraDoctor::missingAgentKeyGivesSevenLines()
{
    // Without the key file its line is left out, not reported as bad. The agent line moves from
    // place 7 to 6, so it is read with last() and not with Index; knowledge, at 5, stands before
    // the gap and keeps its place.
    QVERIFY(QFile::remove(VLAgent::keyPath()));
    const QList<Line> lines = VLVelmoraDoctor::run();
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines[knowledge].text, QStringLiteral("В общих знаниях нет ключей"));
    QCOMPARE(lines.last(),
        (Line { true, QStringLiteral("Агент среды не поставлен (защищённые папки программы не трогают)") }));
}

void TestVelmoraDoctor::agentLine_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<Line>("line");

    const Line notInstalled { true,
        QStringLiteral("Агент среды не поставлен (защищённые папки программы не трогают)") };
    QTest::newRow("not installed, silent") << false << false << false << notInstalled;
    // The installed app decides: an agent that answers without one is still reported as not
    // installed.
    QTest::newRow("not installed, answering") << false << true << false << notInstalled;
    // The fullDisk value has no effect in this row, since no fake is started to report it.
    QTest::newRow("installed, silent") << true << false << true
                                       << Line { false, QStringLiteral("Агент среды не отвечает") };
    QTest::newRow("running with full disk access")
        << true << true << true << Line { true, QStringLiteral("Агент среды работает, «Полный доступ к диску» есть") };
    QTest::newRow("running without full disk access")
        << true << true << false << Line { false, QStringLiteral("Агенту среды не дан «Полный доступ к диску»") };
}

void TestVelmoraDoctor::agentLine()
{
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(bool, fullDisk);
    QFETCH(Line, line);

    // The bare folders of the app are enough to count as installed; no program is put inside.
    if (installed)
        QVERIFY(QDir().mkpath(m_home->file(QStringLiteral("Applications/Orlin Agent.app/Contents/MacOS"))));
    // Declared outside the branch so that the fake is still alive when run() asks it below.
    std::unique_ptr<FakeAgent> fake;
    if (running) {
        fake = std::make_unique<FakeAgent>(VLAgent::socketPath(), testKey, m_home->path());
        // The request is ignored and every one gets the same reply, so the row's fullDisk value
        // alone decides between the two answers of a running agent.
        fake->answer([fullDisk](const QJsonObject &) {
            return QJsonDocument(QJsonObject { { "ok", true }, { "fullDisk", fullDisk }, { "version", 1 } })
                .toJson(QJsonDocument::Compact);
        });
    }
    const QList<Line> lines = VLVelmoraDoctor::run();
    QCOMPARE(lines.size(), int(lineCount));
    QCOMPARE(lines[agent], line);
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestVelmoraDoctor)
#include "tst_velmoradoctor.moc"
