#include "Velmora/core/Run.h"
#include "platform/ToolTable.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

#include <unistd.h>

// The stand-ins for the tools the health check runs, built from platform/linux/tools: `lsof`
// lists this machine's listening sockets, `fdesetup` tells whether the home folder is on an
// encrypted disk.
class TestStandInTools : public QObject
{
    Q_OBJECT
private slots:
    void lsofListsAListener_data();
    void lsofListsAListener();
    void lsofTakesOnlyItsOneForm();
    void fdesetupTellsOnOrOff();
    void fdesetupTakesOnlyStatus();

private:
    static VLRun::Out lsof(const QStringList &arguments);
};

VLRun::Out TestStandInTools::lsof(const QStringList &arguments)
{
    return VLRun::run(ToolTable::path(QStringLiteral("/usr/sbin/lsof")), arguments, std::nullopt, 30);
}

void TestStandInTools::lsofListsAListener_data()
{
    QTest::addColumn<QHostAddress>("address");
    QTest::addColumn<QString>("name"); // %1: the port

    QTest::newRow("IPv4 loopback") << QHostAddress(QHostAddress::LocalHost) << QStringLiteral("127.0.0.1:%1");
    QTest::newRow("IPv4 any") << QHostAddress(QHostAddress::AnyIPv4) << QStringLiteral("*:%1");
    QTest::newRow("IPv6 loopback") << QHostAddress(QHostAddress::LocalHostIPv6) << QStringLiteral("[::1]:%1");
    QTest::newRow("IPv6 any") << QHostAddress(QHostAddress::AnyIPv6) << QStringLiteral("*:%1");
}

void TestStandInTools::lsofListsAListener()
{
    QFETCH(QHostAddress, address);
    QFETCH(QString, name);

    const QStringList form { QStringLiteral("-nP"), QStringLiteral("-iTCP"), QStringLiteral("-sTCP:LISTEN") };
    QString line;
    {
        QTcpServer server;
        if (!server.listen(address))
            QSKIP("this machine cannot listen on that address");
        name = name.arg(server.serverPort());
        const VLRun::Out out = lsof(form);
        QVERIFY(out.started);
        QCOMPARE(out.code, 0);
        QVERIFY(out.text.startsWith(QLatin1String("COMMAND ")));
        for (const QString &candidate : out.text.split(QLatin1Char('\n'))) {
            if (candidate.endsWith(QLatin1Char(' ') + name + QStringLiteral(" (LISTEN)")))
                line = candidate;
        }
        QVERIFY2(!line.isEmpty(), qPrintable(out.text));
        // The process that holds the socket is named.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QCOMPARE(fields.value(1), QString::number(::getpid()));
        QCOMPARE(fields.value(7), QStringLiteral("TCP"));
    }
    // Closed, it is gone.
    QVERIFY(!lsof(form).text.contains(QLatin1Char(' ') + name + QLatin1Char(' ')));
}

void TestStandInTools::lsofTakesOnlyItsOneForm()
{
    const VLRun::Out out = lsof({ QStringLiteral("-i") });
    QCOMPARE(out.code, 1);
    QVERIFY(out.text.startsWith(QLatin1String("usage: lsof")));
}

void TestStandInTools::fdesetupTellsOnOrOff()
{
    const VLRun::Out out = VLRun::run(
        ToolTable::path(QStringLiteral("/usr/bin/fdesetup")), { QStringLiteral("status") }, std::nullopt, 30);
    QCOMPARE(out.code, 0);
    QVERIFY2(out.text == QLatin1String("FileVault is On.\n") || out.text == QLatin1String("FileVault is Off.\n"),
        qPrintable(out.text));
}

void TestStandInTools::fdesetupTakesOnlyStatus()
{
    const QString fdesetup = ToolTable::path(QStringLiteral("/usr/bin/fdesetup"));
    for (const QStringList &arguments : { QStringList(), QStringList { QStringLiteral("enable") },
             QStringList { QStringLiteral("status"), QStringLiteral("-extended") } }) {
        const VLRun::Out out = VLRun::run(fdesetup, arguments, std::nullopt, 30);
        QCOMPARE(out.code, 2);
        QVERIFY(!out.text.contains(QLatin1String("FileVault is")));
    }
}

QTEST_GUILESS_MAIN(TestStandInTools)
#include "tst_standintools.moc"
