/*
 * Works out from a project folder's files what it holds: names in two languages, platforms,
 * version, store identifiers, kind and icon. inspect() leads: it finds the spec files, the readme
 * and the Flutter folder first, searches the build files with regular expressions, and then asks
 * names() for the names. names() offers candidates from many places to a NameSearch, where the
 * first in each language wins, so moving a source up or down can change a project's name. The kind
 * is settled after the platforms and the title are known, because it is derived from them.
 */
#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"
#include "Velmora/lab/QueueLive.h"
#include "Velmora/projects/ProjectsScan.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>

namespace {

// Limits handed to read(): fileCap for manifests and build files, stringsCap for strings tables,
// headingCap where only a title near the top is wanted.
constexpr qint64 fileCap = 200000;
constexpr qint64 stringsCap = 20000;
constexpr qint64 headingCap = 4000;

// Ё and ё are listed apart because they lie outside the А-я range in Unicode; without them a text
// whose only Cyrillic letter is "ё" would count as English.
const IcuRegex &cyrillic()
{
    static const IcuRegex regex(QStringLiteral("[А-Яа-яЁё]"));
    return regex;
}

bool hasCyrillic(const QString &text)
{
    return cyrillic().contains(text);
}

// value(0) gives an empty string when there is no match, so callers test for emptiness instead of
// an optional.
QString first(const QString &pattern, const QString &text)
{
    return VLProjectsScan::all(pattern, text).value(0);
}

// The second loop stops at begin, so a text made up only of the given characters ends as an empty
// string and the two indexes never cross.
QString trimmed(const QString &text, const QString &characters)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && characters.contains(text.at(begin)))
        ++begin;
    while (end > begin && characters.contains(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Narrower than QString::trimmed(): line breaks and no-break spaces stay.
QString trimmedSpaces(const QString &text)
{
    return trimmed(text, QStringLiteral(" \t"));
}

// Every space-separated word with its first letter in upper case and the rest in lower case.
QString capitalised(const QString &text)
{
    // Empty pieces are kept, so doubled spaces survive the join: "my  GAME" becomes "My  Game".
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

// Judges the first code point, not the first QChar, so a letter stored as a surrogate pair is not
// tested by half. A digit or a quote is not upper case, so a text that opens with one fails.
bool startsUpper(const QString &text)
{
    const QString firstCharacter = VLGraphemes::cut(text, 1);
    if (firstCharacter.isEmpty())
        return false;
    const char32_t code = firstCharacter.toUcs4().value(0);
    return QChar::isUpper(code);
}

qsizetype wordCount(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
}

// Holds one name per language while candidates are offered in order of preference. put() takes
// missing and unusable candidates too and drops them, so callers need not check first.
struct NameSearch {
    std::optional<QString> ru;
    std::optional<QString> en;

    // The first candidate of each language wins: one with a Cyrillic letter is the Russian name,
    // any other the English one.
    void put(const std::optional<QString> &candidate)
    {
        const auto text = VLProjectsScan::clean(candidate);
        if (!text)
            return;
        // A second Cyrillic candidate is dropped, not moved into the English slot.
        if (hasCyrillic(*text)) {
            if (!ru)
                ru = text;
        } else if (!en) {
            en = text;
        }
    }

    bool complete() const { return ru && en; }
};

// A key's quoted value at the start of a line of a strings table, after the line's own blanks. A
// line's blanks stay within it: were they to run on over the blank lines below, as \s does, every
// one of many blank lines would start a search over all the rest. The first match is the same,
// since a key after blank lines is also at the start of its own line. Every repetition keeps what
// it took (a blank is no quote, "=" or key), in an atomic group, and [\s] is \s read without a
// state for every blank.
QString stringsValue(const QString &key, const QString &text)
{
    // The key goes into the pattern as it is, so it must hold no regular expression signs. The
    // key's quotes are optional: both CFBundleName = "Chess" and "CFBundleName" = "Chess" give
    // Chess. An empty value does not match, as at least one character is required.
    return first(QStringLiteral(R"re((?m)^(?>[^\S\n\x{0B}\f\r\x{85}\x{2028}\x{2029}]*)"?)re") + key
            + QStringLiteral(R"re("?(?>[\s]*)=(?>[\s]*)"((?>[^"]+))")re"),
        text);
}

