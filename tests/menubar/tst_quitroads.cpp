/*
 * Starts a separate probe program once for each way of quitting and demands a normal exit with
 * code 0 within 2.5 s. The bundle name and the path of a FIFO reach the probe through its
 * environment. It prints a line when it is up, and only then does the clock start. On the
 * "channel" road the test asks for the quit itself; on the "strip" road it passes the road as an
 * argument and just waits.
 */
#include "platform/RunningApps.h"
#include "support/HostileFiles.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Every road by which a suite app is told to quit ends the process, even when a pool thread is
// stuck and the application's teardown waits for it: the suite's quit ends it 2.0 s later.
class TestQuitRoads : public QObject
{
    Q_OBJECT
private slots:
    void quitEndsTheProcess_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("another program asks, through the running-copy channel") << QStringLiteral("channel");
        QTest::newRow("the strip's quit item") << QStringLiteral("strip");
    }

    void quitEndsTheProcess()
    {
        QFETCH(QString, road);
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("stuck"));
        // Opening a FIFO blocks until the other end is opened too, so a thread can be held on this
        // path for as long as the test needs.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // The road is part of the name, so the two rows never look up each other's process.
        const QString bundle = QStringLiteral("app.orlin.quitprobe.") + road;

        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PROBE_BUNDLE"), bundle);
        environment.insert(QStringLiteral("PROBE_FIFO"), fifo);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("VL_STRIP"), QStringLiteral("0"));
        probe.setProcessEnvironment(environment);
        // Error output goes straight to the test's own, which leaves standard output to the one
        // line read below.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(
            QStringLiteral(VL_QUITROADS_PROBE), road == QLatin1String("strip") ? QStringList { road } : QStringList {});
        QVERIFY(probe.waitForStarted(10000));
        // The wait also ends when the probe dies early, so the comparison below fails at once
        // instead of after 20 s.
        QTRY_VERIFY_WITH_TIMEOUT(probe.canReadLine() || probe.state() != QProcess::Running, 20000);
        QCOMPARE(probe.readLine().trimmed(), QByteArray("running"));

        QElapsedTimer clock;
        clock.start();
        if (road == QLatin1String("channel")) {
            const QList<RunningApp> apps = RunningApps::shared().withBundle(bundle);
            QCOMPARE(apps.size(), 1);
            QCOMPARE(apps.first().pid, qint64(probe.processId()));
            // Started anew so that the time spent finding the process is not charged to the quit.
            clock.start();
            QVERIFY(RunningApps::shared().terminate(apps.first()));
        }
        // The limit is the 2.0 s of the forced end plus half a second. Time already used is taken
        // off: after 100 ms in terminate() the wait is 2400 ms.
        const bool ended = probe.waitForFinished(int(2500 - clock.elapsed()));
        // Clean up before the check, since a failing QVERIFY2 returns at once and would leave the
        // stuck process behind.
        if (!ended) {
            HostileFiles::releaseFifo(fifo);
            probe.kill();
            probe.waitForFinished(10000);
        }
        QVERIFY2(ended, "still running 2.5 s after the quit");
        // An exit code alone would not rule out an end by crash or signal.
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestQuitRoads)
#include "tst_quitroads.moc"
