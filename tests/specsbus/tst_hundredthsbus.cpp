/*
 * Flips the hundredths switch in two processes in turn and checks that the other one follows. The
 * test shows its own switch and bar and starts a probe that reports its state in lines on standard
 * output and takes commands on standard input. What has to cross between the processes is awaited
 * with a timeout. The order matters, as the second flip undoes the first.
 */
#include "Velmora/specs/Progress.h"
#include "Velmora/specs/views/HundredthsToggle.h"
#include "Velmora/specs/views/ProgressBar.h"
#include "Velmora/ui/ToggleRow.h"

#include <QProcess>
#include <QTest>
#include <QVBoxLayout>

// Two suite apps on one session bus: a flip of the hundredths switch in either reaches the
// switch and the bar of the other.
class TestHundredthsBus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip here leaves out the whole class, so a run without a bus does not count as failed.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus (run through ctest, which starts dbus-run-session)");
    }

    void aFlipReachesTheOtherProcess()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *toggle = new VLHundredthsToggle(QStringLiteral("Hundredths"));
        auto *bar = new VLProgressBar(42.379, std::nullopt, std::nullopt, 6, true);
        layout->addWidget(toggle);
        layout->addWidget(bar);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(toggle->isOn());

        QProcess probe;
        QStringList lines;
        connect(&probe, &QProcess::readyReadStandardOutput, this, [&] {
            // Only whole lines are taken; one that arrives in pieces waits for its end.
            while (probe.canReadLine())
                lines.append(QString::fromUtf8(probe.readLine()).trimmed());
        });
        probe.start(QStringLiteral(VL_HUNDREDTHS_PROBE));
        QVERIFY(probe.waitForStarted());
        // 42.379 is cut to 42.37, not rounded to 42.38.
        QTRY_COMPARE_WITH_TIMEOUT(lines, QStringList { QStringLiteral("ready 42.37% on") }, 20000);

        // Here to there.
        QTest::mouseClick(toggle->row(), Qt::LeftButton);
        QVERIFY(!toggle->isOn());
        QTRY_COMPARE(bar->text(), QStringLiteral("42%"));
        QTRY_VERIFY_WITH_TIMEOUT(lines.contains(QStringLiteral("state 42% off")), 20000);

        // There to here.
        probe.write("flip\n");
        QTRY_VERIFY_WITH_TIMEOUT(toggle->isOn(), 20000);
        QTRY_COMPARE(bar->text(), QStringLiteral("42.37%"));
        QVERIFY(VLProgress::hundredths());
        QTRY_VERIFY(lines.contains(QStringLiteral("state 42.37% on")));

        // End of input makes the probe quit, which gives exit code 0.
        probe.closeWriteChannel();
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
    }
};

QTEST_MAIN(TestHundredthsBus)
#include "tst_hundredthsbus.moc"
