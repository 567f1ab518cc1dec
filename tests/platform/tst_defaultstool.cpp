/*
 * Runs the command line tools as child processes in a temporary home and compares their exit
 * status, output and files with what UserDefaults sees in this process. Values travel both ways:
 * the tool writes and the store reads, then the store writes and the tool prints. The helper that
 * starts a tool first saves the store's pending values, so the child finds them on disk. Other
 * tests put damaged files or obstacles in the home and require an error that leaves the old data
 * as it was.
 */
#include "PlistFixtures.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"
#include "platform/linux/PlistCoding.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

// Replaces the whole file and makes its folder when needed. A failed QVERIFY marks the test as
// failed but returns from this helper alone, so the caller goes on.
void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray bytesOf(const QString &path)
{
    // A file that cannot be opened gives the same empty result as an empty one. The caller
    // compares with non-empty bytes, so a vanished file fails there.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failure shows as a non-zero status with a message on standard error.
bool failedWithMessage(int status, const QString &err)
{
    // Both parts are needed, and a message of nothing but white space counts as none.
    return status != 0 && !err.trimmed().isEmpty();
}

} // namespace

// The `defaults` stand-in and the app's own store share one set of files.
class TestDefaultsTool : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void missingKeyAndDomain();
    void printsDictionaries();
    void printsShortestReals_data();
    void printsShortestReals();
    void nonFiniteWriteFails_data();
    void nonFiniteWriteFails();
    void damagedDomainIsAnError_data();
    void damagedDomainIsAnError();
    void failedWritesAreReported();
    void concurrentWritersKeepEveryKey();

private:
    // What one tool run left behind. Status -1 with empty texts means that the tool did not start
    // or did not finish in time.
    struct Run {
        int status;
        QString out;
        QString err;
    };
    static Run defaults(const QStringList &args) { return tool(QStringLiteral("/usr/bin/defaults"), args); }
    static Run tool(const QString &systemPath, const QStringList &args);
};

