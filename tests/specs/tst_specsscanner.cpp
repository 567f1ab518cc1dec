/*
 * Checks how a project folder on disk is read into one record of texts, readme, change times and
 * git commits. Each test builds a small folder tree under a fresh root, hands it to a scanner and
 * compares what comes back. In place of git, tests pass a runner that counts its calls, which
 * shows when the scanner answers from an earlier reading; two tests leave the runner out, one with
 * a git path that leads nowhere and one with a real repository. Modification times are set by hand
 * where they matter, since a file just written carries the current time.
 */
#include "Velmora/specs/SpecsScanner.h"

#include "Velmora/core/Graphemes.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// Creates missing parent folders and replaces old content. The file is closed when the function
// returns, so a touch() that follows is not undone by a late flush. A failed check here returns
// from this helper alone: the test is marked failed but runs on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Moves the file's modification time, as a later edit would.
void touch(const QString &path, qint64 seconds)
{
    // Access and modification time get the same whole second, so a result can be compared exactly
    // with fromSecsSinceEpoch().
    const utimbuf times { time_t(seconds), time_t(seconds) };
    QCOMPARE(utime(QFile::encodeName(path).constData(), &times), 0);
}

// A runner that counts its calls and answers like a git that prints nothing.
struct Counting {
    int calls = 0;
    bool timeOut = false;
    VLSpecsScanner::Runner runner()
    {
        // The function refers to this object instead of copying it, so a test can change timeOut
        // after the scanner is built and read calls at any point.
        return [this](const QString &, const QStringList &, const VLRun::Environment &) {
            ++calls;
            VLRun::Out out;
            // Set in both cases: a timed-out answer stands for a git that did start and was cut
            // short, not for one that is absent.
            out.started = true;
            out.code = timeOut ? 15 : 0;
            out.timedOut = timeOut;
            return out;
        };
    }
};

} // namespace

// Qt Test calls init() before each test function and again before each row of its _data function,
// so no case sees the files of another.
class TestSpecsScanner : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void folderMaterial();
    void composedNamesFindDecomposedFiles();
    void onlyRegularFiles();
    void readCutAtTheLimit_data();
    void readCutAtTheLimit();
    void cardPath_data();
    void cardPath();
    void unchangedFolderStartsNothing();
    void cutShortGitIsTriedAgain();
    void noGitNoCommits();
    void realRepository_data();
    void realRepository();
    void scanKeepsFoldersWithTz();

private:
    // Lives as long as the test object and takes all the roots with it when it is destroyed.
    QTemporaryDir m_dir;
    QString m_root;
};

void TestSpecsScanner::init()
{
    QVERIFY(m_dir.isValid());
    // The temporary directory is shared by the whole run, so a counter gives each case a root of
    // its own: Projects-1, Projects-2 and so on. Without it, files left by one row would turn up
    // in the next.
    static int run = 0;
    m_root = m_dir.path() + QStringLiteral("/Projects-") + QString::number(++run);
    QVERIFY(QDir().mkpath(m_root));
}

