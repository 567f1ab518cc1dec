/*
 * Feeds VLAccess::overview() with hand-made agent statuses, reports and live checks, and compares
 * single rows or the whole list that comes back. An input given by the test is used as it is; one
 * test passes nullopt for the status and the reports, so that overview() has to fetch both itself.
 * The language, the reports folder and the main bundle are process-wide, so init() sets all three
 * before each test and data row. The pending() tests need no overview and count small lists built
 * in their table.
 */
#include "Velmora/access/AccessOverview.h"
#include "Velmora/access/AccessTexts.h"
#include "Velmora/core/AccessLanguage.h"
#include "platform/Bundle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using Reports = QHash<QString, VLAccessReport>;

// Registers the enums with Qt's meta-type system, so that they can pass through addColumn() and
// QFETCH as table values.
Q_DECLARE_METATYPE(VLAccessState)
Q_DECLARE_METATYPE(VLAccessKind)

// The permissions overview: one row per kind per catalogue app, its state and note taken from the
// agent's status, the hub's reports or the calling app's own checks, and the count still to enable.
class TestAccessOverview : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void readyAgentAndNoReports();
    void agentRow_data();
    void agentRow();
    void reportRules_data();
    void reportRules();
    void callingAppIsCheckedLive();
    void callingAppDefaultsToTheRunningBundle();
    void readsTheHubAndPingsWhenNotGiven();
    void pending_data();
    void pending();

private:
    static VLAgent::Status agent(bool installed, bool running, bool fullDisk);
    static VLAccessItem find(const QList<VLAccessItem> &items, VLAccessKind kind, const QString &bundle);
    // Looks a note up by its key in the current language, so a test can name the note it expects
    // without repeating the wording.
    static QString t(const char *key) { return VLAccess::t(QLatin1String(key)); }

    // Owns the reports folder of the current test; replacing or destroying the object deletes the
    // folder from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAccessOverview::init()
{
    VLAccess::setLanguage(QStringLiteral("en"));
    // A fresh folder for each test and each data row, so a report saved by one cannot turn up in
    // the hub of another.
    m_dir = std::make_unique<QTemporaryDir>();
    VLAccess::setReportsDir(m_dir->path());
    // A main bundle without an identifier means that there is no calling app by default, so no row
    // is checked live unless a test names one.
    Bundle::setMain(Bundle());
}

void TestAccessOverview::cleanup()
{
    // The folder is deleted together with m_dir, so the process-wide path must not go on pointing
    // at it.
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
}

// Sets the three fields that the tests vary; the remaining ones, such as error, keep their
// defaults.
VLAgent::Status TestAccessOverview::agent(bool installed, bool running, bool fullDisk)
{
    VLAgent::Status status;
    status.installed = installed;
    status.running = running;
    status.fullDisk = fullDisk;
    return status;
}

// Looks for the row by kind and bundle together, as one app can have several rows. If none
// matches, a default-built item comes back and the caller's comparisons judge it.
VLAccessItem TestAccessOverview::find(const QList<VLAccessItem> &items, VLAccessKind kind, const QString &bundle)
{
    for (const VLAccessItem &item : items) {
        if (item.kind == kind && item.bundle == bundle)
            return item;
    }
    return {};
}

void TestAccessOverview::readyAgentAndNoReports()
{
    // Empty reports are not the same as nullopt: an empty hash says that no app has reported,
    // while nullopt would have the hub read from disk. The last nullopt says that nobody is
    // calling, so nothing is checked live.
    const QList<VLAccessItem> items = VLAccess::overview(agent(true, true, true), Reports(), std::nullopt);
    QCOMPARE(items.size(), 61);

    // Catalogue order: the agent first, the last app's notifications last; every row once.
    QCOMPARE(items.first().id(), QStringLiteral("fullDisk|app.orlin.agent"));
    QCOMPARE(items.first().app, QStringLiteral("Агент среды"));
    QCOMPARE(items.last().id(), QStringLiteral("notifications|app.orlin.quorra"));
    QSet<QString> ids;
    for (const VLAccessItem &item : items)
        ids << item.id();
    // The identities go into a set, so 61 of them from 61 rows mean that no pair of kind and app
    // is listed twice.
    QCOMPARE(ids.size(), 61);

    QCOMPARE(items.first().state, VLAccessState::granted);
    QCOMPARE(items.first().detail, QString());
    int lan = 0;
    // mid(1) leaves out the agent, whose state comes from its status and not from a report.
    for (const VLAccessItem &item : items.mid(1)) {
        QCOMPARE(item.state, VLAccessState::unknown);
        if (item.kind == VLAccessKind::localNetwork) {
            ++lan;
            // With nothing known, the local network has a note of its own, while the other kinds
            // say that the report is missing.
            QCOMPARE(item.detail, t("access.lan.note"));
        } else {
            QCOMPARE(item.detail, t("access.noreport"));
        }
    }
    QCOMPARE(lan, 11);
    // Of the 60 rows after the agent, 11 are for the local network and are not counted: 60 - 11 =
    // 49. The agent's row is granted and adds nothing.
    QCOMPARE(VLAccess::pending(items), 49);
}

