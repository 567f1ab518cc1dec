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
    // Redirects process-wide state (TMPDIR, the tool table, the hub, the owner key) to this test,
    // so two of these must not be alive at once. A test that needs its own scripts creates its
    // ScriptFolder before the Source, while TMPDIR still has its former value.
    Source()
    {
        // The members were built before this body runs, so none of them can have taken its place
        // from the new TMPDIR. The folder starts empty, which is what lets tidy() demand that it
        // is empty again afterwards.
        qputenv("TMPDIR", QFile::encodeName(m_temp.path()));
        // No process of the machine counts as a module's, and none is ever stopped.
        ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"), m_tools.script("exit 1"));
        // An exit status of 1 is how pgrep and pkill report that nothing matched, so code that
        // consults them sees a normal answer and not a broken tool. Tests that need another answer
        // replace the script after this constructor has run.
        ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), m_tools.script("exit 1"));
        VLHub::resetForTesting();
        // The key pair is new for each Source, so a bundle signed in an earlier test does not pass
        // the owner check of this one.
        VLUpdater::setOwnerKeyForTesting(owner.publicKey());
        // The folder is common to all tests of the class. Emptying it keeps archives and the
        // manifest of an earlier test from being offered in this one.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        QDir().mkpath(m_home.file(QStringLiteral("Applications")));
    }
    // The body runs before the members are destroyed, so the table and TMPDIR are reset while the
    // scripts and the folder they refer to still exist. Without this the next test would start
    // with paths to deleted folders.
    ~Source()
    {
        VLUpdater::setOwnerKeyForTesting({});
        ToolTable::resetForTesting();
        qunsetenv("TMPDIR");
    }

    QString folder() const { return sourceFolder; }
    // Asks the updater and does not build the address here, so the tests go through the same
    // environment variable that initTestCase sets and checks.
    QString base() const { return VLUpdater::base(); }
    QString apps() const { return m_home.file(QStringLiteral("Applications")); }
    // The second folder is not created here, so the search for an installed app has to cope with a
    // missing one. The order matters: an app that is not installed yet goes to the first.
    QStringList dirs() const { return { apps(), m_home.file(QStringLiteral("none")) }; }
    QString home() const { return m_home.path(); }
    QString temp() const { return m_temp.path(); }
    // There is one place per app name, without a version in it, so a later update has to replace
    // the copy that an earlier one left. The name is given without ".app".
    QString rollback(const QString &app) const
    {
        return VLHub::root() + QStringLiteral("/rollback/") + app + QStringLiteral(".app");
    }

    // Builds, signs (with `key`, the owner's by default) and packs a release of the app; `shape`
    // may change the bundle before it is signed.
    VLRelease::File release(const QString &id, const QString &app, const QString &version, const Key *key = nullptr,
        const std::function<void(const QString &bundle)> &shape = {})
    {
        // A test may release the same id twice, as with 2.0 and then 3.0. The old staging bundle
        // goes first so that its files do not end up in the next archive.
        const QString staging = m_home.file(QStringLiteral("staging/") + id);
        QDir(staging).removeRecursively();
        // The last argument matches the 1 given to entry below. Tests that expect nothing newer
        // pass the same value when they install their app, so that version and build both agree
        // with the manifest.
        const QString bundle = makeApp(staging, app, version, QStringLiteral("1"));
        // The change has to come before signing: made afterwards, it would break the signature,
        // and the test would meet that refusal instead of the one it is after.
        if (shape)
            shape(bundle);
        (key ? key : &owner)->signApp(bundle);
        // The archive is named after the id alone, so a second release of an id takes the place of
        // the first in the source folder.
        const QString zipName = id + QStringLiteral(".zip");
        zip(bundle, folder() + QLatin1Char('/') + zipName);
        // The digest is taken from the finished archive. A test that rewrites the archive
        // afterwards has to compute it again, unless the mismatch is what it wants to see.
        return entry(id, app, version, 1, zipName, sha256(folder() + QLatin1Char('/') + zipName));
    }

    // Nothing of the apply's work is left in the temporary folder.
    bool tidy() const { return QDir(temp()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

    // Public because it is the default signer in release(); its public half is what the updater is
    // told to accept.
    Key owner;

private:
    // Members go in reverse order: the temporary folder, the home, and last the scripts, by which
    // time the destructor body has already emptied the tool table.
    ScriptFolder m_tools;
    TestHome m_home;
    QTemporaryDir m_temp;
};

// Gives an empty string both when the property list cannot be read and when it has no version.
// Tests use the empty result as the sign that no app is there, so a missing app compares cleanly
// and needs no separate branch.
QString versionAt(const QString &app)
{
    const std::optional<QVariantMap> plist = UserDefaults::readFile(app + QStringLiteral("/Contents/Info.plist"));
    return plist ? plist->value(QStringLiteral("CFBundleShortVersionString")).toString() : QString();
}

// Looks at the path itself and not at what a link leads to. Zero stands for failure, so a name
// built from a missing path ends in "-0".
quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// An app of that version in the folder under a name of the form an interrupted install leaves:
// "." + name + ".app.velmora-" + the inode of `inodeOf` (the app's own when empty) + suffix.
QString leftover(const QString &folder, const QString &name, const QString &version, const QString &inodeOf = {},
    const QString &suffix = {})
{
    // The app is built in a side folder within the same folder, so the later rename stays on one
    // file system and keeps the inode. The number read before the rename is therefore still right
    // after it: an app with inode 812 becomes ".Корвид.app.velmora-812" and still has inode 812.
    const QString app = makeApp(folder + QStringLiteral("/.making"), name, version);
    // The leading :: is needed because the parameter of the same name hides the function here.
    const quint64 inode = ::inodeOf(inodeOf.isEmpty() ? app : inodeOf);
    const QString path
        = folder + QStringLiteral("/.") + name + QStringLiteral(".app.velmora-") + QString::number(inode) + suffix;
    QDir().rename(app, path);
    // Tests compare the complete listing of the apps folder, hidden entries included, so the side
    // folder must not stay behind.
    QDir(folder + QStringLiteral("/.making")).removeRecursively();
    return path;
}

// Covers the permission bits with set-user-ID, set-group-ID and sticky, so an unexpected special
// bit fails a comparison with 0700 too. A missing path gives -1, which equals no mode.
int modeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A zip with the given entries: a name and its content, or "->target" for a symbolic link.
bool craftZip(const QString &path, const QList<QPair<QByteArray, QByteArray>> &entries)
{
    // Entries are written through libarchive directly, because the hostile cases need names that
    // packing a folder would not produce, such as absolute paths or "..".
    archive *out = archive_write_new();
    archive_write_set_format_zip(out);
    // Large output blocks keep the number of writes low for the case with more than 100,000
    // entries.
    archive_write_set_bytes_per_block(out, 1024 * 1024);
    // Gathers the result of every step. After a failure the loop still runs and frees its entries,
    // but the && skips further writes.
    bool ok = archive_write_open_filename(out, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const auto &[name, content] : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname_utf8(e, name.constData());
        // The prefix decides the entry's type, so a regular file made here cannot have content
        // that starts with it. "->s/../.." becomes a link whose target is "s/../..".
        if (content.startsWith("->")) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink_utf8(e, content.mid(2).constData());
            archive_entry_set_perm(e, 0755);
            ok = ok && archive_write_header(out, e) == ARCHIVE_OK;
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            archive_entry_set_perm(e, 0644);
            // The size belongs in the header and so is set before the header is written. An empty
            // entry also passes the check below, since writing 0 bytes returns 0.
            archive_entry_set_size(e, content.size());
            ok = ok && archive_write_header(out, e) == ARCHIVE_OK
                && archive_write_data(out, content.constData(), size_t(content.size())) == content.size();
        }
        archive_entry_free(e);
    }
    // Freeing also closes the archive, which writes the zip's central directory, so its result
    // counts as much as the others. It stands first in the condition so that it runs even when an
    // earlier step failed.
    return archive_write_free(out) == ARCHIVE_OK && ok;
}

} // namespace