TestDefaultsTool::Run TestDefaultsTool::tool(const QString &systemPath, const QStringList &args)
{
    UserDefaults::synchronizeAll(); // as the app does before it runs a tool
    QProcess p;
    // Tests name a tool by its system path, and ToolTable gives the program that is really
    // started.
    p.start(ToolTable::path(systemPath), args);
    // After ten seconds the run is given up. The result has a non-zero status but no message, so
    // failedWithMessage does not take a hanging tool for a properly reported failure.
    if (!p.waitForFinished(10000))
        return {-1, {}, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void TestDefaultsTool::roundTrip_data()
{
    QTest::addColumn<QStringList>("write");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("printed");
    QTest::newRow("string") << QStringList{QStringLiteral("Everyone")} << QVariant(QStringLiteral("Everyone")) << QStringLiteral("Everyone\n");
    QTest::newRow("-string") << QStringList{QStringLiteral("-string"), QStringLiteral("Contacts Only")} << QVariant(QStringLiteral("Contacts Only")) << QStringLiteral("Contacts Only\n");
    // The integer is expected as a 64-bit value, since the test compares the type as well as the
    // number.
    QTest::newRow("-int") << QStringList{QStringLiteral("-int"), QStringLiteral("42")} << QVariant(qint64(42)) << QStringLiteral("42\n");
    // The word YES is stored as a real boolean, yet it prints as 1.
    QTest::newRow("-bool") << QStringList{QStringLiteral("-bool"), QStringLiteral("YES")} << QVariant(true) << QStringLiteral("1\n");
    QTest::newRow("-float") << QStringList{QStringLiteral("-float"), QStringLiteral("0.5")} << QVariant(0.5) << QStringLiteral("0.5\n");
}

void TestDefaultsTool::roundTrip()
{
    QFETCH(QStringList, write);
    QFETCH(QVariant, stored);
    QFETCH(QString, printed);
    TestHome home;
    const QStringList args = QStringList{QStringLiteral("write"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode")} + write;
    QCOMPARE(defaults(args).status, 0);

    UserDefaults &store = UserDefaults::suite(QStringLiteral("com.apple.sharingd"));
    QCOMPARE(store.object(QStringLiteral("DiscoverableMode")), stored);
    // Variants of different number types can compare equal, so the type is checked separately.
    // Without this line a boolean stored as the integer 1 could pass.
    QCOMPARE(store.object(QStringLiteral("DiscoverableMode")).metaType(), stored.metaType());

    const Run read = defaults({QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode")});
    QCOMPARE(read.status, 0);
    QCOMPARE(read.out, printed);

    // And the other way: what the app stores, the tool reads.
    store.set(QStringLiteral("Other"), stored);
    QCOMPARE(defaults({QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("Other")}).out, printed);
}

void TestDefaultsTool::missingKeyAndDomain()
{
    TestHome home;
    Run r = defaults({QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY(r.err.contains(QStringLiteral("does not exist")));

    // Now the domain exists and just the key is missing. That must fail like the missing domain
    // above, this time with the full message.
    UserDefaults::suite(QStringLiteral("com.apple.sharingd")).set(QStringLiteral("Other"), 1);
    r = defaults({QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains(QStringLiteral("The domain/default pair of (com.apple.sharingd, DiscoverableMode) does not exist")));

    // Deleting a missing key is an error with status 1, while deleting an existing one gives 0.
    QCOMPARE(defaults({QStringLiteral("delete"), QStringLiteral("com.apple.sharingd"), QStringLiteral("Nope")}).status, 1);
    QCOMPARE(defaults({QStringLiteral("delete"), QStringLiteral("com.apple.sharingd"), QStringLiteral("Other")}).status, 0);
    // The key was set in this process and deleted by the tool, so the store must notice a change
    // made from outside.
    QVERIFY(!UserDefaults::suite(QStringLiteral("com.apple.sharingd")).contains(QStringLiteral("Other")));
}

void TestDefaultsTool::printsDictionaries()
{
    TestHome home;
    // Here the domain is an absolute path and not a plain name, and tool and store have to find
    // the same file for it.
    const QString domain = QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat");
    // A QVariantMap keeps its keys sorted, which fixes the order of the printed lines. The value
    // with a space is printed in quotes, the number without.
    UserDefaults(domain).set(QStringLiteral("NAT"), QVariantMap{{QStringLiteral("Enabled"), 1}, {QStringLiteral("PrimaryService"), QStringLiteral("A B")}});
    const Run r = defaults({QStringLiteral("read"), domain, QStringLiteral("NAT")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("{\n    Enabled = 1;\n    PrimaryService = \"A B\";\n}\n"));
}

void TestDefaultsTool::printsShortestReals_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<double>("stored");
    QTest::addColumn<QString>("printed");
    QTest::newRow("0.72") << QStringLiteral("0.72") << 0.72 << QStringLiteral("0.72\n");
    // The exponent is printed with a sign and at least two digits, so 1e-7 comes back as 1e-07 and
    // 1e21 as 1e+21.
    QTest::newRow("1e-7") << QStringLiteral("1e-7") << 1e-7 << QStringLiteral("1e-07\n");
    QTest::newRow("1e21") << QStringLiteral("1e21") << 1e21 << QStringLiteral("1e+21\n");
    QTest::newRow("1/3") << QStringLiteral("0.3333333333333333") << 1.0 / 3 << QStringLiteral("0.3333333333333333\n");
}

// A real prints as the shortest text that reads back as the same number.
void TestDefaultsTool::printsShortestReals()
{
    QFETCH(QString, written);
    QFETCH(double, stored);
    QFETCH(QString, printed);
    TestHome home;
    const QString domain = QStringLiteral("app.orlin.shared");
    QCOMPARE(
        defaults({ QStringLiteral("write"), domain, QStringLiteral("r"), QStringLiteral("-float"), written }).status,
        0);
    QCOMPARE(UserDefaults(domain).number(QStringLiteral("r")), stored);
    const Run r = defaults({ QStringLiteral("read"), domain, QStringLiteral("r") });
    QCOMPARE(r.out, printed);
    // QCOMPARE allows doubles a tiny relative difference, so the exact text compared above is the
    // stricter check of the two.
    QCOMPARE(r.out.trimmed().toDouble(), stored);
}

void TestDefaultsTool::nonFiniteWriteFails_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("nan") << QStringLiteral("nan");
    QTest::newRow("inf") << QStringLiteral("inf");
    QTest::newRow("-inf") << QStringLiteral("-inf");
}

// A number no property list can hold is not written, and the old value stays.
void TestDefaultsTool::nonFiniteWriteFails()
{
    QFETCH(QString, value);
    TestHome home;
    const QString domain = QStringLiteral("app.orlin.shared");
    // A good value goes in first, so that the end of the test can tell a refused write from one
    // that emptied or replaced the key.
    QCOMPARE(defaults({ QStringLiteral("write"), domain, QStringLiteral("glass"), QStringLiteral("-float"),
                          QStringLiteral("0.5") })
                 .status,
        0);
    const Run r
        = defaults({ QStringLiteral("write"), domain, QStringLiteral("glass"), QStringLiteral("-float"), value });
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Could not write domain app.orlin.shared; exiting")), qPrintable(r.err));
    QCOMPARE(defaults({ QStringLiteral("read"), domain, QStringLiteral("glass") }).out, QStringLiteral("0.5\n"));
}

void TestDefaultsTool::damagedDomainIsAnError_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("garbage") << QByteArray("not a property list\n");
    QTest::newRow("UTF-16 key holding U+0000") << PlistFixtures::utf16NulKey();
    // A reader that calls itself for each level could run out of stack at this depth. The tool has
    // to end with a normal error instead.
    QTest::newRow("binary nested 50000 deep") << PlistFixtures::deepBinary(50000);
    QTest::newRow("XML nested 50000 deep") << PlistFixtures::deepXml(50000);
}

// A domain whose file is no readable property list is neither shown as empty nor replaced.
void TestDefaultsTool::damagedDomainIsAnError()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    const QString domain = QStringLiteral("com.apple.sharingd");
    const QString path = UserDefaults::fileFor(domain);
    put(path, bytes);

    // Reading the whole domain, reading a key, writing and deleting are all tried on the same
    // damaged file. The bytes are compared after each command, so the one that changed them is the
    // one reported.
    const QList<QStringList> commands {
        { QStringLiteral("read"), domain },
        { QStringLiteral("read"), domain, QStringLiteral("k") },
        { QStringLiteral("write"), domain, QStringLiteral("k"), QStringLiteral("v") },
        { QStringLiteral("delete"), domain, QStringLiteral("k") },
    };
    for (const QStringList &command : commands) {
        const Run r = defaults(command);
        QVERIFY2(failedWithMessage(r.status, r.err),
            qPrintable(command.join(QLatin1Char(' ')) + QLatin1String(": ") + r.err));
        // The exact status matters: a tool that was given up has -1 and fails here.
        QCOMPARE(r.status, 1);
        QVERIFY(r.out.isEmpty());
        QCOMPARE(bytesOf(path), bytes);
    }
}

// Each tool that cannot write its state says so and exits non-zero.
void TestDefaultsTool::failedWritesAreReported()
{
    {
        // A domain whose file name leaves no room for the temporary file beside it: reads work,
        // every write fails (even for root, who may write anywhere).
        TestHome home;
        // Common Linux file systems allow 255 bytes for a file name. With 248 characters the
        // domain's own file still fits, but a longer temporary name beside it does not.
        const QString domain = QStringLiteral("d").repeated(248);
        // The file is written directly, without a temporary file, because the normal way of saving
        // is what must fail in this block.
        put(UserDefaults::fileFor(domain), *PlistCoding::encode({ { QStringLiteral("k"), 1 } }));
        QCOMPARE(defaults({ QStringLiteral("read"), domain, QStringLiteral("k") }).out, QStringLiteral("1\n"));
        Run r = defaults({ QStringLiteral("delete"), domain, QStringLiteral("k") });
        QVERIFY2(failedWithMessage(r.status, r.err), qPrintable(r.err));
        r = defaults(
            { QStringLiteral("write"), domain, QStringLiteral("k"), QStringLiteral("-int"), QStringLiteral("2") });
        QVERIFY2(failedWithMessage(r.status, r.err), qPrintable(r.err));
        // Neither the failed delete nor the failed write of 2 may have touched the stored 1.
        QCOMPARE(defaults({ QStringLiteral("read"), domain, QStringLiteral("k") }).out, QStringLiteral("1\n"));
    }
    {
        // No preferences folder can be made: a file is in the way.
        TestHome home;
        // A plain file takes the place of the folder, so nothing can be created below that path.
        put(home.file(QStringLiteral("Library/Preferences")), "in the way");
        const Run r = tool(QStringLiteral("/usr/libexec/ApplicationFirewall/socketfilterfw"),
            { QStringLiteral("--setblockall"), QStringLiteral("on") });
        QVERIFY2(failedWithMessage(r.status, r.err), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
    }
    {
        // The daemon's restart cannot be recorded.
        TestHome home;
        // Here .standin is a plain file, while the next block needs it as a folder for
        // faults.json. Each block has its own TestHome, so the two do not meet.
        put(home.file(QStringLiteral(".standin")), "in the way");
        const Run r = tool(QStringLiteral("/usr/bin/killall"), { QStringLiteral("sharingd") });
        QVERIFY2(failedWithMessage(r.status, r.err), qPrintable(r.err));
    }
    {
        // The revert after the restart cannot be written.
        TestHome home;
        // The fault file asks for a key to be set back to "Off" when the daemon restarts. It can
        // be read, but the blocked preferences folder keeps the revert from being saved.
        put(home.file(QStringLiteral(".standin/faults.json")),
            R"({"revertOnRestart": [{"domain": "com.apple.sharingd", "key": "DiscoverableMode", "value": "Off"}]})");
        put(home.file(QStringLiteral("Library/Preferences")), "in the way");
        const Run r = tool(QStringLiteral("/usr/bin/killall"), { QStringLiteral("sharingd") });
        QVERIFY2(failedWithMessage(r.status, r.err), qPrintable(r.err));
    }
}

// Two scripts writing their own keys through the tool at the same time keep every key.
void TestDefaultsTool::concurrentWritersKeepEveryKey()
{
    TestHome home;
    constexpr int perWriter = 60;
    const QString program = ToolTable::path(QStringLiteral("/usr/bin/defaults"));
    // With sh -c the first argument after the script is $0, here the tool, and the next is $1, the
    // writer's prefix. Writer "a" thus writes a1 to a60 with the values 1 to 60 and stops with
    // status 1 at the first failed write.
    const QString script
        = QStringLiteral("for i in $(seq 1 %1); do \"$0\" write app.orlin.shared \"$1$i\" -int \"$i\" || exit 1; done")
              .arg(perWriter);
    QProcess a, b;
    a.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, program, QStringLiteral("a") });
    // Both shells are started before either is waited for, otherwise the writers would run one
    // after the other and not compete for the file.
    b.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script, program, QStringLiteral("b") });
    QVERIFY(a.waitForFinished(100000));
    QVERIFY(b.waitForFinished(100000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);

    const QVariantMap values = UserDefaults(QStringLiteral("app.orlin.shared")).dictionary();
    // Two writers with 60 keys each make 120. If one saved an older copy of the domain over the
    // other's change, keys would be missing here.
    QCOMPARE(values.size(), 2 * perWriter);
    for (int i = 1; i <= perWriter; ++i) {
        QCOMPARE(values.value(QStringLiteral("a%1").arg(i)), QVariant(qint64(i)));
        QCOMPARE(values.value(QStringLiteral("b%1").arg(i)), QVariant(qint64(i)));
    }
}

// No widgets are used, so a main with a plain QCoreApplication is enough and the test needs no
// display.
QTEST_GUILESS_MAIN(TestDefaultsTool)
#include "tst_defaultstool.moc"
