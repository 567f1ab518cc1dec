/*
 * Checks how a project's available version and the version installed on a device are worked out,
 * from raw text up to the final verdict. The parser tests feed byte strings straight to static
 * functions of VLSend, the reader tests put files into a temporary home, and the rest drive the
 * one shared model through refresh() and note(). The model outlives a test, so init() gives it a
 * new home and empties it, and cleanup() waits for its saves. Results of refresh() land later
 * through the event loop, so those tests wait for them before they compare.
 */
#include "Velmora/devices/Send.h"

#include "Velmora/core/Run.h"
#include "tests/support/BackgroundWork.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestHome.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Serves both as the folder name under Projects and as the project's key in the readiness file, so
// the two must stay equal.
const QString project = u"lamp"_s;
const VLDevice mac { u"M1"_s, u"Студия"_s, VLDevice::Kind::mac, true, {} };
// The id is the one the history entries below carry as "deviceId"; with another id the rows that
// expect the installer's version would find none.
const VLDevice phone { u"P1"_s, u"Телефон Ани"_s, VLDevice::Kind::iphone, true, {} };

// One history entry of the installer app.
QByteArray entry(
    const char *app, const char *device, const char *version, const char *date, const char *build = nullptr)
{
    // The arguments go in unescaped, so they must hold no quotes or backslashes. The first three
    // are required.
    QByteArray text
        = QByteArray(R"({"appName":")") + app + R"(","deviceId":")" + device + R"(","version":")" + version + '"';
    // A null pointer leaves the key out, while "" writes it with an empty value. The tables use
    // both: a null date for an undated entry, an empty build for a build that adds nothing.
    if (date)
        text += QByteArray(R"(,"date":")") + date + '"';
    if (build)
        text += QByteArray(R"(,"build":")") + build + '"';
    return text + '}';
}

// Elements are joined as they come, which lets a test slip in a handwritten object or a bare 1.
QByteArray array(const QList<QByteArray> &entries)
{
    QByteArray text = "[";
    // A size above 1 means something already follows the opening bracket, so the first element
    // gets no comma: "a", "b" gives [a,b], and an empty list gives [].
    for (const QByteArray &e : entries)
        text += (text.size() > 1 ? "," : "") + e;
    return text + ']';
}

// Builds the expected hash from a flat list, which fits a table column: P1, 1.0, P2, 1.2 becomes
// P1 to 1.0 and P2 to 1.2. An id given twice keeps its last version.
QHash<QString, QString> pairs(const QStringList &list)
{
    QHash<QString, QString> map;
    for (qsizetype i = 0; i + 1 < list.size(); i += 2)
        map.insert(list[i], list[i + 1]);
    return map;
}

} // namespace

class TestSendVersions : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name: this one runs once, init() and cleanup() run around each
    // test and each of its data rows, and a slot ending in _data fills the table of its namesake.
    void initTestCase();
    void init();
    void cleanup();

    void macVersion_data();
    void macVersion();
    void phoneVersions_data();
    void phoneVersions();
    void parseKorHistory_data();
    void parseKorHistory();

    void readVersions_data();
    void readVersions();
    void korHistoryGoesByTheAppNameOfTheReadinessFile();
    void refreshReplacesTheProjectsEntriesWhole();
    void aHeadThatIsAPipeEndsTheRefreshAtGitsDeadline();
    void gitVariablesOfThisProcessLeadNowhereElse();

    void installedAndVerdict_data();
    void installedAndVerdict();