// Qt Test calls initTestCase once before the other slots, and a slot ending in _data supplies the
// rows for the test of the same name. What tests share beyond that is the source folder, which
// each Source empties for itself.
class TestUpdaterInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void newerAppLandsAndOldGoesToRollback();
    void workFolderIsPrivate();
    void restoreThatFailsKeepsThePreviousApp();
    void refusedBeforeInstalling_data();
    void refusedBeforeInstalling();
    void linksThroughLinksInsideTheBundleInstall();
    void unpackedAppMustBeTheAnnouncedOne_data();
    void unpackedAppMustBeTheAnnouncedOne();
    void interruptedInstallIsFinishedOrUndone_data();
    void interruptedInstallIsFinishedOrUndone();
    void staleWorkIsSweptUnderTheLock_data();
    void staleWorkIsSweptUnderTheLock();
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
    // Belongs to the test object so that the folder outlives every test. A Source clears its
    // contents but leaves its removal to this member.
    QTemporaryDir m_source;
};

void TestUpdaterInstall::initTestCase()
{
    QVERIFY(m_source.isValid());
    sourceFolder = m_source.path();
    // Has to be set before the first Source asks for the base address. The check that follows
    // confirms that the updater takes the value unchanged, so the tests read this folder and not a
    // server.
    qputenv("ORLIN_GET", "file://" + QFile::encodeName(sourceFolder));
    QCOMPARE(VLUpdater::base(), QStringLiteral("file://") + sourceFolder);
}

