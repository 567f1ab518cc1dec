/*
 * Judges what a folder holds from marker files and short reads of their text. The file helpers
 * answer a missing file or folder with an empty result, so the checks treat it as a marker not
 * found. read() and all() turn a file into text and text into regex captures; flutterRoot() and
 * native() build on read() to find apps, and isProject() joins all the checks into one answer. The
 * shared state is the two name tables and the pattern cache, each behind a mutex.
 */
#include "Velmora/projects/ProjectsScan.h"

#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/Utf8.h"
#include "platform/SettingsFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringDecoder>

#include <memory>

namespace {

// Limits in bytes for read(): a marker that lies beyond the limit is not seen.
constexpr qint64 fileCap = 200000;
constexpr qint64 projectFileCap = 400000;

// One lock guards both tables below. They hand out references, so a caller must hold it for as
// long as it uses the set.
QMutex &tablesLock()
{
    static QMutex lock;
    return lock;
}

// The owner's own game folders are no part of this library; hosts and tests set them.
QSet<QString> &gameFolderTable()
{
    static QSet<QString> names;
    return names;
}

QSet<QString> &notGameTable()
{
    static QSet<QString> names;
    return names;
}

// Every pattern is compiled once for the process; compiled patterns are safe to share.
std::shared_ptr<const IcuRegex> compiled(const QString &pattern)
{
    static QMutex lock;
    static QHash<QString, std::shared_ptr<const IcuRegex>> cache;
    // Held while compiling too, so two threads asking for one pattern compile it once. The slot
    // reference is good only under the lock, as a later insert can move entries; the returned
    // shared pointer stays usable after it.
    const QMutexLocker locker(&lock);
    auto &slot = cache[pattern];
    if (!slot)
        slot = std::make_shared<const IcuRegex>(pattern);
    return slot;
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool isFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList subfolders(const QString &dir)
{
    // Compared exactly, with case: "Pods" is skipped, "pods" is kept.
    static const QStringList never = { QStringLiteral("build"), QStringLiteral("node_modules"), QStringLiteral("ios"),
        QStringLiteral("android"), QStringLiteral("macos"), QStringLiteral("Pods"), QStringLiteral("lib"),
        QStringLiteral("test"), QStringLiteral("assets") };
    QStringList names = entries(dir);
    // Plain code unit order, so that the first match a caller takes does not depend on the locale.
    std::sort(names.begin(), names.end());
    QStringList kept;
    for (const QString &name : std::as_const(names))
        if (!name.startsWith(QLatin1Char('.')) && !never.contains(name) && isFolder(dir + QLatin1Char('/') + name))
            kept.append(name);
    return kept;
}

// Folds spellings of one name together: "My-Cool_App" and "mycoolapp" both give "mycoolapp".
QString nameKey(const QString &text)
{
    return text.toLower().remove(QLatin1Char('-')).remove(QLatin1Char('_'));
}

// The key must already have gone through nameKey. Either name may be the start of the other:
// manifest "notes_app" becomes "notesapp" and matches the key "notes".
bool nameMatches(const QString &manifestName, const QString &key)
{
    const QString n = nameKey(manifestName);
    return n == key || n.startsWith(key) || key.startsWith(n);
}

// A pubspec alone is not enough: a platform folder must stand beside it and its text must mention
// flutter, which leaves out plain Dart packages. The file is read last, after the cheaper
// existence tests.
bool isFlutterRoot(const QString &folder)
{
    const QString manifest = folder + QStringLiteral("/pubspec.yaml");
    return exists(manifest) && (exists(folder + QStringLiteral("/ios")) || exists(folder + QStringLiteral("/android")))
        && VLProjectsScan::read(manifest, fileCap).contains(QLatin1String("flutter"));
}

// Takes the first name that starts a line, so an indented one does not count; empty when there is
// none.
QString manifestName(const QString &root)
{
    return VLProjectsScan::all(
        QStringLiteral("(?m)^name:\\s*(\\S+)"), VLProjectsScan::read(root + QStringLiteral("/pubspec.yaml"), fileCap))
        .value(0);
}

bool matchingRoot(const QString &folder, const QString &key)
{
    if (!isFlutterRoot(folder))
        return false;
    const QString name = manifestName(folder);
    // An empty name has to be refused here, since an empty string is a prefix of every key and
    // would match any folder.
    return !name.isEmpty() && nameMatches(name, key);
}

} // namespace

// The order is the priority, and the empty first entry stands for the folder itself.
const QStringList VLProjectsScan::flutterSubs = { QString(), QStringLiteral("/app"), QStringLiteral("/mobile"),
    QStringLiteral("/flutter"), QStringLiteral("/client"), QStringLiteral("/phone"), QStringLiteral("/game") };

QSet<QString> VLProjectsScan::gameFolders()
{
    // The set is returned by value while the lock is held, so callers keep a snapshot that later
    // changes do not touch.
    const QMutexLocker locker(&tablesLock());
    return gameFolderTable();
}

QSet<QString> VLProjectsScan::notGames()
{
    const QMutexLocker locker(&tablesLock());
    return notGameTable();
}

void VLProjectsScan::setGameFoldersForTesting(const QSet<QString> &names)
{
    const QMutexLocker locker(&tablesLock());
    gameFolderTable() = names;
}

void VLProjectsScan::setNotGamesForTesting(const QSet<QString> &names)
{
    const QMutexLocker locker(&tablesLock());
    notGameTable() = names;
}

// Tries UTF-8 first, then UTF-16. An empty path, a failed read and bytes that are neither all give
// an empty string, which callers cannot tell from an empty file.
QString VLProjectsScan::read(const QString &path, qint64 limit)
{
    if (path.isEmpty())
        return QString();
    const auto bytes = SettingsFile::readPrefix(path, limit);
    if (!bytes)
        return QString();
    // A read that stopped at the limit may have cut the last character in two: its first bytes
    // are dropped before the bytes are judged as UTF-8, so that where the limit falls decides
    // nothing. QString::fromUtf8 never fails, so validity is asked of a decoder.
    QByteArrayView utf8Bytes(*bytes);
    // A file of exactly limit bytes comes here too, as its size looks the same as that of a cut
    // one.
    if (bytes->size() >= limit)
        utf8Bytes.chop(VLUtf8::cutCharacter(utf8Bytes));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(utf8Bytes);
    if (!utf8.hasError())
        return text;
    // Qt's UTF-16 decoder lets an odd last byte and lone surrogates through; both mean the bytes
    // are no UTF-16 text.
    if (bytes->size() % 2 != 0)
        return QString();
    QStringDecoder utf16(QStringDecoder::Utf16, QStringDecoder::Flag::Stateless);
    // Decodes all the bytes read, not the view trimmed above, which was shortened by UTF-8 rules.
    text = utf16.decode(*bytes);
    if (utf16.hasError())
        return QString();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A proper pair is stepped over as one character; a high or low half on its own rejects
        // the whole text.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return QString();
    }
    return text;
}