private:
    // The folder of the installer app's two files, the readiness file and the history.
    QString korvid(const QString &file) const { return m_home->file(u"Library/Application Support/Корвид/"_s + file); }
    // With an empty argument this is the project folder itself.
    QString projectFile(const QString &file) const { return m_home->file(u"Projects/lamp/"_s + file); }
    // Runs git in the project folder; true when it exited with 0.
    bool git(const QStringList &arguments, const std::optional<QString> &input = std::nullopt) const
    {
        // The identity is passed on the command line so that no user configuration is needed. Git
        // changes into the -C folder first and fails when it is missing, so the caller creates it
        // beforehand.
        const VLRun::Out out = VLRun::run(u"/usr/bin/git"_s,
            QStringList { u"-C"_s, m_home->file(u"Projects/lamp"_s), u"-c"_s, u"user.name=t"_s, u"-c"_s,
                u"user.email=t@example.org"_s }
                + arguments,
            input, 30);
        return out.started && out.code == 0;
    }
    // A repository of `commits` empty commits in the folder; true when git made it.
    static bool repository(const QString &folder, int commits)
    {
        // Works in the given folder, where git() above is tied to the project's own.
        const auto run = [&folder](const QStringList &arguments, const std::optional<QString> &input) {
            const VLRun::Out out
                = VLRun::run(u"/usr/bin/git"_s, QStringList { u"-C"_s, folder } + arguments, input, 30);
            return out.started && out.code == 0;
        };
        // A fast-import stream: with no parent named, each commit follows the branch's tip, and
        // with no file commands it stays empty. The message is the single byte x, and the times
        // rise by a second, so three commits end at 1700000002.
        QString stream;
        for (int i = 0; i < commits; ++i)
            stream
                += u"commit refs/heads/main\ncommitter t <t@example.org> %1 +0000\ndata 1\nx\n\n"_s.arg(1700000000 + i);
        // The order matters: git needs the folder for -C and the import needs the repository. The
        // first step that fails skips the rest.
        return QDir().mkpath(folder) && run({ u"init"_s, u"-q"_s, u"-b"_s, u"main"_s }, std::nullopt)
            && run({ u"fast-import"_s, u"--quiet"_s }, stream);
    }
    // Refreshes the project and waits until its result has landed.
    static void refreshed()
    {
        VLSend &model = VLSend::shared();
        model.refresh(project);
        // The key appears even when nothing was found, so this also ends for an empty result. It
        // tells a new result from an old one only while the project has no entry yet, as after the
        // reset in init().
        QTRY_VERIFY(model.versions().contains(project));
    }

    // Held by pointer so that init() can end the old home before it makes the next; paths taken
    // from it are good for one test or row only.
    std::unique_ptr<TestHome> m_home;
};

void TestSendVersions::initTestCase()
{
    m_home = std::make_unique<TestHome>();
    // Set before the first call of shared(), so the model comes into being with its book inside
    // the temporary home.
    VLSend::setFile(m_home->file(u"book.json"_s));
    VLSend::shared();
}

void TestSendVersions::init()
{
    m_home.reset(); // its end points the homes back, so it goes before the next one comes
    m_home = std::make_unique<TestHome>();
    VLSend::setFile(m_home->file(u"book.json"_s));
    // Work left from the test before must end ahead of the reset, or its late result could land in
    // the emptied model.
    QVERIFY(finishBackgroundWork(&VLSend::shared()));
    VLSend::shared().resetForTesting();
}

void TestSendVersions::cleanup()
{
    // A save still running would otherwise meet a home that the next init() takes away.
    VLSend::waitForSaves();
}

void TestSendVersions::macVersion_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("version"); // "-": none

    // The first line would need the shell to expand ${BASE}, so it is passed over and the search
    // goes on to 2.0.
    QTest::newRow("a line with $ is skipped") << u"#!/bin/sh\nVERSION=${BASE}.1\nVERSION='2.0'\n"_s << u"2.0"_s;
    QTest::newRow("plain") << u"VERSION=1.4"_s << u"1.4"_s;
    QTest::newRow("quotes and blanks trimmed") << u"VERSION= \"1.4.2\" "_s << u"1.4.2"_s;
    // Quotes are trimmed before the value is tested for emptiness, so '' counts as empty just like
    // nothing at all.
    QTest::newRow("empty value: the next line") << u"VERSION=\nVERSION=''\nVERSION=3.1\n"_s << u"3.1"_s;
    // A leading blank, an export and lower case each keep a line from matching.
    QTest::newRow("only at the line's start") << u" VERSION=1.0\nexport VERSION=2.0\nversion=3.0\n"_s << u"-"_s;
    QTest::newRow("the first line that qualifies") << u"VERSION=1.0\nVERSION=2.0\n"_s << u"1.0"_s;
    QTest::newRow("a blank inside stays") << u"VERSION=1.0 beta"_s << u"1.0 beta"_s;
    QTest::newRow("no version line") << u"make all\n"_s << u"-"_s;
}

