#include "Velmora/core/Run.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    void fdesetupTellsOnOrOff_data();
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

    // The name column is numeric: an IPv6 address stands in brackets, and a listener on any
    // address shows as `*`. Both "any" rows therefore expect the same text.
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
        // The inner block sets the server's lifetime: its destructor closes the socket at the
        // closing brace, and the second listing below relies on that.
        QTcpServer server;
        // No port is given, so the system picks a free one and parallel runs do not collide. A
        // machine without IPv6 skips the row instead of failing it.
        if (!server.listen(address))
            QSKIP("this machine cannot listen on that address");
        name = name.arg(server.serverPort());
        const VLRun::Out out = lsof(form);
        QVERIFY(out.started);
        QCOMPARE(out.code, 0);
        QVERIFY(out.text.startsWith(QLatin1String("COMMAND ")));
        for (const QString &candidate : out.text.split(QLatin1Char('\n'))) {
            // The space before the name and " (LISTEN)" after it pin the whole column, so port
            // 4012 is not mistaken for 40123.
            if (candidate.endsWith(QLatin1Char(' ') + name + QStringLiteral(" (LISTEN)")))
                line = candidate;
        }
        QVERIFY2(!line.isEmpty(), qPrintable(out.text));
        // The process that holds the socket is named.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // The columns are COMMAND, PID, USER, FD, TYPE, DEVICE, SIZE/OFF, NODE and NAME, so index
        // 1 is the process and 7 the protocol. value() gives an empty string past the end, so a
        // short line fails the comparison instead of reading out of range.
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

void TestStandInTools::fdesetupTellsOnOrOff_data()
{
    // The machine's block devices under a folder of the test's own, as /sys/dev/block shows them:
    // "{home}" is the device of the file system that holds HOME; "a>b" is a link named a that
    // points at b, "a=b" a file holding the line b.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("answer");
    const QString on = QStringLiteral("FileVault is On.\n");
    const QString off = QStringLiteral("FileVault is Off.\n");
    QTest::newRow("home on an encrypted mapping") << QStringList { "{home}/dm/uuid=CRYPT-LUKS2-0123-home" } << on;
    // The encryption sits one layer down. The link in {home}/slaves resolves to block/dm-0, and
    // the CRYPT uuid is found there, not on the volume itself.
    QTest::newRow("a volume on an encrypted partition")
        << QStringList { "{home}/dm/uuid=LVM-abc", "{home}/slaves/dm-0>../../dm-0", "dm-0/dm/uuid=CRYPT-PLAIN-x" }
        << on;
    QTest::newRow("a plain partition") << QStringList { "{home}/dev=8:2" } << off;
    QTest::newRow("a volume on a plain partition")
        << QStringList { "{home}/dm/uuid=LVM-abc", "{home}/slaves/sda2>../../sda2", "sda2/dev=8:2" } << off;
    QTest::newRow("a mapping of another kind") << QStringList { "{home}/dm/uuid=mpath-xyz" } << off;
    // The link leads from slaves back to the device's own folder, so a walk that does not remember
    // or limit its steps would never end.
    QTest::newRow("slaves that lead back to the device")
        << QStringList { "{home}/dm/uuid=LVM-abc", "{home}/slaves/self>.." } << off;
    // With no entry for the device, the answer is still a normal "Off" with code 0, not an error.
    QTest::newRow("no such device") << QStringList() << off;
}

void TestStandInTools::fdesetupTellsOnOrOff()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, answer);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    struct stat home {
    };
    // The real home folder is asked for its device number, since the program under test looks up
    // that same number in the made-up tree.
    QVERIFY(::stat(QFile::encodeName(QDir::homePath()).constData(), &home) == 0);
    const QString device = QStringLiteral("%1:%2").arg(major(home.st_dev)).arg(minor(home.st_dev));
    const QString block = root.path() + QStringLiteral("/sys/dev/block/");
    QVERIFY(QDir().mkpath(block));
    QVERIFY(QDir().mkpath(root.path() + QStringLiteral("/proc/self")));
    // The home folder's mount names no block device: only the device number leads to the disk.
    QFile mounts(root.path() + QStringLiteral("/proc/self/mountinfo"));
    QVERIFY(mounts.open(QIODevice::WriteOnly));
    // The mount point is "/", so the home folder falls under this line wherever it is.
    mounts.write("22 1 0:21 / / rw - tmpfs tmpfs rw\n");
    mounts.close();
    for (QString entry : entries) {
        entry.replace(QStringLiteral("{home}"), device);
        // The first mark splits the entry. With device 8:2, "{home}/dm/uuid=LVM-abc" becomes the
        // file 8:2/dm/uuid holding "LVM-abc" and a newline.
        const qsizetype link = entry.indexOf(QLatin1Char('>'));
        const qsizetype file = entry.indexOf(QLatin1Char('='));
        const QString path = block + entry.left(link >= 0 ? link : file);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (link >= 0) {
            // The target is stored as written and need not exist yet: the link to ../../dm-0 is
            // made before the dm-0 folder.
            QVERIFY(QFile::link(entry.mid(link + 1), path));
            continue;
        }
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(entry.mid(file + 1).toUtf8() + '\n');
    }
    qputenv("VL_FDESETUP_ROOT", QFile::encodeName(root.path()));
    const VLRun::Out out = VLRun::run(
        ToolTable::path(QStringLiteral("/usr/bin/fdesetup")), { QStringLiteral("status") }, std::nullopt, 30);
    // Cleared before the comparisons, because a failing QCOMPARE returns at once and would leave
    // the variable set for later tests.
    qunsetenv("VL_FDESETUP_ROOT");
    QCOMPARE(out.code, 0);
    QCOMPARE(out.text, answer);
}

void TestStandInTools::fdesetupTakesOnlyStatus()
{
    const QString fdesetup = ToolTable::path(QStringLiteral("/usr/bin/fdesetup"));
    // Nothing, another verb, and the right verb with an extra argument are each refused.
    for (const QStringList &arguments : { QStringList(), QStringList { QStringLiteral("enable") },
             QStringList { QStringLiteral("status"), QStringLiteral("-extended") } }) {
        const VLRun::Out out = VLRun::run(fdesetup, arguments, std::nullopt, 30);
        QCOMPARE(out.code, 2);
        // A refusal must not contain words that a caller could take for an answer.
        QVERIFY(!out.text.contains(QLatin1String("FileVault is")));
    }
}

QTEST_GUILESS_MAIN(TestStandInTools)
#include "tst_standintools.moc"
