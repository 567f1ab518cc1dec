/*
 * Gathers from each project folder the texts, times and commits that its card is built from. scan
 * chooses the folders and files handles one: it sorts the file names into roles, builds a stamp
 * from modification times, and reads texts and runs git only when the stamp differs from the
 * cached one. A git timeout travels back through m_gitIncomplete, which files clears before the
 * git step and checks before caching. The cache and that flag have no lock, so calls on one
 * scanner must not overlap.
 */
#include "Velmora/specs/SpecsScanner.h"

#include "Velmora/core/FileTime.h"
#include "Velmora/core/Utf8.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/specs/SpecsBuilder.h"
#include "platform/Home.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// A folder's names as they are on disk, each with the composed form it is compared by.
struct Name {
    // The exact spelling in the folder; paths to open are built from this one.
    QString disk;
    // The same letter can be stored in two ways, for example Й as one character or as И with a
    // combining breve. Composing both lets the comparisons with the names below succeed.
    QString nfc;
};

// Hidden and system entries are included, so filtering is up to the caller; a folder that does not
// exist gives an empty list.
QList<Name> listing(const QString &folder)
{
    QList<Name> names;
    const QStringList entries
        = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        names.append({ entry, entry.normalized(QString::NormalizationForm_C) });
    return names;
}

// Rounds to the nearest millisecond, so 12.3456 seconds becomes 12346 ms.
std::optional<QDateTime> timeOf(double seconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// Error output is discarded, so that git's warnings do not mix with the lines that git() parses.
VLRun::Out runGit(const QString &program, const QStringList &arguments, const VLRun::Environment &environment)
{
    return VLRun::run(program, arguments, std::nullopt, 20, VLRun::defaultKept, VLRun::Errors::discarded, environment);
}

} // namespace

// An empty runner is replaced by runGit here, so run() can call m_runner without a check.
VLSpecsScanner::VLSpecsScanner(Runner runner)
    : root(Home::account() + QStringLiteral("/Projects"))
    , cardsDir(Home::account() + QStringLiteral("/Projects/tz/cards"))
    , m_runner(runner ? std::move(runner) : Runner(runGit))
{ }

QMap<QString, VLSpecFiles> VLSpecsScanner::scan(const QStringList &extra, const QMap<QString, QString> &codes)
{
    // A set, so that an extra path which is also found under the root is scanned once; this holds
    // only when both are spelled the same.
    QSet<QString> candidates;
    for (const Name &name : listing(root)) {
        if (!name.nfc.startsWith(u'.') && !name.nfc.startsWith(u'_'))
            candidates.insert(root + u'/' + name.disk);
    }
    // The "." and "_" rule above applies to names under the root only; a path that was asked for
    // is taken whatever its name.
    for (const QString &path : extra)
        candidates.insert(path);

    QMap<QString, VLSpecFiles> result;
    for (const QString &candidate : std::as_const(candidates)) {
        // Drops plain files, and also extra paths that do not exist, so being asked for does not
        // guarantee a place in the result.
        if (!QFileInfo(candidate).isDir())
            continue;
        // The map is keyed by normalised paths, hence norm here; a folder without an entry gets an
        // empty code and so no card text.
        const VLSpecFiles record = files(candidate, codes.value(VLQueueLive::norm(candidate)));
        if (!record.tz.isEmpty() || extra.contains(candidate))
            result.insert(candidate, record);
    }
    return result;
}