void TestSendVersions::macVersion()
{
    QFETCH(QString, script);
    QFETCH(QString, version);
    // A string column cannot hold "no value", so "-" stands for it and is turned back here.
    QCOMPARE(VLSend::macVersion(script), version == u"-"_s ? std::nullopt : std::optional<QString>(version));
}

void TestSendVersions::phoneVersions_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("ios"); // empty: no entry
    QTest::addColumn<QString>("android");

    QTest::newRow("both") << QByteArray(R"({"проекты":{"lamp":{"ios":{"версия":"1.1"},"android":{"версия":"1.0"}}}})")
                          << u"1.1"_s << u"1.0"_s;
    // The number 2 is not converted to text: a version of the wrong type counts as missing, like
    // an empty one.
    QTest::newRow("empty and wrong-typed versions")
        << QByteArray(R"({"проекты":{"lamp":{"ios":{"версия":""},"android":{"версия":2}}}})") << QString() << QString();
    // The key "lampa" begins with "lamp", so this row fails if keys are matched by prefix.
    QTest::newRow("another project") << QByteArray(R"({"проекты":{"lampa":{"ios":{"версия":"1.1"}}}})") << QString()
                                     << QString();
    // A malformed platform costs only its own entry; the other one is still read.
    QTest::newRow("platform not an object")
        << QByteArray(R"({"проекты":{"lamp":{"ios":"1.1","android":{"версия":"2"}}}})") << QString() << u"2"_s;
    QTest::newRow("not JSON") << QByteArray("{\"проекты\":") << QString() << QString();
    QTest::newRow("top level an array") << QByteArray("[]") << QString() << QString();
}

void TestSendVersions::phoneVersions()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, ios);
    QFETCH(QString, android);
    // Starts empty and gains only the platforms with a version, so an entry with an empty string
    // in the result would fail the comparison.
    VLSend::Versions expected;
    if (!ios.isEmpty())
        expected.insert(VLDevice::Kind::iphone, ios);
    if (!android.isEmpty())
        expected.insert(VLDevice::Kind::android, android);
    QCOMPARE(VLSend::phoneVersions(data, project), expected);
}

void TestSendVersions::parseKorHistory_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("expected"); // device id, version, …

    const QByteArray older = entry("Лампа", "P1", "1.0", "2025-09-30T10:00:00Z");
    const QByteArray newer = entry("Лампа", "P1", "1.1", "2025-10-30T10:00:00Z");
    // This row and the next hold the same two entries in both orders, which shows that the date
    // decides and not the position.
    QTest::newRow("the later date, older first") << array({ older, newer }) << QStringList { u"P1"_s, u"1.1"_s };
    QTest::newRow("the later date, newer first") << array({ newer, older }) << QStringList { u"P1"_s, u"1.1"_s };
    // On a tie the position does decide: 2.1 stands after 2.0 and wins.
    QTest::newRow("equal dates: the later entry") << array(
        { entry("Лампа", "P1", "2.0", "2025-10-30T10:00:00Z"), entry("Лампа", "P1", "2.1", "2025-10-30T10:00:00Z") })
                                                  << QStringList { u"P1"_s, u"2.1"_s };
    QTest::newRow("the build suffix") << array({ entry("Лампа", "P1", "2.1", "2025-10-30T10:00:00Z", "57") })
                                      << QStringList { u"P1"_s, u"2.1 (57)"_s };
    QTest::newRow("an empty build adds nothing")
        << array({ entry("Лампа", "P1", "2.1", nullptr, "") }) << QStringList { u"P1"_s, u"2.1"_s };
    // The undated 0.9 stands last, yet loses to the dated 1.1: a missing date counts as older than
    // a real one.
    QTest::newRow("no date sorts first") << array(
        { entry("Лампа", "P1", "1.1", "2025-10-30T10:00:00Z"), entry("Лампа", "P1", "0.9", nullptr) })
                                         << QStringList { u"P1"_s, u"1.1"_s };
    // P1 keeps 1.0 although three later elements could disturb it: 9.9 belongs to an app with a
    // longer name, the numeric version 3 is dropped, and 4.0 names no device.
    QTest::newRow("per device, other apps and bad entries left out")
        << array({ entry("Лампа", "P1", "1.0", "2025-10-01T10:00:00Z"),
               entry("Лампа", "P2", "1.2", "2025-10-02T10:00:00Z"),
               entry("Лампочка", "P1", "9.9", "2025-12-01T10:00:00Z"),
               R"({"appName":"Лампа","deviceId":"P1","version":3})",
               R"({"appName":"Лампа","version":"4.0","date":"2026-01-01T00:00:00Z"})" })
        << QStringList { u"P1"_s, u"1.0"_s, u"P2"_s, u"1.2"_s };
    // Unlike an object with bad fields, which is dropped alone, a non-object element empties the
    // whole result; without it this row would give P1 its 1.1.
    QTest::newRow("an element that is no object spoils all") << array({ newer, "1" }) << QStringList();
    QTest::newRow("no array") << QByteArray(R"({"P1":"1.0"})") << QStringList();
    QTest::newRow("not JSON") << QByteArray("[{") << QStringList();
}

