/*
 * Drives the first-run permission model through its request sequences without real system prompts.
 * A test builds rows, creates a model with a request function from the Requests double, and calls
 * runAll() or ask(); the double holds each completion until the test answers it, so the test
 * decides when a question ends. Results are read from the model's rows and flags, the list of
 * opened settings panes and the stored report. The report is written in the background, so it is
 * awaited with QTRY macros. The reports folder, the doubles and the main bundle are set in init()
 * before a test creates its model, and are taken down in cleanup().
 */
#include "Velmora/access/AccessFirstRunModel.h"
#include "Velmora/access/AccessReport.h"
#include "platform/Bundle.h"
#include "support/FakePermissionBackend.h"
#include "support/ServiceDoubles.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

using Row = VLAccessFirstRunModel::Row;

// A request double: records when each kind was asked and keeps the completions for the test.
struct Requests {
    // Started by function(), so the times in asked count from the creation of the request
    // function, not from runAll().
    QElapsedTimer clock;
    QList<std::pair<VLAccessKind, qint64>> asked;
    // Holds one completion per kind: a second request of the same kind replaces the one still
    // waiting.
    QMap<VLAccessKind, std::function<void(VLAccessState)>> pending;

    // The returned lambda captures this, so the Requests object must outlive every call the model
    // makes through it. The tests declare it before the model for that reason.
    VLAccessFirstRunModel::Request function()
    {
        clock.start();
        return [this](VLAccessKind kind, std::function<void(VLAccessState)> done) {
            asked << std::make_pair(kind, clock.elapsed());
            pending.insert(kind, std::move(done));
        };
    }
    // take() removes the completion before it is called, so the call may lead to a new request of
    // the same kind. The kind must be pending: take() otherwise yields an empty function, and
    // calling that throws.
    void answer(VLAccessKind kind, VLAccessState state) { pending.take(kind)(state); }
    // Gives the time of the first request of the kind, or -1 if it was never asked. Callers that
    // subtract two times first wait until both requests are in asked, so that -1 cannot slip into
    // a pause.
    qint64 when(VLAccessKind kind) const
    {
        for (const auto &[k, at] : asked) {
            if (k == kind)
                return at;
        }
        return -1;
    }
};

// The ask flag puts the row into the sequence of runAll(). The last field, asking, starts as
// false: the row is not waiting for anything yet.
Row row(VLAccessKind kind, VLAccessState state, bool ask = true)
{
    return Row { kind, state, ask, QStringLiteral("because"), false };
}

// The wizard's engine: the order and pauses of its requests, the road of each kind, the poll and
// what reaches the hub report.
class TestAccessFirstRunModel : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void allGranted_data();
    void allGranted();
    void nothingToAskEndsAtOnceAndStillPolls();
    void nextRequestComesAPauseAfterTheAnswer();
    void localNetworkDoesNotHoldUpTheNext();
    void localNetworkLimitEndsTheWait();
    void refusedKindOpensItsPane();
    void accessibilityWaitsForThePoll();
    void fullDiskPutsThePathOnTheClipboard();
    void everyCheckThatFindsAllGrantedTellsTheWindow();
    void answerAfterTheModelIsGoneIsStillRecorded();

private:
    // Empty until the worker has written a report, which is why tests wait for "stored() && ..."
    // before they dereference it. Each call loads the report again, so a later call can see a
    // newer state.
    std::optional<VLAccessReport> stored() const { return VLAccess::load(QStringLiteral("app.x")); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PermissionBackendDouble> m_backend;
    std::unique_ptr<ServiceDoubles> m_services;
};

void TestAccessFirstRunModel::init()
{
    // A fresh folder for each test keeps a report from an earlier test from satisfying stored().
    m_dir = std::make_unique<QTemporaryDir>();
    VLAccess::setReportsDir(m_dir->path());
    m_backend = std::make_unique<PermissionBackendDouble>();
    m_services = std::make_unique<ServiceDoubles>();
    Bundle bundle;
    // The identifier matches the one given to create() and loaded by stored(). The path is what
    // the tests expect in the report and on the clipboard.
    bundle.identifier = QStringLiteral("app.x");
    bundle.path = QStringLiteral("/Applications/X.app");
    bundle.app = true;
    Bundle::setMain(bundle);
}