// Follows two updates in a row, because the second one meets a rollback copy that already exists.
// The versions move from 1.0 installed, to 2.0 with 1.0 kept, to 3.0 with 2.0 kept.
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
    // The kept copies are whole programs, so their folder is open to its owner alone.
    QCOMPARE(modeOf(VLHub::root() + QStringLiteral("/rollback")), 0700);
    QVERIFY(source.tidy());

    // The next update replaces the rollback copy with the one it sets aside.
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("3.0")) }));
    // value(0) gives a default row when the list is empty, so a run that reports nothing fails the
    // comparison instead of reading out of bounds.
    QCOMPARE(VLUpdater::run(source.base(), false).value(0).second, Outcome::updated(QStringLiteral("2.0 → 3.0")));
    QCOMPARE(versionAt(source.rollback(QStringLiteral("Корвид"))), QStringLiteral("2.0"));
}

// Looks at the work folder while it is in use, which cannot be done after apply returns because it
// is gone by then. A wrapper around the unpacking tool writes down names and modes at that moment
// and then hands over to the tool.
void TestUpdaterInstall::workFolderIsPrivate()
{
    ScriptFolder tools;
    Source source;
    const QString seen = tools.filePath(QStringLiteral("seen"));
    // Read before the table is changed: afterwards the lookup would give the wrapper itself, which
    // would then run itself again without end.
    const QString ditto = ToolTable::path(QStringLiteral("/usr/bin/ditto"));
    // Notes the work folder, its mode and the archive's, then unpacks for real.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
        tools.script("[ \"$1\" = -x ] && stat -c '%n %a' \"$(dirname \"$3\")\" \"$3\" > '" + seen.toUtf8() + "'\nexec '"
            + ditto.toUtf8() + "' \"$@\""));
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    ScriptedSystem system;
    // Only the kind is compared, since the wording of a successful update is checked elsewhere.
    // The start check answers true, so it cannot be the cause of a failure.
    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return true; })
                 .kind,
        Outcome::Kind::updated);
    QFile notes(seen);
    QVERIFY(notes.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(notes.readAll());
    // The two arguments of stat give two lines: the work folder with mode 700, then the archive
    // with mode 600. The archive is called m.zip there although the source offers korvid.zip. The
    // temporary path is escaped because it may hold characters with a meaning in a pattern, and
    // the anchors rule out extra lines.
    const QRegularExpression expected(QStringLiteral("\\A") + QRegularExpression::escape(source.temp())
        + QStringLiteral(
            "/velmora-up-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12} 700\\n.*/m.zip 600\\n\\z"));
    QVERIFY2(expected.match(text).hasMatch(), qPrintable(text));
    QVERIFY(source.tidy());
}

// Covers the failure of the recovery itself: the new version does not start and the old one cannot
// return to its place. The rule is that the old app survives somewhere on disk and that the
// outcome says it was not restored.
void TestUpdaterInstall::restoreThatFailsKeepsThePreviousApp()
{
    ScriptFolder tools;
    Source source;
    const QString installed = makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    const VLRelease::File file
        = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"));
    ScriptedSystem system;
    // The module counts as running, so the new version has to be opened and its start checked.
    // That check is where this test breaks the folder.
    system.runningModules.insert(QStringLiteral("korvid"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), tools.script("exit 0"));
    // The start fails after the apps folder was replaced by a file: the previous app cannot go
    // back, and must not be lost either.
    const QString gone = source.apps() + QStringLiteral(".gone");
    // Moves the apps folder away and puts a plain file in its place, so that no path below it can
    // be used any more. The trailing "&& false" reports a failed start even though both steps
    // worked.
    const auto started
        = [&](const QString &) { return QDir().rename(source.apps(), gone) && write(source.apps(), "file") && false; };

    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner, started),
        Outcome::failed(QStringLiteral("не смог вернуть прошлую версию")));
    const QStringList left = QDir(gone).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // The new app under its own name and the previous one under another: neither was deleted when
    // the way back was blocked.
    QCOMPARE(left.size(), 2);
    QCOMPARE(versionAt(gone + QStringLiteral("/Корвид.app")), QStringLiteral("2.0"));
    // The name of the set-aside copy is left open here, so it is found as the entry that is not
    // the app, whichever of the two the listing gives first.
    const QString previous = left.value(0) == QStringLiteral("Корвид.app") ? left.value(1) : left.value(0);
    QCOMPARE(versionAt(gone + QLatin1Char('/') + previous), QStringLiteral("1.0"));
    // One opening, of the new version. A restore that worked would add a second one for the old
    // app, as the row for a failed start in failedCopyOrStartRestores expects.
    QCOMPARE(system.callsOf(QStringLiteral("open")), QStringList { QStringLiteral("open ") + installed });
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
    // Only the letter case of the digest in the entry differs and the archive is intact, so this
    // row pins down that digests are compared as exact text.
    QTest::newRow("digest in upper case") << "upper"
                                          << "контрольная сумма не сошлась";
    QTest::newRow("signed by another key") << "stranger"
                                           << "подпись не владельца — не ставлю";
    // This archive unpacks without trouble but holds an app under another name, so the refusal
    // comes from the search for the expected bundle.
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
    // "s" leads back to the bundle itself, so "s/../.." leaves the folder unpacked into although
    // its text stays inside.
    QTest::newRow("link out through a link") << "link through link"
                                             << "архив не распаковался";
    // The same two links as in the row before, in the opposite order. When "s2" is read, "s" is
    // not known yet, so a check that looks only at the links met so far would let it pass.
    QTest::newRow("link out through a link given later") << "link through later link"
                                                         << "архив не распаковался";
    // The link leads to the bundle itself and the file would land inside it, yet the archive is
    // refused: an entry below a link is not accepted even when its target is harmless.
    QTest::newRow("entry inside a link") << "entry through link"
                                         << "архив не распаковался";
}