VLSpecFiles VLSpecsScanner::files(const QString &folder, const QString &code)
{
    const QString base = folder + u'/';
    // Only regular files (after following links) count: anything else could block a read.
    QList<Name> regular;
    for (const Name &name : listing(folder)) {
        if (QFileInfo(base + name.disk).isFile())
            regular.append(name);
    }
    auto byNfc = [](const Name &a, const Name &b) { return a.nfc < b.nfc; };
    // Fixes the order of the feedback texts and of the stamp, which would otherwise depend on how
    // the folder is listed.
    std::sort(regular.begin(), regular.end(), byNfc);

    QList<Name> tz;
    QList<Name> otzyv;
    std::optional<Name> readme;
    std::optional<Name> decisions;
    for (const Name &name : std::as_const(regular)) {
        if (name.nfc.startsWith(QStringLiteral("ТЗ")) && name.nfc.endsWith(QStringLiteral(".md")))
            tz.append(name);
        if (name.nfc.startsWith(QStringLiteral("ОТЗЫВ")) && name.nfc.endsWith(QStringLiteral(".md")))
            otzyv.append(name);
        if (name.nfc == u"DECISIONS.md")
            decisions = name;
    }
    // The order is the preference: README.md is used only when neither of the other two names is
    // present.
    for (const QString &wanted :
        { QStringLiteral("ОТКРОЙМЕНЯ.md"), QStringLiteral("ОТКРОЙ МЕНЯ.md"), QStringLiteral("README.md") }) {
        const auto found = std::find_if(
            regular.cbegin(), regular.cend(), [&wanted](const Name &name) { return name.nfc == wanted; });
        if (found != regular.cend()) {
            readme = *found;
            break;
        }
    }
    QStringList tzNames;
    for (const Name &name : std::as_const(tz))
        tzNames.append(name.nfc);
    VLSpecsBuilder::sortTzNames(tzNames);
    QList<Name> tzOrdered;
    // Only the composed names were sorted, so each is matched back to its entry to regain the disk
    // spelling. This relies on sortTzNames merely reordering: a name it altered would make find_if
    // return the end, which must not be dereferenced.
    for (const QString &nfc : std::as_const(tzNames))
        tzOrdered.append(*std::find_if(tz.cbegin(), tz.cend(), [&nfc](const Name &name) { return name.nfc == nfc; }));

    // A code that could leave the cards folder names no card.
    const bool cardNamed = !code.isEmpty() && !code.contains(u'/') && !code.contains(QChar(0));
    const QString cardPath = cardNamed ? cardsDir + u'/' + code + QStringLiteral(".txt") : QString();
    QString gitFile;
    // git appends to this log when HEAD moves, so its time shows new commits; the index stands in
    // when there is no log. Where .git is a file, as in a linked worktree, neither path exists and
    // no commits are read.
    if (QFileInfo::exists(base + QStringLiteral(".git/logs/HEAD")))
        gitFile = base + QStringLiteral(".git/logs/HEAD");
    else if (QFileInfo::exists(base + QStringLiteral(".git/index")))
        gitFile = base + QStringLiteral(".git/index");

    // The ТЗ files must come first: tzTouched below takes the newest of the first tzOrdered.size()
    // times.
    QList<Name> stamped = tzOrdered;
    if (readme)
        stamped.append(*readme);
    stamped.append(otzyv);
    if (decisions)
        stamped.append(*decisions);
    QStringList parts;
    QList<double> times;
    // The times are taken before any text is read, so a file saved during the reading has a newer
    // time at the next call and is read again. With the names in the stamp, an added, removed or
    // renamed file changes it too.
    for (const Name &name : std::as_const(stamped)) {
        times.append(mtime(base + name.disk));
        parts.append(name.nfc + u'@' + QString::number(times.last(), 'f', 9));
    }
    const double cardTime = cardPath.isEmpty() ? 0 : mtime(cardPath);
    const double gitTime = gitFile.isEmpty() ? 0 : mtime(gitFile);
    QString stamp = parts.join(u'|');
    stamp += QStringLiteral("|card@") + QString::number(cardTime, 'f', 9);
    stamp += QStringLiteral("|git@") + QString::number(gitTime, 'f', 9);

    const auto cached = m_cache.constFind(folder);
    if (cached != m_cache.constEnd() && cached->stamp == stamp)
        return cached->files;

    VLSpecFiles record;
    // The limits count bytes, not characters: 20000 bytes hold about 10000 Cyrillic letters, at
    // two bytes each.
    for (const Name &name : std::as_const(tzOrdered))
        record.tz.append({ name.nfc, read(base + name.disk, 20000) });
    if (!cardPath.isEmpty())
        record.card = read(cardPath, 8000);
    if (readme) {
        record.readmePath = base + readme->disk;
        record.readme = read(base + readme->disk, 30000);
    }
    QStringList feedback;
    for (const Name &name : std::as_const(otzyv))
        feedback.append(read(base + name.disk, 15000));
    record.otzyv = feedback.join(u'\n');
    if (decisions)
        record.decisions = read(base + decisions->disk, 30000);
    // Reset for each folder, or a timeout in an earlier one would keep this record out of the
    // cache.
    m_gitIncomplete = false;
    if (!gitFile.isEmpty())
        std::tie(record.commits, record.firstCommit) = git(folder);
    if (!tzOrdered.isEmpty())
        record.tzTouched = timeOf(*std::max_element(times.cbegin(), times.cbegin() + tzOrdered.size()));
    // Covers the readme, feedback and decision files as well; the card and git times are not in
    // this list and do not count.
    if (!times.isEmpty())
        record.touched = timeOf(*std::max_element(times.cbegin(), times.cend()));

    // A git run cut short is tried again on the next call.
    if (!m_gitIncomplete)
        m_cache.insert(folder, { stamp, record });
    return record;
}

