#include "Velmora/operations/AppBackups.h"

#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/Version.h"
#include "platform/SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <limits>

namespace {

const QString suffix = QStringLiteral(".noindex");
const QString stampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString versionPrefix = QStringLiteral("версия: ");

// Only the script's last line is shown: what it printed before that is kept only as far back as
// a long last line could reach.
constexpr qsizetype keptOutput = 64 * 1024;

// The file's text, or nothing when its bytes are no UTF-8 text.
std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

} // namespace

namespace VLAppBackups {

QString root(const QProcessEnvironment &env)
{
    const QString fromEnv = env.value(QStringLiteral("VL_BACKUPS"));
    if (!fromEnv.isEmpty())
        return fromEnv;
    return VLHub::home() + QStringLiteral("/Projects/_app-backups");
}

QString script()
{
    return VLHub::home() + QStringLiteral("/Projects/velmora/tools/appver.sh");
}

QString name(const QString &appPath)
{
    return QFileInfo(appPath).completeBaseName();
}

std::optional<QDateTime> stamp(const QString &text)
{
    // Qt reads a date without a zone as local time, which is how the tool script writes it.
    const QDateTime date = QLocale::c().toDateTime(text, stampFormat);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<Parsed> parse(const QString &folder)
{
    if (!folder.endsWith(suffix))
        return std::nullopt;
    const qsizetype split = folder.indexOf(QStringLiteral("__"));
    if (split < 0)
        return std::nullopt;
    Parsed parsed;
    parsed.date = stamp(folder.left(split));
    const QString rest = folder.mid(split + 2);
    parsed.version = rest.size() > suffix.size() ? rest.chopped(suffix.size()) : QString();
    return parsed;
}

QList<Item> list(const QString &app, const QString &root)
{
    const QString appFolder = root + QLatin1Char('/') + app;
    QStringList names
        = QDir(appFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    std::sort(names.begin(), names.end(), std::greater<QString>());
    QList<Item> items;
    for (const QString &folder : names) {
        const std::optional<Parsed> parsed = parse(folder);
        if (!parsed)
            continue;
        const QString backup = appFolder + QLatin1Char('/') + folder;
        const QString appPath = backup + QLatin1Char('/') + app + QStringLiteral(".app");
        if (!QFileInfo::exists(appPath) && !QFileInfo(appPath).isSymLink())
            continue;
        QString version = parsed->version;
        // A file that cannot be read, or whose bytes are no UTF-8 text, counts as empty.
        const std::optional<QByteArray> bytes = SettingsFile::read(backup + QStringLiteral("/ВЕРСИЯ.txt"));
        const std::optional<QString> text = bytes ? utf8Text(*bytes) : std::nullopt;
        const QStringList lines = text ? text->split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
        for (const QString &line : lines) {
            if (line.startsWith(versionPrefix)) {
                version = line.mid(versionPrefix.size());
                break;
            }
        }
        items << Item { folder, version, parsed->date, appPath };
    }
    return items;
}

QString title(const Item &item)
{
    const QString version = VLVersion::text(item.version);
    if (!item.date)
        return version;
    return version + QStringLiteral(" · ")
        + QLocale(QStringLiteral("ru_RU")).toString(item.date->toLocalTime(), QStringLiteral("d MMM, HH:mm"));
}

void rollback(const QString &app, const std::optional<Item> &item, const Done &done)
{
    QStringList arguments { script(), QStringLiteral("rollback"), app };
    if (item)
        arguments << item->folder;
    QThreadPool::globalInstance()->start([arguments, done] {
        // No time limit: the script closes the app, restores it and opens it again. Its output is
        // kept from the start of a line, so a cut never falls inside a character.
        const VLRun::Out out = VLRun::run(QStringLiteral("/bin/bash"), arguments, std::nullopt,
            std::numeric_limits<int>::max(), keptOutput, VLRun::Errors::merged, {}, VLRun::Keep::lastLines);
        bool success = out.started && out.code == 0;
        QString text = out.text;
        if (!out.started)
            text = QStringLiteral("Не запустился appver.sh: ") + out.text;
        else if (text.contains(QChar::ReplacementCharacter))
            text.clear(); // output that is not UTF-8 says nothing
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QString message = !lines.isEmpty() ? lines.last()
            : success                            ? QStringLiteral("Откат выполнен")
                                                 : QStringLiteral("Откат не удался");
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done, success, message] { done(success, message); }, Qt::QueuedConnection);
    });
}

} // namespace VLAppBackups