// State and note are decided separately. A stopped agent gives unknown, a running one gives
// notDetermined without disk access and granted with it. The note names the first thing that is
// missing: the app, then the running agent, then the access.
void TestAccessOverview::agentRow_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<VLAccessState>("state");
    QTest::addColumn<QString>("note");
    QTest::newRow("not installed") << false << false << false << VLAccessState::unknown
                                   << QStringLiteral("agent not installed");
    QTest::newRow("installed, down") << true << false << false << VLAccessState::unknown
                                     << QStringLiteral("agent not running");
    QTest::newRow("running without access")
        << true << true << false << VLAccessState::notDetermined
        << QStringLiteral("give the agent Full Disk Access: “+” → Applications → Orlin Agent");
    QTest::newRow("ready") << true << true << true << VLAccessState::granted << QString();
    // An answering agent whose app is gone still says that it is not installed.
    QTest::newRow("running, app gone") << false << true << true << VLAccessState::granted
                                       << QStringLiteral("agent not installed");
}

void TestAccessOverview::agentRow()
{
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(bool, fullDisk);
    QFETCH(VLAccessState, state);
    QFETCH(QString, note);
    // A report of the agent's own never counts: its access comes from the live status only.
    VLAccessReport report { QStringLiteral("app.orlin.agent"), QStringLiteral("Агент среды"),
        QDateTime::currentDateTimeUtc(), { { QStringLiteral("fullDisk"), QStringLiteral("denied") } },
        QMap<QString, QDateTime> { { QStringLiteral("fullDisk"), QDateTime::currentDateTimeUtc() } }, std::nullopt };
    // The agent is passed as the calling app as well, so this also shows that neither the denied
    // report nor a live check takes the place of the status.
    const QList<VLAccessItem> items = VLAccess::overview(
        agent(installed, running, fullDisk), Reports { { report.bundle, report } }, QStringLiteral("app.orlin.agent"));
    const VLAccessItem row = find(items, VLAccessKind::fullDisk, QStringLiteral("app.orlin.agent"));
    QCOMPARE(row.state, state);
    QCOMPARE(row.detail, note);
}

void TestAccessOverview::reportRules_data()
{
    QTest::addColumn<QString>("bundle");
    QTest::addColumn<VLAccessKind>("kind");
    QTest::addColumn<QString>("stored"); // empty: the kind is missing from the report
    QTest::addColumn<bool>("asked");
    QTest::addColumn<VLAccessState>("state");
    QTest::addColumn<QString>("note");

    const QString korvid = QStringLiteral("app.orlin.korvid");
    const QString webbo = QStringLiteral("app.orlin.webbo");
    const QString lan = t("access.lan.note");
    const QString refused = t("access.denied.note");
    const QString none = t("access.noreport");
    // Keeps the table narrow. The reference matters: << has to fill the row that Qt stores, not a
    // copy of it.
    const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };

    // The local network counts only once the suite asked for it.
    row("lan granted, never asked") << korvid << VLAccessKind::localNetwork << "granted" << false
                                    << VLAccessState::unknown << lan;
    row("lan granted, asked") << korvid << VLAccessKind::localNetwork << "granted" << true << VLAccessState::granted
                              << QString();
    row("lan denied, asked") << korvid << VLAccessKind::localNetwork << "denied" << true << VLAccessState::denied
                             << refused;
    row("lan not determined, asked") << korvid << VLAccessKind::localNetwork << "notDetermined" << true
                                     << VLAccessState::notDetermined << QString();
    row("lan unknown, asked") << korvid << VLAccessKind::localNetwork << "unknown" << true << VLAccessState::unknown
                              << lan;
    // Stored words are matched exactly, so "Granted" with a capital reads like no usable answer,
    // even though the question was asked.
    row("lan foreign word, asked") << korvid << VLAccessKind::localNetwork << "Granted" << true
                                   << VLAccessState::unknown << lan;
    // Other kinds take the stored answer; a refusal note only after a recorded question.
    row("camera granted") << webbo << VLAccessKind::camera << "granted" << false << VLAccessState::granted << QString();
    row("camera denied, asked") << webbo << VLAccessKind::camera << "denied" << true << VLAccessState::denied
                                << refused;
    // The same refusal as in the row above, but without a recorded question: the state is still
    // denied and the note stays empty.
    row("camera denied, never asked") << webbo << VLAccessKind::camera << "denied" << false << VLAccessState::denied
                                      << QString();
    row("camera not determined") << webbo << VLAccessKind::camera << "notDetermined" << true
                                 << VLAccessState::notDetermined << QString();
    row("camera unknown") << webbo << VLAccessKind::camera << "unknown" << true << VLAccessState::unknown << none;
    row("camera foreign word") << webbo << VLAccessKind::camera << "yes" << false << VLAccessState::unknown << none;
    // The empty cell leaves the kind out of the report. That ends like an unknown answer, with the
    // no-report note, although a report of this app exists.
    row("camera missing") << webbo << VLAccessKind::camera << "" << false << VLAccessState::unknown << none;
}

