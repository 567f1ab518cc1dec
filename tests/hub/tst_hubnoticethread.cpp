#include "Velmora/core/VelmoraHub.h"
#include "platform/Notifications.h"
#include "support/HubHome.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <thread>

// The notice centre is made by whichever thread first uses the hub; notices must still reach
// observers on the main thread. A program of its own, so that the first use is this test's.
class TestHubNoticeThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus (run through ctest, which starts dbus-run-session)");
    }

    void noticesReachObserversWhenAWorkerMadeTheCentre()
    {
        HubHome home;
        // A worker saves the suite settings first, and so makes the centre.
        QThread *maker = nullptr;
        std::thread([&maker] {
            maker = QThread::currentThread();
            VLHub::save(VLVelmoraSettings {});
        }).join();
        QVERIFY(maker && maker != QCoreApplication::instance()->thread());

        QList<Notice> heard;
        const QString name = QStringLiteral("app.orlin.test.thread");
        const auto connection = Notifications::shared().observe(
            name, std::nullopt, this, [&heard](const Notice &notice) { heard.append(notice); });
        Notifications::shared().post(name, QStringLiteral("app.orlin.parcelo"));
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().object, std::optional<QString>(QStringLiteral("app.orlin.parcelo")));
        QObject::disconnect(connection);
    }
};

QTEST_GUILESS_MAIN(TestHubNoticeThread)
#include "tst_hubnoticethread.moc"