// The display name goes first; the bundle name is searched for only when the former is missing or
// empty.
QString stringsName(const QString &path)
{
    const QString text = VLProjectsScan::read(path, stringsCap);
    const QString display = stringsValue(QStringLiteral("CFBundleDisplayName"), text);
    return display.isEmpty() ? stringsValue(QStringLiteral("CFBundleName"), text) : display;
}

std::optional<QString> listingText(
    const std::optional<QJsonObject> &listing, const char *language, const char *fallback, const char *key)
{
    if (!listing)
        return std::nullopt;
    QJsonValue entry = listing->value(QLatin1String(language));
    // The fallback language is tried only when the first key is absent. An entry that is there but
    // is not an object yields nothing, without a second try.
    if (entry.isUndefined())
        entry = listing->value(QLatin1String(fallback));
    if (!entry.isObject())
        return std::nullopt;
    const QJsonValue text = entry.toObject().value(QLatin1String(key));
    return text.isString() ? std::optional<QString>(text.toString()) : std::nullopt;
}

std::optional<QString> finalClean(std::optional<QString> name)
{
    if (!name)
        return name;
    // Matches "P" in Latin or Cyrillic with one to three digits, along with brackets and blanks
    // around it. "Chess (P12)" becomes "Chess " here and "Chess" after the trim below.
    static const IcuRegex number(QStringLiteral("\\s*\\(?\\b[PП]\\d{1,3}\\b\\)?\\s*"));
    static const IcuRegex device(QStringLiteral("\\s+(Phone|Mobile)$"));
    // remove() changes the string in place, which is why the parameter is taken by value: the
    // caller's name stays as it was.
    QString text = name->remove(QStringLiteral(" by Orlin"));
    text = number.replaceAll(text, QStringLiteral(" "));
    text = device.replaceAll(text, QString());
    text = trimmedSpaces(text);
    // A name that was nothing but a number, such as "P12", counts as missing, so inspect() can
    // derive another one.
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool inSet(const QSet<QString> &set, const QString &name)
{
    return set.contains(name);
}

} // namespace

std::optional<QJsonObject> VLProjectsScan::json(const QString &path)
{
    const auto bytes = SettingsFile::read(path);
    if (!bytes)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

// Besides blank texts this turns down unresolved references: "$(PRODUCT_NAME)" is a build variable
// in Xcode files, and "@string/app_name" points to an Android resource. Neither is a name to show.
std::optional<QString> VLProjectsScan::clean(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty() || t.contains(QLatin1String("$(")) || t.contains(QLatin1String("@string")))
        return std::nullopt;
    return t;
}

// Blank lines are dropped before counting, so the search covers the first 15 lines with text. The
// first line that begins with "#" decides, even when nothing is left of it. "## **Chess**" gives
// "Chess".
QString VLProjectsScan::titleLine(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < qMin<qsizetype>(lines.size(), 15); ++i) {
        const QString &line = lines.at(i);
        if (!line.startsWith(QLatin1Char('#')))
            continue;
        qsizetype start = 0;
        while (start < line.size() && (line.at(start) == QLatin1Char('#') || line.at(start) == QLatin1Char(' ')))
            ++start;
        QString heading = line.mid(start);
        heading.remove(QLatin1Char('*')).remove(QLatin1Char('`'));
        return trimmedSpaces(heading);
    }
    return QString();
}

