/*
 * Checks what WindowModel decides without any widget: which rows, status and toggle text follow
 * from a list of checks and the expanded flag, how that flag is stored, and how the history is cut
 * for display. Scans are built from bare levels and results are compared by row id, so titles and
 * details play no part. The flag is passed to diagnostics() as an argument, so only the test of
 * its storage needs a TestHome.
 */
#include "Parcelo/main/engine/Lang.h"
#include "Parcelo/main/engine/WindowModel.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

using Status = WindowModel::Diagnostics::Status;

namespace {

// The id doubles as the title, as no test here reads the title.
Check check(const QString &id, Level level)
{
    Check c;
    c.id = id;
    c.title = id;
    c.level = level;
    return c;
}

// The six rows of a scan, in scan order, with the given levels.
QList<Check> scan(const QList<Level> &levels)
{
    // Matched to levels by position, so a scan can have at most six rows.
    static const QStringList ids { QStringLiteral("vis"), QStringLiteral("wifi"), QStringLiteral("bt"),
        QStringLiteral("fw"), QStringLiteral("hot"), QStringLiteral("focus") };
    QList<Check> rows;
    for (qsizetype i = 0; i < levels.size(); ++i)
        rows << check(ids.at(i), levels.at(i));
    return rows;
}

// Reduces rows to their ids, which keeps the order under test and makes a failed comparison
// readable.
QStringList ids(const QList<Check> &rows)
{
    QStringList out;
    for (const Check &c : rows)
        out << c.id;
    return out;
}

} // namespace

// Lets a whole list of levels be a test data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Level>)

class TestDiagnosticsModel : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each data row too, so a test that switches the language can't affect the next
    // one.
    void init() { L::setForTesting(false); }
    void cleanup() { L::setForTesting(std::nullopt); }

    void states_data();
    void states();
    void russianToggle();
    void showAllSurvivesRestart();
    void historyShowsFiveNewest_data();
    void historyShowsFiveNewest();
};

void TestDiagnosticsModel::states_data()
{
    using enum Level;
    QTest::addColumn<QList<Level>>("levels");
    QTest::addColumn<bool>("showAll");
    // Held as an int, so the enum itself needs no registration as a column type.
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("toggle");

    const QList<Level> allOk { ok, ok, ok, ok, ok, ok };
    const QList<Level> unknowns { ok, ok, unknown, ok, ok, unknown };
    // Problems are wifi (bad) and fw (warn); focus is unknown and stays out of the collapsed rows.
    const QList<Level> mixed { ok, bad, ok, warn, ok, unknown };
    const QStringList all { "vis", "wifi", "bt", "fw", "hot", "focus" };

    // The status follows three cases: an empty scan is progress whatever the flag says, a
    // collapsed scan with nothing bad or warn is noProblems, and the rest is none because the rows
    // speak for themselves.
    QTest::newRow("no checks yet") << QList<Level> {} << false << int(Status::progress) << QStringList {} << QString();
    QTest::newRow("no checks yet, expanded")
        << QList<Level> {} << true << int(Status::progress) << QStringList {} << QString();
    QTest::newRow("all ok, collapsed") << allOk << false << int(Status::noProblems) << QStringList {}
                                       << "Show all checks (6)";
    QTest::newRow("all ok, expanded") << allOk << true << int(Status::none) << all << "Hide other checks";
    QTest::newRow("unknown is no problem, collapsed")
        << unknowns << false << int(Status::noProblems) << QStringList {} << "Show all checks (6)";
    QTest::newRow("unknown shown when expanded") << unknowns << true << int(Status::none) << all << "Hide other checks";
    QTest::newRow("bad and warn, collapsed: count of all")
        << mixed << false << int(Status::none) << QStringList { "wifi", "fw" } << "Show all checks (6)";
    // Here vis is the warning, and the toggle says 2, so the number comes from the scan and is not
    // a fixed six.
    QTest::newRow("short scan counts what is there")
        << QList<Level> { warn, ok } << false << int(Status::none) << QStringList { "vis" } << "Show all checks (2)";
}

void TestDiagnosticsModel::states()
{
    QFETCH(QList<Level>, levels);
    QFETCH(bool, showAll);
    QFETCH(int, status);
    QFETCH(QStringList, rows);
    QFETCH(QString, toggle);

    const WindowModel::Diagnostics d = WindowModel::diagnostics(scan(levels), showAll);
    QCOMPARE(int(d.status), status);
    QCOMPARE(ids(d.rows), rows);
    QCOMPARE(d.toggle.value_or(QString()), toggle);
    // value_or() above can't tell a missing toggle from an empty one; this can. There is a toggle
    // exactly when the scan has rows.
    QCOMPARE(d.toggle.has_value(), !levels.isEmpty());
}

void TestDiagnosticsModel::russianToggle()
{
    // Overrides the English set by init(); cleanup() drops the override again.
    L::setForTesting(true);
    const QList<Check> rows = scan({ Level::ok, Level::bad, Level::ok });
    QCOMPARE(*WindowModel::diagnostics(rows, false).toggle, QStringLiteral("Показать все проверки (3)"));
    QCOMPARE(*WindowModel::diagnostics(rows, true).toggle, QStringLiteral("Скрыть остальные проверки"));
}

void TestDiagnosticsModel::showAllSurvivesRestart()
{
    // Must come before the first showAll(), which expects that nothing has been stored yet.
    TestHome home;
    QVERIFY(!WindowModel::showAll());
    WindowModel::setShowAll(true);
    UserDefaults::resetForTesting(); // a new process reads the file afresh
    QVERIFY(WindowModel::showAll());
    // Reads the key directly, which pins its name and shows that the value is really stored and
    // not a default.
    QCOMPARE(UserDefaults::standard().boolean(QStringLiteral("airdrop.diagExpanded")), std::optional<bool>(true));
    // Going back to false must be stored as well, or the earlier true would return after the
    // reset.
    WindowModel::setShowAll(false);
    UserDefaults::resetForTesting();
    QVERIFY(!WindowModel::showAll());
}

void TestDiagnosticsModel::historyShowsFiveNewest_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    // Five is the last size shown whole. With seven, entries 0 to 4 stay and 5 and 6 are dropped.
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("three") << 3 << 3;
    QTest::newRow("five") << 5 << 5;
    QTest::newRow("seven") << 7 << 5;
    QTest::newRow("fifty") << 50 << 5;
}

void TestDiagnosticsModel::historyShowsFiveNewest()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QList<HistoryEntry> history;
    for (int i = 0; i < stored; ++i) {
        HistoryEntry e;
        // A fresh id and a numbered name make each entry distinct, so a wrong pick or order fails
        // the comparison.
        e.id = QUuid::createUuid();
        e.names = QStringList { QString::number(i) };
        history << e;
    }
    const QList<HistoryEntry> rows = WindowModel::history(history);
    QCOMPARE(rows.size(), shown);
    QCOMPARE(rows, history.mid(0, shown)); // newest first, in the history's order
}

QTEST_GUILESS_MAIN(TestDiagnosticsModel)
#include "tst_diagnosticsmodel.moc"