// Each row spoils one thing in an otherwise good release and expects its own message, which shows
// which step refused it. Whatever the step, the installed app, the rollback folder, the home and
// the temporary folder must look as if nothing had happened.
void TestUpdaterInstall::refusedBeforeInstalling()
{
    QFETCH(QString, fault);
    QFETCH(QString, text);
    Source source;
    const Key stranger;
    const QString installed = makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    // The stranger's release has a matching checksum and a complete signature, so the owner check
    // is the one left to refuse it.
    VLRelease::File file = source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"),
        fault == QLatin1String("stranger") ? &stranger : nullptr);
    const QString archive = source.folder() + QLatin1Char('/') + file.zip;
    const QString outside = source.home() + QStringLiteral("/escaped.txt");
    // Climbs towards the root and then names the absolute path of the outside file. Surplus ".."
    // steps at the root stay at the root, so the exact depth of the work folder does not matter.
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
    else if (fault == QLatin1String("link through link"))
        QVERIFY(craftZip(archive, { { "Корвид.app/s", "->." }, { "Корвид.app/s2", "->s/../.." } }));
    else if (fault == QLatin1String("link through later link"))
        QVERIFY(craftZip(archive, { { "Корвид.app/s2", "->s/../.." }, { "Корвид.app/s", "->." } }));
    else if (fault == QLatin1String("entry through link"))
        QVERIFY(craftZip(archive, { { "Корвид.app/s", "->." }, { "Корвид.app/s/x", "inside" } }));
    else if (fault == QLatin1String("entries")) {
        // The archive library allocates and frees per entry; without a trim threshold every
        // entry would move the heap's end twice.
        mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024);
        // Lets the heap grow in steps of 16 MiB, for the same reason as the trim threshold. Both
        // settings hold for the whole process and stay in force for the tests that follow.
        mallopt(M_TOP_PAD, 16 * 1024 * 1024);
        QList<QPair<QByteArray, QByteArray>> many;
        // The bound is inclusive, so this makes 100,001 entries, one more than the number in the
        // row's name.
        for (int i = 0; i <= 100000; ++i)
            many << qMakePair("Корвид.app/" + QByteArray::number(i), QByteArray());
        QVERIFY(craftZip(archive, many));
    }
    // A rewritten archive needs its new digest, or it would be stopped at the checksum and never
    // reach unpacking. The three exceptions are the rows where the file is gone or where the
    // mismatch is the point.
    if (fault != QLatin1String("upper") && fault != QLatin1String("missing") && fault != QLatin1String("tampered"))
        file.sha256 = sha256(archive);

    ScriptedSystem system;
    const Outcome outcome = VLUpdater::apply(
        file, source.base(), source.dirs(), system, VLUpdater::signedByOwner, [](const QString &) { return true; });
    QCOMPARE(outcome.text, text);
    QCOMPARE(outcome.kind, Outcome::Kind::failed);
    QCOMPARE(versionAt(installed), QStringLiteral("1.0"));
    // The old app is not set aside until the new one has passed the checks, so a refusal leaves no
    // rollback copy.
    QVERIFY(!QFileInfo::exists(source.rollback(QStringLiteral("Корвид"))));
    // This is the file that the climbing entry, the absolute entry and the entry behind the
    // outward link each try to create.
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(source.tidy());
}

