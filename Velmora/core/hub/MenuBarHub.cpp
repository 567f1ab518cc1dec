/*
 * Keeps the state that several apps share about their menu-bar icons: JSON files under one root
 * folder, preferences in a shared defaults suite, and notices about changes. A typed read goes
 * through readJSON to the type's fromJson, and the caller falls back to defaults or skips the
 * file; file writes end in the writeJSON overload for QJsonValue. The root path is process-wide
 * and guarded by rootLock, while the file functions take the root as an argument. The rules for
 * hiding and ordering work only on the values passed in, so they touch no file.
 */
#include "Velmora/core/hub/MenuBarHub.h"

#include "Velmora/core/hub/HubWriter.h"
#include "platform/Bundle.h"
#include "platform/FileLock.h"
#include "platform/Home.h"
#include "platform/Notifications.h"
#include "platform/RunningApps.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QRegularExpression>

#include <set>

namespace VLMenuBar {

namespace {

// Guards the value behind storedRoot(). QMutex is not recursive, so nothing called while it is
// held may call root() or setRoot().
QMutex rootLock;
// Hands out a reference to the one stored root, so a caller must hold rootLock for as long as it
// uses that reference.
std::optional<QString> &storedRoot()
{
    static std::optional<QString> value;
    return value;
}

// Joins the identifier into the path unchecked; registerIcon and forget test it with
// isSafeBundleID first, and a new caller must do the same.
QString recordFile(const QString &root, const QString &bundle)
{
    return iconsDir(root) + QLatin1Char('/') + bundle + QStringLiteral(".json");
}

void post(const QString &name, const std::optional<QString> &object = std::nullopt)
{
    Notifications::shared().post(name, object);
}

} // namespace

QString home()
{
    return Home::environment();
}

QString root()
{
    QMutexLocker locker(&rootLock);
    // Only an empty slot is filled, so a later change of home() has no effect until
    // resetRootForTesting() clears it. A root given to setRoot earlier is kept.
    if (!storedRoot())
        storedRoot() = home() + QStringLiteral("/Library/Application Support/Velmora/hub");
    // The copy is made before the locker releases the mutex, so the caller's string is independent
    // of a later setRoot().
    return *storedRoot();
}

void setRoot(const QString &root)
{
    QMutexLocker locker(&rootLock);
    storedRoot() = root;
}

void resetRootForTesting()
{
    QMutexLocker locker(&rootLock);
    storedRoot().reset();
}

QString iconsDir(const QString &root)
{
    return root + QStringLiteral("/icons");
}

QString hiddenFile(const QString &root)
{
    return root + QStringLiteral("/icons-hidden.json");
}

QString settingsFile(const QString &root)
{
    return root + QStringLiteral("/menubar.json");
}

QString velmoraSettingsFile(const QString &root)
{
    return root + QStringLiteral("/settings.json");
}

QString settingsNotice()
{
    return QStringLiteral("app.orlin.velmora.settings");
}

QString openNotice()
{
    return QStringLiteral("app.orlin.velmora.icon.open");
}

QString registeredNotice()
{
    return QStringLiteral("app.orlin.velmora.icon.registered");
}

QString hostBundle()
{
    return QStringLiteral("app.orlin.os");
}

QStringList hostBundles()
{
    return { QStringLiteral("app.orlin.dralen"), QStringLiteral("app.orlin.os") };
}

QString sharedSuite()
{
    return QStringLiteral("app.orlin.shared");
}

UserDefaults *sharedDefaults()
{
    return &UserDefaults::suite(sharedSuite());
}

bool isSafeBundleID(const QString &bundle)
{
    // Dots are allowed one at a time, so "app.orlin.os" passes while "a..b" fails. The slash is
    // outside the allowed set, so an accepted name cannot lead into another folder.
    if (bundle.isEmpty() || bundle.contains(QStringLiteral("..")))
        return false;
    return std::all_of(bundle.begin(), bundle.end(), [](QChar c) {
        // Compared by explicit ranges because QChar::isLetterOrNumber would also accept letters
        // outside ASCII.
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-');
    });
}

std::optional<QJsonValue> readJSON(const QString &path)
{
    const std::optional<QByteArray> bytes = SettingsFile::read(path);
    if (!bytes)
        return std::nullopt;
    // Wrapped in an array so that a top-level text, number or Boolean parses too.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson("[" + *bytes + "\n]", &error);
    // The size test rejects what the wrapping alone would let through: an empty file becomes an
    // array of no elements, and the bytes 1,2 become an array of two.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

void writeJSON(const QJsonValue &value, const QString &path)
{
    // Encoding comes before any file work, so a value that cannot be encoded leaves both folder
    // and file untouched.
    const auto bytes = VLHubWriter::prettyJSON(value);
    if (!bytes)
        return;
    // Each step is tried even when the one before failed; the write keeps the old file intact.
    VLHubWriter::makeFolders(VLHubWriter::folderOf(path));
    VLHubWriter::writeAtomically(path, *bytes);
    VLHubWriter::makeOwnerOnly(path);
}

void writeJSON(const VLMenuBarSettings &settings, const QString &path)
{
    writeJSON(QJsonValue(settings.toJson()), path);
}

void writeJSON(const VLMenuBarIconRecord &record, const QString &path)
{
    writeJSON(QJsonValue(record.toJson()), path);
}

void writeJSON(const QStringList &list, const QString &path)
{
    writeJSON(QJsonValue(QJsonArray::fromStringList(list)), path);
}

VLMenuBarSettings settings(const QString &root)
{
    // A missing file, broken JSON and a top-level value that is not an object all end in the same
    // default settings; the caller cannot tell them apart.
    return readJSON<VLMenuBarSettings>(settingsFile(root)).value_or(VLMenuBarSettings {});
}

// Replaces the file with exactly the settings given, whereas edit() applies a change to what is on
// disk at that moment.
void save(const VLMenuBarSettings &settings, const QString &root, bool notify)
{
    writeJSON(settings, settingsFile(root));
    // Posted after the write, so that a listener who reads the file on receiving the notice does
    // not do so before the write was tried.
    if (notify)
        post(settingsNotice());
}

void edit(const QString &root, const std::function<void(VLMenuBarSettings &)> &change)
{
    const QString path = settingsFile(root);
    VLHubWriter::makeFolders(VLHubWriter::folderOf(path)); // a failure shows when writing
    // Taken after the folder is made, since the lock lives beside the file, and held until the
    // function returns. Reading, changing and writing thus form one step for everyone who takes
    // the same lock.
    const FileLock lock(path);
    // Must be read while the lock is held; settings read earlier could lack another app's change
    // and would overwrite it.
    VLMenuBarSettings current = settings(root);
    change(current);
    writeJSON(current, path);
}

QStringList hidden(const QString &root)
{
    const auto value = readJSON(hiddenFile(root));
    if (!value || !value->isArray())
        return {};
    QStringList list;
    for (const QJsonValue &element : value->toArray()) {
        // One element that is not a text discards the whole list, so ["a", 1] gives an empty list
        // and not ["a"].
        if (!element.isString())
            return {};
        list.append(element.toString());
    }
    return list;
}

void saveHidden(const QStringList &hidden, const QString &root)
{
    writeJSON(hidden, hiddenFile(root));
}

bool oneIcon(const QString &root)
{
    const auto value = readJSON(velmoraSettingsFile(root));
    if (!value || !value->isObject())
        return true;
    const QJsonValue flag = value->toObject().value(QStringLiteral("oneIcon"));
    // Only a real JSON false turns the switch off; a missing key, 0 or the text "false" counts as
    // true.
    return flag.isBool() ? flag.toBool() : true;
}

bool hostInstalled()
{
    const QString app = QStringLiteral("/Applications/Orlin OS.app");
    return QFileInfo::exists(home() + app) || QFileInfo::exists(app);
}

QList<VLMenuBarIconRecord> registered(const QString &root)
{
    // Hidden files are listed too, because isSafeBundleID allows a leading dot and such a record's
    // file name then starts with one.
    QDir folder(iconsDir(root));
    // Regular files only: a FIFO or a device named like a record is no record.
    QStringList names = folder.entryList(QDir::Files | QDir::Hidden, QDir::NoSort);
    // The suffix test is case-sensitive. The names left are sorted by code point with the suffix
    // still on, so "a-b.json" comes before "a.json": "-" is 45 and "." is 46.
    names.removeIf([](const QString &name) { return !name.endsWith(QStringLiteral(".json")); });
    // Plain text order, the same in every process that lists the folder.
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return QStringView(a).toUcs4() < QStringView(b).toUcs4(); });
    QList<VLMenuBarIconRecord> records;
    for (const QString &name : std::as_const(names)) {
        // A file that cannot be read or decoded is skipped, so one bad record does not hide the
        // others.
        if (auto record = readJSON<VLMenuBarIconRecord>(folder.filePath(name)))
            records.append(*record);
    }
    return records;
}

