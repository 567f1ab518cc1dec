#include "Velmora/core/VelmoraHub.h"
#include "platform/Notifications.h"
#include "support/HubHome.h"

#include <QFile>
#include <QTest>

// With no session bus, saving settings still works, the notice goes nowhere and nothing hangs.
class TestHubNoBus : public QObject
{
    Q_OBJECT

private slots:
    void postingWithoutABusDoesNothing()
    {
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus is present");
        HubHome home;
        int heard = 0;
        Notifications::shared().observe(VLHub::noticeName(), std::nullopt, this, [&heard](const Notice &) { ++heard; });
        VLHub::save(VLVelmoraSettings {});
        QTest::qWait(200);
        QCOMPARE(heard, 0);
        QVERIFY(QFile::exists(VLHub::settingsFile()));
    }
};

QTEST_GUILESS_MAIN(TestHubNoBus)
#include "tst_hubnobus.moc"
