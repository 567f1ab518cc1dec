/*
 * Exercises the preferences store through real files: tests write through UserDefaults, then look
 * through a second store or straight at the bytes on disk. The program has two roles, chosen in
 * main by an environment variable. Without it the test runner runs; with it the process becomes a
 * helper that writes some keys and ends, and tests that need another process start this same
 * executable again. A TestHome is declared before a test touches the store, because the paths
 * derive from the home folder. Disk contents are checked after synchronize(), after a process has
 * ended, or by polling.
 */
#include "PlistFixtures.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"
#include "platform/linux/PlistCoding.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <limits>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// main reads this variable by a literal of the same name, so the two must change together.
const QString childMode = QStringLiteral("TST_USERDEFAULTS_CHILD");

// What is on disk now, read past the store.
std::optional<QVariantMap> onDisk(const QString &path)
{
    // Bytes that can't be read and bytes that don't decode both give nullopt, so check the result
    // before dereferencing it.
    const auto bytes = SettingsFile::read(path);
    return bytes ? PlistCoding::decode(*bytes) : std::nullopt;
}

// Gives the raw bytes without decoding. A file that can't be opened looks the same as an empty
// one, so compare against non-empty bytes.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString &path, const QByteArray &bytes)
{
    // Opening for writing creates a file but not its parent folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failure here returns from this helper only; the calling test is marked failed but goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The QFile destructor flushes and closes at the end of the function, so the bytes are in
    // place when the caller reads them.
    file.write(bytes);
}

// Runs this test program as a child with the given mode and arguments, in the current HOME.
int runChild(const QString &mode, const QStringList &args)
{
    QProcess p;
    // Starting from the parent's own environment makes the mode variable the one difference.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childMode, mode);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), args);
    // -1 stands for a child that didn't start or didn't finish within 60 seconds, -2 for one that
    // crashed. Neither can be confused with the codes 0, 1 and 2 that child() returns.
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
}

} // namespace

// A slot ending in _data fills the table for the slot of the same name without the ending, which
// Qt Test then runs once per row.
class TestUserDefaults : public QObject
{
    Q_OBJECT
private slots:
    void keepsTypesApart();
    void typedReads_data();
    void typedReads();
    void nonFiniteWriteLeavesStoredValue_data();
    void nonFiniteWriteLeavesStoredValue();
    void seesWritesOfAnotherStore();
    void domainFiles();
    void hostileFilesReadAsUnreadable_data();
    void hostileFilesReadAsUnreadable();
    void deepButBoundedFileReads();
    void specialFilesDoNotBlock();
    void twoProcessesKeepEveryKey();
    void privateModes();
    void burstOfWritesIsCoalesced();
    void pendingWriteReachesDiskAtExit_data();
    void pendingWriteReachesDiskAtExit();
};

void TestUserDefaults::keepsTypesApart()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    d.set(QStringLiteral("b"), true);
    d.set(QStringLiteral("i"), 3);
    d.set(QStringLiteral("r"), 3.0);
    // Cyrillic text goes beyond ASCII, so an encoding that loses characters shows up in the
    // comparison below.
    d.set(QStringLiteral("s"), QStringLiteral("Тосслайн"));
    d.set(QStringLiteral("neg"), -7);
    d.set(QStringLiteral("a"), QVariantList{1, QStringLiteral("x")});
    // Brings the writes to the file before the reset, since the values are then looked up through
    // another store object.
    QVERIFY(d.synchronize());
    QVERIFY(QFile::exists(d.path()));
    UserDefaults::resetForTesting(); // read back from the file, as a new process would

    UserDefaults fresh(d.domain());
    // The types matter more than the values here. 3 is set as an int and must come back as a
    // 64-bit integer, while 3.0 must stay a double although it equals a whole number, and true
    // must not turn into 1.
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
    // QVariant itself would convert true to 1 and the text "0.5" to 0.5 on request. This row and
    // the next demand that the typed reads refuse such conversions and give no value instead.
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
    // A missing key gives an empty optional, not 0, so callers can tell it from a stored zero.
    QVERIFY(!d.number(QStringLiteral("absent")));
}

void TestUserDefaults::nonFiniteWriteLeavesStoredValue_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("inf") << std::numeric_limits<double>::infinity();
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
}