void registerIcon(const VLMenuBarIconRecord &record, const QString &root, bool notify)
{
    if (!isSafeBundleID(record.bundle))
        return;
    // The time goes into a copy; the caller's record keeps its old value of updated.
    VLMenuBarIconRecord stamped = record;
    // Milliseconds become seconds with a fraction: 1500 is stored as 1.5.
    stamped.updated = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    writeJSON(stamped, recordFile(root, stamped.bundle));
    if (notify)
        post(registeredNotice(), stamped.bundle);
}

void forget(const QString &bundle, const QString &root)
{
    if (!isSafeBundleID(bundle))
        return;
    // Removing a file that does not exist merely returns false, so forgetting an unknown icon does
    // nothing. No notice is posted.
    QFile::remove(recordFile(root, bundle));
}

void requestOpen(const QString &bundle)
{
    post(openNotice(), bundle);
}

bool isHost(const QString &bundle)
{
    return hostBundles().contains(bundle);
}

std::optional<QString> runningHost()
{
    // The order of hostBundles() decides when both hosts run: "app.orlin.dralen" is returned
    // before "app.orlin.os" is looked at.
    for (const QString &bundle : hostBundles()) {
        if (!RunningApps::shared().withBundle(bundle).isEmpty())
            return bundle;
    }
    return std::nullopt;
}