// A framework's usual links, one leading through another, stay inside the bundle: the app
// unpacks and installs with them.
void TestUpdaterInstall::linksThroughLinksInsideTheBundleInstall()
{
    Source source;
    const QString installed = makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    const VLRelease::File file = source.release(
        QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0"), nullptr, [](const QString &bundle) {
            // Kit leads to Versions/Current/Kit, and Current leads to A, so the file reached is
            // Versions/A/Kit. This is the counterpart of the refused links: passing through
            // another link is allowed as long as the end stays within the bundle.
            const QString framework = bundle + QStringLiteral("/Contents/Frameworks/Kit.framework");
            write(framework + QStringLiteral("/Versions/A/Kit"), "kit");
            QFile::link(QStringLiteral("A"), framework + QStringLiteral("/Versions/Current"));
            QFile::link(QStringLiteral("Versions/Current/Kit"), framework + QStringLiteral("/Kit"));
        });
    ScriptedSystem system;
    QCOMPARE(VLUpdater::apply(file, source.base(), source.dirs(), system, VLUpdater::signedByOwner,
                 [](const QString &) { return true; }),
        Outcome::updated(QStringLiteral("1.0 → 2.0")));
    // Opening the outer name follows both links in the installed copy, so a link that was lost or
    // changed on the way makes this fail.
    QFile kit(installed + QStringLiteral("/Contents/Frameworks/Kit.framework/Kit"));
    QVERIFY(kit.open(QIODevice::ReadOnly));
    QCOMPARE(kit.readAll(), QByteArray("kit"));
    QVERIFY(source.tidy());
}

// The bundle in the archive must carry the announced version and, when an app is already
// installed, that app's identifier. The rows keep the signature and checksum valid, so only this
// comparison can refuse them.
void TestUpdaterInstall::unpackedAppMustBeTheAnnouncedOne_data()
{
    QTest::addColumn<bool>("wasInstalled");
    QTest::addColumn<QString>("announced"); // the manifest's version
    QTest::addColumn<QString>("inside"); // the unpacked app's version
    QTest::addColumn<QString>("identifier"); // the unpacked app's identifier
    QTest::addColumn<QString>("text"); // empty: updated
    const QString ours = QStringLiteral("app.orlin.korvid");
    const QString refused = QStringLiteral("в архиве нет программы");
    // The bundle's 1.5 is newer than the installed 1.0 and would pass as an update by itself. It
    // is refused because it is not the announced 3.0.
    QTest::newRow("older build announced as newer") << true << "3.0"
                                                    << "1.5" << ours << refused;
    QTest::newRow("another app under this name") << true << "3.0"
                                                 << "3.0"
                                                 << "app.orlin.zeyn" << refused;
    QTest::newRow("an app without identifier") << true << "3.0"
                                               << "3.0"
                                               << "" << refused;
    QTest::newRow("nothing installed, version differs") << false << "3.0"
                                                        << "2.9" << ours << refused;
    // Versions are compared by their numbers, so a missing last part counts as zero.
    QTest::newRow("2.1 is 2.1.0") << true << "2.1.0"
                                  << "2.1" << ours << "";
    // The text after the version number does not take part: "3.0 (41)" satisfies an announced 3.0.
    QTest::newRow("build suffix") << true << "3.0"
                                  << "3.0 (41)" << ours << "";
    QTest::newRow("nothing installed: no identifier to compare") << false << "3.0"
                                                                 << "3.0"
                                                                 << "app.orlin.zeyn"
                                                                 << "";
}

void TestUpdaterInstall::unpackedAppMustBeTheAnnouncedOne()
{
    QFETCH(bool, wasInstalled);
    QFETCH(QString, announced);
    QFETCH(QString, inside);
    QFETCH(QString, identifier);
    QFETCH(QString, text);
    Source source;
    const QString app = source.apps() + QStringLiteral("/Корвид.app");
    if (wasInstalled) {
        makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"), QStringLiteral("1"),
            QStringLiteral("prog"), QStringLiteral("app.orlin.korvid"));
    }
    // release() first builds the bundle with the announced version. The callback then builds it
    // again in the same place with the row's version and identifier, before signing, so the
    // manifest and the bundle disagree while the signature is good.
    const VLRelease::File file = source.release(
        QStringLiteral("korvid"), QStringLiteral("Корвид"), announced, nullptr, [&](const QString &bundle) {
            makeApp(QFileInfo(bundle).path(), QStringLiteral("Корвид"), inside, QStringLiteral("1"),
                QStringLiteral("prog"), identifier);
        });
    ScriptedSystem system;
    const Outcome outcome = VLUpdater::apply(
        file, source.base(), source.dirs(), system, VLUpdater::signedByOwner, [](const QString &) { return true; });
    if (text.isEmpty()) {
        // The outcome names the announced version and the disk holds the bundle's own: for the 2.1
        // row the text is "1.0 → 2.1.0" while the installed app says 2.1. A dash stands for the
        // old version when there was none.
        QCOMPARE(outcome,
            Outcome::updated(
                (wasInstalled ? QStringLiteral("1.0") : QStringLiteral("—")) + QStringLiteral(" → ") + announced));
        QCOMPARE(versionAt(app), inside);
    } else {
        QCOMPARE(outcome, Outcome::failed(text));
        QCOMPARE(versionAt(app), wasInstalled ? QStringLiteral("1.0") : QString());
        QVERIFY(!QFileInfo::exists(source.rollback(QStringLiteral("Корвид"))));
    }
    // Hidden entries are listed too, so a staged copy forgotten beside the app would show up here.
    QCOMPARE(QDir(source.apps()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        wasInstalled || text.isEmpty() ? QStringList { QStringLiteral("Корвид.app") } : QStringList());
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::interruptedInstallIsFinishedOrUndone_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<Outcome>("outcome");
    const Outcome updated = Outcome::updated(QStringLiteral("1.0 → 2.0"));
    QTest::newRow("copy beside the app cut short") << "copying" << updated;
    // The new version is already in place, so nothing is left to install and the run reports that
    // all is up to date, although it still has to put the old app away.
    QTest::newRow("swapped in, previous app still beside it") << "swapped" << Outcome::upToDate();
    QTest::newRow("previous app taken out, new one not yet in") << "between" << updated;
    QTest::newRow("removal of a leftover cut short") << "removing" << updated;
}