void TestSendVersions::parseKorHistory()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, expected);
    QCOMPARE(VLSend::parseKorHistory(data, u"Лампа"_s), pairs(expected));
}

void TestSendVersions::readVersions_data()
{
    QTest::addColumn<QString>("script"); // "-": no build.sh
    QTest::addColumn<int>("commits"); // -1: no repository
    QTest::addColumn<QString>("mac"); // "-": no Mac entry

    QTest::newRow("version and commits") << u"VERSION=1.4\n"_s << 318 << u"1.4 (318)"_s;
    QTest::newRow("commits only") << u"make\n"_s << 2 << u"(2)"_s;
    QTest::newRow("version only: no repository") << u"VERSION=\"1.4.2\"\n"_s << -1 << u"1.4.2"_s;
    // An empty string here means that the Mac entry exists with nothing in it, because there is a
    // build script. The next row's "-" means no entry, even with three commits.
    QTest::newRow("neither: an empty entry") << u"echo\n"_s << -1 << QString();
    QTest::newRow("no build script: no Mac entry") << u"-"_s << 3 << u"-"_s;
}

void TestSendVersions::readVersions()
{
    QFETCH(QString, script);
    QFETCH(int, commits);
    QFETCH(QString, mac);
    // Made for every row, since the rows without a script still need the folder for git.
    QVERIFY(QDir().mkpath(projectFile({})));
    if (script != u"-"_s)
        QVERIFY(writeFile(projectFile(u"build.sh"_s), script.toUtf8()));
    if (commits >= 0) {
        QVERIFY(git({ u"init"_s, u"-q"_s, u"-b"_s, u"main"_s }));
        // The commits in one run: each follows the one before on the branch.
        QString stream;
        for (int i = 0; i < commits; ++i)
            stream
                += u"commit refs/heads/main\ncommitter t <t@example.org> %1 +0000\ndata 1\nx\n\n"_s.arg(1700000000 + i);
        QVERIFY(git({ u"fast-import"_s, u"--quiet"_s }, stream));
    }
    // The phones' versions come from the installer app whether or not there is a build script.
    QVERIFY(writeFile(korvid(u"готовность.json"_s), R"({"проекты":{"lamp":{"ios":{"версия":"1.1.0"}}}})"));

    VLSend::Versions expected { { VLDevice::Kind::iphone, u"1.1.0"_s } };
    // An empty text is inserted too, so the comparison tells an empty Mac entry from a missing
    // one.
    if (mac != u"-"_s)
        expected.insert(VLDevice::Kind::mac, mac);
    QCOMPARE(VLSend::readVersions(project), expected);
}

