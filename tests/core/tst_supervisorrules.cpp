/*
 * Checks the supervisor's pure judgement with tables of cases: a module, what was found out about
 * it, the settings and the parent's status go in, and a state, a detail text and a next step come
 * out. No machine, file or clock is involved, because the probe already says whether tries are
 * left. Many rows set several conditions at once, so they pin which rule wins as well as what each
 * rule says. A second table checks how many states are reduced to one.
 */
#include "Velmora/core/SupervisorRules.h"

#include <QTest>

#include <optional>

// Lets these types travel through QVariant, which Qt Test uses for its columns. The macro has to
// stand at global scope, ahead of the first use in addColumn or QFETCH.
Q_DECLARE_METATYPE(VLModule)
Q_DECLARE_METATYPE(VLModuleProbe)
Q_DECLARE_METATYPE(VLModuleState)
Q_DECLARE_METATYPE(VLSupervisorStep)
Q_DECLARE_METATYPE(std::optional<VLModuleStatus>)

namespace {

using State = VLModuleState;
using Step = VLSupervisorStep;

VLModule row(const char *id)
{
    return VLModule::find(QString::fromUtf8(id)).value();
}

// The order follows the fields of VLModuleProbe. Here missing lists agents that are installed but
// stopped, and absent those not installed at all, so missing is unrelated to State::missing. By
// default tries are left and the app has not been opened.
VLModuleProbe probe(bool installed, bool running, const QStringList &missing = {}, const QStringList &absent = {},
    bool triesLeft = true, bool opened = false)
{
    return { installed, running, missing, absent, triesLeft, opened };
}

// Returns the optional, not the bare status, since a value streamed into a row must have exactly
// the type of its column.
std::optional<VLModuleStatus> status(const char *id, State state, const QString &detail)
{
    return VLModuleStatus { QString::fromUtf8(id), state, detail, QString() };
}

const QString server = QStringLiteral("app.orlin.lab.server");
const QString vigilo = QStringLiteral("app.orlin.vigilo");

} // namespace

// The supervisor's judgement, rule by rule, called directly.
class TestSupervisorRules : public QObject
{
    Q_OBJECT
private slots:
    void decide_data();
    void decide();
    void worst_data();
    void worst();
};