// A run finds what an install ended by a kill left beside the app: it finishes a swap that
// happened and undoes one that did not, then updates as usual.
void TestUpdaterInstall::interruptedInstallIsFinishedOrUndone()
{
    QFETCH(QString, state);
    QFETCH(Outcome, outcome);
    Source source;
    const QString app = source.apps() + QStringLiteral("/Корвид.app");
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));
    if (state == QLatin1String("copying")) {
        makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
        // A staged copy carries the inode of the app it is meant to replace. If app 812 is still
        // in its place, a neighbour named "-812" is an unfinished copy and can be thrown away.
        const QString staged = source.apps() + QStringLiteral("/.Корвид.app.velmora-") + QString::number(inodeOf(app));
        QVERIFY(write(staged + QStringLiteral("/Contents/half"), "half"));
    } else if (state == QLatin1String("swapped")) {
        makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("2.0"), QStringLiteral("1"));
        // Here the number is the leftover's own inode: the app that had it now sits under the
        // staged name, so the swap took place. What remains is to move this old app to the
        // rollback folder.
        leftover(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
    } else if (state == QLatin1String("between")) {
        // In this state the app's own place is empty. The old app waits under its inode with the
        // "-prev" suffix, and the new one beside it bears the same number without the suffix,
        // which ties the two together.
        const QString previous
            = leftover(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"), {}, QStringLiteral("-prev"));
        leftover(source.apps(), QStringLiteral("Корвид"), QStringLiteral("2.0"), previous);
    } else {
        makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("1.0"));
        // No app called "gone-1" is in the manifest, so this shows that the cleaning goes by the
        // form of the name and not by the list of known apps.
        QVERIFY(write(source.apps() + QStringLiteral("/.gone-1.app.velmora-0/Contents/MacOS/prog"), "half gone"));
    }

    // A run that changed nothing gives a single row under the product's name, while an update
    // gives a row under the app's name.
    QCOMPARE(VLUpdater::run(source.base(), false),
        (QList<QPair<QString, Outcome>> {
            { outcome.kind == Outcome::Kind::upToDate ? QStringLiteral("Вельмора") : QStringLiteral("Корвид"),
                outcome } }));
    QCOMPARE(QDir(source.apps()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { QStringLiteral("Корвид.app") });
    QCOMPARE(versionAt(app), QStringLiteral("2.0"));
    // All four states end with 1.0 kept. In the swapped state no update follows, so that copy can
    // only come from finishing the interrupted install.
    QCOMPARE(versionAt(source.rollback(QStringLiteral("Корвид"))), QStringLiteral("1.0"));
    QVERIFY(source.tidy());
}

void TestUpdaterInstall::staleWorkIsSweptUnderTheLock_data()
{
    QTest::addColumn<bool>("locked");
    QTest::newRow("the next run sweeps") << false;
    QTest::newRow("a run that finds the lock taken touches nothing") << true;
}