std::optional<bool> sharedShow(const QString &bundle)
{
    UserDefaults *defaults = sharedDefaults();
    if (!defaults)
        return std::nullopt;
    return defaults->boolean(QStringLiteral("menubar.show.") + bundle);
}

// Writes the key that sharedShow reads, so the prefix must stay the same in both.
void setSharedShow(const QString &bundle, bool show)
{
    if (UserDefaults *defaults = sharedDefaults())
        defaults->set(QStringLiteral("menubar.show.") + bundle, show);
}

std::optional<qint64> sharedPriority(const QString &bundle)
{
    UserDefaults *defaults = sharedDefaults();
    if (!defaults)
        return std::nullopt;
    const QVariant value = defaults->object(QStringLiteral("menubar.priority.") + bundle);
    // The stored type is checked before integer() is asked, so that a Boolean is never taken for a
    // priority.
    if (value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return defaults->integer(QStringLiteral("menubar.priority.") + bundle);
}

std::optional<QString> sharedGroup(const QString &bundle)
{
    UserDefaults *defaults = sharedDefaults();
    if (!defaults)
        return std::nullopt;
    return defaults->string(QStringLiteral("menubar.group.") + bundle);
}

bool isHidden(const QString &bundle, const VLMenuBarSettings &settings, bool oneIcon, bool hostInstalled,
    const QStringList &defaultPinned)
{
    // Tested before the lists, so a host shows even when its identifier stands in settings.hidden
    // or is missing from the pinned icons.
    if (isHost(bundle))
        return false;
    // The default list stands in only when pinned is absent. A pinned list that is present but
    // empty hides every icon except the hosts.
    if (oneIcon && hostInstalled)
        return !settings.pinned.value_or(defaultPinned).contains(bundle);
    return settings.hidden.contains(bundle);
}

QStringList hiddenList(const QStringList &known, const VLMenuBarSettings &settings, bool oneIcon, bool hostInstalled,
    const QStringList &defaultPinned)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &bundle : known) {
        // A repeated identifier is judged once and keeps its first place, so the result has no
        // duplicates and follows the order of known.
        if (seen.contains(bundle))
            continue;
        seen.insert(bundle);
        if (isHost(bundle))
            continue;
        if (isHidden(bundle, settings, oneIcon, hostInstalled, defaultPinned))
            result.append(bundle);
    }
    return result;
}

void setShown(
    const QString &bundle, bool shown, VLMenuBarSettings &settings, bool oneIcon, const QStringList &defaultPinned)
{
    if (oneIcon) {
        // The first change turns the default into a stored list: with defaults [a, b], hiding b
        // stores [a], and from then on defaultPinned no longer counts for these settings.
        QStringList pinned = settings.pinned.value_or(defaultPinned);
        // Removing before appending keeps the identifier from appearing twice; showing an icon
        // that is already pinned moves it to the end.
        pinned.removeAll(bundle);
        if (shown)
            pinned.append(bundle);
        settings.pinned = pinned;
    } else {
        settings.hidden.removeAll(bundle);
        if (!shown)
            settings.hidden.append(bundle);
    }
}

