/*
 * Exercises the on-disk records of menu bar icons and the notices sent about them, using real
 * files in a temporary folder. A record is built in memory, written by registerIcon or by hand as
 * JSON, and read back through registered(), which is expected to drop what it cannot use and keep
 * the rest. Notices are collected by a FakeNotifications object that must exist before the call
 * that posts. Other tests cover which bundle identifiers may become file names, whether a record's
 * process still runs, and how an open request reaches one bundle.
 */
#include "Velmora/core/hub/MenuBarHub.h"
#include "support/FakeNotifications.h"
#include "support/HostileFiles.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A complete record for the given bundle. The pid is this test process, so alive() holds for it,
// and updated is 0 so that a time stamped during registration can be told from the initial value.
// The group and why fields are left as the type sets them.
VLMenuBarIconRecord record(const QString &bundle)
{
    VLMenuBarIconRecord r;
    r.bundle = bundle;
    r.name = QStringLiteral("Зейн");
    r.nameEn = QStringLiteral("Zeyn");
    r.symbol = QStringLiteral("eye.fill");
    r.dot = QStringLiteral("green");
    r.text = QString();
    r.pid = qint32(::getpid());
    r.app = QStringLiteral("/Applications/Зейн.app");
    r.updated = 0;
    return r;
}

// Returns void because QVERIFY leaves the function with a plain return. A failed open therefore
// ends only this helper: the failure is recorded, but the calling test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestMenuBarRecords : public QObject
{
    Q_OBJECT

private slots:
    void registerStampsWritesAndAnnounces()
    {
        QTemporaryDir dir;
        FakeNotifications notices;
        // Taken before registering, in seconds with a fraction, as the lower bound for the stamp.
        // Milliseconds are divided by 1000.0 so the part below a second is not lost.
        const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
        VLMenuBarIconRecord zeyn = record("app.orlin.zeyn");
        zeyn.why = QStringLiteral("ждёт/вход");
        VLMenuBar::registerIcon(zeyn, dir.path(), true);

        const QString path = dir.filePath("icons/app.orlin.zeyn.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("\"why\" : \"ждёт/вход\""));
        // The group was never set, so its key must be absent from the file, not written as null.
        QVERIFY(!bytes.contains("group"));
        struct stat info {
        };
        // Checks the permission bits: reading and writing for the owner, nothing for group or
        // others.
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 0777), 0600);

        const QList<VLMenuBarIconRecord> records = VLMenuBar::registered(dir.path());
        QCOMPARE(records.size(), 1);
        QVERIFY(records.first().updated >= before);
        // registerIcon stamped the file, not this copy, so the stamp is carried over first. The
        // comparison then covers the remaining fields, which must survive the round trip
        // unchanged.
        zeyn.updated = records.first().updated;
        QCOMPARE(records.first(), zeyn);

        QCOMPARE(notices.postedNames(), QStringList { "app.orlin.velmora.icon.registered" });
        QCOMPARE(notices.posted.first().object, std::optional<QString>("app.orlin.zeyn"));

        // With the last argument false the record is registered silently: the count stays at the
        // one notice posted above.
        VLMenuBar::registerIcon(record("app.orlin.talvo"), dir.path(), false);
        QCOMPARE(notices.posted.size(), 1);
    }

    void registeredSkipsOtherFilesAndIncompleteRecords()
    {
        QTemporaryDir dir;
        const QString icons = VLMenuBar::iconsDir(dir.path());
        QVERIFY(QDir().mkpath(icons));
        const auto json = [](const VLMenuBarIconRecord &r) { return QJsonDocument(r.toJson()).toJson(); };
        // b is written before a, while the expected list is a, b, so the result cannot simply
        // follow the order of writing.
        writeFile(icons + "/b.json", json(record("b")));
        writeFile(icons + "/a.json", json(record("a")));
        // A valid record under another extension: the file name alone must rule it out.
        writeFile(icons + "/c.txt", json(record("c")));
        QJsonObject noPid = record("d").toJson();
        noPid.remove("pid");
        writeFile(icons + "/d.json", QJsonDocument(noPid).toJson());
        // A pid given as text is treated like a missing one: the whole record is dropped, with no
        // attempt to convert "12".
        QJsonObject textPid = record("e").toJson();
        textPid.insert("pid", "12");
        writeFile(icons + "/e.json", QJsonDocument(textPid).toJson());
        writeFile(icons + "/f.json", "{not json");
        // An optional field may be null: g is kept, whereas d and e fail on the required pid.
        QJsonObject nullWhy = record("g").toJson();
        nullWhy.insert("why", QJsonValue::Null);
        writeFile(icons + "/g.json", QJsonDocument(nullWhy).toJson());

        QStringList bundles;
        for (const VLMenuBarIconRecord &r : VLMenuBar::registered(dir.path()))
            bundles.append(r.bundle);
        QCOMPARE(bundles, (QStringList { "a", "b", "g" }));
        // A root that does not exist gives an empty list, so callers can ask before anything has
        // been registered.
        QVERIFY(VLMenuBar::registered(dir.filePath("missing")).isEmpty());
    }

    void hostileFilesReadAsUnreadable_data()
    {
        HostileFiles::addRows();
        // An extra kind handled by the test itself. addRows has to run first, since a row can be
        // added only after its columns are declared.
        QTest::newRow("valid, padded past the cap") << QStringLiteral("padded");
    }

    void hostileFilesReadAsUnreadable()
    {
        // Named like a record or the settings, each is skipped at once; the records beside it
        // are still read.
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString icons = VLMenuBar::iconsDir(dir.path());
        QVERIFY(QDir().mkpath(icons));
        writeFile(icons + "/a.json", QJsonDocument(record("a").toJson()).toJson());
        // The padded files hold content that would count if it were read: b would become a second
        // record, and both the settings and the hidden list would name a. The checks below
        // therefore fail if the size cap is not applied to any one of the three.
        if (kind == QLatin1String("padded")) {
            VLMenuBarSettings settings;
            settings.hidden = QStringList { "a" };
            QVERIFY(HostileFiles::makePadded(icons + "/b.json", QJsonDocument(record("b").toJson()).toJson()));
            QVERIFY(HostileFiles::makePadded(
                VLMenuBar::settingsFile(dir.path()), QJsonDocument(settings.toJson()).toJson()));
            QVERIFY(HostileFiles::makePadded(VLMenuBar::hiddenFile(dir.path()), R"(["a"])"));
        } else {
            QVERIFY(HostileFiles::make(kind, icons + "/b.json"));
            QVERIFY(HostileFiles::make(kind, VLMenuBar::settingsFile(dir.path())));
            QVERIFY(HostileFiles::make(kind, VLMenuBar::hiddenFile(dir.path())));
        }

        QElapsedTimer clock;
        clock.start();
        const QList<VLMenuBarIconRecord> records = VLMenuBar::registered(dir.path());
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().bundle, QStringLiteral("a"));
        // readJSON reports the unreadable file as no value, and settings() turns that into default
        // settings, so a bad file neither stops the caller nor leaves half-read values.
        QVERIFY(!VLMenuBar::readJSON(VLMenuBar::settingsFile(dir.path())));
        QCOMPARE(VLMenuBar::settings(dir.path()), VLMenuBarSettings {});
        QVERIFY(VLMenuBar::hidden(dir.path()).isEmpty());
        // One limit for all the reads above together, so a reader that waits on a file or works
        // through a very large one shows up here.
        QVERIFY(clock.elapsed() < 2000);
    }

    void forgetRemovesOneRecord()
    {
        QTemporaryDir dir;
        FakeNotifications notices;
        VLMenuBar::registerIcon(record("app.orlin.zeyn"), dir.path(), false);
        VLMenuBar::registerIcon(record("app.orlin.talvo"), dir.path(), false);
        VLMenuBar::forget("app.orlin.zeyn", dir.path());
        // Forgetting a bundle that was never registered does nothing, and the other record stays.
        VLMenuBar::forget("app.orlin.nothing", dir.path());
        QCOMPARE(VLMenuBar::registered(dir.path()).size(), 1);
        QCOMPARE(VLMenuBar::registered(dir.path()).first().bundle, QStringLiteral("app.orlin.talvo"));
    }

    void unsafeBundleIdentifiersNameNoFile_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::newRow("empty") << QString();
        QTest::newRow("parent folder") << QStringLiteral("../../escape");
        QTest::newRow("slash") << QStringLiteral("app/orlin");
        QTest::newRow("dots") << QStringLiteral("app..orlin");
        QTest::newRow("space") << QStringLiteral("app.orlin zeyn");
        QTest::newRow("non-ASCII") << QStringLiteral("app.орлин");
    }

    void unsafeBundleIdentifiersNameNoFile()
    {
        QFETCH(QString, bundle);
        QTemporaryDir dir;
        FakeNotifications notices;
        // The root lies two levels down so that an escape stays inside the temporary folder and
        // can be seen. From hub/one/icons, the name ../../escape leads to hub/escape.json.
        const QString root = dir.filePath("hub/one");
        QVERIFY(!VLMenuBar::isSafeBundleID(bundle));
        VLMenuBar::registerIcon(record(bundle), root, true);
        QVERIFY(notices.posted.isEmpty());
        // The folder is still completely empty: a refused identifier must not even cause the hub
        // folders to be created.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {});

        // forget refuses it too: a file beside the icons folder stays.
        QVERIFY(QDir().mkpath(dir.filePath("hub/one/icons")));
        // The icons folder has to exist by now, or the path through ../.. would not resolve and
        // the file would survive for the wrong reason.
        writeFile(dir.filePath("hub/escape.json"), "{}");
        VLMenuBar::forget(QStringLiteral("../../escape"), root);
        QVERIFY(QFile::exists(dir.filePath("hub/escape.json")));
    }

    void safeBundleIdentifiers()
    {
        QVERIFY(VLMenuBar::isSafeBundleID("app.orlin.thrifta-stats"));
        QVERIFY(VLMenuBar::isSafeBundleID("com.Example.App2"));
    }

    void alive()
    {
        VLMenuBarIconRecord r = record("a");
        QVERIFY(r.alive());
        // Zero and negative numbers do not name a single process; kill() on POSIX takes them as
        // groups or as every process. They must count as not alive.
        r.pid = 0;
        QVERIFY(!r.alive());
        r.pid = -1;
        QVERIFY(!r.alive());

        // A shell that printed its own number and ended.
        QProcess gone;
        gone.start("sh", { "-c", "echo $$" });
        // Waiting also collects the ended child. Until then it would remain as a zombie whose
        // number still exists, and alive() could still find it.
        QVERIFY(gone.waitForFinished());
        r.pid = gone.readAllStandardOutput().trimmed().toInt();
        // If the shell printed nothing, toInt() would give 0 and the next check would pass without
        // testing an ended process.
        QVERIFY(r.pid > 0);
        QVERIFY(!r.alive());
    }

    void requestOpenAddressesOneBundle()
    {
        FakeNotifications notices;
        QStringList heard;
        // The observer is bound to one object, so it hears only requests for zeyn. Both requests
        // are posted under the same name, as the last check shows; the bundle travels as the
        // notice's object and does the addressing.
        Notifications::shared().observe(VLMenuBar::openNotice(), QStringLiteral("app.orlin.zeyn"), this,
            [&heard](const Notice &n) { heard.append(*n.object); });
        VLMenuBar::requestOpen("app.orlin.talvo");
        VLMenuBar::requestOpen("app.orlin.zeyn");
        QCOMPARE(heard, QStringList { "app.orlin.zeyn" });
        QCOMPARE(notices.postedNames(), (QStringList { "app.orlin.velmora.icon.open", "app.orlin.velmora.icon.open" }));
    }
};

QTEST_GUILESS_MAIN(TestMenuBarRecords)
#include "tst_menubarrecords.moc"