// Work folders and manifest downloads of updates that were ended before they could clean up
// go when the next update takes the lock; a link among them goes without what it leads to.
void TestUpdaterInstall::staleWorkIsSweptUnderTheLock()
{
    QFETCH(bool, locked);
    Source source;
    // The installed app equals the release, so the run has nothing to install and any change in
    // the temporary folder comes from the sweep.
    makeApp(source.apps(), QStringLiteral("Корвид"), QStringLiteral("2.0"), QStringLiteral("1"));
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));
    const QString temp = source.temp();
    const QString outside = source.home() + QStringLiteral("/kept/file");
    QVERIFY(write(temp + QStringLiteral("/velmora-up-0C2A/m.zip"), QByteArray(64 * 1024, 'z')));
    QVERIFY(write(temp + QStringLiteral("/velmora-up-0C2A/x/Корвид.app/Contents/Info.plist"), "half"));
    QVERIFY(write(temp + QStringLiteral("/velmora-latest-77D1.json"), "{\"format\":"));
    QVERIFY(write(outside, "kept"));
    // The link's name has the form of a work folder, but it leads to a folder outside. The sweep
    // must remove the link itself and not descend through it.
    QVERIFY(QFile::link(QFileInfo(outside).path(), temp + QStringLiteral("/velmora-up-link")));
    // A neighbour without the updater's prefixes has to survive, since the temporary folder is
    // shared with other programs.
    QVERIFY(write(temp + QStringLiteral("/someone-else/file"), "kept"));
    int held = -1;
    if (locked) {
        QDir().mkpath(VLHub::root());
        // A flock belongs to the opened file and not to the process, so this descriptor blocks the
        // updater's own attempt even within the same process. That is how the test can play the
        // part of another run.
        held = ::open(QFile::encodeName(VLHub::root() + QStringLiteral("/update.lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(::flock(held, LOCK_EX) == 0);
    }

    const Outcome outcome = VLUpdater::run(source.base(), false).value(0).second;
    // Closing the descriptor gives up the lock. It comes before the comparisons, because a failed
    // one returns from the test at once and would leave the lock held.
    if (held >= 0)
        ::close(held);
    QCOMPARE(outcome, locked ? Outcome::failed(QStringLiteral("обновление уже идёт")) : Outcome::upToDate());
    // The order matters, as the listing is sorted by name: "someone-else", then "velmora-latest",
    // then the two "velmora-up" entries.
    QStringList expected { QStringLiteral("someone-else") };
    if (locked)
        expected << QStringLiteral("velmora-latest-77D1.json") << QStringLiteral("velmora-up-0C2A")
                 << QStringLiteral("velmora-up-link");
    QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name), expected);
    QVERIFY(QFileInfo::exists(outside));
}

void TestUpdaterInstall::busyModuleIsDeferred()
{
    Source source;
    const QString installed = makeApp(source.apps(), QStringLiteral("Зейн"), QStringLiteral("1.0"));
    const VLRelease::File file = source.release(QStringLiteral("zeyn"), QStringLiteral("Зейн"), QStringLiteral("2.0"));
    ScriptedSystem system;
    system.runningModules.insert(QStringLiteral("zeyn"));
    // Set by the owner check passed to apply. It has to stay false, which shows that the busy
    // module is noticed before the bundle is verified or anything is set aside.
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
    // The module was not running before, so the updater installs it and does not start it.
    QVERIFY(system.callsOf(QStringLiteral("open")).isEmpty());
}

