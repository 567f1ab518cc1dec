#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QProcess>
#include <QTest>

// The `defaults` stand-in and the app's own store share one set of files.
class TestDefaultsTool : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void missingKeyAndDomain();
    void printsDictionaries();

private:
    struct Run {
        int status;
        QString out;
        QString err;
    };
    static Run defaults(const QStringList &args);
};

TestDefaultsTool::Run TestDefaultsTool::defaults(const QStringList &args)
{
    QProcess p;
    p.start(ToolTable::path(QStringLiteral("/usr/bin/defaults")), args);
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
    QTest::newRow("-int") << QStringList{QStringLiteral("-int"), QStringLiteral("42")} << QVariant(qint64(42)) << QStringLiteral("42\n");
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

    UserDefaults::suite(QStringLiteral("com.apple.sharingd")).set(QStringLiteral("Other"), 1);
    r = defaults({QStringLiteral("read"), QStringLiteral("com.apple.sharingd"), QStringLiteral("DiscoverableMode")});
    QCOMPARE(r.status, 1);
    QVERIFY(r.err.contains(QStringLiteral("The domain/default pair of (com.apple.sharingd, DiscoverableMode) does not exist")));

    QCOMPARE(defaults({QStringLiteral("delete"), QStringLiteral("com.apple.sharingd"), QStringLiteral("Nope")}).status, 1);
    QCOMPARE(defaults({QStringLiteral("delete"), QStringLiteral("com.apple.sharingd"), QStringLiteral("Other")}).status, 0);
    QVERIFY(!UserDefaults::suite(QStringLiteral("com.apple.sharingd")).contains(QStringLiteral("Other")));
}

void TestDefaultsTool::printsDictionaries()
{
    TestHome home;
    const QString domain = QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat");
    UserDefaults(domain).set(QStringLiteral("NAT"), QVariantMap{{QStringLiteral("Enabled"), 1}, {QStringLiteral("PrimaryService"), QStringLiteral("A B")}});
    const Run r = defaults({QStringLiteral("read"), domain, QStringLiteral("NAT")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("{\n    Enabled = 1;\n    PrimaryService = \"A B\";\n}\n"));
}

QTEST_GUILESS_MAIN(TestDefaultsTool)
#include "tst_defaultstool.moc"