void TestSendVersions::korHistoryGoesByTheAppNameOfTheReadinessFile()
{
    // Two app names, each with its own device, so the device in the result shows which name was
    // looked up.
    const QByteArray history = array({ entry("lamp", "P1", "1.0", "2025-10-01T10:00:00Z"),
        entry("Лампа", "P2", "2.0", "2025-10-01T10:00:00Z", "7") });
    QVERIFY(writeFile(korvid(u"история.json"_s), history));
    // Without the readiness file no phone has a version from the installer app.
    QCOMPARE(VLSend::readKorHistory(project), (QHash<QString, QString>()));

    // The project is listed without a name, so its key "lamp" serves as the app name and P1 is
    // found.
    QVERIFY(writeFile(korvid(u"готовность.json"_s), R"({"проекты":{"lamp":{}}})"));
    QCOMPARE(VLSend::readKorHistory(project), pairs({ u"P1"_s, u"1.0"_s }));

    // A given name replaces the key rather than adding to it: P2 appears and P1 is gone.
    QVERIFY(writeFile(korvid(u"готовность.json"_s), R"({"проекты":{"lamp":{"имя":"Лампа"}}})"));
    QCOMPARE(VLSend::readKorHistory(project), pairs({ u"P2"_s, u"2.0 (7)"_s }));
}

void TestSendVersions::refreshReplacesTheProjectsEntriesWhole()
{
    VLSend &model = VLSend::shared();
    QVERIFY(writeFile(korvid(u"готовность.json"_s), R"({"проекты":{"lamp":{"ios":{"версия":"1.1"}}}})"));
    QVERIFY(writeFile(korvid(u"история.json"_s), array({ entry("lamp", "P1", "1.0", nullptr) })));
    model.refresh(project);
    QTRY_COMPARE(model.korInstalled().value(project), pairs({ u"P1"_s, u"1.0"_s }));
    // Compared without waiting, so the versions must have landed no later than the history did.
    QCOMPARE(model.versions().value(project), (VLSend::Versions { { VLDevice::Kind::iphone, u"1.1"_s } }));

    // The history file stays, but without the readiness file it no longer counts, and with no
    // build script either both results become empty.
    QVERIFY(QFile::remove(korvid(u"готовность.json"_s)));
    model.refresh(project);
    QTRY_VERIFY(model.korInstalled().value(project).isEmpty());
    // value() is also empty for a missing key, so these checks prove that the project keeps an
    // entry, now an empty one.
    QVERIFY(model.korInstalled().contains(project));
    QVERIFY(model.versions().contains(project));
    QVERIFY(model.versions().value(project).isEmpty());
}

