// Installing updates: download, checksum, unpacking, owner check, setting the old copy aside,
// restoring it, deferring busy modules, the host app last, and the one-run lock.
#include "UpdateFixture.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/operations/Updater.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"
#include "tests/support/ScriptFolder.h"
#include "tests/support/ScriptedSystem.h"
#include "tests/support/TestHome.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateFixture;
using Outcome = VLUpdater::Outcome;

Q_DECLARE_METATYPE(VLUpdater::Outcome)

namespace {

// The update source of every test, named by ORLIN_GET as a deployment would name it.
QString sourceFolder;

// A home, a private temporary folder, an owner key and an update source for one test.
class Source
{
public:
    Source()
    {
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        // No process of the machine counts as a module's, and none is ever stopped.
        ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), m_tools.script("exit 1"));
        ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), m_tools.script("exit 1"));
        VLHub::resetForTesting();
        VLUpdater::setOwnerKeyForTesting(owner.publicKey());
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QDir().mkpath(m_home.file(QStringLiteral("Applications")));
    }
    ~Source()
    {
        VLUpdater::setOwnerKeyForTesting({});
        ToolTable::resetForTesting();
        qunsetenv("TMPDIR");
    }

    QString folder() const { return sourceFolder; }
    QString base() const { return VLUpdater::base(); }
    QString apps() const { return m_home.file(QStringLiteral("Applications")); }
    QStringList dirs() const { return { apps(), m_home.file(QStringLiteral("none")) }; }
    QString home() const { return m_home.path(); }
    QString temp() const { return m_temp.path(); }
    QString rollback(const QString &app) const
    {
        return VLHub::root() + QStringLiteral("/rollback/") + app + QStringLiteral(".app");
    }

    // Builds, signs (with `key`, the owner's by default) and packs a release of the app.
    VLRelease::File release(const QString &id, const QString &app, const QString &version, const Key *key = nullptr)
    {
        const QString staging = m_home.file(QStringLiteral("staging/") + id);
        const QString bundle = makeApp(staging, app, version, QStringLiteral("1"));
        (key ? key : &owner)->signApp(bundle);
        const QString zipName = id + QStringLiteral(".zip");
        zip(bundle, folder() + QLatin1Char('/') + zipName);
        return entry(id, app, version, 1, zipName, sha256(folder() + QLatin1Char('/') + zipName));
    }

    // Nothing of the apply's work is left in the temporary folder.
    bool tidy() const { return QDir(temp()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    Key owner;

private:
    ScriptFolder m_tools;
    TestHome m_home;
    QTemporaryDir m_temp;
};

QString versionAt(const QString &app)
{
    const std::optional<QVariantMap> plist = UserDefaults::readFile(app + QStringLiteral("/Contents/Info.plist"));
    return plist ? plist->value(QStringLiteral("CFBundleShortVersionString")).toString() : QString();
}

int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A zip with the given entries: a name and its content, or "->target" for a symbolic link.
bool craftZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    archive_write_set_bytes_per_block(out, 1024 * 1024);
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const auto &[name, content] : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, name.constData());
        if (content.startsWith("->")) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink_utf8(e, content.mid(2).constData());
            archive_entry_set_perm(e, 0755);
            ok = ok && archive_write_header(out, e) == ARCHIVE_OK;
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            archive_entry_set_size(e, content.size());
            ok = ok && archive_write_header(out, e) == ARCHIVE_OK
                && archive_write_data(out, content.constData(), size_t(content.size())) == content.size();
        }
        archive_entry_free(e);
    }
    return archive_write_free(out) == ARCHIVE_OK && ok;
}

} // namespace

class TestUpdaterInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newerAppLandsAndOldGoesToRollback();
    void workFolderIsPrivate();
    void restoreThatFailsKeepsTheRollbackCopy();
    void refusedBeforeInstalling_data();
    void refusedBeforeInstalling();
    void busyModuleIsDeferred();
    void notInstalledGoesToFirstFolder();
    void failedCopyOrStartRestores_data();
    void failedCopyOrStartRestores();
    void hostLastAndKickstartedOnlyWhenRunning_data();
    void hostLastAndKickstartedOnlyWhenRunning();
    void singleRow_data();
    void singleRow();
    void startedCheck_data();
    void startedCheck();

