/*
 * Posts notices through the shared centre and checks that they come back over the session bus with
 * their name, object and user info intact. The first three tests register an observer whose lambda
 * fills a local list, cause a post, then spin the event loop until the notice arrives. The last
 * one looks from outside, reading what dbus-monitor prints while an icon is registered.
 */
#include "Velmora/core/OneIcon.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/Notifications.h"
#include "support/HubHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Notices over a real session bus: the runner gives this test a private one.
class TestHubNotice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips every test of the class, so none fails for want of a
        // bus.
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no private session bus (run through ctest, which starts dbus-run-session)");
    }

    void settingsNoticeAfterSavingSettings()
    {
        HubHome home;
        QList<Notice> heard;
        const auto connection = Notifications::shared().observe(
            VLHub::noticeName(), std::nullopt, this, [&heard](const Notice &notice) { heard.append(notice); });
        VLHub::save(VLVelmoraSettings {});
        QTRY_COMPARE(heard.size(), 1);
        QCOMPARE(heard.first().name, QStringLiteral("app.orlin.velmora.settings"));
        QCOMPARE(heard.first().object, std::nullopt);
        QVERIFY(heard.first().userInfo.isEmpty());
        // The lambda holds a reference to the local list while its context object lives on, so the
        // connection has to go before the function returns.
        QObject::disconnect(connection);
    }

    void objectAndUserInfoTravel()
    {
        QList<Notice> heard;
        const auto connection = Notifications::shared().observe(VLMenuBar::openNotice(),
            QStringLiteral("app.orlin.zeyn"), this, [&heard](const Notice &notice) { heard.append(notice); });
        // Posted ahead of the matching notice, so a filter that let it through would show up in
        // the count.
        VLMenuBar::requestOpen("app.orlin.talvo");
        Notifications::shared().post(
            VLMenuBar::openNotice(), QStringLiteral("app.orlin.zeyn"), { { "why", "ждёт/вход" }, { "count", 2 } });
        QTRY_COMPARE(heard.size(), 1);
        // QTRY_COMPARE stops at the first match; this wait gives a stray second notice time to
        // arrive.
        QTest::qWait(100);
        QCOMPARE(heard.size(), 1); // the notice for another bundle went to nobody here
        QCOMPARE(heard.first().object, std::optional<QString>("app.orlin.zeyn"));
        QCOMPARE(heard.first().userInfo.value("why").toString(), QStringLiteral("ждёт/вход"));
        QCOMPARE(heard.first().userInfo.value("count").toInt(), 2);
        QObject::disconnect(connection);
    }

    void anEmptyObjectIsNotNoObject()
    {
        QList<Notice> heard;
        const auto connection = Notifications::shared().observe(
            "app.orlin.test", std::nullopt, this, [&heard](const Notice &notice) { heard.append(notice); });
        Notifications::shared().post("app.orlin.test", QString());
        QTRY_COMPARE(heard.size(), 1);
        // Qt holds null and empty strings equal, so what counts here is that the optional has a
        // value.
        QCOMPARE(heard.first().object, std::optional<QString>(QString()));
        QObject::disconnect(connection);
    }

    void anotherProcessHearsTheNotice()
    {
        // The suite's apps are separate processes: listen with the bus's own monitor tool.
        const QString monitor = QStandardPaths::findExecutable("dbus-monitor");
        if (monitor.isEmpty())
            QSKIP("dbus-monitor is not installed");
        QProcess watcher;
        watcher.start(monitor, { "--session", "type='signal',interface='app.orlin.DistributedNotifications'" });
        QVERIFY(watcher.waitForStarted());
        // A started process has not yet joined the bus, and signals sent before it listens are not
        // replayed.
        QTest::qWait(300);
        QTemporaryDir hub;
        VLMenuBar::registerIcon(
            VLMenuBarIconRecord { "app.orlin.zeyn", "", "", "", "", "", 1, "", 0, true, {}, {} }, hub.path(), true);
        QByteArray seen;
        // The output is gathered over all polls, because one read may end in the middle of the
        // name.
        QTRY_VERIFY((seen += watcher.readAllStandardOutput()).contains("app.orlin.velmora.icon.registered"));
        watcher.kill();
        watcher.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestHubNotice)
#include "tst_hubnotice.moc"
