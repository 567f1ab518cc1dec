/*
 * Drives VLSupervisor against a scripted machine that records the questions and commands it gets,
 * so a test can check what was done as well as the resulting status. Tests of step() hand in the
 * memory directly. Tests of tick() go through files: a pass reads the stored memory, judges the
 * modules and, when its last argument is true, acts and writes the memory and hub files back.
 * Calls of tick() within one test thus share state through supervisor.json, and time is whatever
 * number the test passes. Each test row gets a fresh temporary home.
 */
#include "Velmora/core/OneIcon.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/VelmoraSupervisor.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/ToolTable.h"
#include "support/ScriptedSystem.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace {

const QString talvoApp = QStringLiteral("/Apps/Тальво.app");
const QString labApp = QStringLiteral("/Apps/RUV.app");
// Both agent labels belong to the lab module, and the supervisor asks about server before vigilo.
// The text in later is the detail of a module that has used up its tries.
const QString server = QStringLiteral("app.orlin.lab.server");
const QString vigilo = QStringLiteral("app.orlin.vigilo");
const QString later = QStringLiteral("не поднялся, попробую позже");

// The id has to be in the module catalogue, since the lookup result is unwrapped here without a
// check.
VLModule row(const char *id)
{
    return VLModule::find(QString::fromUtf8(id)).value();
}

// Gives the first status with this id, or nullopt. Callers dereference the result directly, so
// they must ask for a module the pass really reports.
std::optional<VLModuleStatus> statusOf(const QList<VLModuleStatus> &statuses, const QString &id)
{
    for (const VLModuleStatus &status : statuses) {
        if (status.id == id)
            return status;
    }
    return std::nullopt;
}

// A file that cannot be opened reads as empty bytes, the same as an empty file. A test that must
// tell the two apart has to check existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent directory first, because a test may write here before any hub file exists. A
// failing QVERIFY marks the test as failed but returns from this helper alone.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Reads the file rather than any state held in the process, so it shows what a pass really left on
// disk. A missing or undecodable file comes back as an empty memory.
VLSupervisorMemory storedMemory()
{
    return VLMenuBar::readJSON<VLSupervisorMemory>(VLSupervisor::memoryFile()).value_or(VLSupervisorMemory {});
}

void storeMemory(const VLSupervisorMemory &memory)
{
    VLHub::saveJSON(memory.toJson(), VLSupervisor::memoryFile());
}

} // namespace

// The module supervisor over a scripted machine, in a temporary home.
class TestSupervisor : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and again before each data row, so tries or
    // opened modules stored by one row cannot leak into the next.
    void init()
    {
        m_home = std::make_unique<TestHome>();
        VLHub::resetForTesting();
    }
    // Runs after failed rows too. It drops the tool override that show() installs, so no later
    // test starts the script, and only then removes the home.
    void cleanup()
    {
        ToolTable::resetForTesting();
        VLHub::resetForTesting();
        m_home.reset();
    }

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row.
    // Column names and types there must match the QFETCH lines exactly.
    void triesLeft_data();
    void triesLeft();
    void triedKeepsTheWindowOnly();
    void memoryDecoding_data();
    void memoryDecoding();

    void stepAsksInOrder();
    void stepWithPortAnsweringAsksNoAgentState();
    void stepStartsEveryAgentEvenAfterAFailure();
    void stepWithoutActDecidesOnly();

    void loginAppThroughOneBoot();
    void threeFailedOpensThenWait();
    void withoutActNothingIsWritten();
    void newBootGivesTriesBack();
    void unreadableBootKeepsTheMemory();
    void damagedMemoryIsFresh();
    void passWritesTheHubFiles();
    void partModulesFollowTheirParent();

    void show_data();
    void show();

private:
    // Held by pointer so that cleanup() can destroy the home and init() can build a new one within
    // the same test object.
    std::unique_ptr<TestHome> m_home;
};

// The limit is three tries within 600 s. Two recent tries leave one more, and five old ones count
// for nothing.
void TestSupervisor::triesLeft_data()
{
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<double>("now");
    QTest::addColumn<bool>("left");
    QTest::newRow("no entry") << QList<double>() << 1000.0 << true;
    QTest::newRow("two recent") << QList<double> { 900, 950 } << 1000.0 << true;
    QTest::newRow("three recent") << QList<double> { 500, 900, 950 } << 1000.0 << false;
    // The edge of the window is open: 1000 - 400 = 600, so that try no longer counts and two
    // remain. In the next row 1000 - 400.5 = 599.5, so all three still count.
    QTest::newRow("three, one exactly 600 s old") << QList<double> { 400, 900, 950 } << 1000.0 << true;
    QTest::newRow("three, one 599.5 s old") << QList<double> { 400.5, 900, 950 } << 1000.0 << false;
    QTest::newRow("five old ones") << QList<double> { 1, 2, 3, 4, 5 } << 1000.0 << true;
}