private:
    QTemporaryDir m_source;
};

void TestUpdaterInstall::initTestCase()
{
    QVERIFY(m_source.isValid());
    sourceFolder = m_source.path();
    qputenv("ORLIN_GET", "file://" + QFile::encodeName(sourceFolder));
    QCOMPARE(VLUpdater::base(), QStringLiteral("file://") + sourceFolder);
}

void TestUpdaterInstall::newerAppLandsAndOldGoesToRollback()
{
    Source source;
    const QString installed = makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));

    const QList<QPair<QString, Outcome>> rows = VLUpdater::run(source.base(), false);
    QCOMPARE(rows,
        (QList<QPair<QString, Outcome>> {
            { QStringLiteral("Корвид"), Outcome::updated(QStringLiteral("1.0 → 2.0")) } }));
    QCOMPARE(versionAt(installed), QStringLiteral("2.0"));
    QVERIFY(VLUpdater::signedByOwner(installed));
    QCOMPARE(versionAt(source.rollback(QStringLiteral("Корвид"))), QStringLiteral("1.0"));
    QCOMPARE(modeOf(VLHub::root() + QStringLiteral("/rollback")), 0700);
    QVERIFY(source.tidy());

    // The next update replaces the rollback copy with the one it sets aside.
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("3.0")) }));
    QCOMPARE(VLUpdater::run(source.base(), false).value(0).second, Outcome::updated(QStringLiteral("2.0 → 3.0")));
    QCOMPARE(versionAt(source.rollback(QStringLiteral("Корвид"))), QStringLiteral("2.0"));
}

void TestUpdaterInstall::workFolderIsPrivate()
{
    ScriptFolder tools;
    Source source;
    const QString seen = tools.filePath(QStringLiteral("seen"));
    const QString ditto = ToolTable::path(QStringLiteral("/usr/bin/ditto"));
    // Notes the work folder, its mode and the archive's, then unpacks for real.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
        tools.script("[ \"$1\" = -x ] && stat -c '%n %a' \"$(dirname \"$3\")\" \"$3\" > '" + seen.toUtf8() + "'\nexec '"
            + ditto.toUtf8() + "' \"$@\""));
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    ScriptedSystem system;
    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return true; })
                 .kind,
        Outcome::Kind::updated);
    QFile notes(seen);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(notes.readAll());
    const QRegularExpression expected(QStringLiteral("\\A") + QRegularExpression::escape(source.temp())
        + QStringLiteral(
            "/velmora-up-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12} 700\\n.*/m.zip 600\\n\\z"));
    QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::restoreThatFailsKeepsTheRollbackCopy()
{
    ScriptFolder tools;
    Source source;
    makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    const QString ditto = ToolTable::path(QStringLiteral("/usr/bin/ditto"));
    // The copy fails after the apps folder was replaced by a file: the old app cannot go back.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
        tools.script("[ \"$1\" = -x ] && exec '" + ditto.toUtf8()
            + "' \"$@\"\nd=$(dirname \"$2\")\n"
              "mv \"$d\" \"$d.gone\" && echo file > \"$d\"\nexit 1"));
    ScriptedSystem system;
    system.runningModules.insert(QStringLiteral("korvid"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), tools.script("exit 0"));

    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return true; }),
        Outcome::failed(QStringLiteral("не смог вернуть прошлую версию — она в папке отката")));
    QCOMPARE(versionAt(source.rollback(QStringLiteral("Корвид"))), QStringLiteral("1.0"));
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::refusedBeforeInstalling_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("text");
    QTest::newRow("archive missing") << "missing"
                                     << "не скачалось";
    QTest::newRow("tampered archive") << "tampered"
                                      << "контрольная сумма не сошлась";
    QTest::newRow("digest in upper case") << "upper"
                                          << "контрольная сумма не сошлась";
    QTest::newRow("signed by another key") << "stranger"
                                           << "подпись не владельца — не ставлю";
    QTest::newRow("no app in the archive") << "no app"
                                           << "в архиве нет программы";
    QTest::newRow("not a zip") << "not zip"
                               << "архив не распаковался";
    QTest::newRow("entry climbing out") << "dotdot"
                                        << "архив не распаковался";
    QTest::newRow("absolute entry") << "absolute"
                                    << "архив не распаковался";
    QTest::newRow("link out, then a file through it") << "link"
                                                      << "архив не распаковался";
    QTest::newRow("more than 100,000 entries") << "entries"
                                               << "архив не распаковался";
}

