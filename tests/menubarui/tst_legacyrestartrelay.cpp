#include "Velmora/menubar/MenuBarLegacy.h"
#include "platform/RunningApps.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace {

// No app runs: a restart has nothing to quit and ends at once on its pool thread.
class NothingRuns final : public RunningApps
{
public:
    QList<RunningApp> withBundle(const QString &) override { return {}; }
    bool activate(const RunningApp &) override { return false; }
    bool open(const RunningApp &, const QStringList &) override { return false; }
    bool announce(const QString &) override { return false; }
};

} // namespace

// A restart hands its result back to the context's thread; a context deleted there meanwhile,
// even in the instant the worker finishes, is never touched again and never called back.
class TestLegacyRestartRelay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { RunningApps::setForTesting(&m_apps); }
    void cleanupTestCase() { RunningApps::setForTesting(nullptr); }

    void contextDeletedAsTheRestartEnds()
    {
        const VLIconApp app { "app.orlin.tray", "Трей", "Tray", "/Apps/Tray.app",
            "/Apps/Tray.app/Contents/MacOS/tray" };
        std::atomic<int> calledForDeleted = 0;
        int calledForKept = 0;
        for (int round = 0; round < 400; ++round) {
            auto *context = new QObject;
            const bool keep = round % 4 == 0;
            const auto deleted = std::make_shared<std::atomic<bool>>(false);
            VLLegacyIcons::restart(app, context, [&calledForDeleted, &calledForKept, deleted](bool) {
                if (*deleted)
                    ++calledForDeleted;
                else
                    ++calledForKept;
            });
            if (keep) {
                QTRY_COMPARE(calledForKept, round / 4 + 1);
                delete context;
            } else {
                // Deleted a little later each round, so that some land as the worker finishes.
                QElapsedTimer spin;
                spin.start();
                while (spin.nsecsElapsed() < (round % 50) * 2000) { }
                *deleted = true;
                delete context;
            }
            QCoreApplication::processEvents();
        }
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(calledForDeleted.load(), 0);
        QCOMPARE(calledForKept, 100);
    }

private:
    NothingRuns m_apps;
};

QTEST_MAIN(TestLegacyRestartRelay)
#include "tst_legacyrestartrelay.moc"