void TestSupervisor::triesLeft()
{
    QFETCH(QList<double>, times);
    QFETCH(double, now);
    QFETCH(bool, left);
    VLSupervisorMemory memory;
    // With no times the key is left out altogether, so the "no entry" row tests a module the
    // memory has never seen, not one with an empty list.
    if (!times.isEmpty())
        memory.tries.insert(QStringLiteral("talvo"), times);
    // Another module with three tries at this very moment must not use up talvo's allowance.
    memory.tries.insert(QStringLiteral("other"), { now, now, now });
    QCOMPARE(memory.triesLeft(QStringLiteral("talvo"), now), left);
}

// Recording a try also prunes that module's list. At 1100 the try at 100 is 1000 s old and the one
// at 500 exactly 600 s old, so both go, while 900 stays and 1100 is appended.
void TestSupervisor::triedKeepsTheWindowOnly()
{
    VLSupervisorMemory memory;
    memory.tries.insert(QStringLiteral("talvo"), { 100, 500, 900 });
    memory.tries.insert(QStringLiteral("lab"), { 1 });
    memory.tried(QStringLiteral("talvo"), 1100);
    QCOMPARE(memory.tries.value(QStringLiteral("talvo")), (QList<double> { 900, 1100 }));
    // Pruning touches the named module alone: lab keeps its try at 1 although it is 1099 s old.
    QCOMPARE(memory.tries.value(QStringLiteral("lab")), QList<double> { 1 });
    memory.tried(QStringLiteral("new"), 5);
    QCOMPARE(memory.tries.value(QStringLiteral("new")), QList<double> { 5 });
}

// All three keys are required and each value must have the right type. One wrong element, such as
// a number in opened or a text among the times, rejects the whole memory rather than just that
// entry.
void TestSupervisor::memoryDecoding_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("times as reals") << QByteArray(
        R"({"boot": "b", "opened": ["talvo"], "tries": {"talvo": [1700000000.0, 1700000001.5]}})")
                                    << true;
    // A time without a fraction must decode as well, since JSON has one number type and whole
    // seconds may be written without a decimal point.
    QTest::newRow("times as integers") << QByteArray(R"({"boot": "b", "opened": [], "tries": {"talvo": [1700000000]}})")
                                       << true;
    QTest::newRow("empty") << QByteArray(R"({"boot": "", "opened": [], "tries": {}})") << true;
    QTest::newRow("no boot") << QByteArray(R"({"opened": [], "tries": {}})") << false;
    QTest::newRow("no opened") << QByteArray(R"({"boot": "b", "tries": {}})") << false;
    QTest::newRow("no tries") << QByteArray(R"({"boot": "b", "opened": []})") << false;
    QTest::newRow("boot a number") << QByteArray(R"({"boot": 3, "opened": [], "tries": {}})") << false;
    QTest::newRow("opened holds a number") << QByteArray(R"({"boot": "b", "opened": [1], "tries": {}})") << false;
    QTest::newRow("time as text") << QByteArray(R"({"boot": "b", "opened": [], "tries": {"x": ["1"]}})") << false;
    QTest::newRow("tries an array") << QByteArray(R"({"boot": "b", "opened": [], "tries": []})") << false;
    QTest::newRow("not an object") << QByteArray("[]") << false;
}

void TestSupervisor::memoryDecoding()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    // QJsonDocument is not itself a QJsonValue, so the top-level object or array is wrapped by
    // hand. The array branch is what carries the "not an object" row to the decoder.
    const std::optional<VLSupervisorMemory> memory = VLSupervisorMemory::fromJson(
        QJsonDocument::fromJson(json).isObject() ? QJsonValue(QJsonDocument::fromJson(json).object())
                                                 : QJsonValue(QJsonDocument::fromJson(json).array()));
    QCOMPARE(memory.has_value(), decodes);
    // Whatever decodes must also survive a round trip through toJson(), or a pass could lose state
    // by saving what it had just loaded.
    if (memory)
        QCOMPARE(VLSupervisorMemory::fromJson(memory->toJson()), memory);
}