// A capitalised name of up to three words in «» is taken from any heading. Without one, only a
// plain heading is cut down to a name. names() passes true for the readme and false for spec
// files, so a spec names its project only in quotes.
std::optional<QString> VLProjectsScan::nameIn(const QString &heading, bool plain)
{
    const QString quoted = first(QStringLiteral("«([^»]{2,30})»"), heading);
    if (!quoted.isEmpty() && startsUpper(quoted) && wordCount(quoted) <= 3)
        return quoted;
    if (!plain)
        return std::nullopt;
    // Takes off a leading project number or spec word: "ТЗ: Шахматы — версия 2" becomes "Шахматы —
    // версия 2", and the first separator below leaves "Шахматы".
    static const IcuRegex prefix(
        QStringLiteral("^(P\\d+\\s*|ТЗ\\s*[:—-]?\\s*|Техзадание\\s*[:—-]?\\s*)"), IcuRegex::CaseInsensitive);
    QString text = prefix.replaceAll(heading, QString());
    // Each cut works on what the last one left: "Chess (beta), v2" is cut at the bracket to "Chess
    // ", and the comma is then no longer there to find.
    for (const QString &separator : { QStringLiteral(" — "), QStringLiteral(" - "), QStringLiteral(":"),
             QStringLiteral("("), QStringLiteral(",") }) {
        const qsizetype at = text.indexOf(separator);
        if (at >= 0)
            text.truncate(at);
    }
    text = trimmedSpaces(text);
    // Counted in graphemes, so a letter with a combining mark counts once. The limits keep out
    // single letters and whole sentences.
    const qsizetype length = VLGraphemes::count(text);
    if (length < 2 || length > 30 || wordCount(text) > 3 || !startsUpper(text))
        return std::nullopt;
    // These openings mark a document's heading, not a name: "Версия 2" passes the length and case
    // tests above but is dropped here.
    const QString lower = text.toLower();
    for (const QString &rejected : { QStringLiteral("тз"), QStringLiteral("техзадание"), QStringLiteral("задание"),
             QStringLiteral("что "), QStringLiteral("версия"), QStringLiteral("отчёт"), QStringLiteral("открой меня") })
        if (lower.startsWith(rejected))
            return std::nullopt;
    return text;
}