void TestUserDefaults::nonFiniteWriteLeavesStoredValue()
{
    QFETCH(double, value);
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    QVERIFY(d.set(QStringLiteral("hue"), 0.3));
    // set() reports the refusal with false, and the refusal must not clear the key either: 0.3
    // from the line above stays.
    QVERIFY(!d.set(QStringLiteral("hue"), value));
    QCOMPARE(d.number(QStringLiteral("hue")), 0.3);
    // With no earlier value to keep, a refused write must not create the key.
    QVERIFY(!d.set(QStringLiteral("absent"), value));
    QVERIFY(!d.contains(QStringLiteral("absent")));
    // Asks once more after the reset, so that a changed value can't hide behind the answers given
    // above.
    UserDefaults::resetForTesting();
    QCOMPARE(UserDefaults::standard().number(QStringLiteral("hue")), 0.3);
}

void TestUserDefaults::seesWritesOfAnotherStore()
{
    TestHome home;
    UserDefaults &d = UserDefaults::suite(QStringLiteral("app.orlin.shared"));
    // Also makes the store look at its domain before anything is there, so an absence remembered
    // from this moment would fail the reads below.
    QVERIFY(!d.exists());
    // A separate object for the same domain, standing in for another writer.
    UserDefaults other(QStringLiteral("app.orlin.shared"));
    other.set(QStringLiteral("x"), QStringLiteral("one"));
    // There is no synchronize() in between: a write through one object must be visible through the
    // other at once.
    QCOMPARE(d.string(QStringLiteral("x")), QStringLiteral("one"));
    other.set(QStringLiteral("x"), QStringLiteral("two!"));
    QCOMPARE(d.string(QStringLiteral("x")), QStringLiteral("two!"));
    // A removal has to be noticed as well as a changed value.
    other.remove(QStringLiteral("x"));
    QVERIFY(!d.contains(QStringLiteral("x")));
}

void TestUserDefaults::domainFiles()
{
    TestHome home;
    // A plain domain name lands in Library/Preferences under the home folder with ".plist" added.
    QCOMPARE(UserDefaults::fileFor(QStringLiteral("com.apple.sharingd")),
             home.path() + QStringLiteral("/Library/Preferences/com.apple.sharingd.plist"));
    // A domain given as an absolute path keeps that path but is moved under the home folder, so
    // the system-wide location is not the one used.
    QCOMPARE(UserDefaults::fileFor(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat")),
             home.path() + QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.nat.plist"));
}

void TestUserDefaults::hostileFilesReadAsUnreadable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-16 key holding U+0000") << PlistFixtures::utf16NulKey();
    QTest::newRow("UTF-16 value holding U+0000") << PlistFixtures::utf16NulValue();
    QTest::newRow("binary nested 50000 deep") << PlistFixtures::deepBinary(50000);
    QTest::newRow("XML nested 50000 deep") << PlistFixtures::deepXml(50000);
    // 1000 levels are refused here while deepButBoundedFileReads() expects 300 to be read, so the
    // depth limit has to lie between the two.
    QTest::newRow("binary nested 1000 deep") << PlistFixtures::deepBinary(1000);
    QTest::newRow("not a property list") << QByteArray("{\"k\": 1}");
    // Thirty bytes can't even hold the 32-byte trailer that ends a binary property list, so its
    // object table can't be located.
    QTest::newRow("truncated binary") << PlistFixtures::utf16NulValue().left(30);
}

// A crafted preferences file reads as no values at all and stays as it is until the next write.
void TestUserDefaults::hostileFilesReadAsUnreadable()
{
    QFETCH(QByteArray, bytes);
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    put(d.path(), bytes);
    QVERIFY(!d.contains(QStringLiteral("k")));
    QVERIFY(d.dictionary().isEmpty());
    QVERIFY(d.unreadable());
    // exists() is false although a file is there: it tells of readable preferences, not of a
    // directory entry.
    QVERIFY(!d.exists());
    // Nothing has been set, so synchronize() succeeds without writing, and the comparison after it
    // proves that the bytes were left alone.
    QVERIFY(d.synchronize());
    QCOMPARE(bytesOf(d.path()), bytes);

    // The first real write replaces the bad file. The result holds n and nothing else, so no part
    // of the old content is carried over, and the unreadable mark goes away.
    QVERIFY(d.set(QStringLiteral("n"), 1));
    QVERIFY(d.synchronize());
    QCOMPARE(onDisk(d.path()), QVariantMap({ { QStringLiteral("n"), qint64(1) } }));
    QVERIFY(!d.unreadable());
}

void TestUserDefaults::deepButBoundedFileReads()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    put(d.path(), PlistFixtures::deepBinary(300));
    QVariant v = d.object(QStringLiteral("k"));
    int depth = 0;
    while (v.metaType().id() == QMetaType::QVariantList) {
        ++depth;
        const QVariantList list = v.toList();
        // Steps one level inward. On an empty list value(0) gives an invalid QVariant, which ends
        // the loop, so depth counts the lists passed through: 300 for this fixture.
        v = list.value(0);
    }
    QCOMPARE(depth, 300);

    // Puts another file under a store that has already read the first one; the new content must be
    // picked up without a reset.
    put(d.path(), PlistFixtures::nested());
    QCOMPARE(d.dict(QStringLiteral("a")), QVariantMap({ { QStringLiteral("b"), QStringLiteral("c") } }));
}