// Pins the exact sequence of questions for a service whose port is silent and whose only known
// agent is stopped.
void TestSupervisor::stepAsksInOrder()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("lab"), labApp);
    system.knownAgents = { server };
    system.versions.insert(labApp, QStringLiteral("3.1"));
    VLSupervisorMemory memory;
    const VLModuleStatus status = VLSupervisor::step(row("lab"), system, {}, memory, 1000, true);
    // The first round over the agents looks for stopped ones: server is known and gets
    // agentRunning, vigilo is unknown and does not. The second round finds the agents that are not
    // installed. Then the app and both agents are asked whether anything runs. The start comes
    // after all these questions, and the version is read last.
    QCOMPARE(system.calls,
        (QStringList { QStringLiteral("appPath lab"), QStringLiteral("portAlive 4747"),
            QStringLiteral("agentKnown ") + server, QStringLiteral("agentRunning ") + server,
            QStringLiteral("agentKnown ") + vigilo, QStringLiteral("agentKnown ") + server,
            QStringLiteral("agentKnown ") + vigilo, QStringLiteral("running lab"),
            QStringLiteral("agentRunning ") + server, QStringLiteral("agentRunning ") + vigilo,
            QStringLiteral("start ") + server, QStringLiteral("version ") + labApp }));
    QCOMPARE(status,
        (VLModuleStatus {
            QStringLiteral("lab"), VLModuleState::waiting, QStringLiteral("запускаю"), QStringLiteral("3.1") }));
    // Starting an agent counts as a try, stamped with the time given to step().
    QCOMPARE(memory.tries.value(QStringLiteral("lab")), QList<double> { 1000 });
}

// An answering port settles that the service runs. Both agents are known here and neither is set
// as running, yet no agentRunning question and no start follows, and no try is spent. Whether the
// agents are installed is still asked.
void TestSupervisor::stepWithPortAnsweringAsksNoAgentState()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("lab"), labApp);
    system.alivePorts = { 4747 };
    system.knownAgents = { server, vigilo };
    VLSupervisorMemory memory;
    const VLModuleStatus status = VLSupervisor::step(row("lab"), system, {}, memory, 1000, true);
    QCOMPARE(system.calls,
        (QStringList { QStringLiteral("appPath lab"), QStringLiteral("portAlive 4747"),
            QStringLiteral("agentKnown ") + server, QStringLiteral("agentKnown ") + vigilo,
            QStringLiteral("version ") + labApp }));
    QCOMPARE(status.state, VLModuleState::ok);
    QCOMPARE(status.detail, QStringLiteral("работает"));
    QVERIFY(memory.tries.isEmpty());
}

// A failed start must not stop the loop: vigilo is started even though server failed first. One
// failure is enough to make the module failed.
void TestSupervisor::stepStartsEveryAgentEvenAfterAFailure()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("lab"), labApp);
    system.knownAgents = { server, vigilo };
    system.failingStarts = { server };
    VLSupervisorMemory memory;
    const VLModuleStatus status = VLSupervisor::step(row("lab"), system, {}, memory, 1000, true);
    QCOMPARE(system.callsOf(QStringLiteral("start")),
        (QStringList { QStringLiteral("start ") + server, QStringLiteral("start ") + vigilo }));
    QCOMPARE(status.state, VLModuleState::failed);
    QCOMPARE(status.detail, QStringLiteral("служба не запустилась"));
    // The failed attempt is recorded all the same, and two agents started in one step cost a
    // single try, not two.
    QCOMPARE(memory.tries.value(QStringLiteral("lab")), QList<double> { 1000 });

    // The second agent failing alone gives the same.
    ScriptedSystem second;
    // The memory is reused and already holds the try at 1000, so this step at 1001 is the second
    // of three and may still act.
    second.apps.insert(QStringLiteral("lab"), labApp);
    second.knownAgents = { server, vigilo };
    second.failingStarts = { vigilo };
    QCOMPARE(
        VLSupervisor::step(row("lab"), second, {}, memory, 1001, true).detail, QStringLiteral("служба не запустилась"));
}

// With the last argument false the caller gets the decision that would be carried out, here
// "запускаю", but no open is issued and neither a try nor an opened mark enters the memory.
void TestSupervisor::stepWithoutActDecidesOnly()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    VLSupervisorMemory memory;
    const VLModuleStatus status = VLSupervisor::step(row("talvo"), system, {}, memory, 1000, false);
    QCOMPARE(status.state, VLModuleState::waiting);
    QCOMPARE(status.detail, QStringLiteral("запускаю"));
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
    QCOMPARE(memory, VLSupervisorMemory {});
}

