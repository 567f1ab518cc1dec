#include "platform/linux/LocalRunningApps.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

// Two copies in one process: the first announces itself, the second finds it over the socket.
class TestRunningApps : public QObject
{
    Q_OBJECT
private slots:
    void secondCopyFindsAndActivatesTheFirst();
    void staleSocketIsTakenOver();
};

void TestRunningApps::secondCopyFindsAndActivatesTheFirst()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.test");
    LocalRunningApps first;
    QVERIFY(first.withBundle(bundle).isEmpty());
    QVERIFY(first.announce(bundle));
    QSignalSpy activated(&first, &RunningApps::activateRequested);
    QSignalSpy files(&first, &RunningApps::filesReceived);

    // The second copy asks from another thread while the first serves on this one.
    auto asked = QtConcurrent::run([bundle] {
        LocalRunningApps second;
        if (second.announce(bundle))
            return qint64(-2);
        const QList<RunningApp> found = second.withBundle(bundle);
        if (found.size() != 1)
            return qint64(-1);
        second.activate(found.first());
        second.open(found.first(), {QStringLiteral("/tmp/a b.txt")});
        return found.first().pid;
    });
    QTRY_VERIFY(asked.isFinished());
    QCOMPARE(asked.result(), QCoreApplication::applicationPid());
    QCOMPARE(activated.count(), 1);
    QCOMPARE(files.count(), 1);
    QCOMPARE(files.first().first().toStringList(), QStringList{QStringLiteral("/tmp/a b.txt")});
}

void TestRunningApps::staleSocketIsTakenOver()
{
    TestHome home;
    const QString bundle = QStringLiteral("app.orlin.stale");
    QFile stale(LocalRunningApps::socketPath(bundle));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();
    LocalRunningApps first;
    QVERIFY(first.announce(bundle));
}

QTEST_GUILESS_MAIN(TestRunningApps)
#include "tst_runningapps.moc"
