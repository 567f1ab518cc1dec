#include "platform/Home.h"

#include <QTest>
#include <QThread>

#include <atomic>
#include <vector>

#include <pwd.h>
#include <unistd.h>

// The account home from the password database, asked from several threads at once.
class TestAccountHome : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void accountHomeIgnoresHome();
    void sameAnswerOnEveryThread();

private:
    QByteArray m_testHome;
    QString m_expected;
};

void TestAccountHome::initTestCase()
{
    // The real rule, not the harness's stand-in home.
    m_testHome = qgetenv("VL_TEST_PASSWD_HOME");
    qunsetenv("VL_TEST_PASSWD_HOME");
    const passwd *entry = getpwuid(getuid());
    QVERIFY(entry && entry->pw_dir);
    m_expected = QString::fromLocal8Bit(entry->pw_dir);
}

void TestAccountHome::cleanupTestCase()
{
    qputenv("VL_TEST_PASSWD_HOME", m_testHome);
}

void TestAccountHome::accountHomeIgnoresHome()
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", "/nonexistent/elsewhere");
    QCOMPARE(Home::account(), m_expected);
    QCOMPARE(Home::environment(), QStringLiteral("/nonexistent/elsewhere"));
    qputenv("HOME", home);
}

void TestAccountHome::sameAnswerOnEveryThread()
{
    // Another account's entry with another home, looked up all the while by a thread of its own
    // through the shared-buffer call, as other code of the process may do.
    uid_t other = 0;
    bool found = false;
    setpwent();
    while (const passwd *entry = getpwent()) {
        if (entry->pw_uid != getuid() && entry->pw_dir && m_expected != QString::fromLocal8Bit(entry->pw_dir)) {
            other = entry->pw_uid;
            found = true;
            break;
        }
    }
    endpwent();
    if (!found)
        QSKIP("no second account with another home");

    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    QString seen;
    QThread *noise = QThread::create([&] {
        while (!stop)
            getpwuid(other);
    });
    noise->start();
    std::vector<QThread *> askers;
    for (int t = 0; t < 4; ++t) {
        askers.push_back(QThread::create([&] {
            for (int i = 0; i < 20000; ++i) {
                const QString home = Home::account();
                if (home != m_expected && wrong.fetch_add(1) == 0)
                    seen = home;
            }
        }));
        askers.back()->start();
    }
    for (QThread *t : askers) {
        t->wait();
        delete t;
    }
    stop = true;
    noise->wait();
    delete noise;
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong answers, such as %2").arg(int(wrong)).arg(seen)));
}

QTEST_GUILESS_MAIN(TestAccountHome)
#include "tst_home.moc"
