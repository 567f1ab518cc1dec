/*
 * Exercises the VLLocalFiles functions on real files, links and access rights. init() gives each
 * test a new folder, make() fills it, and the results are checked through names(), which keeps the
 * order of the entries, or through errorOf(), which turns an exception into text. The trash tests
 * also look outside that folder, in the user's data folder. Several tests pass a path filter that
 * returns true for what may be touched, and check that a refusal changes nothing on disk.
 */
#include "Velmora/access/agent/LocalFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TestLocalFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void listSortsByScalarValues();
    void listFailures_data();
    void listFailures();
    void listLeavesOutDanglingLinksAndFollowsFolderLinks();
    void walkOrderAndLimits();
    void walkLeavesOutWhatTheFilterRefuses();
    void walkEntersNoFolderOnItsOwnPath();
    void walkStopsAtItsEntryBound();
    void newestIgnoresHiddenItems();
    void writeMakesParentsAndKeepsDefaultRights();
    void writeSweepsStaleTemporaries();
    void copyNeverOverwrites();
    void copyTakesTheWholeTree();
    void moveRefusesAnExistingDestination();
    void folderNeverGoesIntoItself();
    void guardSeesTheRealPlace();
    void trashMovesTheItemAway();
    void trashKeepsEveryItemWithItsPlace();
    void sha1OfText();

private:
    // The default content is a single byte, which is the size that listSortsByScalarValues()
    // expects.
    QString make(const QString &relative, const QByteArray &data = "x");
    std::unique_ptr<QTemporaryDir> m_dir;
    // Has no slash at its end, so the paths below are built by adding "/name".
    QString m_root;
};

// Makes the missing parent folders, replaces a file that is already there and returns the full
// path.
QString TestLocalFiles::make(const QString &relative, const QByteArray &data)
{
    const QString path = m_root + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(data);
    return path;
}

// Keeps order and repeats, so comparing the result also checks the sorting and how often an item
// was met.
static QStringList names(const QList<VLFileEntry> &entries)
{
    QStringList out;
    for (const VLFileEntry &entry : entries)
        out << entry.name;
    return out;
}

// Runs the call and gives its error as text: the description of a VLFilesError, or "system " and
// the number of a VLSystemFileError, such as "system 17" for EEXIST on Linux. An empty string
// means that nothing was thrown; other exception types pass through.
static QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const VLFilesError &error) {
        return error.errorDescription();
    } catch (const VLSystemFileError &error) {
        return QStringLiteral("system ") + QString::number(error.code());
    }
    return {};
}

void TestLocalFiles::init()
{
    // Assigning the new folder destroys the previous test's one together with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    m_root = m_dir->path();
}

void TestLocalFiles::listSortsByScalarValues()
{
    make(QStringLiteral("B"));
    make(QStringLiteral("a"));
    make(QStringLiteral(".hidden"));
    // "é" written decomposed sorts as the composed letter: after "z".
    make(QStringLiteral("e\u0301"));
    make(QStringLiteral("z"));
    const QList<VLFileEntry> entries = VLLocalFiles::list(m_root);
    // By code point "." is 46, "B" 66, "a" 97, "z" 122 and the composed "é" 233. Comparing the
    // name as stored would start with "e", 101, and put it before "z". The entry still carries the
    // decomposed name.
    QCOMPARE(names(entries), QStringList({ ".hidden", "B", "a", "z", QStringLiteral("e\u0301") }));
    QCOMPARE(entries.at(1).path, m_root + QStringLiteral("/B"));
    QCOMPARE(entries.at(1).size, qint64(1));
    // The time is in seconds since 1970, and 1.0e9 falls in 2001, so a zero or unset time fails
    // here.
    QVERIFY(entries.at(1).mtime > 1.0e9);
    // A trailing slash is kept as given.
    QCOMPARE(VLLocalFiles::list(m_root + QLatin1Char('/')).at(1).path, m_root + QStringLiteral("//B"));
}