// A FIFO or a device in place of the file must neither block nor be read endlessly.
void TestUserDefaults::specialFilesDoNotBlock()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    QDir().mkpath(QFileInfo(d.path()).path());
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
    QVERIFY(::mkfifo(QFile::encodeName(d.path()).constData(), 0600) == 0);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!d.contains(QStringLiteral("k")));
    QVERIFY(d.unreadable());
    // A loose bound that catches slow retries; a read that really blocked would not get this far.
    QVERIFY(timer.elapsed() < 5000);

    UserDefaults &zero = UserDefaults::suite(QStringLiteral("zero"));
    // /dev/zero has no end, so reading it to the end would not finish. The link goes into the
    // folder made above, as link() creates no parent folders.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), zero.path()));
    QVERIFY(!zero.contains(QStringLiteral("k")));
    QVERIFY(zero.unreadable());
}

// Two processes writing their own keys into one domain at the same time keep every key.
void TestUserDefaults::twoProcessesKeepEveryKey()
{
    TestHome home;
    constexpr int perWriter = 150;
    QProcess a, b;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childMode, QStringLiteral("writeKeys"));
    // Both children are started before either is waited for, so that their writes overlap.
    for (QProcess *p : { &a, &b }) {
        p->setProcessEnvironment(env);
        p->start(QCoreApplication::applicationFilePath(),
            { p == &a ? QStringLiteral("a") : QStringLiteral("b"), QString::number(perWriter) });
    }
    QVERIFY(a.waitForFinished(60000));
    QVERIFY(b.waitForFinished(60000));
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);

    const auto values = onDisk(UserDefaults::standard().path());
    QVERIFY(values);
    // 300 keys are expected. A writer that saved an outdated copy of the domain would wipe out
    // keys of the other, and the count would fall short.
    QCOMPARE(values->size(), 2 * perWriter);
    for (int i = 0; i < perWriter; ++i) {
        QCOMPARE(values->value(QStringLiteral("a%1").arg(i)), QVariant(qint64(i)));
        QCOMPARE(values->value(QStringLiteral("b%1").arg(i)), QVariant(qint64(i)));
    }
}

// Preferences hold the send history: the file is the user's alone, and so are the folders made
// for it.
void TestUserDefaults::privateModes()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    QVERIFY(d.set(QStringLiteral("k"), 1));
    QVERIFY(d.synchronize());
    // Qt reports the rights of the current user in the User flags beside the Owner flags, so both
    // sets are expected. In octal the file is 0600 and the folders 0700.
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    const auto ownerFolder = ownerOnly | QFile::ExeOwner | QFile::ExeUser;
    QCOMPARE(QFileInfo(d.path()).permissions(), ownerOnly);
    QCOMPARE(QFileInfo(home.file(QStringLiteral("Library"))).permissions(), ownerFolder);
    QCOMPARE(QFileInfo(home.file(QStringLiteral("Library/Preferences"))).permissions(), ownerFolder);

    // A file an older version left readable by everyone is the user's alone after the next write.
    QFile(d.path()).setPermissions(ownerOnly | QFile::ReadGroup | QFile::ReadOther);
    // 2 differs from the stored 1, so there is a real change to write.
    QVERIFY(d.set(QStringLiteral("k"), 2));
    QVERIFY(d.synchronize());
    QCOMPARE(QFileInfo(d.path()).permissions(), ownerOnly);
}