// Separates failures before the swap from failures after it. A failed copy must not disturb a
// running app, while a failed start comes after the app was stopped and so needs it put back and
// opened again.
void TestUpdaterInstall::failedCopyOrStartRestores_data()
{
    QTest::addColumn<bool>("wasInstalled");
    QTest::addColumn<bool>("copyFails");
    QTest::addColumn<bool>("wasRunning");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("opens");
    const QString copyText = QStringLiteral("не смог поставить — вернул прошлую версию");
    const QString startText = QStringLiteral("новая версия не запустилась — вернул прошлую");
    QTest::newRow("copy fails, old copy stays") << true << true << false << copyText << QStringList();
    QTest::newRow("copy fails, the running app is neither stopped nor reopened")
        << true << true << true << copyText << QStringList();
    // The app's path is not known until the test has its Source, so these entries only fix the
    // number of openings: one for the new version and one for the restored app. The test fills in
    // the text.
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
    // The tool's path is taken before the table may be changed below, because the failing script
    // still needs it for unpacking.
    const QString ditto = ToolTable::path(QStringLiteral("/usr/bin/ditto"));
    const QString pkilled = tools.filePath(QStringLiteral("pkill"));
    // The script leaves a file as soon as it is called, so the existence of that file tells later
    // whether the updater tried to stop the app.
    ToolTable::setForTesting(
        QStringLiteral("/usr/bin/pkill"), tools.script("echo \"$@\" >> '" + pkilled.toUtf8() + "'"));
    // With -x the exec replaces the shell, so the lines after it run only for a copy, where the
    // second argument is the destination. The updater then faces a half-written bundle and an exit
    // status of 1.
    if (copyFails) {
        // Unpacks for real, then copies half of the app and fails.
        ToolTable::setForTesting(QStringLiteral("/usr/bin/ditto"),
            tools.script("[ \"$1\" = -x ] && exec '" + ditto.toUtf8()
                + "' \"$@\"\nmkdir -p \"$2/Contents\" && echo half > \"$2/Contents/half\"\nexit 1"));
    }
    ScriptedSystem system;
    if (wasRunning)
        system.runningModules.insert(QStringLiteral("korvid"));

    // The start check answers false in every row. The rows with a failing copy still expect the
    // copy's message, so the apply must have given up before the start.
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
    // The app is stopped only once the new copy is complete: the row with a running app and a
    // failing copy must leave no trace of pkill.
    QCOMPARE(QFileInfo::exists(pkilled), wasRunning && !copyFails);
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

// Goes through run without a scripted system, so the processes are seen through the replaced
// command-line tools. It checks the order of the rows, the deferral of a busy module within a
// larger run, and the restart of the host.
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
    // The host is published first on purpose, while the expected rows have it last. The updater
    // itself must move it there and cannot rely on the order of the manifest.
    QVERIFY(publish(source.folder(),
        { source.release(QStringLiteral("os"), QStringLiteral("Orlin OS"), QStringLiteral("2.0")),
            source.release(QStringLiteral("zeyn"), QStringLiteral("Зейн"), QStringLiteral("2.0")),
            source.release(QStringLiteral("korvid"), QStringLiteral("Корвид"), QStringLiteral("2.0")) }));
    // The machine's own processes stay out of it: pgrep answers from the test's list, and
    // nothing may be stopped.
    const QString running = tools.filePath(QStringLiteral("running"));
    // The host's process is called "orlin-os", unlike its id and its app name. The module zeyn is
    // listed in both rows, so it is deferred whether or not the host runs.
    QVERIFY(write(running, hostRunning ? "zeyn\norlin-os\n" : "zeyn\n"));
    // Answers only the exact-name form of pgrep, and grep compares whole lines, so a name that is
    // merely part of another does not count as running.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pgrep"),
        tools.script("[ \"$1\" = -x ] && grep -qx \"$2\" '" + running.toUtf8() + "'"));
    ToolTable::setForTesting(QStringLiteral("/usr/bin/pkill"), tools.script("exit 1"));

    QCOMPARE(VLUpdater::run(source.base(), false),
        (QList<QPair<QString, Outcome>> {
            { QStringLiteral("Зейн"), Outcome::deferred(QStringLiteral("Зейн ведёт задачи — обновлю в простое")) },
            { QStringLiteral("Корвид"), Outcome::updated(QStringLiteral("1.0 → 2.0")) },
            { QStringLiteral("Orlin OS"), Outcome::updated(QStringLiteral("1.0 → 2.0")) } }));
    QFile calls(launchctl);
    // The script creates this file on its first call, so being able to open it means that
    // launchctl was used at least once.
    QCOMPARE(calls.open(QIODevice::ReadOnly), hostRunning);
    if (!hostRunning)
        return;
    // The whole content is compared, so a second call or different arguments would fail. For user
    // 1000 the line is "kickstart -k gui/1000/app.orlin.os".
    QCOMPARE(QString::fromUtf8(calls.readAll()),
        hostRunning ? QStringLiteral("kickstart -k gui/%1/app.orlin.os\n").arg(::getuid()) : QString());
    QCOMPARE(versionAt(source.apps() + QStringLiteral("/Зейн.app")), QStringLiteral("1.0"));
}

// Outcomes that concern the run as a whole, and not one app, come as exactly one row under the
// product's name.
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
    // Named differently from elsewhere because "source" is the column with the address to use.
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
    // In the locked row the test made the lock file itself, so its mode would say nothing about
    // the updater. Here the updater created it.
    if (source == QLatin1String("ours") && !locked) {
        QCOMPARE(modeOf(VLHub::root() + QStringLiteral("/update.lock")), 0600);
    }
}

// The last column counts how often the system was asked whether the module runs, over both making
// the check and calling it.
void TestUpdaterInstall::startedCheck_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("runningBefore");
    QTest::addColumn<int>("questions");
    QTest::newRow("not running: passes at once") << "korvid" << false << 1;
    QTest::newRow("no module: passes without asking") << "unknown" << false << 0;
    // One question notes that the module ran before the update and the second finds it running
    // again.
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
    // The check is made first and called later, so that it can remember whether the module was
    // running before the update stopped it.
    const VLUpdater::Check check
        = VLUpdater::startedCheck(entry(id, QStringLiteral("K"), QStringLiteral("1"), 1), system);
    // The path leads nowhere, so the answer has to come from the system's list of running modules
    // and not from the bundle.
    QVERIFY(check(QStringLiteral("/not/consulted.app")));
    QCOMPARE(system.callsOf(QStringLiteral("running")).size(), questions);
}

QTEST_GUILESS_MAIN(TestUpdaterInstall)
#include "tst_updaterinstall.moc"