// One folder with competing names, written out of order, checked against a single record: which
// files are picked, in what order, and which of them count for the two times.
void TestSpecsScanner::folderMaterial()
{
    const QString app = m_root + QStringLiteral("/app");
    write(app + QStringLiteral("/ТЗ-2.md"), "два");
    write(app + QStringLiteral("/ТЗ.md"), "главное");
    write(app + QStringLiteral("/ТЗ-1.md"), "один");
    // Shares its stem with ТЗ-1.md but has another extension. It also keeps its current time, so
    // counting it would spoil both expected times below.
    write(app + QStringLiteral("/ТЗ-1.txt"), "не то");
    // Both this file and README.md exist; the expected readme is this one, so README.md is passed
    // over.
    write(app + QStringLiteral("/ОТКРОЙМЕНЯ.md"), "# Открой");
    write(app + QStringLiteral("/README.md"), "# Readme");
    // Number 2 is written before number 1, so the joined text below shows sorting by name and not
    // by creation.
    write(app + QStringLiteral("/ОТЗЫВ-2.md"), "второй");
    write(app + QStringLiteral("/ОТЗЫВ-1.md"), "первый");
    write(app + QStringLiteral("/DECISIONS.md"), "## Решение");
    // 20,001 bytes whose limit of 20,000 falls inside the last letter.
    write(app + QStringLiteral("/ТЗ-3.md"), QByteArray(19999, 'a') + QStringLiteral("ж").toUtf8());
    touch(app + QStringLiteral("/ТЗ-3.md"), 1200);
    touch(app + QStringLiteral("/ТЗ-1.md"), 1000);
    touch(app + QStringLiteral("/ТЗ.md"), 2000);
    touch(app + QStringLiteral("/ТЗ-2.md"), 1500);
    touch(app + QStringLiteral("/ОТКРОЙМЕНЯ.md"), 500);
    touch(app + QStringLiteral("/ОТЗЫВ-1.md"), 3000);
    touch(app + QStringLiteral("/ОТЗЫВ-2.md"), 100);
    touch(app + QStringLiteral("/DECISIONS.md"), 100);
    touch(app + QStringLiteral("/README.md"), 9000); // not the readme: not stamped

    Counting git;
    VLSpecsScanner scanner(git.runner());
    const VLSpecFiles files = scanner.files(app, QString());
    // The file without a number comes first, then 1, 2, 3. The last text is 19,999 letters plus
    // U+FFFD for the one byte of the two-byte letter that fits under the limit.
    const QList<VLSpecFiles::Tz> tz { { QStringLiteral("ТЗ.md"), QStringLiteral("главное") },
        { QStringLiteral("ТЗ-1.md"), QStringLiteral("один") }, { QStringLiteral("ТЗ-2.md"), QStringLiteral("два") },
        { QStringLiteral("ТЗ-3.md"), QString(19999, u'a') + QChar::ReplacementCharacter } };
    QCOMPARE(files.tz, tz);
    QCOMPARE(files.readme, QStringLiteral("# Открой"));
    QCOMPARE(files.readmePath, app + QStringLiteral("/ОТКРОЙМЕНЯ.md"));
    QCOMPARE(files.otzyv, QStringLiteral("первый\nвторой"));
    QCOMPARE(files.decisions, QStringLiteral("## Решение"));
    // The newest of the ТЗ files alone: of 2000, 1000, 1500 and 1200 the result is 2000.
    QCOMPARE(files.tzTouched, std::optional(QDateTime::fromSecsSinceEpoch(2000, Qt::UTC)));
    // The newest of all the files used: ОТЗЫВ-1.md with 3000 beats ТЗ.md with 2000, while the
    // unused README.md with 9000 does not count.
    QCOMPARE(files.touched, std::optional(QDateTime::fromSecsSinceEpoch(3000, Qt::UTC)));
    QVERIFY(files.commits.isEmpty());
    // The folder has no .git, so the runner is not called even once.
    QCOMPARE(git.calls, 0);
}

// A file name may be stored with Й split into И and a combining breve. It looks the same but
// differs in bytes, so a plain comparison with the composed name would miss it.
void TestSpecsScanner::composedNamesFindDecomposedFiles()
{
    const QString app = m_root + QStringLiteral("/app");
    const QString decomposed = QStringLiteral("ОТКРОЙМЕНЯ.md").normalized(QString::NormalizationForm_D);
    // Guards the test itself: with a name that has nothing to decompose, the rest would prove
    // nothing.
    QVERIFY(decomposed != QStringLiteral("ОТКРОЙМЕНЯ.md"));
    write(app + u'/' + decomposed, "# Открой");
    // The fallback is present on purpose: a lookup that missed the decomposed name would return
    // this text instead.
    write(app + QStringLiteral("/README.md"), "# Readme");
    VLSpecsScanner scanner(Counting().runner());
    const VLSpecFiles files = scanner.files(app, QString());
    QCOMPARE(files.readme, QStringLiteral("# Открой"));
    // The path keeps the spelling found on disk, which is what opens the file where names are
    // compared byte by byte.
    QCOMPARE(files.readmePath, app + u'/' + decomposed);
    QVERIFY(files.touched);
}