void TestLocalFiles::listFailures_data()
{
    // The expected message is the prefix followed directly by the full path, so the prefixes end
    // in a space.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("missing") << "nothing"
                             << "нет папки ";
    QTest::newRow("file") << "file"
                          << "не папка: ";
    QTest::newRow("unreadable") << "locked"
                                << "нет доступа к ";
}

void TestLocalFiles::listFailures()
{
    QFETCH(QString, relative);
    QFETCH(QString, prefix);
    // All the items are made for each row; "nothing" is left out on purpose, as the missing
    // folder.
    make(QStringLiteral("file"));
    QDir(m_root).mkdir(QStringLiteral("locked"));
    ::chmod(QFile::encodeName(m_root + QStringLiteral("/locked")).constData(), 0);
    if (relative == QLatin1String("locked") && ::geteuid() == 0)
        QSKIP("root reads every folder");
    const QString path = m_root + QLatin1Char('/') + relative;
    QCOMPARE(errorOf([&] { VLLocalFiles::list(path); }), prefix + path);
}

void TestLocalFiles::listLeavesOutDanglingLinksAndFollowsFolderLinks()
{
    QDir(m_root).mkpath(QStringLiteral("real"));
    QFile::link(m_root + QStringLiteral("/gone"), m_root + QStringLiteral("/dangling"));
    QFile::link(m_root + QStringLiteral("/real"), m_root + QStringLiteral("/link"));
    const QList<VLFileEntry> entries = VLLocalFiles::list(m_root);
    // Three items lie in the folder but two are listed: a link whose target is missing is left out
    // without an error.
    QCOMPARE(names(entries), QStringList({ "link", "real" }));
    // The link reports the kind of its target.
    QVERIFY(entries.at(0).isDir);
    // Asking for the dangling link directly gives no entry, and no exception either.
    QCOMPARE(VLLocalFiles::entry(m_root + QStringLiteral("/dangling")), std::nullopt);
}

void TestLocalFiles::walkOrderAndLimits()
{
    make(QStringLiteral("a/one"));
    make(QStringLiteral("a/deep/two"));
    make(QStringLiteral("a/.git/config"));
    make(QStringLiteral("b/node_modules/x/y"));
    make(QStringLiteral("b/Photos.photoslibrary/database"));
    make(QStringLiteral(".secret/z"));
    make(QStringLiteral("c"));

    // Depth 0 lists the start folder's own items without entering any, and the hidden ".secret" is
    // left out.
    QCOMPARE(names(VLLocalFiles::walk(m_root, 0, {})), QStringList({ "a", "b", "c" }));
    // Children follow their folder directly. "Photos.photoslibrary" sorts before "node_modules"
    // because "P" is 80 and "n" is 110. The folder named in the list is shown but not entered.
    QCOMPARE(names(VLLocalFiles::walk(m_root, 1, { QStringLiteral("node_modules") })),
        QStringList({ "a", "deep", "one", "b", "Photos.photoslibrary", "node_modules", "c" }));
    // The greater depth adds "two" alone: the photo library's "database" stays out, although the
    // library isn't in the list of names.
    QCOMPARE(names(VLLocalFiles::walk(m_root, 8, { QStringLiteral("node_modules") })),
        QStringList({ "a", "deep", "two", "one", "b", "Photos.photoslibrary", "node_modules", "c" }));
    // With an empty list node_modules is entered like any other folder, and its file is met once.
    QCOMPARE(names(VLLocalFiles::walk(m_root, 8, {})).count(QStringLiteral("y")), 1);
    // A missing start folder gives an empty result here, where list() throws.
    QVERIFY(VLLocalFiles::walk(m_root + QStringLiteral("/missing"), 3, {}).isEmpty());
    // A negative depth acts as 0.
    QCOMPARE(names(VLLocalFiles::walk(m_root, -2, {})), QStringList({ "a", "b", "c" }));
}