void TestUpdaterInstall::refusedBeforeInstalling()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    Source source;
    const Key stranger;
    const QString installed = makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    VLRelease::File file = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"),
        fault == QLatin1String("stranger") ? &stranger : nullptr);
    const QString archive = source.folder() + QLatin1Char('/') + file.zip;
    const QString outside = source.home() + QStringLiteral("/escaped.txt");
    const QByteArray relative = "../../../../../../../../../.." + QFile::encodeName(outside);
    if (fault == QLatin1String("missing"))
        QVERIFY(QFile::remove(archive));
    else if (fault == QLatin1String("tampered"))
        QVERIFY(write(archive, "PK not the archive the manifest names"));
    else if (fault == QLatin1String("upper"))
        file.sha256 = file.sha256.toUpper();
    else if (fault == QLatin1String("no app"))
        QVERIFY(craftZip(archive, { { "Другое.app/Contents/Info.plist", "x" } }));
    else if (fault == QLatin1String("not zip"))
        QVERIFY(write(archive, "plain text"));
    else if (fault == QLatin1String("dotdot"))
        QVERIFY(craftZip(archive, { { "Корвид.app/a", "a" }, { relative, "out" } }));
    else if (fault == QLatin1String("absolute"))
        QVERIFY(craftZip(archive, { { QFile::encodeName(outside), "out" } }));
    else if (fault == QLatin1String("link"))
        QVERIFY(craftZip(archive,
            { { "Корвид.app/up", "->" + QFile::encodeName(source.home()) }, { "Корвид.app/up/escaped.txt", "out" } }));
    else if (fault == QLatin1String("entries")) {
        // The archive library allocates and frees per entry; without a trim threshold every
        // entry would move the heap's end twice.
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        QList<QPair<QByteArray, QByteArray>> many;
        for (int i = 0; i <= 100000; ++i)
            many << qMakePair("Корвид.app/" + QByteArray::number(i), QByteArray());
        QVERIFY(craftZip(archive, many));
    }
    if (fault != QLatin1String("upper") && fault != QLatin1String("missing") && fault != QLatin1String("tampered"))
        file.sha256 = sha256(archive);

    ScriptedSystem system;
    const Outcome outcome = VLUpdater::apply(
        file, source.base(), source.dirs(), system, VLUpdater::signedByOwner, [](const QString &) { return true; });
    QCOMPARE(outcome.text, text);
    QCOMPARE(outcome.kind, Outcome::Kind::failed);
    QCOMPARE(versionAt(installed), QStringLiteral("1.0"));
    QVERIFY(!QFileInfo::exists(source.rollback(QStringLiteral("Корвид"))));
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::busyModuleIsDeferred()
{
    Source source;
    const QString installed = makeApp(source.apps(), QStringLiteral("Зейн"), QStringLiteral("1.0"));
    const VLRelease::File file = source.release(QStringLiteral("zeyn"), QStringLiteral("Зейн"), QStringLiteral("2.0"));
    ScriptedSystem system;
    system.runningModules.insert(QStringLiteral("zeyn"));
    bool verified = false;

    QCOMPARE(VLUpdater::apply(
                 file, source.base(), source.dirs(), system, [&](const QString &) { return verified = true; },
                 [](const QString &) { return true; }),
        Outcome::deferred(QStringLiteral("Зейн ведёт задачи — обновлю в простое")));
    QVERIFY(!verified);
    QCOMPARE(versionAt(installed), QStringLiteral("1.0"));
    QVERIFY(!QFileInfo::exists(VLHub::root() + QStringLiteral("/rollback")));
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::notInstalledGoesToFirstFolder()
{
    Source source;
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    ScriptedSystem system;
    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return true; }),
        Outcome::updated(QStringLiteral("— → 2.0")));
    QCOMPARE(versionAt(source.apps() + QStringLiteral("/Корвид.app")), QStringLiteral("2.0"));
    QVERIFY(!QFileInfo::exists(source.rollback(QStringLiteral("Корвид"))));
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
}