QStringList moved(const QStringList &order, const QList<int> &offsets, int destination)
{
    // The set sorts the offsets and drops duplicates, so the entries keep their list order however
    // the offsets were given.
    std::set<int> sorted;
    for (int offset : offsets) {
        if (offset >= 0 && offset < order.size())
            sorted.insert(offset);
    }
    QStringList moving;
    for (int offset : sorted)
        moving.append(order.at(offset));
    QStringList rest = order;
    // Removed from the highest offset down, so that the lower offsets still point at the right
    // entries.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        rest.removeAt(*it);
    // The destination counts positions in the list before the removal, so it shrinks by the moved
    // entries that stood ahead of it. For [A, B, C, D], offsets 0 and 2 and destination 3, both
    // stood ahead: A and C go in at 3 - 2 = 1 of [B, D], giving [B, A, C, D].
    const int before
        = int(std::count_if(sorted.begin(), sorted.end(), [destination](int o) { return o < destination; }));
    // The clamp keeps a destination outside the list usable: a negative one means the front, one
    // that is too large the end.
    const int at = std::clamp(destination - before, 0, int(rest.size()));
    for (qsizetype i = 0; i < moving.size(); ++i)
        rest.insert(at + i, moving.at(i));
    return rest;
}

QString normalDot(const QString &dot)
{
    if (dot == QLatin1String("green") || dot == QLatin1String("blue") || dot == QLatin1String("purple"))
        return QStringLiteral("green");
    if (dot == QLatin1String("yellow") || dot == QLatin1String("orange"))
        return QStringLiteral("yellow");
    if (dot == QLatin1String("red"))
        return QStringLiteral("red");
    if (dot == QLatin1String("none"))
        return QStringLiteral("none");
    // Reached by "gray" itself and by every unknown text, including an empty one or "Green", since
    // the comparison is case-sensitive.
    return QStringLiteral("gray");
}

QString dotWord(const QString &dot, const QString &lang)
{
    // Two letters are enough to choose the column, so "ru-RU" reads as "ru"; a language other than
    // "ru" or "id" gets the English word.
    const QString code = lang.left(2);
    const QString normal = normalDot(dot);
    const int column = code == QLatin1String("ru") ? 0 : code == QLatin1String("id") ? 1 : 2;
    if (normal == QLatin1String("green"))
        return QStringList { QStringLiteral("работает"), QStringLiteral("berjalan"), QStringLiteral("working") }.at(
            column);
    if (normal == QLatin1String("yellow"))
        return QStringList { QStringLiteral("ждёт вас"), QStringLiteral("menunggu Anda"), QStringLiteral("needs you") }
            .at(column);
    if (normal == QLatin1String("red"))
        return QStringList { QStringLiteral("сломано"), QStringLiteral("rusak"), QStringLiteral("broken") }.at(column);
    // Both "gray" and "none" arrive here and share one word.
    return QStringList { QStringLiteral("выключено"), QStringLiteral("mati"), QStringLiteral("off") }.at(column);
}

std::pair<QString, QString> ownNames(const Bundle &bundle)
{
    // The fallback name for both languages. Entries of another type than text are passed over, and
    // the program's file name is asked of Qt only when an application object exists, as
    // applicationFilePath() needs one.
    QString base;
    const QVariant display = bundle.info.value(QStringLiteral("CFBundleDisplayName"));
    const QVariant plain = bundle.info.value(QStringLiteral("CFBundleName"));
    if (display.typeId() == QMetaType::QString)
        base = display.toString();
    else if (plain.typeId() == QMetaType::QString)
        base = plain.toString();
    else if (QCoreApplication::instance())
        base = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    else
        base = QString::fromLocal8Bit(program_invocation_short_name);

    const auto localized = [&bundle, &base](const QString &language) {
        // With an empty path the file name below would start at the root of the file system.
        if (bundle.path.isEmpty())
            return base;
        const std::optional<QByteArray> bytes = SettingsFile::read(bundle.path + QStringLiteral("/Contents/Resources/")
            + language + QStringLiteral(".lproj/InfoPlist.strings"));
        if (!bytes)
            return base;
        const QString strings = QString::fromUtf8(*bytes);
        static const QRegularExpression quoted(QStringLiteral("\"[^\"]+\""));
        // The display name is preferred; the plain name is tried when the first key has no entry
        // or its quoted value is empty.
        for (const char *key : { "CFBundleDisplayName", "CFBundleName" }) {
            const QRegularExpression entry(QLatin1String(key) + QStringLiteral("\\s*=\\s*\"[^\"]+\""));
            const QRegularExpressionMatch match = entry.match(strings);
            if (!match.hasMatch())
                continue;
            // The key holds no quotation mark, so the first quoted part of the entry is the value.
            // Its two quotation marks are then cut off: 9 characters with them leave 7.
            const QRegularExpressionMatch value = quoted.match(match.captured(0));
            if (value.hasMatch())
                return value.captured(0).mid(1, value.capturedLength(0) - 2);
        }
        return base;
    };
    return { localized(QStringLiteral("ru")), localized(QStringLiteral("en")) };
}

} // namespace VLMenuBar