void TestAccessFirstRunModel::cleanup()
{
    // Answers are written by the permissions worker: let it finish before the folder goes.
    QTest::qWait(100);
    m_services.reset();
    m_backend.reset();
    VLAccess::setReportsDir({});
    Bundle::setMain(Bundle());
}

void TestAccessFirstRunModel::allGranted_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("expected");
    // With no rows there is nothing left to grant, so the answer is true.
    QTest::newRow("no rows") << QList<Row>() << true;
    QTest::newRow("granted") << QList<Row> { row(VLAccessKind::camera, VLAccessState::granted) } << true;
    // The denied microphone has ask set to false and still counts: leaving a row out of the
    // sequence does not exempt it from the result.
    QTest::newRow("one denied, never asked") << QList<Row> { row(VLAccessKind::camera, VLAccessState::granted),
        row(VLAccessKind::microphone, VLAccessState::denied, false) }
                                             << false;
    // Local network passes while still unknown, because its request may end without any answer. It
    // blocks the result only while asking is true, as the next row shows.
    QTest::newRow("local network done") << QList<Row> { row(VLAccessKind::localNetwork, VLAccessState::unknown) }
                                        << true;
    Row waiting = row(VLAccessKind::localNetwork, VLAccessState::unknown);
    waiting.asking = true;
    QTest::newRow("local network waiting") << QList<Row> { waiting } << false;
    // The exception for unknown belongs to local network alone; a camera in the same state is not
    // granted.
    QTest::newRow("unknown camera") << QList<Row> { row(VLAccessKind::camera, VLAccessState::unknown) } << false;
}

void TestAccessFirstRunModel::allGranted()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, expected);
    QCOMPARE(VLAccessFirstRunModel::allGranted(rows), expected);
}

void TestAccessFirstRunModel::nothingToAskEndsAtOnceAndStillPolls()
{
    Requests requests;
    // The only row has ask set to false, so runAll() has no request to send and the sequence is
    // over before it returns. Polling goes on because the camera is still denied and could be
    // switched on later.
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::camera, VLAccessState::denied, false) }, 27, requests.function());
    model->runAll();
    QVERIFY(!model->running());
    QVERIFY(model->polling());
    QVERIFY(requests.asked.isEmpty());
}

void TestAccessFirstRunModel::nextRequestComesAPauseAfterTheAnswer()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::notifications, VLAccessState::notDetermined),
            row(VLAccessKind::camera, VLAccessState::notDetermined) },
        27, requests.function());
    model->runAll();
    QVERIFY(model->running());
    QCOMPARE(requests.asked.size(), 1);
    QCOMPARE(requests.asked.first().first, VLAccessKind::notifications);
    QVERIFY(model->rows().at(0).asking);

    // The question stays open a while: the camera is not asked meanwhile.
    QTest::qWait(900);
    QCOMPARE(requests.asked.size(), 1);
    const qint64 answeredAt = requests.clock.elapsed();
    requests.answer(VLAccessKind::notifications, VLAccessState::granted);
    QCOMPARE(model->rows().at(0).state, VLAccessState::granted);
    QVERIFY(!model->rows().at(0).asking);
    QTRY_COMPARE(requests.asked.size(), 2);
    const qint64 pause = requests.when(VLAccessKind::camera) - answeredAt;
    // If the answer comes at 900 ms, the camera is due at about 1500 ms, a pause of 600. The lower
    // bound allows 10 ms of timer slack, the upper one a slow machine.
    QVERIFY2(pause >= 590 && pause < 1000, qPrintable(QString::number(pause)));

    requests.answer(VLAccessKind::camera, VLAccessState::denied);
    // The sequence does not end inside the last answer: running() stays true at first and turns
    // false only once the event loop has run.
    QVERIFY(model->running());
    QTRY_VERIFY(!model->running());
    QTRY_VERIFY(stored() && stored()->wasAsked(VLAccessKind::camera));
    QCOMPARE(stored()->state(VLAccessKind::notifications), VLAccessState::granted);
    QCOMPARE(stored()->state(VLAccessKind::camera), VLAccessState::denied);
    QCOMPARE(stored()->path, QStringLiteral("/Applications/X.app"));
}

