#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <limits>

class TestUserDefaults : public QObject
{
    Q_OBJECT
private slots:
    void keepsTypesApart();
    void typedReads_data();
    void typedReads();
    void nonFiniteNumbersAreNeverStored();
    void seesWritesOfAnotherStore();
    void domainFiles();
};

void TestUserDefaults::keepsTypesApart()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    d.set(QStringLiteral("b"), true);
    d.set(QStringLiteral("i"), 3);
    d.set(QStringLiteral("r"), 3.0);
    d.set(QStringLiteral("s"), QStringLiteral("Тосслайн"));
    d.set(QStringLiteral("neg"), -7);
    d.set(QStringLiteral("a"), QVariantList{1, QStringLiteral("x")});
    QVERIFY(QFile::exists(d.path()));

    UserDefaults fresh(d.domain());
    QCOMPARE(fresh.object(QStringLiteral("b")).metaType().id(), QMetaType::Bool);
    QCOMPARE(fresh.object(QStringLiteral("i")).metaType().id(), QMetaType::LongLong);
    QCOMPARE(fresh.object(QStringLiteral("r")).metaType().id(), QMetaType::Double);
    QCOMPARE(fresh.string(QStringLiteral("s")), QStringLiteral("Тосслайн"));
    QCOMPARE(fresh.integer(QStringLiteral("neg")), qint64(-7));
    QCOMPARE(fresh.array(QStringLiteral("a"))->size(), 2);
}

void TestUserDefaults::typedReads_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<bool>("isBool");
    QTest::addColumn<bool>("isString");
    QTest::newRow("integer reads as number") << QVariant(qint64(2)) << true << false << false;
    QTest::newRow("real") << QVariant(0.58) << true << false << false;
    QTest::newRow("bool is not a number") << QVariant(true) << false << true << false;
    QTest::newRow("text under a number key") << QVariant(QStringLiteral("0.5")) << false << false << true;
}

void TestUserDefaults::typedReads()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, isNumber);
    QFETCH(bool, isBool);
    QFETCH(bool, isString);
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    d.set(QStringLiteral("k"), stored);
    QCOMPARE(d.number(QStringLiteral("k")).has_value(), isNumber);
    QCOMPARE(d.boolean(QStringLiteral("k")).has_value(), isBool);
    QCOMPARE(d.string(QStringLiteral("k")).has_value(), isString);
    QVERIFY(!d.number(QStringLiteral("absent")));
}

void TestUserDefaults::nonFiniteNumbersAreNeverStored()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    d.set(QStringLiteral("hue"), 0.3);
    d.set(QStringLiteral("hue"), std::numeric_limits<double>::quiet_NaN());
    QVERIFY(!d.contains(QStringLiteral("hue")));
    d.set(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
    QVERIFY(!d.number(QStringLiteral("inf")));
    QCOMPARE(d.doubleValue(QStringLiteral("inf")), 0.0);
}

void TestUserDefaults::seesWritesOfAnotherStore()
{
    TestHome home;
    UserDefaults &d = UserDefaults::suite(QStringLiteral("app.orlin.shared"));
    QVERIFY(!d.exists());
    UserDefaults other(QStringLiteral("app.orlin.shared"));
    other.set(QStringLiteral("x"), QStringLiteral("one"));
    QCOMPARE(d.string(QStringLiteral("x")), QStringLiteral("one"));
    other.set(QStringLiteral("x"), QStringLiteral("two!"));
    QCOMPARE(d.string(QStringLiteral("x")), QStringLiteral("two!"));
    other.remove(QStringLiteral("x"));
    QVERIFY(!d.contains(QStringLiteral("x")));
}

void TestUserDefaults::domainFiles()
{
    TestHome home;
    QCOMPARE(UserDefaults::fileFor(QStringLiteral("com.apple.sharingd")),
             home.path() + QStringLiteral("/Library/Preferences/com.apple.sharingd.plist"));
    QCOMPARE(UserDefaults::fileFor(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat")),
             home.path() + QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat.plist"));
}

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