// A burst of writes on the main thread returns at once, is seen at once, and reaches the file
// as one write with the last values (the file is replaced a handful of times, not per write).
void TestUserDefaults::burstOfWritesIsCoalesced()
{
    TestHome home;
    UserDefaults &d = UserDefaults::standard();
    // A domain of some size, as the send history makes it, so that each rewrite costs.
    QVERIFY(d.set(QStringLiteral("history"), QByteArray(2 * 1024 * 1024, 'h')));
    // The large value is flushed before the watch begins, so its own write is not counted below.
    QVERIFY(d.synchronize());

    // Non-blocking, so that the read loop at the end stops when no events are left instead of
    // waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    // The folder is watched for files renamed into it, which is how a finished replacement shows.
    // Writing the file in place would give no such event and fail the lower bound below.
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(QFileInfo(d.path()).path()).constData(), IN_MOVED_TO) >= 0);

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        QVERIFY(d.set(QStringLiteral("look.hue"), i / 100.0));
        QVERIFY(d.set(QStringLiteral("look.step"), i));
        // Reads must see the pending value at once, long before it is on disk.
        QCOMPARE(d.integer(QStringLiteral("look.step")), qint64(i));
    }
    const qint64 elapsed = timer.elapsed();
    // Rewriting the file for each of the 200 calls would move about 400 MB, so the limit tells
    // deferred writes from immediate ones.
    QVERIFY2(elapsed < 500, qPrintable(QString::number(elapsed)));

    // Polls while the event loop runs, which lets a deferred write happen. The last round has i =
    // 99, so the step must end at 99 and the hue at 0.99. A missing or undecodable file counts as
    // an empty map and the polling goes on.
    QTRY_COMPARE_WITH_TIMEOUT(
        onDisk(d.path()).value_or(QVariantMap()).value(QStringLiteral("look.step")), QVariant(qint64(99)), 10000);
    const QVariantMap stored = *onDisk(d.path());
    QCOMPARE(stored.value(QStringLiteral("look.hue")), QVariant(0.99));
    QCOMPARE(stored.value(QStringLiteral("history")).toByteArray().size(), 2 * 1024 * 1024);

    int replaced = 0;
    char buffer[4096];
    // One read can return several events, and names make them differ in size.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            // Other names, such as that of a temporary file, are not counted. len is 0 when an
            // event carries no name.
            if (event->len && QFile::decodeName(event->name) == QFileInfo(d.path()).fileName())
                ++replaced;
            // len includes the padding after the name, so header plus len leads exactly to the
            // next event.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    // At least one replacement proves that the watch worked; at most ten proves that 200 changes
    // were merged.
    QVERIFY2(replaced >= 1 && replaced <= 10, qPrintable(QString::number(replaced)));
}

void TestUserDefaults::pendingWriteReachesDiskAtExit_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("application quits") << QStringLiteral("quit");
    QTest::newRow("process exits") << QStringLiteral("exit");
}

// A write made just before the end is on disk once the process has ended.
void TestUserDefaults::pendingWriteReachesDiskAtExit()
{
    QFETCH(QString, how);
    TestHome home;
    // The child also stores the word it is given, so the value found on disk shows which way of
    // ending was run.
    QCOMPARE(runChild(QStringLiteral("lastWrite"), { how }), 0);
    const auto values = onDisk(UserDefaults::standard().path());
    QVERIFY(values);
    QCOMPARE(values->value(QStringLiteral("last")), QVariant(how));
}

// Child processes started by the tests above.
static int child(int argc, char **argv, const QString &mode)
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so args[0] and args[1] are what the parent passed.
    const QStringList args = app.arguments().mid(1);
    UserDefaults &d = UserDefaults::standard();
    if (mode == QLatin1String("writeKeys")) {
        const int count = args.value(1).toInt();
        for (int i = 0; i < count; ++i) {
            // Synchronizing after each key makes 150 separate file updates per child, and so many
            // chances to collide with the other writer.
            if (!d.set(args.value(0) + QString::number(i), i) || !d.synchronize())
                return 1;
        }
        return 0;
    }
    if (mode == QLatin1String("lastWrite")) {
        // There is no synchronize() here: getting the value to disk while the process ends is what
        // the parent checks.
        if (!d.set(QStringLiteral("last"), args.value(0)))
            return 1;
        // Returns without ever running an event loop, so a write that relied on a timer alone
        // would be lost.
        if (args.value(0) == QLatin1String("exit"))
            return 0;
        // Quitting is queued for the running loop, because quit() called before exec() has no
        // effect.
        QTimer::singleShot(0, &app, &QCoreApplication::quit);
        return app.exec();
    }
    // An unknown mode gives a code of its own, so a misspelt mode fails the calling test.
    return 2;
}

int main(int argc, char **argv)
{
    // Decided before any application object is made, as child() creates its own and a process may
    // have just one at a time.
    const QString mode = qEnvironmentVariable("TST_USERDEFAULTS_CHILD");
    if (!mode.isEmpty())
        return child(argc, argv, mode);
    QCoreApplication app(argc, argv);
    TestUserDefaults test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_userdefaults.moc"