void TestSpecsScanner::readCutAtTheLimit_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString fffd(QChar::ReplacementCharacter);
    QTest::newRow("19,999 bytes: whole") << QByteArray(19999, 'a') << QString(19999, u'a');
    QTest::newRow("20,000 bytes: whole") << QByteArray(20000, 'a') << QString(20000, u'a');
    QTest::newRow("20,001 bytes: the first 20,000") << QByteArray(20001, 'a') << QString(20000, u'a');
    // 1 + 2 × 10,000 = 20,001 bytes. The first 20,000 hold the "a", 9,999 whole letters and one
    // byte of the next, which becomes the single U+FFFD.
    QTest::newRow("cut inside a two-byte letter") << "a" + QStringLiteral("ж").repeated(10000).toUtf8()
                                                  << QStringLiteral("a") + QStringLiteral("ж").repeated(9999) + fffd;
    // 6,666 × 3 = 19,998, so two bytes of the next sign are left under the limit; together they
    // give one U+FFFD, not two.
    QTest::newRow("two bytes into three")
        << QStringLiteral("€").repeated(7000).toUtf8() << QStringLiteral("€").repeated(6666) + fffd;
    // The leading "a" shifts the cut: 1 + 19,998 = 19,999, which leaves one byte of the next sign.
    QTest::newRow("one byte into three") << "a" + QStringLiteral("€").repeated(7000).toUtf8()
                                         << QStringLiteral("a") + QStringLiteral("€").repeated(6666) + fffd;
    // 1 + 4,999 × 4 = 19,997, so three of the four bytes of the last character remain, again shown
    // as one U+FFFD.
    QTest::newRow("three bytes into four") << "a" + QStringLiteral("😀").repeated(5000).toUtf8()
                                           << QStringLiteral("a") + QStringLiteral("😀").repeated(4999) + fffd;
    // 20,002 bytes, but 20,000 falls exactly after the 10,000th letter, so nothing is replaced.
    QTest::newRow("limit between letters")
        << QStringLiteral("ж").repeated(10001).toUtf8() << QStringLiteral("ж").repeated(10000);
    // Nine bytes, far below the limit: here the file itself is incomplete, and its broken end is
    // treated the same way.
    QTest::newRow("short file ending inside a letter")
        << QStringLiteral("Атлас").toUtf8().chopped(1) << QStringLiteral("Атла") + fffd;
    // The literal is split because "\xffb" would be read as one longer hex escape. The text after
    // the bad byte must survive.
    QTest::newRow("invalid byte inside") << QByteArray("a\xff"
                                                       "b")
                                         << QStringLiteral("a") + fffd + QStringLiteral("b");
}

void TestSpecsScanner::readCutAtTheLimit()
{
    // A file read up to its limit: a character cut by the limit ends the text with one U+FFFD.
    QFETCH(QByteArray, bytes);
    const QString path = m_root + QStringLiteral("/f.md");
    write(path, bytes);
    QTEST(VLSpecsScanner::read(path, 20000), "text");
}

// A fitting name is not enough: a directory and a named pipe are left out, while a symbolic link
// to a regular file is read under its own name.
void TestSpecsScanner::onlyRegularFiles()
{
    const QString app = m_root + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(app + QStringLiteral("/ТЗ-папка.md")));
    // Opening a pipe for reading blocks until someone writes to it, so the scanner has to look at
    // the kind of file before it opens it; otherwise this test would hang.
    QCOMPARE(mkfifo(QFile::encodeName(app + QStringLiteral("/ТЗ-1.md")).constData(), 0600), 0);
    write(app + QStringLiteral("/ТЗ.md"), "текст");
    QVERIFY(QFile::link(app + QStringLiteral("/ТЗ.md"), app + QStringLiteral("/ТЗ-2.md")));
    VLSpecsScanner scanner(Counting().runner());
    const QList<VLSpecFiles::Tz> tz { { QStringLiteral("ТЗ.md"), QStringLiteral("текст") },
        { QStringLiteral("ТЗ-2.md"), QStringLiteral("текст") } };
    QCOMPARE(scanner.files(app, QString()).tz, tz);
}

// The code becomes a file name in the cards folder with .txt added. Codes that cannot be a plain
// file name give an empty card.
void TestSpecsScanner::cardPath_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("card");
    QTest::newRow("code") << QStringLiteral("P7") << QStringLiteral("карта P7");
    QTest::newRow("cyrillic with space") << QStringLiteral("Вход по коду") << QStringLiteral("карта входа");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("slash") << QStringLiteral("../P7") << QString();
    QTest::newRow("nul") << QStringLiteral("P7") + QChar(0) << QString();
}

void TestSpecsScanner::cardPath()
{
    QFETCH(QString, code);
    QFETCH(QString, card);
    const QString cards = m_root + QStringLiteral("/tz/cards");
    write(cards + QStringLiteral("/P7.txt"), "карта P7");
    write(cards + QStringLiteral("/Вход по коду.txt"), "карта входа");
    // Bait for "../P7": followed literally, that code would leave the cards folder and find this
    // text.
    write(m_root + QStringLiteral("/tz/P7.txt"), "чужое");
    // Bait for the empty code, whose file name would be just ".txt".
    write(cards + QStringLiteral("/.txt"), "пустой код");
    const QString app = m_root + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(app));
    VLSpecsScanner scanner(Counting().runner());
    scanner.cardsDir = cards;
    QCOMPARE(scanner.files(app, code).card, card);
}

