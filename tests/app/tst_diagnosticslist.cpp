/*
 * Drives a DiagnosticsList widget with made-up scans published through AirDropState, then reads
 * back which parts are hidden, which row ids are listed and what the toggle says. init() prepares
 * the home, the service doubles and the state, but the widget is built by the first call to
 * list(), so a test can store a preference or publish a scan before the widget exists. shown() and
 * toggleText() go through list() as well and may be the call that builds it.
 */
#include "Parcelo/main/DiagnosticsList.h"
#include "Parcelo/main/WindowStyle.h"
#include "Parcelo/main/engine/AirDropState.h"
#include "Parcelo/main/engine/Lang.h"
#include "Velmora/ui/StatusDot.h"
#include "platform/UserDefaults.h"
#include "support/ServiceDoubles.h"
#include "support/TestHome.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Levels are matched to ids by position, so { ok, bad } gives vis ok and wifi bad. At most six
// levels fit; fewer give a shorter scan.
ScanResult scan(const QList<Level> &levels, Visibility vis = Visibility::everyone)
{
    static const QStringList ids { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"),
        QStringLiteral("fw"), QStringLiteral("hot"), QStringLiteral("focus") };
    ScanResult result;
    result.vis = vis;
    result.known = true;
    for (qsizetype i = 0; i < levels.size(); ++i) {
        Check c;
        c.id = ids.at(i);
        c.title = QStringLiteral("Title ") + c.id;
        c.detail = QStringLiteral("Detail of ") + c.id;
        c.level = levels.at(i);
        result.checks << c;
    }
    return result;
}

const QList<Level> allOk { Level::ok, Level::ok, Level::ok, Level::ok, Level::ok, Level::ok };

} // namespace

// The diagnostics section's content against published scans, offscreen.
class TestDiagnosticsList : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void noChecksShowsOnlyProgress_data();
    void noChecksShowsOnlyProgress();
    void allOkCollapsedAndExpanded();
    void unknownIsNoProblem();
    void problemsWithTheirFixes();
    void choiceSurvivesRestart();
    void rowsAreKeptAcrossPublishes();
    void toggleEasesTheHeight();

private:
    DiagnosticsList &list();
    // isHidden() looks at the widget's own hide flag, not at whether its ancestors are on screen.
    // The name must exist in the list, since the result of findChild is used unchecked.
    bool shown(const char *name) { return !list().findChild<QWidget *>(QLatin1String(name))->isHidden(); }
    QString toggleText() { return list().findChild<QPushButton *>(QStringLiteral("diag.toggle"))->text(); }

    // Declared in order of dependence: the list holds on to the state it was built from, so the
    // state has to outlive it.
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<ServiceDoubles> m_services;
    std::unique_ptr<AirDropState> m_state;
    std::unique_ptr<DiagnosticsList> m_list;
};

void TestDiagnosticsList::init()
{
    // Pins the English strings that the tests compare against, whatever the system language is.
    L::setForTesting(false);
    m_home = std::make_unique<TestHome>();
    m_services = std::make_unique<ServiceDoubles>();
    m_state = std::make_unique<AirDropState>();
}

void TestDiagnosticsList::cleanup()
{
    // Reverse of the order in init(), with the widget first because it was constructed from
    // *m_state.
    m_list.reset();
    m_state.reset();
    m_services.reset();
    m_home.reset();
    L::setForTesting(std::nullopt);
}

DiagnosticsList &TestDiagnosticsList::list()
{
    // Once a test resets m_list, the next call builds a fresh widget on the same state, which is
    // how a restart is played out.
    if (!m_list) {
        m_list = std::make_unique<DiagnosticsList>(*m_state);
        m_list->resize(480, 400);
        m_list->show();
    }
    return *m_list;
}

void TestDiagnosticsList::noChecksShowsOnlyProgress_data()
{
    QTest::addColumn<bool>("showAll");
    QTest::newRow("collapsed") << false;
    QTest::newRow("expanded") << true;
}

void TestDiagnosticsList::noChecksShowsOnlyProgress()
{
    QFETCH(bool, showAll);
    // Stored before the first list() call, so the widget has to pick it up while being built. The
    // comparison below proves that it did.
    UserDefaults::standard().set(QStringLiteral("airdrop.diagExpanded"), showAll);
    QCOMPARE(list().showAll(), showAll);
    QVERIFY(shown("diag.progress"));
    QVERIFY(!shown("diag.ok"));
    QVERIFY(!shown("diag.toggle"));
    QVERIFY(list().shownIds().isEmpty());
}

void TestDiagnosticsList::allOkCollapsedAndExpanded()
{
    // Published while no widget exists yet, so the list must show what the state already holds,
    // not just react to later publishes.
    m_state->publishForTesting(scan(allOk));
    QVERIFY(!shown("diag.progress"));
    QVERIFY(shown("diag.ok"));
    QCOMPARE(list().findChild<QLabel *>(QStringLiteral("diag.ok.text"))->text(), QStringLiteral("No problems found."));
    QVERIFY(list().shownIds().isEmpty());
    QCOMPARE(toggleText(), QStringLiteral("Show all checks (6)"));

    QTest::mouseClick(list().findChild<QPushButton *>(QStringLiteral("diag.toggle")), Qt::LeftButton);
    QVERIFY(list().showAll());
    QVERIFY(!shown("diag.ok"));
    QCOMPARE(list().shownIds(),
        (QStringList { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"), QStringLiteral("fw"),
            QStringLiteral("hot"), QStringLiteral("focus") }));
    QCOMPARE(toggleText(), QStringLiteral("Hide other checks"));
    for (const QString &id : list().shownIds()) {
        DiagnosticsRow *row = list().row(id);
        // isVisibleTo(row) asks whether the button would show if the row did, so the answer
        // doesn't depend on the window.
        QVERIFY(!row->fixButton()->isVisibleTo(row)); // ok checks get no fix
        // The expected colour is resolved for the row's own light or dark appearance, so the check
        // holds in both.
        QCOMPARE(row->findChild<VLStatusDot *>()->color(),
            WindowStyle::status(WindowStyle::Status::good).resolve(WindowStyle::dark(row)));
    }
}