// The rows follow the order of precedence: core, parts, role, switched off, and then the rules for
// each kind of start.
void TestSupervisorRules::decide_data()
{
    QTest::addColumn<VLModule>("module");
    QTest::addColumn<VLModuleProbe>("probe");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("disabled");
    QTest::addColumn<std::optional<VLModuleStatus>>("partOf");
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<Step>("step");

    const QString main = QStringLiteral("main");
    const QString second = QStringLiteral("second");
    // A typed empty optional is needed, because std::nullopt has a type of its own and would not
    // match the partOf column.
    const std::optional<VLModuleStatus> noPart;
    const QString later = QStringLiteral("не поднялся, попробую позже");
    const QString starting = QStringLiteral("запускаю");
    const QString notInstalled = QStringLiteral("не установлен");

    // The core.
    QTest::newRow("core switched off on a second Mac")
        << row("velmora") << probe(false, false) << second << QStringList { QStringLiteral("velmora") } << noPart
        << State::ok << QStringLiteral("ядро") << Step::none();
    // A role that is neither main nor second changes nothing for the core, just as being switched
    // off does not in the row above.
    QTest::newRow("core of an unknown role")
        << row("velmora") << probe(false, false) << QStringLiteral("third") << QStringList() << noPart << State::ok
        << QStringLiteral("ядро") << Step::none();

    // Part modules follow their parent's status.
    QTest::newRow("part, parent failed") << row("dialto") << probe(true, false) << main << QStringList()
                                         << status("lab", State::failed, later) << State::failed << later
                                         << Step::none();
    // An ok parent is the case where the detail is rewritten, using the parent's display name from
    // the catalogue. For other states the parent's detail is passed on as it is.
    QTest::newRow("part, parent ok") << row("dialto") << probe(true, false) << main << QStringList()
                                     << status("lab", State::ok, QStringLiteral("работает")) << State::ok
                                     << QStringLiteral("работает вместе с RUV") << Step::none();
    // Without a parent status there is nothing to follow, so the part is idle with an empty
    // detail, even though its own probe says installed.
    QTest::newRow("part, parent not judged") << row("dialto") << probe(true, false) << main << QStringList() << noPart
                                             << State::idle << QString() << Step::none();
    // The state comes from the status handed in, while the name needs a catalogue row. With no row
    // for "nowhere" a general phrase takes the place of the name.
    VLModule orphan = row("dialto");
    orphan.parent = QStringLiteral("nowhere");
    QTest::newRow("part of a row not in the catalogue")
        << orphan << probe(true, false) << main << QStringList()
        << status("nowhere", State::ok, QStringLiteral("работает")) << State::ok
        << QStringLiteral("работает вместе с основным модулем") << Step::none();
    // With no parent id at all the name is empty, so the detail ends right after the preposition.
    // The state still follows the status handed in.
    VLModule parentless = row("dialto");
    parentless.parent.reset();
    QTest::newRow("part without a parent")
        << parentless << probe(true, false) << main << QStringList() << status("lab", State::ok, QString()) << State::ok
        << QStringLiteral("работает вместе с ") << Step::none();
    // Following the parent comes before both role and switched off: either would give another
    // state, yet the parent's idle and its detail "x" come through unchanged.
    QTest::newRow("part switched off, other role")
        << row("dialto") << probe(true, false) << second << QStringList { QStringLiteral("dialto") }
        << status("lab", State::idle, QStringLiteral("x")) << State::idle << QStringLiteral("x") << Step::none();

    // Role before switched off.
    QTest::newRow("service of the main Mac, switched off, on a second Mac")
        << row("lab") << probe(true, true) << second << QStringList { QStringLiteral("lab") } << noPart
        << State::elsewhere << QStringLiteral("работает на основном Маке") << Step::none();
    // The state is off whether or not the module runs. The detail tells the two apart, and nothing
    // is done to stop a running one.
    QTest::newRow("switched off and running")
        << row("ardos") << probe(true, true) << main << QStringList { QStringLiteral("ardos") } << noPart << State::off
        << QStringLiteral("работает, но Вельмора его не поднимает") << Step::none();
    // A stopped agent with tries left would normally be started. Being switched off is checked
    // earlier, so the step stays none.
    QTest::newRow("switched off, agents stopped, never started")
        << row("lab") << probe(true, false, { server }) << main << QStringList { QStringLiteral("lab") } << noPart
        << State::off << QStringLiteral("выключен: Вельмора его не поднимает") << Step::none();

    // Scheduled jobs are judged by their agents alone.
    QTest::newRow("timer, agent not installed")
        << row("thrifta") << probe(true, true, {}, { QStringLiteral("app.orlin.thrifta-stats") }) << main
        << QStringList() << noPart << State::missing << notInstalled << Step::none();
    // Not installed, not running and no tries left are all ignored here. The list of absent agents
    // is empty, and that alone makes the timer ok.
    QTest::newRow("timer, agent installed, nothing else")
        << row("thrifta") << probe(false, false, {}, {}, false) << main << QStringList() << noPart << State::ok
        << QStringLiteral("обновляется по расписанию") << Step::none();

    // Login apps.
    QTest::newRow("login, not installed") << row("talvo") << probe(false, false) << main << QStringList() << noPart
                                          << State::missing << notInstalled << Step::none();
    // Running is checked before the opened mark and the tries, so an app that is up is ok whatever
    // the memory says.
    QTest::newRow("login, running") << row("talvo") << probe(true, true, {}, {}, false, true) << main << QStringList()
                                    << noPart << State::ok << QStringLiteral("работает") << Step::none();
    // The opened mark outranks the tries that are left, otherwise an app the user has quit would
    // come straight back.
    QTest::newRow("login, closed after being opened")
        << row("talvo") << probe(true, false, {}, {}, true, true) << main << QStringList() << noPart << State::idle
        << QStringLiteral("закрыт вручную — откроется при следующем входе") << Step::none();
    QTest::newRow("login, tries left") << row("volten") << probe(true, false) << main << QStringList() << noPart
                                       << State::waiting << starting << Step::open();
    QTest::newRow("login, no tries left") << row("volten") << probe(true, false, {}, {}, false) << main << QStringList()
                                          << noPart << State::failed << later << Step::none();

    // Apps opened on demand.
    QTest::newRow("demand, running") << row("zandor") << probe(true, true) << main << QStringList() << noPart
                                     << State::ok << QStringLiteral("открыт") << Step::none();
    // A stopped app of this kind is a normal state, so no step is taken although tries are left.
    QTest::newRow("demand, not running") << row("zandor") << probe(true, false) << main << QStringList() << noPart
                                         << State::idle << QStringLiteral("откроется, когда понадобится")
                                         << Step::none();
    // Installed is checked before running, so a running process without a found app still counts
    // as missing.
    QTest::newRow("demand, not installed") << row("zandor") << probe(false, true) << main << QStringList() << noPart
                                           << State::missing << notInstalled << Step::none();

    // Services.
    QTest::newRow("service answering on its port") << row("lab") << probe(true, true) << main << QStringList() << noPart
                                                   << State::ok << QStringLiteral("работает") << Step::none();
    // A service counts as not installed when three things agree: no app, nothing running and no
    // known agent.
    QTest::newRow("service not found, port silent, agents unknown")
        << row("lab") << probe(false, false, {}, { server, vigilo }) << main << QStringList() << noPart
        << State::missing << notInstalled << Step::none();
    // One known agent is enough to treat the service as present. The step names vigilo alone,
    // because server is absent and there is nothing to start.
    QTest::newRow("service not installed, but a known agent stopped")
        << row("lab") << probe(false, false, { vigilo }, { server }) << main << QStringList() << noPart
        << State::waiting << starting << Step::startAgents({ vigilo });
    // A running service is not ok while agents are stopped. All of them are started in one step,
    // in the order of the probe.
    QTest::newRow("service running, agents stopped, tries left")
        << row("lab") << probe(true, true, { server, vigilo }) << main << QStringList() << noPart << State::waiting
        << starting << Step::startAgents({ server, vigilo });
    // The stopped agent still decides when no tries are left: the module is failed although it
    // runs.
    QTest::newRow("service running, agent stopped, no tries left")
        << row("lab") << probe(true, true, { server }, {}, false) << main << QStringList() << noPart << State::failed
        << later << Step::none();
    // The detail names just the first absent agent, here server. Tries are left, but the step is
    // none: the app is not opened in place of its agents.
    QTest::newRow("service not running, both agents absent")
        << row("lab") << probe(true, false, {}, { server, vigilo }) << main << QStringList() << noPart << State::failed
        << QStringLiteral("нет службы app.orlin.lab.server — поставит Семмик") << Step::none();
    // Absent agents matter only while the service is down. Once it runs, they are not mentioned.
    QTest::newRow("service running, agents absent")
        << row("lab") << probe(true, true, {}, { server, vigilo }) << main << QStringList() << noPart << State::ok
        << QStringLiteral("работает") << Step::none();
    // With no agent stopped or absent, the way to bring the service up is to open its app.
    QTest::newRow("service not running, tries left") << row("os") << probe(true, false) << main << QStringList()
                                                     << noPart << State::waiting << starting << Step::open();
    QTest::newRow("service not running, no tries left")
        << row("os") << probe(true, false, {}, {}, false) << main << QStringList() << noPart << State::failed << later
        << Step::none();
}