// A second reading of an unchanged folder is answered from the first. A new time on a text or on
// the git index makes the scanner read again and run git again.
void TestSpecsScanner::unchangedFolderStartsNothing()
{
    const QString app = m_root + QStringLiteral("/app");
    write(app + QStringLiteral("/ТЗ.md"), "первый");
    write(app + QStringLiteral("/.git/index"), "index");
    Counting git;
    VLSpecsScanner scanner(git.runner());
    const VLSpecFiles first = scanner.files(app, QString());
    // One full reading costs two git calls, so the count goes 2, 4, 6 with each change below.
    QCOMPARE(git.calls, 2);
    const VLSpecFiles again = scanner.files(app, QString());
    QCOMPARE(git.calls, 2);
    QCOMPARE(again, first);

    write(app + QStringLiteral("/ТЗ.md"), "второй");
    // Both texts are 12 bytes long, so size cannot give the change away, and two quick writes may
    // carry nearly the same time. An explicit time makes the difference certain.
    touch(app + QStringLiteral("/ТЗ.md"), 5000);
    QCOMPARE(scanner.files(app, QString()).tz.first().text, QStringLiteral("второй"));
    QCOMPARE(git.calls, 4);
    // No text changes here; the index time alone has to bring on the third reading.
    touch(app + QStringLiteral("/.git/index"), 5000);
    scanner.files(app, QString());
    QCOMPARE(git.calls, 6);
}

// A reading whose git timed out must not be kept as the answer, or the folder would stay without
// commits until something in it changed.
void TestSpecsScanner::cutShortGitIsTriedAgain()
{
    const QString app = m_root + QStringLiteral("/app");
    write(app + QStringLiteral("/.git/logs/HEAD"), "log");
    Counting git;
    git.timeOut = true;
    VLSpecsScanner scanner(git.runner());
    QVERIFY(scanner.files(app, QString()).commits.isEmpty());
    // How many calls a timed-out reading makes is left open; the later checks count from whatever
    // it was.
    const int first = git.calls;
    QVERIFY(first > 0);
    git.timeOut = false;
    scanner.files(app, QString());
    // Nothing in the folder has changed, yet both git calls are made again. This time they
    // succeed, so the next reading adds none.
    QCOMPARE(git.calls, first + 2);
    scanner.files(app, QString());
    QCOMPARE(git.calls, first + 2);
}

// With no git on the machine, the record comes without commits and nothing waits.
void TestSpecsScanner::noGitNoCommits()
{
    const QString app = m_root + QStringLiteral("/app");
    write(app + QStringLiteral("/.git/logs/HEAD"), "log");
    ToolTable::setForTesting(QStringLiteral("/usr/bin/git"), m_dir.path() + QStringLiteral("/no-such-git"));
    VLSpecsScanner scanner;
    const VLSpecFiles files = scanner.files(app, QString());
    // Put back before the checks, because a failed one returns at once and would leave the
    // replaced path to later tests. The last check confirms that the path leads to itself again.
    ToolTable::setForTesting(QStringLiteral("/usr/bin/git"), QString());
    QVERIFY(files.commits.isEmpty());
    QVERIFY(!files.firstCommit);
    QCOMPARE(ToolTable::path(QStringLiteral("/usr/bin/git")), QStringLiteral("/usr/bin/git"));
}

void TestSpecsScanner::realRepository_data()
{
    QTest::addColumn<QString>("file"); // one more file in the work tree
    QTest::newRow("plain") << QString();
    // A file whose name is also a revision must not make git's revision ambiguous.
    QTest::newRow("a file named HEAD") << QStringLiteral("HEAD");
}