void TestDiagnosticsList::unknownIsNoProblem()
{
    // The unknown ones are bt and focus. Collapsed, they neither get a row nor stop the "no
    // problems" line; expanded, their dot is idle instead of good.
    m_state->publishForTesting(scan({ Level::ok, Level::ok, Level::unknown, Level::ok, Level::ok, Level::unknown }));
    QVERIFY(shown("diag.ok"));
    QVERIFY(list().shownIds().isEmpty());

    list().setShowAll(true);
    QCOMPARE(list().shownIds().size(), 6);
    DiagnosticsRow *bt = list().row(QStringLiteral("bt"));
    QCOMPARE(bt->findChild<VLStatusDot *>()->color(),
        WindowStyle::status(WindowStyle::Status::idle).resolve(WindowStyle::dark(bt)));
}

void TestDiagnosticsList::problemsWithTheirFixes()
{
    // By position, wifi is bad and fw is warn. Both count as problems, yet the toggle still counts
    // all six checks, not the four left out.
    m_state->publishForTesting(scan({ Level::ok, Level::bad, Level::ok, Level::warn, Level::ok, Level::ok }));
    QVERIFY(!shown("diag.ok"));
    QCOMPARE(list().shownIds(), (QStringList { QStringLiteral("wifi"), QStringLiteral("fw") }));
    QCOMPARE(toggleText(), QStringLiteral("Show all checks (6)"));

    // A button exactly where the state attached both a title and an action.
    bool anyFix = false;
    // Reads the checks back from the state because scan() sets neither fixTitle nor fix; whatever
    // is found here was attached on publishing.
    for (const Check &check : m_state->checks()) {
        DiagnosticsRow *row = list().row(check.id);
        // An ok check may have no row while the list is collapsed.
        if (!row)
            continue;
        const bool fixable = check.fixTitle && check.fix;
        QCOMPARE(row->fixButton()->isVisibleTo(row), fixable);
        if (fixable) {
            anyFix = true;
            QCOMPARE(row->fixButton()->text(), *check.fixTitle);
        }
    }
    // Without this the loop would also pass if no check had a fix at all.
    QVERIFY(anyFix);

    // The firewall's fix opens its settings pane.
    QTest::mouseClick(list().row(QStringLiteral("fw"))->fixButton(), Qt::LeftButton);
    QCOMPARE(m_services->settings.opened.size(), 1);
}

void TestDiagnosticsList::choiceSurvivesRestart()
{
    list().setShowAll(true);
    // With the widget gone, only the stored preference can carry the choice over to the one built
    // by the next list() call.
    m_list.reset();
    UserDefaults::resetForTesting(); // the next launch reads the stored preference afresh
    QVERIFY(list().showAll());
    m_state->publishForTesting(scan(allOk));
    QCOMPARE(list().shownIds().size(), 6);
}

void TestDiagnosticsList::rowsAreKeptAcrossPublishes()
{
    m_state->publishForTesting(scan({ Level::ok, Level::bad, Level::ok, Level::ok, Level::ok, Level::ok }));
    DiagnosticsRow *wifi = list().row(QStringLiteral("wifi"));
    QVERIFY(wifi);
    m_state->publishForTesting(scan(allOk));
    // The row of a solved problem is hidden, not deleted, so the pointer taken above stays usable.
    QVERIFY(wifi->isHidden());
    m_state->publishForTesting(scan({ Level::ok, Level::warn, Level::ok, Level::ok, Level::ok, Level::ok }));
    // Same pointer, so the row was reused and given the new level instead of being rebuilt.
    QCOMPARE(list().row(QStringLiteral("wifi")), wifi);
    QVERIFY(!wifi->isHidden());
    QCOMPARE(wifi->level(), Level::warn);
}

void TestDiagnosticsList::toggleEasesTheHeight()
{
    m_state->publishForTesting(scan(allOk));
    // list() starts at a height of 400; shrinking to the size hint first gives a true collapsed
    // height to compare with.
    list().adjustSize();
    const int collapsed = list().height();
    QTest::mouseClick(list().findChild<QPushButton *>(QStringLiteral("diag.toggle")), Qt::LeftButton);
    // The rows are there at once; the height follows over a short animation, then frees itself.
    QVERIFY(list().showAll());
    // Read before the event loop runs again, so the animation has not moved the height yet.
    QCOMPARE(list().height(), collapsed);
    QTRY_COMPARE(list().height(), list().sizeHint().height());
    // The height limit has to be lifted at the end, or the list could not grow with later content.
    QTRY_COMPARE(list().maximumHeight(), QWIDGETSIZE_MAX);
    QVERIFY(list().height() > collapsed);
}

QTEST_MAIN(TestDiagnosticsList)
#include "tst_diagnosticslist.moc"