void TestLocalFiles::walkLeavesOutWhatTheFilterRefuses()
{
    make(QStringLiteral("open/x"));
    make(QStringLiteral("closed/secret"));
    QFile::link(m_root + QStringLiteral("/closed"), m_root + QStringLiteral("/open/door"));
    // Refuses the folder by its path and the link by its name, so "secret" can be reached neither
    // directly nor through the link.
    const VLPathFilter admit = [this](const QString &path) {
        return !path.startsWith(m_root + QStringLiteral("/closed")) && !path.endsWith(QStringLiteral("/door"));
    };
    QCOMPARE(names(VLLocalFiles::walk(m_root, 8, {}, admit)), QStringList({ "open", "x" }));
    // Without the filter "secret" comes twice, once in its own folder and once through the link.
    QCOMPARE(
        names(VLLocalFiles::walk(m_root, 8, {})), QStringList({ "closed", "secret", "open", "door", "secret", "x" }));
}

void TestLocalFiles::walkEntersNoFolderOnItsOwnPath()
{
    // Links that lead back to a folder on the path being walked are listed but not entered; a
    // link to a folder elsewhere is entered as before.
    make(QStringLiteral("a/b/file"));
    make(QStringLiteral("other/x"));
    // The relative target "." is resolved from the link's own folder, so this link leads to "a"
    // itself.
    QVERIFY(QFile::link(QStringLiteral("."), m_root + QStringLiteral("/a/self")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/a"), m_root + QStringLiteral("/a/b/up")));
    QVERIFY(QFile::link(m_root, m_root + QStringLiteral("/a/b/top")));
    QVERIFY(QFile::link(m_root + QStringLiteral("/other"), m_root + QStringLiteral("/a/b/side")));
    const QList<VLFileEntry> entries = VLLocalFiles::walk(m_root, 8, {});
    // "side" leads outside the current path and is entered, which gives the first "x"; the second
    // comes from "other" itself. "top", "up" and "self" appear without children.
    QCOMPARE(names(entries), QStringList({ "a", "b", "file", "side", "x", "top", "up", "self", "other", "x" }));
    // The path is the one by which the walk came to the link, not the link's target.
    QCOMPARE(entries.at(5).path, m_root + QStringLiteral("/a/b/top"));
    QVERIFY(entries.at(5).isDir);
    // The same for the newest time, which walks the same way.
    QVERIFY(VLLocalFiles::newest(m_root, 4).has_value());
}

void TestLocalFiles::walkStopsAtItsEntryBound()
{
    // Folders each holding eight links to the next one: no loop, but the walk would meet 8 to
    // the power of its depth entries. It stops at its bound and gives what it gathered, in walk
    // order, quickly.
    const int levels = 6;
    // The links are made before the folders they point to, which symbolic links allow. The last
    // folder, c6, comes into being with the file below.
    for (int level = 0; level < levels; ++level) {
        QVERIFY(QDir(m_root).mkpath(QStringLiteral("c%1").arg(level)));
        for (int link = 0; link < 8; ++link)
            QVERIFY(QFile::link(m_root + QStringLiteral("/c%1").arg(level + 1),
                m_root + QStringLiteral("/c%1/l%2").arg(level).arg(link)));
    }
    // A full walk would give 8 + 64 + ... + 262144 = 299592 links, and "end" 262144 times more.
    // The deepest item is at depth 6, so the depth limit of 8 cuts nothing and the entry bound
    // alone ends the walk.
    make(QStringLiteral("c%1/end").arg(levels));
    QElapsedTimer clock;
    clock.start();
    const QList<VLFileEntry> entries = VLLocalFiles::walk(m_root + QStringLiteral("/c0"), 8, {});
    // The time is just printed; no assertion depends on the speed of the machine.
    qInfo("%lld entries in %lld ms", qint64(entries.size()), clock.elapsed());
    QCOMPARE(entries.size(), qsizetype(VLFiles::maxWalkEntries));
    QCOMPARE(entries.first().path, m_root + QStringLiteral("/c0/l0"));
    // The second entry lies inside the first, which shows that the walk goes down before it goes
    // on to "l1".
    QCOMPARE(entries.at(1).path, m_root + QStringLiteral("/c0/l0/l0"));
}

void TestLocalFiles::newestIgnoresHiddenItems()
{
    const QString folder = m_root + QStringLiteral("/f");
    const QString file = make(QStringLiteral("f/file"));
    const QString hidden = make(QStringLiteral("f/.hidden"));
    const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
    const QDateTime mid = QDateTime::fromSecsSinceEpoch(1500000000);
    auto touch = [](const QString &path, const QDateTime &when) {
        // Sets the access and modification times to whole seconds, so the results below can be
        // compared exactly.
        const timespec times[2] = { { when.toSecsSinceEpoch(), 0 }, { when.toSecsSinceEpoch(), 0 } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    };
    touch(file, mid);
    // A time in the future would win if hidden items were counted.
    touch(hidden, QDateTime::currentDateTime().addDays(10));
    // Making the files has set the folder's own time to now, so it is put back after that;
    // otherwise the folder itself would be the newest.
    touch(folder, old);
    QCOMPARE(VLLocalFiles::newest(folder, 1), 1500000000.0);
    // For a path that is a file, the answer is the file's own time.
    QCOMPARE(VLLocalFiles::newest(file, 1), 1500000000.0);
    QCOMPARE(VLLocalFiles::newest(m_root + QStringLiteral("/missing"), 1), std::nullopt);
}

void TestLocalFiles::writeMakesParentsAndKeepsDefaultRights()
{
    const QString path = m_root + QStringLiteral("/new/dir/file");
    // A fixed mask makes the expected rights independent of the environment: 0666 without 022 is
    // 0644. The old mask is put back because it holds for the whole process.
    const mode_t old = ::umask(022);
    VLLocalFiles::write("first", path);
    // Unlike copy(), write() replaces a file that exists.
    VLLocalFiles::write("second", path);
    ::umask(old);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("second"));
    struct stat info {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0644));
    // No temporary file stays behind.
    QCOMPARE(
        QDir(m_root + QStringLiteral("/new/dir")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList({ "file" }));
}

// A writer killed midway leaves its temporary; the next write of the same file removes it once it
// is a minute old, and touches nothing else.
void TestLocalFiles::writeSweepsStaleTemporaries()
{
    const QString folder = m_root + QStringLiteral("/w");
    // Both names are a dot, the target's name, ".tmp-" and then lowercase letters or digits. The
    // kept names each depart from the stale ones in one point: age, a capital letter, nothing
    // after the dash, another file's name, no leading dot.
    const QStringList stale { ".w.bin.tmp-1kz9q0", ".w.bin.tmp-0" };
    const QStringList kept { ".w.bin.tmp-young1", ".w.bin.tmp-Upper1", ".w.bin.tmp-", ".x.bin.tmp-1kz9q0",
        "w.bin.tmp-1kz9q0" };
    for (const QString &name : stale + kept)
        make(QStringLiteral("w/") + name);
    // A folder is left alone even when its name and age fit.
    QDir(folder).mkdir(QStringLiteral(".w.bin.tmp-dir1"));
    const timespec old[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
    for (const QString &name : stale + kept + QStringList { ".w.bin.tmp-dir1" }) {
        // This one keeps the time at which it was made, a moment ago; the others are set to 2001,
        // far more than a minute back.
        if (name != QLatin1String(".w.bin.tmp-young1"))
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder + QLatin1Char('/') + name).constData(), old, 0), 0);
    }
    VLLocalFiles::write("new", folder + QStringLiteral("/w.bin"));
    QStringList expected = kept + QStringList { ".w.bin.tmp-dir1", "w.bin" };
    // Both lists are sorted the same way, so the order in which QDir gives the names doesn't
    // matter.
    expected.sort();
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.sort();
    QCOMPARE(left, expected);
}