void TestAccessOverview::reportRules()
{
    QFETCH(QString, bundle);
    QFETCH(VLAccessKind, kind);
    QFETCH(QString, stored);
    QFETCH(bool, asked);
    QFETCH(VLAccessState, state);
    QFETCH(QString, note);

    // A fixed past day serves both as the time of the report and as the time of the question. The
    // expected states do not depend on its age: a granted camera from that day is still granted.
    const QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC);
    VLAccessReport report { bundle, QStringLiteral("App"), when, {}, std::nullopt, std::nullopt };
    // Inserting the empty string would test an unreadable word instead of a missing kind, so the
    // entry is left out altogether.
    if (!stored.isEmpty())
        report.states.insert(VLAccess::rawValue(kind), stored);
    // Without a question, asked stays nullopt, which is how the report says that nothing was
    // recorded.
    if (asked)
        report.asked = QMap<QString, QDateTime> { { VLAccess::rawValue(kind), when } };
    // The agent is ready and nobody is calling, so the single report alone decides the row under
    // test.
    const QList<VLAccessItem> items
        = VLAccess::overview(agent(true, true, true), Reports { { bundle, report } }, std::nullopt);
    const VLAccessItem row = find(items, kind, bundle);
    QCOMPARE(row.state, state);
    QCOMPARE(row.detail, note);
    // A report changes the rows of its app but neither adds nor removes any.
    QCOMPARE(items.size(), 61);
}

void TestAccessOverview::callingAppIsCheckedLive()
{
    // Korvid calls: its notifications come from the live check, whatever its report says; its
    // local network is never checked live.
    const QString korvid = QStringLiteral("app.orlin.korvid");
    const QDateTime when = QDateTime::currentDateTimeUtc();
    VLAccessReport report { korvid, QStringLiteral("Корвид"), when,
        { { QStringLiteral("notifications"), QStringLiteral("denied") },
            { QStringLiteral("localNetwork"), QStringLiteral("granted") } },
        QMap<QString, QDateTime> { { QStringLiteral("notifications"), when } }, std::nullopt };
    QList<VLAccessKind> checked;
    // Notes each kind it is asked about, so the list shows which kinds were checked and how often.
    // It answers granted, the opposite of what the report says about notifications.
    const auto check = [&checked](VLAccessKind kind) {
        checked << kind;
        return VLAccessState::granted;
    };
    const QList<VLAccessItem> items
        = VLAccess::overview(agent(true, true, true), Reports { { korvid, report } }, korvid, check);
    // Exactly one entry: notifications were checked once, and neither the local network nor a kind
    // of another app was.
    QCOMPARE(checked, QList<VLAccessKind> { VLAccessKind::notifications });
    const VLAccessItem notifications = find(items, VLAccessKind::notifications, korvid);
    QCOMPARE(notifications.state, VLAccessState::granted);
    // The report holds a refusal and a recorded question, which together would give the refusal
    // note. The empty note shows that the live answer replaces the note as well as the state.
    QCOMPARE(notifications.detail, QString());
    // Granted in the report, but never asked: still unknown.
    QCOMPARE(find(items, VLAccessKind::localNetwork, korvid).state, VLAccessState::unknown);
    // Other apps keep their rules.
    QCOMPARE(find(items, VLAccessKind::notifications, QStringLiteral("app.orlin.os")).detail, t("access.noreport"));
}