// Earlier sources win: names.json, then for each root the strings tables, Android resources,
// Info.plist, manifest and store listings, then the build scripts, and last the headings of the
// readme and the specs.
VLProjectsScan::Names VLProjectsScan::names(const QString &dir, const QString &flutterRoot)
{
    NameSearch found;
    if (const auto names = json(dir + QStringLiteral("/names.json"))) {
        const auto text = [&names](const char *key) -> std::optional<QString> {
            const QJsonValue value = names->value(QLatin1String(key));
            return value.isString() ? clean(value.toString()) : std::nullopt;
        };
        // These two go straight into their slots by key, not by alphabet, so a Russian name
        // written in Latin letters stays the Russian one.
        found.ru = text("ru");
        found.en = text("en");
    }

    const QString folderName = dir.section(QLatin1Char('/'), -1);
    QStringList roots;
    if (!flutterRoot.isEmpty())
        roots.append(flutterRoot);
    // The project folder itself is left out when the Flutter folder lies below a subfolder of the
    // same name: for "/w/App" with "/w/App/App/client", only the latter and "/w/App/mac" are
    // searched.
    if (!flutterRoot.startsWith(dir + QLatin1Char('/') + folderName + QLatin1Char('/')))
        roots.append(dir);
    roots.append(dir + QStringLiteral("/mac"));
    roots.removeAll(QString());
    roots.removeDuplicates();
    // Sorting puts a folder before those inside it, so the project folder, when listed, is
    // searched before its "mac" folder and before a Flutter folder below it.
    std::sort(roots.begin(), roots.end());

    for (const QString &root : std::as_const(roots)) {
        for (const QString &place :
            QStringList { root + QStringLiteral("/ios/Runner"), root + QStringLiteral("/macos/Runner"), root }) {
            if (!found.ru) {
                const QString capture = stringsName(place + QStringLiteral("/ru.lproj/InfoPlist.strings"));
                // A name without a Cyrillic letter in the Russian table is ignored, not offered as
                // the English one.
                if (hasCyrillic(capture))
                    found.ru = capture;
            }
            if (!found.en) {
                QString capture = stringsName(place + QStringLiteral("/en.lproj/InfoPlist.strings"));
                if (capture.isEmpty())
                    capture = stringsName(place + QStringLiteral("/Base.lproj/InfoPlist.strings"));
                // This goes through put(), so a Cyrillic name in the English or base table can
                // fill the Russian slot, if that is still empty.
                found.put(capture);
            }
        }
        const QString res = root + QStringLiteral("/android/app/src/main/res");
        const QString appName = QStringLiteral("name=\"app_name\"[^>]*>([^<]+)<");
        // Once the Russian name is known, this table is not read, so a Latin name in it cannot
        // take the English slot.
        if (!found.ru)
            found.put(first(appName, read(res + QStringLiteral("/values-ru/strings.xml"), fileCap)));
        // The default resources may be in either language, so put() sorts the name by its letters.
        found.put(first(appName, read(res + QStringLiteral("/values/strings.xml"), fileCap)));
        // The character classes here and in the label pattern below stop at "$" and "@", so a
        // build variable or a resource reference does not match as a name.
        found.put(first(QStringLiteral("<key>CFBundleDisplayName</key>\\s*<string>([^<$]+)</string>"),
            read(root + QStringLiteral("/ios/Runner/Info.plist"), fileCap)));
        found.put(first(QStringLiteral("android:label=\"([^\"@]+)\""),
            read(root + QStringLiteral("/android/app/src/main/AndroidManifest.xml"), fileCap)));
        const auto play = json(root + QStringLiteral("/store/play/listing.json"));
        found.put(listingText(play, "ru", "ru-RU", "title"));
        found.put(listingText(play, "en", "en-US", "title"));
        const auto appStore = json(root + QStringLiteral("/store/appstore/listing.json"));
        found.put(listingText(appStore, "ru", "ru-RU", "name"));
        found.put(listingText(appStore, "en-US", "en", "name"));
    }

    const QString scripts = read(dir + QStringLiteral("/build.sh"), fileCap)
        + read(dir + QStringLiteral("/mac/build.sh"), fileCap)
        + read(dir + QStringLiteral("/mac/make-app.sh"), fileCap);
    // The quotes may have a backslash before them, as they do inside a quoted shell string. A
    // value that contains "$" is a script variable and does not match.
    for (const QString &capture : all(QStringLiteral("CFBundleDisplayName = \\\\?\"([^\"\\\\$]+)\\\\?\""), scripts))
        found.put(capture);
    // The app bundle's file name serves as a name too: "build/Chess.app" gives "Chess". Names with
    // a hyphen or "тест" are passed over.
    for (const QString &capture : all(QStringLiteral("build/([^/\"$]+)\\.app"), scripts))
        if (!capture.contains(QLatin1Char('-')) && !capture.contains(QStringLiteral("тест")))
            found.put(capture);

    // Headings are read only when a name is still missing, and the loop stops as soon as both are
    // found, which saves opening further specs.
    if (!found.complete()) {
        const QString readmePath = readme(dir);
        if (!readmePath.isEmpty())
            found.put(nameIn(titleLine(read(readmePath, headingCap)), true));
        static const IcuRegex versioned(QStringLiteral("^ТЗ[-_ ]v\\d+\\.md$"));
        for (const QString &name : tzFiles(dir)) {
            if (found.complete())
                break;
            const QString composed = name.normalized(QString::NormalizationForm_C);
            // Only the main spec and its numbered versions may name the project: "ТЗ.md" and
            // "ТЗ-v2.md" pass, "ТЗ-design.md" does not. The composed form serves the comparison
            // alone; the file is opened by its own spelling.
            if (composed == QStringLiteral("ТЗ.md") || versioned.contains(composed))
                found.put(nameIn(titleLine(read(dir + QLatin1Char('/') + name, headingCap)), false));
        }
    }

    Names result { finalClean(found.ru), finalClean(found.en) };
    // Compared after the cleaning, since that can make two different names equal. Equal names are
    // kept as the Russian one only.
    if (result.en && result.en == result.ru)
        result.en.reset();
    return result;
}