void TestLocalFiles::copyNeverOverwrites()
{
    const QString from = make(QStringLiteral("from"), "new");
    const QString to = make(QStringLiteral("to"), "old");
    QCOMPARE(errorOf([&] { VLLocalFiles::copy(from, to); }),
        QStringLiteral("занято: ") + to + QStringLiteral(" — копирую только на новое место"));
    QFile file(to);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    QVERIFY(QFile::exists(from));
}

void TestLocalFiles::copyTakesTheWholeTree()
{
    make(QStringLiteral("tree/a/b"), "bee");
    // The target is relative to the link's folder, so in the tree it means tree/a/b.
    QFile::link(QStringLiteral("a/b"), m_root + QStringLiteral("/tree/link"));
    VLLocalFiles::copy(m_root + QStringLiteral("/tree"), m_root + QStringLiteral("/out/copy"));
    QFile file(m_root + QStringLiteral("/out/copy/a/b"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("bee"));
    // symLinkTarget() gives an absolute path. It lies in the copy, so the link was copied with its
    // relative target and doesn't lead back to the original tree.
    QCOMPARE(
        QFileInfo(m_root + QStringLiteral("/out/copy/link")).symLinkTarget(), m_root + QStringLiteral("/out/copy/a/b"));
}

void TestLocalFiles::moveRefusesAnExistingDestination()
{
    const QString from = make(QStringLiteral("from"), "new");
    const QString to = make(QStringLiteral("to"), "old");
    // move() reports an occupied destination as a system error, where copy() has a message of its
    // own.
    QCOMPARE(errorOf([&] { VLLocalFiles::move(from, to); }), QStringLiteral("system %1").arg(EEXIST));
    // The folder "elsewhere" does not exist yet, so the move has to make it.
    VLLocalFiles::move(from, m_root + QStringLiteral("/elsewhere/moved"));
    QVERIFY(!QFile::exists(from));
    QVERIFY(QFile::exists(m_root + QStringLiteral("/elsewhere/moved")));
}

void TestLocalFiles::folderNeverGoesIntoItself()
{
    make(QStringLiteral("tree/a"));
    const QString tree = m_root + QStringLiteral("/tree");
    const QString inside = tree + QStringLiteral("/sub/copy");
    // A copy into its own source would meet its own output while it walks the tree.
    QCOMPARE(errorOf([&] { VLLocalFiles::copy(tree, inside); }),
        QStringLiteral("папку не копирую внутрь неё самой: ") + inside);
    QCOMPARE(errorOf([&] { VLLocalFiles::move(tree, inside); }),
        QStringLiteral("папку не переношу внутрь неё самой: ") + inside);
    QVERIFY(QFile::exists(tree + QStringLiteral("/a")));
    // A sibling whose name merely begins the same is fine.
    VLLocalFiles::copy(tree, tree + QStringLiteral("2"));
    QVERIFY(QFile::exists(tree + QStringLiteral("2/a")));
}

void TestLocalFiles::guardSeesTheRealPlace()
{
    QDir(m_root).mkpath(QStringLiteral("safe"));
    QDir(m_root).mkpath(QStringLiteral("vault"));
    QFile::link(m_root + QStringLiteral("/vault"), m_root + QStringLiteral("/safe/door"));
    // Judges the path after its links are resolved: safe/door/planted arrives as vault/planted.
    // Looking at the path as written would let it through, since it begins with "safe".
    const VLPathFilter guard
        = [this](const QString &real) { return !real.startsWith(m_root + QStringLiteral("/vault")); };
    QCOMPARE(errorOf([&] { VLLocalFiles::write("x", m_root + QStringLiteral("/safe/door/planted"), guard); }),
        QStringLiteral("агент отказал: путь вне дома или секрет"));
    // Neither "a" nor "b" exists yet, so the check has to hold for a path whose last parts are
    // still to be made.
    QCOMPARE(errorOf([&] { VLLocalFiles::makeFolder(m_root + QStringLiteral("/safe/door/a/b"), guard); }),
        QStringLiteral("агент отказал: путь вне дома или секрет"));
    QVERIFY(QDir(m_root + QStringLiteral("/vault")).isEmpty());
    // Reading through the door is refused as well, and a walk leaves it out.
    make(QStringLiteral("vault/secret"));
    const QString door = m_root + QStringLiteral("/safe/door");
    // For copy and move the destination is allowed and the source alone is refused, so these cases
    // test the check of the source.
    for (const std::function<void()> &call :
        std::initializer_list<std::function<void()>> {
            [&] { VLLocalFiles::list(door, guard); },
            [&] { VLLocalFiles::entry(door + QStringLiteral("/secret"), guard); },
            [&] { VLLocalFiles::open(door + QStringLiteral("/secret"), guard); },
            [&] { VLLocalFiles::newest(door, 1, guard); },
            [&] { VLLocalFiles::copy(door + QStringLiteral("/secret"), m_root + QStringLiteral("/safe/loot"), guard); },
            [&] { VLLocalFiles::move(door + QStringLiteral("/secret"), m_root + QStringLiteral("/safe/loot"), guard); },
            [&] { VLLocalFiles::trash(door + QStringLiteral("/secret"), guard); },
        })
        QCOMPARE(errorOf(call), QStringLiteral("агент отказал: путь вне дома или секрет"));
    // The walk skips a refused item instead of throwing, and "door" is the one item in "safe".
    QCOMPARE(names(VLLocalFiles::walk(m_root + QStringLiteral("/safe"), 8, {}, guard)), QStringList());
    QVERIFY(QFile::exists(m_root + QStringLiteral("/vault/secret")));
    QVERIFY(!QFile::exists(m_root + QStringLiteral("/safe/loot")));
    VLLocalFiles::makeFolder(m_root + QStringLiteral("/safe/a/b"), guard);
    // Making a folder that is already there is no error.
    VLLocalFiles::makeFolder(m_root + QStringLiteral("/safe/a/b"), guard);
    QVERIFY(QFileInfo(m_root + QStringLiteral("/safe/a/b")).isDir());
}

void TestLocalFiles::trashMovesTheItemAway()
{
    const QString path = make(QStringLiteral("doomed"));
    VLLocalFiles::trash(path);
    QVERIFY(!QFile::exists(path));
    // The desktop trash lies in XDG_DATA_HOME, or in ~/.local/share when that variable is not set.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    QVERIFY(QFile::exists(trash + QStringLiteral("/Trash/files/doomed")));
    // The item is gone by now, so a second call has to report an error; its wording is left open.
    QVERIFY(!errorOf([&] { VLLocalFiles::trash(path); }).isEmpty());
}

// Every trashed item keeps its own name in the trash and an information file that says where it
// was; the trash's folders are the owner's alone.
void TestLocalFiles::trashKeepsEveryItemWithItsPlace()
{
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))
        + QStringLiteral("/Trash");
    // Removes the whole trash folder of the current environment. The names expected below depend
    // on an empty trash: an earlier "same name" would shift the numbering.
    QDir(trash).removeRecursively();
    const QString first = make(QStringLiteral("one/same name"), "first");
    const QString second = make(QStringLiteral("two/same name"), "second");
    VLLocalFiles::trash(first);
    VLLocalFiles::trash(second);
    QCOMPARE(readFile(trash + QStringLiteral("/files/same name")), QByteArray("first"));
    // The name is taken, so the second item gets ".2", and its information file carries the same
    // changed name.
    QCOMPARE(readFile(trash + QStringLiteral("/files/same name.2")), QByteArray("second"));
    const QString info = QString::fromUtf8(readFile(trash + QStringLiteral("/info/same name.2.trashinfo")));
    // Slashes stay as they are and the space becomes "%20", so the path ends in "two/same%20name".
    // The date varies from run to run, so just its key is checked.
    QVERIFY2(info.startsWith(QStringLiteral("[Trash Info]\nPath=")
                 + QString::fromLatin1(QUrl::toPercentEncoding(second, "/")) + QStringLiteral("\nDeletionDate=")),
        qPrintable(info));
    // The empty name stands for the trash folder itself.
    for (const char *folder : { "", "/files", "/info" })
        QCOMPARE(modeOf(trash + QLatin1String(folder)), 0700);
}

void TestLocalFiles::sha1OfText()
{
    QCOMPARE(VLLocalFiles::sha1(QString()), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    // "abc" is a well-known example for SHA-1. The result is written as 40 lowercase hexadecimal
    // digits for the 20 bytes.
    QCOMPARE(VLLocalFiles::sha1(QStringLiteral("abc")), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

QTEST_GUILESS_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"