// Follows a login app from its opening through running to being quit, with the opened list in the
// stored memory carrying the knowledge from pass to pass.
void TestSupervisor::loginAppThroughOneBoot()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);

    QList<VLModuleStatus> statuses = VLSupervisor::tick(system, 1000, true);
    QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->state, VLModuleState::waiting);
    QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->detail, QStringLiteral("запускаю"));
    QCOMPARE(system.callsOf(QStringLiteral("open")), QStringList { QStringLiteral("open ") + talvoApp });
    // A successful open puts the module in opened. Later passes rely on this mark to tell an app
    // closed by the user from one that has not come up yet.
    QCOMPARE(storedMemory().opened, QStringList { QStringLiteral("talvo") });

    system.runningModules = { QStringLiteral("talvo") };
    statuses = VLSupervisor::tick(system, 1060, true);
    QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->state, VLModuleState::ok);
    QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->detail, QStringLiteral("работает"));

    // The user quits it: it stays closed for the rest of this boot.
    system.runningModules.clear();
    // By 5000 the try at 1000 has long left the 600 s window, so it is the opened mark, not the
    // try limit, that keeps the app closed.
    for (double now : { 1120.0, 5000.0 }) {
        statuses = VLSupervisor::tick(system, now, true);
        QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->state, VLModuleState::idle);
        QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->detail,
            QStringLiteral("закрыт вручную — откроется при следующем входе"));
    }
    QCOMPARE(system.callsOf(QStringLiteral("open")).size(), 1);
    QCOMPARE(storedMemory().opened, QStringList { QStringLiteral("talvo") });
}

// Failed opens use up tries but never enter opened, so the supervisor keeps trying until the limit
// and then waits for the window to move on.
void TestSupervisor::threeFailedOpensThenWait()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    system.failingOpens = { talvoApp };

    for (double now : { 1000.0, 1100.0, 1200.0 }) {
        const auto status = statusOf(VLSupervisor::tick(system, now, true), QStringLiteral("talvo"));
        QCOMPARE(status->state, VLModuleState::failed);
        QCOMPARE(status->detail, QStringLiteral("не открылся"));
    }
    QCOMPARE(system.callsOf(QStringLiteral("open")).size(), 3);

    // The fourth pass within 600 s of the first tries nothing.
    auto status = statusOf(VLSupervisor::tick(system, 1599, true), QStringLiteral("talvo"));
    QCOMPARE(status->state, VLModuleState::failed);
    QCOMPARE(status->detail, later);
    QCOMPARE(system.callsOf(QStringLiteral("open")).size(), 3);
    // A pass that tries nothing adds nothing: the refused pass at 1599 leaves the three times as
    // they were, so waiting does not extend the wait.
    QCOMPARE(storedMemory().tries.value(QStringLiteral("talvo")), (QList<double> { 1000, 1100, 1200 }));

    // Once the first try leaves the window, one more is allowed.
    status = statusOf(VLSupervisor::tick(system, 1600, true), QStringLiteral("talvo"));
    QCOMPARE(status->detail, QStringLiteral("не открылся"));
    QCOMPARE(system.callsOf(QStringLiteral("open")).size(), 4);
    // At 1600 the try at 1000 is exactly 600 s old and drops out. The tries at 1100 and 1200
    // remain, the new one makes three, and the limit is reached again.
    QCOMPARE(storedMemory().tries.value(QStringLiteral("talvo")), (QList<double> { 1100, 1200, 1600 }));
    QVERIFY(storedMemory().opened.isEmpty());
}

// A pass without acting must leave the disk alone even when it has plenty to report: an app to
// open and two agents to start.
void TestSupervisor::withoutActNothingIsWritten()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    system.knownAgents = { server, vigilo };
    system.apps.insert(QStringLiteral("lab"), labApp);
    // The stored boot differs from the scripted machine's boot-1, so the pass also meets a new
    // boot, and even that reset must not reach the file.
    VLSupervisorMemory old { QStringLiteral("boot-0"), { QStringLiteral("volten") }, {} };
    storeMemory(old);
    const QByteArray before = readAll(VLSupervisor::memoryFile());

    const QList<VLModuleStatus> statuses = VLSupervisor::tick(system, 1000, false);
    QCOMPARE(statusOf(statuses, QStringLiteral("talvo"))->detail, QStringLiteral("запускаю"));
    QCOMPARE(statusOf(statuses, QStringLiteral("lab"))->detail, QStringLiteral("запускаю"));
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
    QVERIFY(system.callsOf(QStringLiteral("start")).isEmpty());
    QCOMPARE(readAll(VLSupervisor::memoryFile()), before);
    QVERIFY(!QFile::exists(VLHub::statusFile()));
    QVERIFY(!QFile::exists(VLHub::hiddenIconsFile()));
    // Besides the two named files, this catches any other file written to the hub root, and it
    // proves that the memory file is still there.
    QCOMPARE(QDir(VLHub::root()).entryList(QDir::Files), QStringList { QStringLiteral("supervisor.json") });
}