void TestAccessFirstRunModel::localNetworkDoesNotHoldUpTheNext()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::localNetwork, VLAccessState::unknown),
            row(VLAccessKind::screen, VLAccessState::notDetermined) },
        27, requests.function());
    model->runAll();
    QTRY_COMPARE(requests.asked.size(), 2);
    // Here the pause runs from request to request, since local network is never answered in this
    // test. Its row keeps asking while the screen request goes out, because the limit of 27 is far
    // from reached.
    const qint64 pause = requests.when(VLAccessKind::screen) - requests.when(VLAccessKind::localNetwork);
    QVERIFY2(pause >= 590 && pause < 1000, qPrintable(QString::number(pause)));
    QVERIFY(model->rows().at(0).asking);

    // Screen recording refused in the question: the row waits for the switch in Settings.
    requests.answer(VLAccessKind::screen, VLAccessState::notDetermined);
    QVERIFY(model->rows().at(1).asking);
    // A row that still waits for its switch does not keep the sequence running; asking and
    // running() are separate states.
    QTRY_VERIFY(!model->running());
}

void TestAccessFirstRunModel::localNetworkLimitEndsTheWait()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::localNetwork, VLAccessState::unknown) }, 0.3, requests.function());
    int done = 0;
    model->onAllGranted = [&done] { ++done; };
    model->runAll();
    QVERIFY(model->rows().first().asking);
    QVERIFY(!model->allGranted());
    QTRY_VERIFY(!model->rows().first().asking);
    QVERIFY(model->allGranted());
    // The end of the wait turns the result of allGranted() to true, so it must also call
    // onAllGranted and stop the poll, just as an answer would.
    QCOMPARE(done, 1);
    QVERIFY(!model->polling());
    QTRY_VERIFY(stored() && stored()->wasAsked(VLAccessKind::localNetwork));
    // The report keeps "was asked" apart from the state: the request was made, yet the outcome
    // stays unknown rather than granted.
    QCOMPARE(stored()->state(VLAccessKind::localNetwork), VLAccessState::unknown);
}

void TestAccessFirstRunModel::refusedKindOpensItsPane()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::camera, VLAccessState::denied) }, 27, requests.function());
    std::optional<VLAccessState> answer;
    // For a denied kind ask() sends no request. It opens the settings pane and calls back with
    // denied before it returns, so the comparison below needs no wait.
    model->ask(VLAccessKind::camera, [&answer](VLAccessState state) { answer = state; });
    QCOMPARE(answer, VLAccessState::denied);
    QVERIFY(requests.asked.isEmpty());
    QVERIFY(!model->rows().first().asking);
    QCOMPARE(m_services->settings.opened,
        QStringList { QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Camera") });
    // The refusal is still recorded as asked, although the request function was never called.
    QTRY_VERIFY(stored() && stored()->wasAsked(VLAccessKind::camera));
    QCOMPARE(stored()->state(VLAccessKind::camera), VLAccessState::denied);

    // A kind without a row answers at once and asks nothing.
    bool called = false;
    model->ask(VLAccessKind::microphone, [&called](VLAccessState) { called = true; });
    QVERIFY(called);
    QVERIFY(requests.asked.isEmpty());
}

void TestAccessFirstRunModel::accessibilityWaitsForThePoll()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::accessibility, VLAccessState::notDetermined) }, 27, requests.function());
    // Both timings are set far below the 300 ms wait further down, so that checks can take place
    // in it and show that the row keeps waiting while the switch is off.
    model->setTimingForTesting(50, 100);
    int done = 0;
    model->onAllGranted = [&done] { ++done; };
    model->runAll();
    // An answer of notDetermined does not end the wait for accessibility: the grant arrives later
    // from the backend, not from the request.
    requests.answer(VLAccessKind::accessibility, VLAccessState::notDetermined);
    QVERIFY(model->rows().first().asking);
    QTest::qWait(300);
    QVERIFY(model->rows().first().asking);
    QCOMPARE(done, 0);

    // Switched on in Settings, and the app moved meanwhile: the poll records the grant but
    // leaves the stored path alone.
    Bundle moved = Bundle::main();
    moved.path = QStringLiteral("/elsewhere/X.app");
    Bundle::setMain(moved);
    m_backend->backend.trusted = true;
    QTRY_COMPARE(model->rows().first().state, VLAccessState::granted);
    QVERIFY(!model->rows().first().asking);
    // The callback has run by the time the row reads granted, and only once; with everything
    // granted the poll has nothing left to look for and stops.
    QCOMPARE(done, 1);
    QVERIFY(!model->polling());
    QTRY_VERIFY(stored() && stored()->state(VLAccessKind::accessibility) == VLAccessState::granted);
    QCOMPARE(stored()->path, QStringLiteral("/Applications/X.app"));
}