// git opens a pipe named .git/HEAD and waits for a writer that never comes: the refresh still
// lands at git's deadline, without the count, and the refreshes that wait hold no thread of the
// shared pool.
void TestSendVersions::aHeadThatIsAPipeEndsTheRefreshAtGitsDeadline()
{
    QVERIFY(writeFile(projectFile(u"build.sh"_s), "VERSION=1.0\n"));
    // Git accepts a folder as a repository only when it has objects, refs and HEAD, so these are
    // needed for it to get as far as opening the pipe.
    QVERIFY(QDir().mkpath(projectFile(u".git/objects"_s)));
    QVERIFY(QDir().mkpath(projectFile(u".git/refs"_s)));
    const QByteArray head = QFile::encodeName(projectFile(u".git/HEAD"_s));
    QCOMPARE(::mkfifo(head.constData(), 0600), 0);
    // Whatever the outcome, a git still waiting is let go at the end.
    const auto release = qScopeGuard([head] {
        for (int i = 0; i < 64; ++i) {
            // Without blocking, opening for writing succeeds only while some process has the pipe
            // open for reading. The open and close free a waiting git with an end of file; a
            // failed open means that no reader is left, and the loop stops.
            const int fd = ::open(head.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                break;
            ::close(fd);
            QTest::qWait(20);
        }
    });
    VLSend::setGitDeadlineForTesting(2);
    // The deadline belongs to the class and not to this test, so it would otherwise carry over
    // into the next ones.
    const auto restore = qScopeGuard([] { VLSend::setGitDeadlineForTesting(0); });

    VLSend &model = VLSend::shared();
    QElapsedTimer clock;
    clock.start();
    // More than the pool has threads: with 8 threads there are 10 refreshes, so if each held one,
    // the small job below could not start until some gave up.
    const int refreshes = QThreadPool::globalInstance()->maxThreadCount() + 2;
    for (int i = 0; i < refreshes; ++i)
        model.refresh(project);
    QTest::qWait(300); // the refreshes reach git
    // Waiting on a future would run the work on this thread: the pool is watched from the loop.
    auto started = std::make_shared<std::atomic<qint64>>(-1);
    QElapsedTimer asked;
    asked.start();
    // The timer is copied with its starting point, so the job measures how long it sat in the
    // queue.
    QThreadPool::globalInstance()->start([started, asked] { *started = asked.elapsed(); });
    // The wait is far longer than the limit checked below, so a slow start is still measured and
    // reported as a number.
    QVERIFY(QTest::qWaitFor([started] { return *started >= 0; }, 20000));
    qInfo("%d refreshes waiting in git: the shared pool started its work after %lld ms", refreshes,
        qlonglong(started->load()));
    QVERIFY2(*started < 1000, qPrintable(QString::number(started->load())));

    QTRY_VERIFY_WITH_TIMEOUT(model.versions().contains(project), 15000);
    qInfo("the first refresh landed after %lld ms", qlonglong(clock.elapsed()));
    // The version stands alone: a count would have shown as a suffix, as in "1.0 (1)".
    QCOMPARE(model.versions().value(project).value(VLDevice::Kind::mac), u"1.0"_s);
}

// The count is the project folder's own, whatever git variables this process was started with.
void TestSendVersions::gitVariablesOfThisProcessLeadNowhereElse()
{
    QVERIFY(writeFile(projectFile(u"build.sh"_s), "VERSION=1.0\n"));
    // One commit here and three in the other repository, so the suffix tells which was counted:
    // (1) is right, (3) would mean that GIT_DIR was followed.
    QVERIFY(repository(projectFile({}), 1));
    const QString other = m_home->file(u"other"_s);
    QVERIFY(repository(other, 3));
    // Set only after both repositories exist, since git puts GIT_DIR above the folder given with
    // -C and their making could be led astray.
    qputenv("GIT_DIR", QFile::encodeName(other + u"/.git"_s));
    const auto restore = qScopeGuard([] { qunsetenv("GIT_DIR"); });
    QCOMPARE(VLSend::readVersions(project).value(VLDevice::Kind::mac), u"1.0 (1)"_s);
    // The same count again by way of the model, whose refresh must shield git from the variable as
    // well.
    refreshed();
    QCOMPARE(VLSend::shared().versions().value(project).value(VLDevice::Kind::mac), u"1.0 (1)"_s);
}

void TestSendVersions::installedAndVerdict_data()
{
    QTest::addColumn<bool>("isPhone");
    // The device's records, oldest first: "method ok version" or "project:…" for another project.
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QString>("kor"); // the installer's history for P1; empty: none
    QTest::addColumn<QString>("available"); // "-": no entry at all
    QTest::addColumn<QString>("installed"); // "-": none
    QTest::addColumn<VLSend::Verdict>("verdict");

    using V = VLSend::Verdict;
    QTest::newRow("nothing known: install")
        << false << QStringList() << QString() << u"1.0"_s << u"-"_s << V::install();
    // Versions are compared for being different and not for which is higher: installed 2.0 against
    // available 1.9 is still an update.
    QTest::newRow("installed newer than available: update") << false << QStringList { u"device 1 2.0"_s } << QString()
                                                            << u"1.9"_s << u"2.0"_s << V::update(u"2.0"_s, u"1.9"_s);
    // The folder is no repository here; the "(318)" stands in the build script's own line, whose
    // inner blank is kept.
    QTest::newRow("equal: same") << false << QStringList { u"device 1 1.4 (318)"_s } << QString() << u"1.4 (318)"_s
                                 << u"1.4 (318)"_s << V::same(u"1.4 (318)"_s);
    // Writes a bare "VERSION=", which gives an entry with an empty version, while the next row has
    // no entry. In both there is nothing to offer, so what is installed stands.
    QTest::newRow("empty available: same")
        << false << QStringList { u"device 1 1.0"_s } << QString() << QString() << u"1.0"_s << V::same(u"1.0"_s);
    QTest::newRow("nothing available: same")
        << false << QStringList { u"device 1 1.0"_s } << QString() << u"-"_s << u"1.0"_s << V::same(u"1.0"_s);
    // Walking back from the newest, 6.0 is another project's, 5.0 went by another method and 3.0
    // failed, which leaves 1.2.
    QTest::newRow("failed and other records are passed over")
        << false
        << QStringList { u"device 1 1.2"_s, u"device 0 3.0"_s, u"airdrop 1 5.0"_s, u"project:lampa device 1 6.0"_s }
        << QString() << u"1.2"_s << u"1.2"_s << V::same(u"1.2"_s);
    // The newest record succeeded but names no version, so what is on the device is unknown;
    // falling back to 1.2 would claim an outdated state.
    QTest::newRow("Mac: an empty newest version stops the walk")
        << false << QStringList { u"device 1 1.2"_s, u"device 1 "_s } << QString() << u"1.3"_s << u"-"_s
        << V::install();
    // The walk stops in the same way, but a phone has a second source, the installer's history
    // with 2.0.
    QTest::newRow("phone: then the installer's version")
        << true << QStringList { u"device 1 1.2"_s, u"device 1 "_s } << u"2.0"_s << u"2.1"_s << u"2.0"_s
        << V::update(u"2.0"_s, u"2.1"_s);
    // Without that history nothing is known, although the older record equals the available 1.2.
    QTest::newRow("phone: never the older record")
        << true << QStringList { u"device 1 1.2"_s, u"device 1 "_s } << QString() << u"1.2"_s << u"-"_s << V::install();
    QTest::newRow("phone: the book before the installer")
        << true << QStringList { u"device 1 1.5"_s } << u"1.4"_s << u"1.5"_s << u"1.5"_s << V::same(u"1.5"_s);
}

void TestSendVersions::installedAndVerdict()
{
    QFETCH(bool, isPhone);
    QFETCH(QStringList, records);
    QFETCH(QString, kor);
    QFETCH(QString, available);
    QFETCH(QString, installed);
    QFETCH(VLSend::Verdict, verdict);
    const VLDevice device = isPhone ? phone : mac;
    // The files must be in place before refreshed() below, which reads them.
    if (available != u"-"_s) {
        if (isPhone)
            QVERIFY(writeFile(korvid(u"готовность.json"_s),
                R"({"проекты":{"lamp":{"ios":{"версия":")" + available.toUtf8() + R"("}}}})"));
        else
            QVERIFY(writeFile(projectFile(u"build.sh"_s), "VERSION=" + available.toUtf8() + "\n"));
    } else if (isPhone) {
        // Valid JSON that lists no project, so the phone has no available version.
        QVERIFY(writeFile(korvid(u"готовность.json"_s), "{}"));
    }
    // The entry goes under "lamp" because the readiness file gives the project no name of its own.
    // The temporary UTF-8 bytes live until the whole expression ends, long enough for entry() to
    // copy them.
    if (!kor.isEmpty())
        QVERIFY(
            writeFile(korvid(u"история.json"_s), array({ entry("lamp", "P1", kor.toUtf8().constData(), nullptr) })));
    refreshed();
    VLSend &model = VLSend::shared();
    // A copy, since the project prefix is cut off below.
    for (QString line : records) {
        VLSendRecord record;
        record.project = project;
        if (line.startsWith(u"project:"_s)) {
            // Dropping the 8 characters of "project:" turns "project:lampa" into "lampa"; the rest
            // of the line then reads like the others.
            record.project = line.section(QLatin1Char(' '), 0, 0).mid(8);
            line = line.section(QLatin1Char(' '), 1);
        }
        record.date = QDateTime::currentDateTimeUtc();
        record.name = u"Лампа"_s;
        record.method = line.section(QLatin1Char(' '), 0, 0);
        record.ok = line.section(QLatin1Char(' '), 1, 1) == u"1"_s;
        // Takes everything from the third field on, so "device 1 1.4 (318)" gives "1.4 (318)" and
        // "device 1 " gives an empty version.
        record.version = line.section(QLatin1Char(' '), 2);
        record.target = device.name;
        record.deviceId = device.id;
        // Records are noted in the table's order, which makes the last one the newest.
        model.note(record, device);
    }
    QCOMPARE(model.installed(project, device), installed == u"-"_s ? std::nullopt : std::optional<QString>(installed));
    QVERIFY(model.verdict(project, device) == verdict);
}

// No windows are needed, but the application object is: the waits above rely on its event loop.
QTEST_GUILESS_MAIN(TestSendVersions)
#include "tst_sendversions.moc"