void TestUpdaterInstall::failedCopyOrStartRestores_data()
{
    QTest::addColumn<bool>("wasInstalled");
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<bool>("wasRunning");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("opens");
    const QString copyText = QStringLiteral("не смог поставить — вернул прошлую версию");
    const QString startText = QStringLiteral("новая версия не запустилась — вернул прошлую");
    QTest::newRow("copy fails, old copy back") << true << true << false << copyText << QStringList();
    QTest::newRow("copy fails, old copy back and reopened") << true << true << true << copyText << QStringList { "" };
    QTest::newRow("start fails, old copy back and reopened")
        << true << false << true << startText << QStringList { "", "" };
    QTest::newRow("copy fails with nothing before: half copy removed")
        << false << true << false << copyText << QStringList();
}

void TestUpdaterInstall::failedCopyOrStartRestores()
{
    QFETCH(bool, wasInstalled);
    QFETCH(bool, copyFails);
    QFETCH(bool, wasRunning);
    QFETCH(QString, text);
    QFETCH(QStringList, opens);
    ScriptFolder tools; // outside the temporary folder the apply must leave tidy
    Source source;
    const QString app = source.apps() + QStringLiteral("/Корвид.app");
    if (wasInstalled)
        makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    const QString ditto = ToolTable::path(QStringLiteral("/usr/bin/ditto"));
    const QString pkilled = tools.filePath(QStringLiteral("pkill"));
    ToolTable::setForTesting(
        QStringLiteral("/usr/bin/pkill"), tools.script("echo \"$@\" >> '" + pkilled.toUtf8() + "'"));
    if (copyFails) {
        // Unpacks for real, then copies half of the app and fails.
        ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
            tools.script("[ \"$1\" = -x ] && exec '" + ditto.toUtf8()
                + "' \"$@\"\nmkdir -p \"$2/Contents\" && echo half > \"$2/Contents/half\"\nexit 1"));
    }
    ScriptedSystem system;
    if (wasRunning)
        system.runningModules.insert(QStringLiteral("korvid"));

    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return false; }),
        Outcome::failed(text));
    if (wasInstalled) {
        QCOMPARE(versionAt(app), QStringLiteral("1.0"));
        QVERIFY(!QFileInfo::exists(app + QStringLiteral("/Contents/half")));
    } else {
        QVERIFY(!QFileInfo::exists(app));
    }
    for (QString &open : opens)
        open = QStringLiteral("open ") + app;
    QCOMPARE(system.callsOf(QStringLiteral("open")), opens);
    QCOMPARE(QFileInfo::exists(pkilled), wasRunning);
    QCOMPARE(QDir(source.apps()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        wasInstalled ? QStringList { QStringLiteral("Корвид.app") } : QStringList());
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::hostLastAndKickstartedOnlyWhenRunning_data()
{
    QTest::addColumn<bool>("hostRunning");
    QTest::newRow("host running") << true;
    QTest::newRow("host not running") << false;
}

void TestUpdaterInstall::hostLastAndKickstartedOnlyWhenRunning()
{
    QFETCH(bool, hostRunning);
    ScriptFolder tools; // outside the temporary folder the apply must leave tidy
    Source source;
    const QString launchctl = tools.filePath(QStringLiteral("launchctl"));
    ToolTable::setForTesting(
        QStringLiteral("/bin/launchctl"), tools.script("echo \"$@\" >> '" + launchctl.toUtf8() + "'"));
    makeApp(source.apps(), QStringLiteral("Orlin OS"), QStringLiteral("1.0"));
    makeApp(source.apps(), QStringLiteral("Зейн"), QStringLiteral("1.0"));
    makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("os"), QStringLiteral("Orlin OS"), QStringLiteral("2.0")),
            source.release(QStringLiteral("zeyn"), QStringLiteral("Зейн"), QStringLiteral("2.0")),
            source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));
    // The machine's own processes stay out of it: pgrep answers from the test's list, and
    // nothing may be stopped.
    const QString running = tools.filePath(QStringLiteral("running"));
    QVERIFY(write(running, hostRunning ? "zeyn\norlin-os\n" : "zeyn\n"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"),
        tools.script("[ \"$1\" = -x ] && grep -qx \"$2\" '" + running.toUtf8() + "'"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), tools.script("exit 1"));

    QCOMPARE(VLUpdater::run(source.base(), false),
        (QList<QPair<QString, Outcome>> {
            { QStringLiteral("Зейн"), Outcome::deferred(QStringLiteral("Зейн ведёт задачи — обновлю в простое")) },
            { QStringLiteral("Корвид"), Outcome::updated(QStringLiteral("1.0 → 2.0")) },
            { QStringLiteral("Orlin OS"), Outcome::updated(QStringLiteral("1.0 → 2.0")) } }));
    QFile calls(launchctl);
    QCOMPARE(calls.open(QIODevice::ReadOnly), hostRunning);
    if (!hostRunning)
        return;
    QCOMPARE(QString::fromUtf8(calls.readAll()),
        hostRunning ? QStringLiteral("kickstart -k gui/%1/app.orlin.os\n").arg(::getuid()) : QString());
    QCOMPARE(versionAt(source.apps() + QStringLiteral("/Зейн.app")), QStringLiteral("1.0"));
}

