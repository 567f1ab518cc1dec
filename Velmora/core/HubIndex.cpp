#include "Velmora/core/HubIndex.h"

#include "Velmora/core/Secrets.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/SettingsFile.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

#include <algorithm>

#include <sys/stat.h>

namespace VLHub {

namespace {

// Notes and the index itself are read whole; anything larger, or not a regular file, counts as
// unreadable rather than stalling or exhausting the caller.
constexpr qint64 indexFileCap = 64 * 1024 * 1024;

bool isBlank(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
}

QString trimSpacesAndTabs(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    while (end > start && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(start, end - start).toString();
}

// Plain text order: by code point, the same on every machine and in every locale.
bool plainLess(const QString &a, const QString &b)
{
    return a.toUtf8() < b.toUtf8();
}

// The modification time in seconds since 1970, computed the same way on every run so that an
// unchanged file compares equal to what was stored.
std::optional<double> modificationTime(const QString &path)
{
    struct stat info {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
}

// The previous "sources.json" keyed by path, the first entry of a path winning; one entry that
// does not decode spoils the whole file, and every file then counts as changed.
QHash<QString, VLHubSource> previousSources()
{
    QHash<QString, VLHubSource> byPath;
    const auto value = VLMenuBar::readJSON(sourcesFile());
    if (!value || !value->isArray())
        return byPath;
    QList<VLHubSource> sources;
    for (const QJsonValue &element : value->toArray()) {
        const auto source = VLHubSource::fromJson(element);
        if (!source)
            return byPath;
        sources.append(*source);
    }
    for (const VLHubSource &source : sources) {
        if (!byPath.contains(source.path))
            byPath.insert(source.path, source);
    }
    return byPath;
}

// The good lines of the previous "records.jsonl" as they stand, grouped by their file's path.
QHash<QString, QList<QByteArray>> previousLines()
{
    QHash<QString, QList<QByteArray>> byPath;
    const auto bytes = SettingsFile::read(recordsFile(), indexFileCap);
    if (!bytes)
        return byPath;
    for (const QByteArray &line : bytes->split('\n')) {
        if (line.isEmpty())
            continue;
        if (const auto record = VLHubRecord::fromLine(line))
            byPath[record->path].append(line);
    }
    return byPath;
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

} // namespace

QString suiteFolder()
{
    return VLHubWriter::folderOf(root());
}

QList<Found> discover()
{
    QList<Found> found;
    const auto add = [&found](const QString &kind, const QString &project, const QString &path) {
        if (QFileInfo::exists(path))
            found.append(Found { kind, project, path });
    };

    const QString projectsFolder = projects();
    QStringList names
        = QDir(projectsFolder)
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    names.removeIf([](const QString &name) { return name.startsWith(u'.') || name.startsWith(u'_'); });
    std::sort(names.begin(), names.end(), plainLess);
    for (const QString &name : names) {
        const QString folder = projectsFolder + u'/' + name + u'/';
        add(QStringLiteral("decisions"), name, folder + QStringLiteral("DECISIONS.md"));
        add(QStringLiteral("knowledge"), name, folder + QStringLiteral("ЗНАНИЯ.md"));
        add(QStringLiteral("knowledge"), name, folder + QStringLiteral("DISCOVERIES.md"));
    }

    const QString suite = suiteFolder();
    const QString applicationSupport = VLHubWriter::folderOf(suite);
    add(QStringLiteral("registry"), QStringLiteral("velmora"), suite + QStringLiteral("/projects.json"));
    add(QStringLiteral("settings"), QStringLiteral("orlin-os"),
        applicationSupport + QStringLiteral("/OrlinOS/state.json"));
    add(QStringLiteral("settings"), QStringLiteral("orlin-os"),
        applicationSupport + QStringLiteral("/OrlinOS/links.json"));
    add(QStringLiteral("settings"), QStringLiteral("velmora"), settingsFile());
    return found;
}

QList<VLHubRecord> parse(const QString &text, const QString &project, const QString &kind, const QString &path)
{
    QList<VLHubRecord> records;
    QString heading;
    QStringList collected;
    const auto flush = [&] {
        const QString joined = collected.join(u'\n').trimmed();
        if (!joined.isEmpty())
            records.append(VLHubRecord { project, kind, heading, joined, path });
        collected.clear();
    };

    QStringView body(text);
    // A byte-order mark is no part of the first line, and a carriage return before a line feed
    // no part of its line: notes saved by other editors split the same way.
    if (body.startsWith(QChar(0xFEFF)))
        body = body.mid(1);
    for (QStringView line : body.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'#')) {
            flush();
            qsizetype marks = 0;
            while (marks < line.size() && line[marks] == u'#')
                ++marks;
            heading = trimSpacesAndTabs(line.mid(marks));
        } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            flush();
            collected.append(line.toString());
        } else if (isBlank(line)) {
            if (!collected.isEmpty())
                flush();
        } else {
            collected.append(line.toString());
        }
    }
    flush();
    return records;
}

VLHubReport sync()
{
    const QHash<QString, VLHubSource> oldSources = previousSources();
    const QHash<QString, QList<QByteArray>> oldLines = previousLines();
    const QString settings = settingsFile();

    QList<VLHubSource> sources;
    QList<QByteArray> lines;
    VLHubReport report;

    for (const Found &file : discover()) {
        const auto modified = modificationTime(file.path);
        if (!modified)
            continue;
        const QList<QByteArray> carried = oldLines.value(file.path);
        const auto old = oldSources.constFind(file.path);
        // Carried over only when its lines are all still there: lines lost to damage or to a
        // failed write make the file be read again.
        if (old != oldSources.constEnd() && old->modified == *modified && file.path != settings
            && old->records == carried.size()) {
            sources.append(*old);
            lines.append(carried);
            continue;
        }

        const auto bytes = SettingsFile::read(file.path, indexFileCap);
        if (!bytes)
            continue;
        qint64 count = 0;
        if (file.kind == u"decisions" || file.kind == u"knowledge") {
            for (const VLHubRecord &record : parse(QString::fromUtf8(*bytes), file.project, file.kind, file.path)) {
                // The heading is tested on its own, so that a key in it stays out of the hub
                // and no match can span the seam between heading and text.
                if (looksSecret(record.text) || looksSecret(record.heading)) {
                    report.skippedSecrets.append(file.path);
                    continue;
                }
                lines.append(record.toLine());
                ++count;
            }
        }
        sources.append(VLHubSource { file.kind, file.project, file.path, sha(*bytes), *modified, count });
        ++report.changed;
    }

    // The records go first: the sources name what the records hold, so a run that fails
    // between the two writes leaves sources that make the next run read those files again.
    QByteArray recordBytes = lines.join('\n');
    recordBytes += '\n';
    save(recordBytes, recordsFile());
    QCborArray sourceArray;
    for (const VLHubSource &source : sources)
        sourceArray.append(source.toCbor());
    saveJSON(QCborValue(sourceArray), sourcesFile());

    report.sources = sources.size();
    report.records = lines.size();
    report.digest = digest(sources);
    return report;
}

QString digest(const QList<VLHubSource> &sources)
{
    QStringList lines;
    for (const VLHubSource &source : sources) {
        if (source.kind == u"decisions" || source.kind == u"knowledge")
            lines.append(source.project + u'/' + lastComponent(source.path) + u':' + source.hash);
    }
    std::sort(lines.begin(), lines.end(), plainLess);
    return sha(lines.join(u'\n').toUtf8()).left(12);
}

QString sha(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace VLHub