// Under the old boot both marks would block an open: talvo is in opened, and 990, 995 and 999 are
// three tries within the window. A changed boot identity clears both, so the app opens at once.
void TestSupervisor::newBootGivesTriesBack()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    storeMemory(
        { QStringLiteral("boot-0"), { QStringLiteral("talvo") }, { { QStringLiteral("talvo"), { 990, 995, 999 } } } });

    const auto status = statusOf(VLSupervisor::tick(system, 1000, true), QStringLiteral("talvo"));
    QCOMPARE(status->state, VLModuleState::waiting);
    QCOMPARE(system.callsOf(QStringLiteral("open")).size(), 1);
    const VLSupervisorMemory memory = storedMemory();
    QCOMPARE(memory.boot, QStringLiteral("boot-1"));
    QCOMPARE(memory.opened, QStringList { QStringLiteral("talvo") });
    // The old times are gone rather than merged: the one entry left is the try made by this pass.
    QCOMPARE(memory.tries, (QMap<QString, QList<double>> { { QStringLiteral("talvo"), { 1000 } } }));
}

// An empty identity must not be treated as different from boot-0, or each such pass would hand out
// three fresh tries.
void TestSupervisor::unreadableBootKeepsTheMemory()
{
    // The boot identity could not be read: this is no new boot, and the tries already used stay.
    ScriptedSystem system;
    system.boot.clear();
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    const VLSupervisorMemory old { QStringLiteral("boot-0"), {}, { { QStringLiteral("talvo"), { 990, 995, 999 } } } };
    storeMemory(old);

    const auto status = statusOf(VLSupervisor::tick(system, 1000, true), QStringLiteral("talvo"));
    QCOMPARE(status->state, VLModuleState::failed);
    QCOMPARE(status->detail, later);
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
    // The whole memory is compared, so boot-0 has to stay too. Overwriting it with the empty
    // string would make the next readable boot impossible to compare.
    QCOMPARE(storedMemory(), old);
}

// The file is valid JSON with the current boot but lacks tries. Had its opened list been kept,
// talvo would count as closed by hand. The memory is rejected as a whole, so the app is opened and
// a complete file replaces the damaged one.
void TestSupervisor::damagedMemoryIsFresh()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("talvo"), talvoApp);
    writeFile(VLSupervisor::memoryFile(), R"({"boot": "boot-1", "opened": ["talvo"]})");
    const auto status = statusOf(VLSupervisor::tick(system, 1000, true), QStringLiteral("talvo"));
    QCOMPARE(status->detail, QStringLiteral("запускаю"));
    QCOMPARE(storedMemory(),
        (VLSupervisorMemory {
            QStringLiteral("boot-1"), { QStringLiteral("talvo") }, { { QStringLiteral("talvo"), { 1000 } } } }));
}