// Makes two commits with known times in a real repository, then compares the scanner's commits
// with what git itself reports.
void TestSpecsScanner::realRepository()
{
    QFETCH(QString, file);
    if (!QFileInfo(QStringLiteral("/usr/bin/git")).isExecutable())
        QSKIP("git is not installed");
    const QString app = m_root + QStringLiteral("/app");
    QVERIFY(QDir().mkpath(app));
    if (!file.isEmpty())
        write(app + u'/' + file, "ref: nothing");
    // Fixed dates make the expected times known, and shutting out the user's and the system's
    // configuration keeps local settings, such as commit signing, from changing the outcome.
    const VLRun::Environment fixed {
        { QStringLiteral("GIT_COMMITTER_DATE"), QStringLiteral("@1700000000 +0000") },
        { QStringLiteral("GIT_AUTHOR_DATE"), QStringLiteral("@1700000000 +0000") },
        { QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null") },
        { QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1") },
    };
    auto git = [&](const QStringList &arguments, VLRun::Environment environment = {}) {
        // Fills in only what the caller left unset, so a single call can override one date and
        // keep the rest.
        for (auto it = fixed.cbegin(); it != fixed.cend(); ++it)
            if (!environment.contains(it.key()))
                environment.insert(it.key(), it.value());
        return VLRun::run(QStringLiteral("/usr/bin/git"), QStringList { QStringLiteral("-C"), app } + arguments,
            std::nullopt, 60, VLRun::defaultKept, VLRun::Errors::discarded, environment);
    };
    // With the configuration shut out, git has no identity to commit with, so it is given on the
    // command line.
    const QStringList who { QStringLiteral("-c"), QStringLiteral("user.name=T"), QStringLiteral("-c"),
        QStringLiteral("user.email=t@x") };
    QCOMPARE(git({ QStringLiteral("init"), QStringLiteral("-q") }).code, 0);
    write(app + QStringLiteral("/ТЗ.md"), "текст");
    QCOMPARE(git({ QStringLiteral("add"), QStringLiteral(".") }).code, 0);
    QCOMPARE(git(who
                 + QStringList { QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"),
                     QStringLiteral("Первый") })
                 .code,
        0);
    // 198 letters, a space and two more letters make 201. The shortened subject expected below
    // ends in the ellipsis right after the 198 letters, so the space before the cut word is
    // dropped too.
    const QString longSubject = QStringLiteral("ж").repeated(198) + QStringLiteral(" эё");
    QCOMPARE(VLGraphemes::count(longSubject), 201);
    // Nothing has changed since the first commit, hence --allow-empty. Only the committer date
    // moves, by 600 seconds, so the expected time shows that the scanner reports that date and not
    // the author's.
    QCOMPARE(git(who
                     + QStringList { QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                         QStringLiteral("-m"), longSubject },
                 { { QStringLiteral("GIT_COMMITTER_DATE"), QStringLiteral("@1700000600 +0000") } })
                 .code,
        0);
    // Git lists the newest commit first, so index 0 is the long subject and index 1 the first
    // commit.
    const QStringList hashes
        = git({ QStringLiteral("log"), QStringLiteral("--format=%h") }).text.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(hashes.size(), 2);

    // A variable that would point git at another repository is not passed on.
    qputenv("GIT_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/elsewhere")));
    VLSpecsScanner scanner;
    const VLSpecFiles files = scanner.files(app, QString());
    // Removed before the comparisons, since a failed one would return and leave the variable set
    // for the rest of the process.
    qunsetenv("GIT_DIR");
    const QList<VLSpecCommit> commits {
        { hashes.at(0), QStringLiteral("ж").repeated(198) + QStringLiteral("…"),
            QDateTime::fromSecsSinceEpoch(1700000600, Qt::UTC) },
        { hashes.at(1), QStringLiteral("Первый"), QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC) },
    };
    QCOMPARE(files.commits, commits);
    QCOMPARE(files.firstCommit, std::optional(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)));
}

// Under the root, only a folder with a ТЗ file is kept, and names starting with "_" or "." are
// skipped. A folder passed in by path is kept despite its underscore and lack of files, provided
// that it exists.
void TestSpecsScanner::scanKeepsFoldersWithTz()
{
    write(m_root + QStringLiteral("/with/ТЗ.md"), "т");
    write(m_root + QStringLiteral("/without/README.md"), "r");
    write(m_root + QStringLiteral("/_hidden/ТЗ.md"), "т");
    write(m_root + QStringLiteral("/.dot/ТЗ.md"), "т");
    write(m_root + QStringLiteral("/file.md"), "f");
    const QString extra = m_root + QStringLiteral("/_extra");
    QVERIFY(QDir().mkpath(extra));
    VLSpecsScanner scanner(Counting().runner());
    scanner.root = m_root;
    const QMap<QString, VLSpecFiles> found = scanner.scan({ extra, m_root + QStringLiteral("/missing") }, {});
    // QMap returns its keys sorted, and "_" comes before "w", so the extra folder is first.
    QCOMPARE(found.keys(), (QStringList { extra, m_root + QStringLiteral("/with") }));
}

QTEST_GUILESS_MAIN(TestSpecsScanner)
#include "tst_specsscanner.moc"
