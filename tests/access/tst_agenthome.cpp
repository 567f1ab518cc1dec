#include "Velmora/access/Agent.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// The home folder is fixed on its first use, so this program reads it once, fresh.
class TestAgentHome : public QObject
{
    Q_OBJECT
private slots:
    void homeIsHomeCleanedOnFirstUse();
};

void TestAgentHome::homeIsHomeCleanedOnFirstUse()
{
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("user")));
    const QByteArray old = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(dir.path() + QStringLiteral("//other/../user/")));
    QCOMPARE(VLAgent::home(), dir.path() + QStringLiteral("/user"));
    // Later changes of HOME do not move it; setting it does.
    qputenv("HOME", QFile::encodeName(dir.path()));
    QCOMPARE(VLAgent::home(), dir.path() + QStringLiteral("/user"));
    VLAgent::setHome(dir.path());
    QCOMPARE(VLAgent::home(), dir.path());
    qputenv("HOME", old);
}

QTEST_GUILESS_MAIN(TestAgentHome)
#include "tst_agenthome.moc"