// The order of steps matters: the spec list, readme and Flutter folder come first because the
// manifest, the names, the title and the icon are looked up through them.
VLProject VLProjectsScan::inspect(const QString &dir, const QStringList &sources)
{
    VLProject p;
    p.id = VLQueueLive::norm(dir);
    p.folder = dir.section(QLatin1Char('/'), -1);
    p.dir = dir;
    p.sources = sources;
    p.tz = tzFiles(dir);
    p.readme = readme(dir);
    p.flutterRoot = flutterRoot(dir);

    // Without a Flutter folder the manifest stays empty, so the name and dependency searches below
    // find nothing and need no test of their own.
    const QString manifest
        = p.flutterRoot.isEmpty() ? QString() : read(p.flutterRoot + QStringLiteral("/pubspec.yaml"), fileCap);
    QSet<QString> platforms;
    for (const QString &platform : native(dir))
        platforms.insert(platform);
    if (!p.flutterRoot.isEmpty()) {
        if (QFileInfo::exists(p.flutterRoot + QStringLiteral("/ios")))
            platforms.insert(QStringLiteral("ios"));
        if (QFileInfo::exists(p.flutterRoot + QStringLiteral("/android")))
            platforms.insert(QStringLiteral("android"));
        // Takes everything up to the next blank, build number included: "version: 1.2.0+7" gives
        // "1.2.0+7".
        p.version = first(QStringLiteral("(?m)^version:\\s*(\\S+)"), manifest);
        // The Kotlin script is tried first; the Groovy one is read only when that gave no id.
        for (const QString &file : { QStringLiteral("build.gradle.kts"), QStringLiteral("build.gradle") }) {
            // Blanks, "=" and the id each end where the next must begin, so each keeps what it took.
            p.androidId = first(QStringLiteral(R"re(applicationId(?>[\s]*)=?(?>[\s]*)"((?>[\w.]+))")re"),
                read(p.flutterRoot + QStringLiteral("/android/app/") + file, fileCap));
            if (!p.androidId.isEmpty())
                break;
        }
        // An Xcode project repeats this setting for its targets and configurations, so ids of
        // tests, extensions and widgets are passed over and the first one left is taken as the
        // app's.
        for (const QString &id : all(QStringLiteral("PRODUCT_BUNDLE_IDENTIFIER = \"?([\\w.-]+)\"?;"),
                 read(p.flutterRoot + QStringLiteral("/ios/Runner.xcodeproj/project.pbxproj"), fileCap))) {
            if (!id.endsWith(QLatin1String("Tests")) && !id.contains(QLatin1String("Extension"))
                && !id.contains(QLatin1String("Widget"))) {
                p.iosId = id;
                break;
            }
        }
    }
    // A Unity project counts as both iOS and Android, whether or not it has folders for them.
    const bool unity = isUnity(dir);
    if (unity) {
        platforms.insert(QStringLiteral("ios"));
        platforms.insert(QStringLiteral("android"));
    }
    if (isSite(dir))
        platforms.insert(QStringLiteral("web"));
    // A QSet has no fixed order, so the platforms are copied out in this one. The site test below
    // compares the whole list and depends on it being free of duplicates.
    for (const QString &platform :
        { QStringLiteral("ios"), QStringLiteral("android"), QStringLiteral("mac"), QStringLiteral("web") })
        if (platforms.contains(platform))
            p.platforms.append(platform);

    const Names found = names(dir, p.flutterRoot);
    p.nameRu = found.ru.value_or(QString());
    p.nameEn = found.en.value_or(QString());
    const QString manifestName = first(QStringLiteral("(?m)^name:\\s*(\\S+)"), manifest);
    // The manifest's name fills a missing English name even when a Russian one was found; the
    // folder's name below is used only when both are missing.
    if (p.nameEn.isEmpty() && !manifestName.isEmpty()) {
        // Takes off a leading project number and a trailing technical word: "p12_word_chess_app"
        // becomes "word_chess", then "Word Chess".
        static const IcuRegex trim(QStringLiteral("(^p\\d+_|_(app|phone|mobile|flutter|client)$)"));
        p.nameEn = capitalised(trim.replaceAll(manifestName, QString()).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    if (p.nameEn.isEmpty() && p.nameRu.isEmpty())
        p.nameEn = capitalised(QString(p.folder).replace(QLatin1Char('-'), QLatin1Char(' ')));

    // The headings of the first spec and the readme are joined only to be searched for words. The
    // space between them keeps the last word of one from running into the first of the other.
    const QString title
        = titleLine(p.tz.isEmpty() ? QString() : read(dir + QLatin1Char('/') + p.tz.first(), headingCap))
        + QLatin1Char(' ') + titleLine(read(p.readme, headingCap));
    const QString lowerTitle = title.toLower();

    bool gameDependency = false;
    for (const QString &dependency : { QStringLiteral("flame"), QStringLiteral("bonfire"), QStringLiteral("forge2d"),
             QStringLiteral("flame_audio"), QStringLiteral("spritewidget"), QStringLiteral("flutter_game") }) {
        // Two spaces of indentation are where pubspec.yaml lists a dependency. The colon after the
        // name keeps "flame" from matching "flame_audio".
        if (IcuRegex(QStringLiteral("(?m)^  ") + dependency + QStringLiteral("\\s*:")).contains(manifest)) {
            gameDependency = true;
            break;
        }
    }

    const QString lowerFolder = p.folder.toLower();
    bool game = false;
    // A folder in notGames() is never a game, not even when the games file lists it or it is a
    // Unity project.
    if (!inSet(notGames(), lowerFolder)) {
        game = sources.contains(QLatin1String("games")) || inSet(gameFolders(), lowerFolder) || gameDependency || unity;
        // These are matched as parts of words, so "головолом" finds "головоломка" in any of its
        // endings.
        for (const QString &word : { QStringLiteral("игра"), QStringLiteral("game"), QStringLiteral("пасьянс"),
                 QStringLiteral("головолом"), QStringLiteral("аркад") })
            game = game || lowerTitle.contains(word);
    }
    // A game stays a game whatever its platforms. Otherwise web alone makes a site, as does "сайт"
    // in the title when no platform was found; the rest, such as web together with iOS, keep the
    // default kind "app".
    if (game)
        p.kind = QStringLiteral("game");
    else if (p.platforms == QStringList { QStringLiteral("web") })
        p.kind = QStringLiteral("site");
    else if (p.platforms.isEmpty() && lowerTitle.contains(QStringLiteral("сайт")))
        p.kind = QStringLiteral("site");

    const QString base = p.flutterRoot.isEmpty() ? dir : p.flutterRoot;
    // The first file that exists wins, so the order is the preference: store artwork and the large
    // iOS icon come before logos in the project folder, and the Android launcher icon comes near
    // the end. With none of them the icon stays empty.
    for (const QString &candidate : QStringList { base + QStringLiteral("/store/play/icon_512.png"),
             base + QStringLiteral("/ios/Runner/Assets.xcassets/AppIcon.appiconset/Icon-App-1024x1024@1x.png"),
             dir + QStringLiteral("/логотип-pro.png"), dir + QStringLiteral("/логотип.png"),
             dir + QStringLiteral("/art/logo1.png"), dir + QStringLiteral("/art/mac-1024.png"),
             base + QStringLiteral("/android/app/src/main/res/mipmap-xxxhdpi/ic_launcher.png"),
             base + QStringLiteral("/assets/icon/icon.png") }) {
        if (QFileInfo::exists(candidate)) {
            p.icon = candidate;
            break;
        }
    }
    return p;
}