void TestAccessFirstRunModel::fullDiskPutsThePathOnTheClipboard()
{
    Requests requests;
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::fullDisk, VLAccessState::notDetermined) }, 27, requests.function());
    std::optional<VLAccessState> answer;
    // Full disk has no request either: ask() calls back at once with the unchanged state, opens
    // one pane and leaves the row waiting for the switch. The path on the clipboard is that of the
    // main bundle.
    model->ask(VLAccessKind::fullDisk, [&answer](VLAccessState state) { answer = state; });
    QCOMPARE(answer, VLAccessState::notDetermined);
    QVERIFY(requests.asked.isEmpty());
    QVERIFY(model->rows().first().asking);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("/Applications/X.app"));
    QCOMPARE(m_services->settings.opened.size(), 1);
    QVERIFY(m_services->settings.opened.first().contains(QLatin1String("Privacy_AllFiles")));
    QTRY_VERIFY(stored() && stored()->wasAsked(VLAccessKind::fullDisk));
}

void TestAccessFirstRunModel::everyCheckThatFindsAllGrantedTellsTheWindow()
{
    Requests requests;
    // Both rows have ask set to false, which keeps them out of runAll() but does not stop a direct
    // ask().
    const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
        { row(VLAccessKind::camera, VLAccessState::notDetermined, false),
            row(VLAccessKind::microphone, VLAccessState::granted, false) },
        27, requests.function());
    int done = 0;
    model->onAllGranted = [&done] { ++done; };
    model->ask(VLAccessKind::camera);
    requests.answer(VLAccessKind::camera, VLAccessState::granted);
    QCOMPARE(done, 1);
    // Asking for a kind that is already granted still sends a request; without one, the answer
    // below would find nothing pending. The callback is not limited to one call, so done goes from
    // 1 to 2.
    model->ask(VLAccessKind::camera);
    requests.answer(VLAccessKind::camera, VLAccessState::granted);
    QCOMPARE(done, 2);
}

void TestAccessFirstRunModel::answerAfterTheModelIsGoneIsStillRecorded()
{
    Requests requests;
    {
        const auto model = VLAccessFirstRunModel::create(QStringLiteral("app.x"), QStringLiteral("X"),
            { row(VLAccessKind::camera, VLAccessState::notDetermined, false) }, 27, requests.function());
        model->ask(VLAccessKind::camera);
    }
    // The test's own reference to the model ended with the block above. The completion kept by the
    // double must still work and write the report, including the app name "X" that was given to
    // create().
    auto done = requests.pending.take(VLAccessKind::camera);
    QVERIFY(done);
    done(VLAccessState::granted);
    QTRY_VERIFY(stored() && stored()->wasAsked(VLAccessKind::camera));
    QCOMPARE(stored()->state(VLAccessKind::camera), VLAccessState::granted);
    QCOMPARE(stored()->app, QStringLiteral("X"));
}

// Supplies the application object that the clipboard and timers need. The .moc include follows
// because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestAccessFirstRunModel)
#include "tst_accessfirstrunmodel.moc"