// Checks an acting pass from settings to output: the order of the statuses, the status file, the
// hidden icons and the memory. The permission mask 0x0077 selects Qt's group and other bits, which
// must all be clear.
void TestSupervisor::passWritesTheHubFiles()
{
    ScriptedSystem system;
    system.apps.insert(QStringLiteral("lab"), labApp);
    system.alivePorts = { 4747 };
    system.versions.insert(labApp, QStringLiteral("3.1"));
    VLVelmoraSettings settings;
    // The settings go in through their file, not as an argument, so an off state for ardos shows
    // that the pass loaded them.
    settings.disabled = { QStringLiteral("ardos") };
    VLHub::saveJSON(settings.toJson(), VLHub::settingsFile());

    const QList<VLModuleStatus> statuses = VLSupervisor::tick(system, 1700000000, true);
    QStringList ids;
    for (const VLModuleStatus &status : statuses)
        ids << status.id;
    QStringList expected;
    // Modules come in catalogue order with the part modules left out, because a part is judged
    // from its parent's status and follows at the end.
    for (const VLModule &module : VLModule::all()) {
        if (module.start != VLModule::Start::part)
            expected << module.id;
    }
    // Names the part modules by hand, so a new one in the catalogue has to be added here as well.
    expected << QStringLiteral("dialto");
    QCOMPARE(ids, expected);
    QCOMPARE(VLHub::status(), statuses);
    QCOMPARE(statusOf(statuses, QStringLiteral("lab"))->version, QStringLiteral("3.1"));
    QCOMPARE(statusOf(statuses, QStringLiteral("ardos"))->state, VLModuleState::off);

    const QJsonDocument hidden = QJsonDocument::fromJson(readAll(VLHub::hiddenIconsFile()));
    QVERIFY(hidden.isArray());
    // The expected list comes from the same function with the same settings. This checks that the
    // pass writes that result, not that the choice of icons is right.
    QCOMPARE(hidden.array().toVariantList(),
        QJsonArray::fromStringList(
            VLOneIcon::hiddenBundles(settings, std::nullopt, std::nullopt, VLOneIcon::hostInstalled()))
            .toVariantList());
    QCOMPARE(storedMemory().boot, QStringLiteral("boot-1"));
    // Owner-only, as every hub file.
    QCOMPARE(QFile::permissions(VLSupervisor::memoryFile()) & 0x0077, QFileDevice::Permissions());
}

// With nothing installed the part takes over its parent's missing state and detail. Once lab
// answers on its port, the part is ok and its detail names the parent. Its version stays empty in
// both cases.
void TestSupervisor::partModulesFollowTheirParent()
{
    ScriptedSystem system;
    QList<VLModuleStatus> statuses = VLSupervisor::tick(system, 1000, false);
    QCOMPARE(statusOf(statuses, QStringLiteral("dialto")),
        (VLModuleStatus { QStringLiteral("dialto"), VLModuleState::missing, QStringLiteral("не установлен"), {} }));

    system.apps.insert(QStringLiteral("lab"), labApp);
    system.alivePorts = { 4747 };
    // Neither pass acts, so the first stores nothing that could influence the second.
    statuses = VLSupervisor::tick(system, 1000, false);
    QCOMPARE(statusOf(statuses, QStringLiteral("dialto")),
        (VLModuleStatus { QStringLiteral("dialto"), VLModuleState::ok, QStringLiteral("работает вместе с RUV"), {} }));
    // Part modules are not probed.
    QVERIFY(!system.calls.contains(QStringLiteral("appPath dialto")));
}

void TestSupervisor::show_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("shown");
    QTest::newRow("opened") << QStringLiteral("talvo") << true << 0 << true;
    QTest::newRow("open fails") << QStringLiteral("talvo") << true << 1 << false;
    QTest::newRow("not installed") << QStringLiteral("talvo") << false << 0 << false;
    // The id must be refused because the catalogue does not have it. show() scripts an app path
    // for it, so a missing app cannot be the reason.
    QTest::newRow("no such module") << QStringLiteral("nowhere") << true << 0 << false;
}

// Swaps the system's open tool for a script that logs its arguments and exits with a chosen code,
// then checks both the result and what was passed to the tool.
void TestSupervisor::show()
{
    QFETCH(QString, id);
    QFETCH(bool, installed);
    QFETCH(int, exitCode);
    QFETCH(bool, shown);
    const QString log = m_home->file(QStringLiteral("open.log"));
    const QString tool = m_home->file(QStringLiteral("open.sh"));
    // The script prints one argument per line, so an app path stays recognisable as a single
    // argument. It writes the log before it exits, so a failing run leaves a log too.
    writeFile(
        tool, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nexit %2\n").arg(log).arg(exitCode).toUtf8());
    // The execute bit is needed because the script is started as a program in its own right.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ToolTable::setForTesting(QStringLiteral("/usr/bin/open"), tool);

    ScriptedSystem system;
    if (installed) {
        system.apps.insert(QStringLiteral("talvo"), talvoApp);
        system.apps.insert(QStringLiteral("nowhere"), talvoApp);
    }
    QCOMPARE(VLSupervisor::show(id, system), shown);
    // The exit code plays no part here: in the "open fails" row the tool does run and leaves a
    // log, yet show() returns false.
    const bool ran = installed && id == QLatin1String("talvo");
    QCOMPARE(QFile::exists(log), ran);
    if (ran)
        QCOMPARE(QString::fromUtf8(readAll(log)), QStringLiteral("-a\n") + talvoApp + QLatin1Char('\n'));
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSupervisor)
#include "tst_supervisor.moc"