double VLSpecsScanner::mtime(const QString &path)
{
    return VLFileTime::modified(path).value_or(0);
}

QString VLSpecsScanner::read(const QString &path, qint64 limit)
{
    const std::optional<QByteArray> bytes = SettingsFile::readPrefix(path, limit);
    if (!bytes)
        return QString();
    // Invalid bytes become U+FFFD; a character that the limit (or the file's end) cut short
    // becomes one U+FFFD at the end, however many of its bytes were read.
    QByteArrayView whole(*bytes);
    // If the limit falls after two bytes of a three-byte character, cut is 2: those bytes stay out
    // of the decoder and one U+FFFD stands for them.
    const qsizetype cut = VLUtf8::cutCharacter(whole);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(whole.chopped(cut));
    if (cut > 0)
        text += QChar::ReplacementCharacter;
    return text;
}

// Runs git twice, each time with its own deadline, so with the default runner one folder can block
// the caller for about 40 seconds.
std::pair<QList<VLSpecCommit>, std::optional<QDateTime>> VLSpecsScanner::git(const QString &folder)
{
    QList<VLSpecCommit> commits;
    const QString log
        = run({ QStringLiteral("-C"), folder, QStringLiteral("log"), QStringLiteral("--no-show-signature"),
            QStringLiteral("-n"), QStringLiteral("5"), QStringLiteral("--format=%h%x09%ct%x09%s") });
    for (const QString &line : log.split(u'\n', Qt::SkipEmptyParts)) {
        // The hash and the time contain no tab, so the first two tabs are the separators and any
        // later one belongs to the subject.
        const qsizetype first = line.indexOf(u'\t');
        const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
        if (second < 0)
            continue;
        VLSpecCommit commit;
        commit.hash = line.left(first);
        bool number = false;
        const qint64 seconds = line.mid(first + 1, second - first - 1).toLongLong(&number);
        // A time that is not a number costs only the date; the commit is still listed.
        if (number)
            commit.date = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        commit.subject = VLSpecsBuilder::clip(line.mid(second + 1), 200);
        commits.append(commit);
    }

    // "--" ends the revisions, so that a file named HEAD in the work tree leaves HEAD a revision.
    std::optional<qint64> earliest;
    const QString roots = run({ QStringLiteral("-C"), folder, QStringLiteral("log"),
        QStringLiteral("--no-show-signature"), QStringLiteral("--max-parents=0"), QStringLiteral("--format=%ct"),
        QStringLiteral("HEAD"), QStringLiteral("--") });
    for (const QString &line : roots.split(u'\n', Qt::SkipEmptyParts)) {
        bool number = false;
        const qint64 seconds = line.toLongLong(&number);
        // Joined histories have several root commits, and git's order need not put the oldest
        // first or last, so the smallest time is sought.
        if (number && (!earliest || seconds < *earliest))
            earliest = seconds;
    }
    std::optional<QDateTime> firstCommit;
    if (earliest)
        firstCommit = QDateTime::fromSecsSinceEpoch(*earliest, Qt::UTC);
    return { commits, firstCommit };
}

QString VLSpecsScanner::run(const QStringList &arguments)
{
    // The repository is the one named by -C alone: variables that would point git elsewhere go.
    static const VLRun::Environment environment {
        { QStringLiteral("GIT_DIR"), std::nullopt },
        { QStringLiteral("GIT_WORK_TREE"), std::nullopt },
        { QStringLiteral("GIT_INDEX_FILE"), std::nullopt },
        { QStringLiteral("GIT_OBJECT_DIRECTORY"), std::nullopt },
        { QStringLiteral("GIT_COMMON_DIR"), std::nullopt },
        { QStringLiteral("GIT_ALTERNATE_OBJECT_DIRECTORIES"), std::nullopt },
        { QStringLiteral("GIT_NAMESPACE"), std::nullopt },
        { QStringLiteral("GIT_OPTIONAL_LOCKS"), QStringLiteral("0") },
    };
    const VLRun::Out out = m_runner(ToolTable::path(QStringLiteral("/usr/bin/git")), arguments, environment);
    // Only ever set here, so a second run that succeeds does not hide a timeout of the first.
    if (out.timedOut)
        m_gitIncomplete = true;
    // A failure other than a timeout, such as a repository without commits, counts as an answer:
    // the empty result is cached until the stamp changes.
    if (!out.started || out.timedOut || out.code != 0)
        return QString();
    return out.text;
}