void TestUpdaterInstall::singleRow_data()
{
    QTest::addColumn<QString>("source"); // "ours": the test's source with nothing newer
    QTest::addColumn<bool>("locked");
    QTest::addColumn<Outcome>("outcome");
    const Outcome offline = Outcome::failed(QStringLiteral("нет связи с сервером обновлений"));
    QTest::newRow("unreachable source") << "file:///nonexistent/source" << false << offline;
    QTest::newRow("no source at all") << "" << false << offline;
    QTest::newRow("nothing newer") << "ours" << false << Outcome::upToDate();
    QTest::newRow("another run holds the lock")
        << "ours" << true << Outcome::failed(QStringLiteral("обновление уже идёт"));
}

void TestUpdaterInstall::singleRow()
{
    QFETCH(QString, source);
    QFETCH(bool, locked);
    QFETCH(Outcome, outcome);
    Source fixture;
    makeApp(fixture.apps(), QStringLiteral("Корвид"), QStringLiteral("2.0"), QStringLiteral("1"));
    QVERIFY(publish(fixture.folder(),
        { fixture.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));
    int held = -1;
    if (locked) {
        QDir().mkpath(VLHub::root());
        held = ::open(QFile::encodeName(VLHub::root() + QStringLiteral("/update.lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(::flock(held, LOCK_EX) == 0);
    }

    QCOMPARE(VLUpdater::run(source == QLatin1String("ours") ? fixture.base() : source, false),
        (QList<QPair<QString, Outcome>> { { QStringLiteral("Вельмора"), outcome } }));
    if (held >= 0)
        ::close(held);
    if (source == QLatin1String("ours") && !locked) {
        QCOMPARE(modeOf(VLHub::root() + QStringLiteral("/update.lock")), 0600);
    }
}

void TestUpdaterInstall::startedCheck_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<int>("questions");
    QTest::newRow("not running: passes at once") << "korvid" << false << 1;
    QTest::newRow("no module: passes without asking") << "unknown" << false << 0;
    QTest::newRow("running: seen again at the first probe") << "korvid" << true << 2;
}

void TestUpdaterInstall::startedCheck()
{
    QFETCH(QString, id);
    QFETCH(bool, runningBefore);
    QFETCH(int, questions);
    ScriptedSystem system;
    if (runningBefore)
        system.runningModules.insert(id);
    const VLUpdater::Check check
        = VLUpdater::startedCheck(entry(id, QStringLiteral("K"), QStringLiteral("1"), 1), system);
    QVERIFY(check(QStringLiteral("/not/consulted.app")));
    QCOMPARE(system.callsOf(QStringLiteral("running")).size(), questions);
}

QTEST_GUILESS_MAIN(TestUpdaterInstall)
#include "tst_updaterinstall.moc"