// Feeds one row to the rules. Role and disabled list are the two settings the table varies, and
// the others keep their defaults.
void TestSupervisorRules::decide()
{
    QFETCH(VLModule, module);
    QFETCH(VLModuleProbe, probe);
    QFETCH(QString, role);
    QFETCH(QStringList, disabled);
    QFETCH(std::optional<VLModuleStatus>, partOf);
    QFETCH(State, state);
    QFETCH(QString, detail);
    QFETCH(Step, step);

    VLVelmoraSettings settings;
    settings.role = role;
    settings.disabled = disabled;
    const VLSupervisorRules::Decision decision = VLSupervisorRules::decide(module, probe, settings, partOf);
    QCOMPARE(rawValue(decision.state), rawValue(state));
    QCOMPARE(decision.detail, detail);
    // The step is compared in two parts. The kind goes through int, which QCOMPARE can print on a
    // mismatch, and the agents are compared in order.
    QCOMPARE(int(decision.step.kind), int(step.kind));
    QCOMPARE(decision.step.agents, step.agents);
}

// The rows rank failed above waiting, waiting above missing, and missing above idle. Off and
// elsewhere are not trouble and give ok, as does an empty list.
void TestSupervisorRules::worst_data()
{
    QTest::addColumn<QList<State>>("states");
    QTest::addColumn<State>("expected");
    QTest::newRow("none") << QList<State>() << State::ok;
    QTest::newRow("idle, missing, waiting")
        << QList<State> { State::idle, State::missing, State::waiting } << State::waiting;
    QTest::newRow("off and elsewhere") << QList<State> { State::off, State::elsewhere } << State::ok;
    QTest::newRow("missing over idle") << QList<State> { State::idle, State::missing } << State::missing;
    // Failed stands in the middle on purpose of the check: taking the first or the last entry
    // would give the wrong answer.
    QTest::newRow("failed over all") << QList<State> { State::waiting, State::failed, State::missing } << State::failed;
}

void TestSupervisorRules::worst()
{
    QFETCH(QList<State>, states);
    QFETCH(State, expected);
    QList<VLModuleStatus> statuses;
    // The statuses differ in state alone and share one id, as the result depends on the states.
    // The as_const keeps the range loop from detaching the Qt list.
    for (const State state : std::as_const(states))
        statuses.append({ QStringLiteral("m"), state, QString(), QString() });
    QCOMPARE(rawValue(VLSupervisorRules::worst(statuses)), rawValue(expected));
}

QTEST_GUILESS_MAIN(TestSupervisorRules)
#include "tst_supervisorrules.moc"
