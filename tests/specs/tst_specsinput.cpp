/*
 * Pins what counts as equal among the spec input types and what a fresh VLSpecsInput holds. For a
 * project folder, file names, their order and the commits decide equality, while the readme's path
 * and the touch times do not. The last case checks that the projects root follows the account home
 * and not the HOME variable.
 */
#include "Velmora/specs/SpecsInput.h"

#include "platform/Home.h"

#include <QTest>

class TestSpecsInput : public QObject
{
    Q_OBJECT

private slots:
    void workingTimeZeroIsNotAbsent()
    {
        VLSpecTask task;
        QCOMPARE(task, VLSpecTask());
        // ms is optional: a stored 0 must differ from no value, so a comparison that read a
        // missing ms as 0 would fail here.
        task.ms = 0;
        QVERIFY(!(task == VLSpecTask()));
    }

    void folderContentDecidesEquality_data()
    {
        // Picks the edit in the switch below, so row numbers and case labels must agree. A number
        // without a case leaves b equal to a, and a row expecting true would then pass without
        // testing anything.
        QTest::addColumn<int>("change");
        QTest::addColumn<bool>("equal");
        QTest::newRow("readme path") << 0 << true;
        QTest::newRow("touched") << 1 << true;
        QTest::newRow("tz touched") << 2 << true;
        QTest::newRow("tz file renamed") << 3 << false;
        QTest::newRow("tz files reordered") << 4 << false;
        QTest::newRow("first commit") << 5 << false;
        QTest::newRow("commit subject") << 6 << false;
    }
    void folderContentDecidesEquality()
    {
        QFETCH(int, change);
        QFETCH(bool, equal);
        VLSpecFiles a;
        a.tz = { { QStringLiteral("ТЗ.md"), QStringLiteral("one") },
            { QStringLiteral("ТЗ-2.md"), QStringLiteral("two") } };
        a.card = QStringLiteral("card");
        a.readmePath = QStringLiteral("/p/README.md");
        a.commits = { VLSpecCommit { QStringLiteral("abc"), QStringLiteral("s"), std::nullopt } };
        // tzTouched and firstCommit stay unset in a, so cases 2 and 5 compare a missing date with
        // a set one.
        a.touched = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        VLSpecFiles b = a;
        const QDateTime later = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        switch (change) {
        case 0:
            b.readmePath = QStringLiteral("/p/readme.txt");
            break;
        case 1:
            b.touched = later;
            break;
        case 2:
            b.tzTouched = later;
            break;
        case 3:
            b.tz[1].name = QStringLiteral("ТЗ-3.md");
            break;
        case 4:
            std::swap(b.tz[0], b.tz[1]);
            break;
        case 5:
            b.firstCommit = later;
            break;
        case 6:
            b.commits[0].subject = QStringLiteral("t");
            break;
        }
        QCOMPARE(a == b, equal);
    }

    void programsCompareEveryField()
    {
        VLSpecProgram a;
        a.steps = { QStringLiteral("x") };
        VLSpecProgram b = a;
        QCOMPARE(a, b);
        b.stopped = true;
        QVERIFY(!(a == b));
    }

    void rootIsTheAccountHomeNotHome()
    {
        // HOME and the account home are shared by the whole process. Both are put back before the
        // first check, because a failed QCOMPARE returns at once and would leave them changed for
        // later cases.
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", "/elsewhere");
        Home::setAccountHomeForTesting(QStringLiteral("/home/owner"));
        const VLSpecsInput input;
        Home::setAccountHomeForTesting(QString());
        qputenv("HOME", oldHome);
        QCOMPARE(input.root, QStringLiteral("/home/owner/Projects"));
        QVERIFY(input.tasks.isEmpty() && input.programs.isEmpty() && input.decisions.isEmpty());
        QVERIFY(input.decisionKeys.isEmpty() && input.ownerLog.isEmpty() && input.stopped.isEmpty());
        QVERIFY(input.files.isEmpty() && input.registry.isEmpty() && input.registryNames.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSpecsInput)
#include "tst_specsinput.moc"
