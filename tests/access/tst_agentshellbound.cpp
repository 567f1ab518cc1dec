#include "Velmora/access/agent/AgentShell.h"
#include "support/MemoryPeak.h"

#include <QElapsedTimer>
#include <QTest>

// The agent's installation runs long tools (the build script may run 900 s): what they print
// must not pile up in memory.
class TestAgentShellBound : public QObject
{
    Q_OBJECT
private slots:
    void endlessPrinterCostsBoundedMemory()
    {
        QVERIFY(MemoryPeak::reset());
        QElapsedTimer clock;
        clock.start();
        const VLAgentShell::Out out = VLAgentShell::run(QStringLiteral("/usr/bin/yes"), {}, 3);
        QVERIFY2(clock.elapsed() < 4100, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(out.code != 0);
        QVERIFY(out.text.size() <= 1024 * 1024);
        if (!MemoryPeak::meaningful())
            QSKIP("resident memory is not the code's under the sanitizer; the run returned in time");
        QVERIFY2(MemoryPeak::bytes() < 50 * 1024 * 1024, qPrintable(QString::number(MemoryPeak::bytes())));
    }
};

QTEST_GUILESS_MAIN(TestAgentShellBound)
#include "tst_agentshellbound.moc"