// Gives the first capture group of each match, in the order of the matches. The pattern must have
// a group: matches without one, or where it took no part, are left out.
QStringList VLProjectsScan::all(const QString &pattern, const QString &text)
{
    if (text.isEmpty())
        return {};
    const auto regex = compiled(pattern);
    QStringList found;
    for (const IcuRegex::Match &match : regex->matches(text))
        if (match.captured.size() > 1 && !match.captured.at(1).isNull())
            found.append(match.captured.at(1));
    return found;
}

QStringList VLProjectsScan::tzFiles(const QString &dir)
{
    QStringList found;
    for (const QString &name : entries(dir)) {
        // Composed for the test only. The list keeps the name as the folder spells it, so that it
        // can be joined to dir and opened.
        const QString composed = name.normalized(QString::NormalizationForm_C);
        if (composed.startsWith(QStringLiteral("ТЗ")) && composed.endsWith(QLatin1String(".md")))
            found.append(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

QString VLProjectsScan::readme(const QString &dir)
{
    for (const QString &name :
        { QStringLiteral("ОТКРОЙМЕНЯ.md"), QStringLiteral("ОТКРОЙ МЕНЯ.md"), QStringLiteral("ОТКРОЙ-МЕНЯ.md") }) {
        const QString path = dir + QLatin1Char('/') + name;
        if (exists(path))
            return path;
    }
    return QString();
}

// First takes the earliest root among the fixed subfolders, then among the other children, and
// then checks its manifest name against the folder's. For a folder "notes" whose "/app" is named
// "template", the search goes on and prefers "packages/notes_app" if its manifest name is
// "notes_app".
QString VLProjectsScan::flutterRoot(const QString &dir)
{
    QString found;
    for (const QString &sub : flutterSubs) {
        if (isFlutterRoot(dir + sub)) {
            found = dir + sub;
            break;
        }
    }
    const QStringList children = subfolders(dir);
    if (found.isEmpty()) {
        for (const QString &child : children) {
            if (isFlutterRoot(dir + QLatin1Char('/') + child)) {
                found = dir + QLatin1Char('/') + child;
                break;
            }
        }
    }
    if (found.isEmpty())
        return QString();
    // The path must not end in a slash: the last part would be empty, and every manifest name
    // would match an empty key.
    const QString key = nameKey(dir.section(QLatin1Char('/'), -1));
    const QString name = manifestName(found);
    if (!name.isEmpty() && nameMatches(name, key))
        return found;
    // The first root found carries another project's name: a root named after this folder, one
    // or two levels down, is the one meant.
    for (const QString &child : children) {
        const QString path = dir + QLatin1Char('/') + child;
        if (matchingRoot(path, key))
            return path;
        // Each child is tried before its own subfolders, and those before the next child, so a
        // match under an earlier child wins over a later child.
        for (const QString &grandchild : subfolders(path)) {
            const QString deeper = path + QLatin1Char('/') + grandchild;
            if (matchingRoot(deeper, key))
                return deeper;
        }
    }
    // No root is named after the folder, so the first one found still stands.
    return found;
}

// Collects signs from packages, scripts, Xcode projects and specs first, then decides each
// platform by itself, so one folder can have several. The result is always in the order mac, ios,
// android.
QStringList VLProjectsScan::native(const QString &dir)
{
    const QStringList top = entries(dir);
    const QString package = read(dir + QStringLiteral("/Package.swift"), fileCap)
        + read(dir + QStringLiteral("/mac/Package.swift"), fileCap);

    bool macFolder = false;
    for (const QString &name : entries(dir + QStringLiteral("/mac")))
        macFolder = macFolder || name.endsWith(QLatin1String(".swift")) || name == QLatin1String("Package.swift")
            || name == QLatin1String("Sources") || name.endsWith(QLatin1String(".xcodeproj"));

    // A top-level main.swift is enough by itself. Any other Swift file except Package.swift counts
    // only if build.sh mentions ".app", and since that answer is the same for each such file, the
    // loop stops at the first.
    bool mainFile = top.contains(QLatin1String("main.swift"));
    if (!mainFile) {
        for (const QString &name : top) {
            if (name.endsWith(QLatin1String(".swift")) && name != QLatin1String("Package.swift")) {
                mainFile = read(dir + QStringLiteral("/build.sh"), fileCap).contains(QLatin1String(".app"));
                break;
            }
        }
    }

    bool script = false;
    for (const QString &name : { QStringLiteral("build_app.sh"), QStringLiteral("build-app.sh"),
             QStringLiteral("make_app.sh"), QStringLiteral("make-app.sh") }) {
        // The script's presence is not enough; its text has to mention an app bundle.
        if (read(dir + QLatin1Char('/') + name, fileCap).contains(QLatin1String(".app"))) {
            script = true;
            break;
        }
    }

    // Texts of all Xcode projects in the folder and in its ios subfolder are joined, so one match
    // in any of them decides.
    QString project;
    for (const QString &name : top)
        if (name.endsWith(QLatin1String(".xcodeproj")))
            project += read(dir + QLatin1Char('/') + name + QStringLiteral("/project.pbxproj"), projectFileCap);
    for (const QString &name : entries(dir + QStringLiteral("/ios")))
        if (name.endsWith(QLatin1String(".xcodeproj")))
            project += read(dir + QStringLiteral("/ios/") + name + QStringLiteral("/project.pbxproj"), projectFileCap);

    const QString spec
        = read(dir + QStringLiteral("/project.yml"), fileCap) + read(dir + QStringLiteral("/ios/project.yml"), fileCap);

    // A package counts only with both an executable target and the macOS platform, so a package
    // with only library targets does not make a mac app; each of the other signs is enough alone.
    const bool mac = (package.contains(QLatin1String("executableTarget")) && package.contains(QLatin1String(".macOS")))
        || script || macFolder || mainFile || project.contains(QLatin1String("SDKROOT = macosx"))
        || spec.contains(QLatin1String("macOS"));
    const bool ios = project.contains(QLatin1String("SDKROOT = iphoneos")) || spec.contains(QLatin1String("iOS"));
    bool android = false;
    // Needs a Gradle file at one of these places; an android folder without one does not count.
    for (const QString &marker :
        { QStringLiteral("/android/settings.gradle"), QStringLiteral("/android/settings.gradle.kts"),
            QStringLiteral("/android/app/build.gradle"), QStringLiteral("/android/app/build.gradle.kts") }) {
        if (exists(dir + marker)) {
            android = true;
            break;
        }
    }

    QStringList platforms;
    if (mac)
        platforms.append(QStringLiteral("mac"));
    if (ios)
        platforms.append(QStringLiteral("ios"));
    if (android)
        platforms.append(QStringLiteral("android"));
    return platforms;
}

bool VLProjectsScan::isUnity(const QString &dir)
{
    // Both folders are required, as either name alone can occur in other kinds of project.
    return isFolder(dir + QStringLiteral("/ProjectSettings")) && isFolder(dir + QStringLiteral("/Assets"));
}

bool VLProjectsScan::isSite(const QString &dir)
{
    for (const QString &marker :
        { QStringLiteral("wrangler.toml"), QStringLiteral("wrangler.jsonc"), QStringLiteral("wrangler.json"),
            QStringLiteral("index.html"), QStringLiteral("public/index.html"), QStringLiteral("astro.config.mjs"),
            QStringLiteral("next.config.js"), QStringLiteral("next.config.mjs"), QStringLiteral("next.config.ts") })
        if (exists(dir + QLatin1Char('/') + marker))
            return true;
    return false;
}

bool VLProjectsScan::isProject(const QString &dir)
{
    // Any one sign is enough and the checks stop at the first that holds: a folder with nothing
    // but a ТЗ file is a project, and so is one whose Flutter app lies in a subfolder.
    return !tzFiles(dir).isEmpty() || !readme(dir).isEmpty() || !flutterRoot(dir).isEmpty() || !native(dir).isEmpty()
        || isUnity(dir) || isSite(dir);
}