void TestAccessOverview::callingAppDefaultsToTheRunningBundle()
{
    Bundle bundle;
    bundle.identifier = QStringLiteral("app.orlin.parcelo");
    Bundle::setMain(bundle);
    int checks = 0;
    // ownBundle() reads the main bundle at the moment of the call, so setMain() has to come first;
    // otherwise it would give nullopt and the check would not run.
    const QList<VLAccessItem> items
        = VLAccess::overview(agent(true, true, true), Reports(), VLAccess::ownBundle(), [&checks](VLAccessKind) {
              ++checks;
              return VLAccessState::denied;
          });
    // This app asks for automation alone, so one check is all that is due.
    QCOMPARE(checks, 1);
    QCOMPARE(find(items, VLAccessKind::automation, QStringLiteral("app.orlin.parcelo")).state, VLAccessState::denied);

    // Left out, the calling app is the running one: its row has no report and yet no such note.
    const QList<VLAccessItem> byDefault = VLAccess::overview(agent(true, true, true), Reports());
    // The built-in check answers here instead of the lambda, so the test compares the note and
    // leaves the state open.
    QCOMPARE(find(byDefault, VLAccessKind::automation, QStringLiteral("app.orlin.parcelo")).detail, QString());
    QCOMPARE(find(byDefault, VLAccessKind::automation, QStringLiteral("app.orlin.ulmar")).detail, t("access.noreport"));

    // A process without an identifier checks nobody live.
    Bundle::setMain(Bundle());
    // nullopt, and not an empty string, is the value that overview() takes as "no calling app".
    QCOMPARE(VLAccess::ownBundle(), std::nullopt);
}

void TestAccessOverview::readsTheHubAndPingsWhenNotGiven()
{
    const QDateTime when = QDateTime(QDate(2024, 3, 5), QTime(9, 7), Qt::UTC);
    // Filed under another name: the inner bundle decides.
    VLAccessReport report { QStringLiteral("app.orlin.celna"), QStringLiteral("Цельна"), when,
        { { QStringLiteral("microphone"), QStringLiteral("granted") } }, std::nullopt, std::nullopt };
    VLAccess::save(report);
    // The renamed file keeps its content and stays in the folder that init() set, so the hub still
    // finds it while its name no longer matches the bundle.
    QVERIFY(QFile::rename(VLAccess::reportFile(report.bundle), m_dir->filePath(QStringLiteral("other.json"))));

    // No key in this home: the ping fails at once, and the app is nowhere.
    QElapsedTimer clock;
    clock.start();
    // The first nullopt makes overview() ask the agent for its status, the second makes it read
    // the hub, and the third leaves out the live checks.
    const QList<VLAccessItem> items = VLAccess::overview(std::nullopt, std::nullopt, std::nullopt);
    // The bound catches a ping that waits for an answer instead of giving up at once.
    QVERIFY(clock.elapsed() < 2000);
    QCOMPARE(find(items, VLAccessKind::microphone, QStringLiteral("app.orlin.celna")).state, VLAccessState::granted);
    const VLAccessItem agentRow = items.first();
    // A failed ping is not an error for the caller: the row is still there, first as usual, with
    // an unknown state and a note that says why.
    QCOMPARE(agentRow.state, VLAccessState::unknown);
    QCOMPARE(agentRow.detail, QStringLiteral("agent not installed"));
}

void TestAccessOverview::pending_data()
{
    QTest::addColumn<QList<VLAccessItem>>("items");
    QTest::addColumn<int>("count");
    const QString b = QStringLiteral("app.orlin.webbo");
    // The bundle doubles as the app's name and the detail stays empty, as these cases vary just
    // the kind and the state.
    const auto item = [&b](VLAccessKind kind, VLAccessState state) { return VLAccessItem { kind, b, b, state, {} }; };
    QTest::newRow("empty") << QList<VLAccessItem>() << 0;
    // The local network row is passed over and the granted camera needs nothing, so the unknown
    // camera alone counts. The two camera rows have the same identity, yet each is judged by
    // itself.
    QTest::newRow("the example") << QList<VLAccessItem> { item(VLAccessKind::localNetwork, VLAccessState::unknown),
        item(VLAccessKind::camera, VLAccessState::granted), item(VLAccessKind::camera, VLAccessState::unknown) }
                                 << 1;
    QTest::newRow("local network never counts")
        << QList<VLAccessItem> { item(VLAccessKind::localNetwork, VLAccessState::denied),
               item(VLAccessKind::localNetwork, VLAccessState::notDetermined) }
        << 0;
    // denied, notDetermined and unknown add one each and granted adds none, which makes 3.
    QTest::newRow("every other state counts") << QList<VLAccessItem> {
        item(VLAccessKind::fullDisk, VLAccessState::denied), item(VLAccessKind::screen, VLAccessState::notDetermined),
        item(VLAccessKind::automation, VLAccessState::unknown), item(VLAccessKind::microphone, VLAccessState::granted)
    } << 3;
}

void TestAccessOverview::pending()
{
    QFETCH(QList<VLAccessItem>, items);
    QFETCH(int, count);
    QCOMPARE(VLAccess::pending(items), count);
}

// The guiless main creates a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAccessOverview)
#include "tst_accessoverview.moc"
