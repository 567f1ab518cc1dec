#include "Velmora/core/HubIndex.h"

#include "Velmora/core/FileTime.h"
#include "Velmora/core/HubLines.h"
#include "Velmora/core/Secrets.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/HubWriter.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/SettingsFile.h"
#include "platform/SystemLog.h"

#include <QCborArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QStringDecoder>

#include <algorithm>
#include <functional>

#include <dirent.h>

namespace VLHub {

namespace {

// A note is read whole; a larger one, or one that is not a regular file, counts as unreadable
// rather than stalling or exhausting the caller. The index itself is ours and is read a line at
// a time, without this cap.
constexpr qint64 noteCap = 64 * 1024 * 1024;

// How much of the new index gathers in memory before it goes to the file.
constexpr qsizetype writeChunk = 1024 * 1024;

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

// The good lines of the previous "records.jsonl", found without keeping them: for each file's
// path, how many there are and where they stand, as runs of adjacent lines. They are copied from
// the open file, byte for byte, when the new index is written.
class PreviousLines
{
public:
    explicit PreviousLines(const QString &path)
        : m_lines(path)
    {
        while (const auto line = m_lines.next()) {
            if (line->bytes.isEmpty())
                continue;
            const auto record = VLHubRecord::fromLine(line->bytes);
            if (!record)
                continue;
            Lines &of = m_byPath[record->path];
            ++of.count;
            // A line right after the last one of the same path (one line feed between) extends
            // its run; anything else starts a new run.
            if (!of.runs.isEmpty() && of.runs.last().first + of.runs.last().second + 1 == line->offset)
                of.runs.last().second += line->bytes.size() + 1;
            else
                of.runs.append({ line->offset, line->bytes.size() });
        }
    }

    qint64 count(const QString &path) const { return m_byPath.value(path).count; }

    // Appends the path's lines, each followed by a line feed, to `out`, flushing it as it grows.
    void copy(const QString &path, QByteArray &out, const std::function<void()> &flush) const
    {
        for (const auto &[offset, size] : m_byPath.value(path).runs) {
            for (qint64 done = 0; done < size;) {
                const QByteArray bytes
                    = m_lines.bytesAt(offset + done, qsizetype(std::min<qint64>(size - done, writeChunk)));
                if (bytes.isEmpty())
                    break; // the file was cut short under us: the line left partial does not decode
                out += bytes;
                done += bytes.size();
                if (out.size() >= writeChunk)
                    flush();
            }
            out += '\n';
        }
    }

private:
    struct Lines {
        qint64 count = 0;
        QList<std::pair<qint64, qint64>> runs; // file offset and length, without the last line feed
    };
    VLHubLines m_lines;
    QHash<QString, Lines> m_byPath;
};

// A file name's bytes for a log line: printable ASCII as it is, every other byte as \xNN.
QString escapedName(const QByteArray &name)
{
    QString out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// The names in the projects folder as the file system holds them. A name that is not valid
// UTF-8 cannot be written into the index as a path or a project: it is left out, with one log
// line that names it.
QStringList projectFolderNames(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw.startsWith('.') || raw.startsWith('_'))
            continue; // never indexed, whatever the name holds
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString name = utf8(raw);
        if (utf8.hasError()) {
            SystemLog::write(QStringLiteral("VLHub: project folder name is not UTF-8, left out: ") + folder + u'/'
                + escapedName(raw));
            continue;
        }
        names.append(name);
    }
    ::closedir(dir);
    return names;
}

// Cuts markdown into records line by line, handing each record on as soon as it is complete.
class Splitter
{
public:
    using Sink = std::function<void(VLHubRecord &&)>;

    Splitter(const QString &project, const QString &kind, const QString &path, Sink sink)
        : m_project(project)
        , m_kind(kind)
        , m_path(path)
        , m_sink(std::move(sink))
    { }

    void feed(QStringView line)
    {
        // A byte-order mark is no part of the first line, and a carriage return before a line
        // feed no part of its line: notes saved by other editors split the same way.
        if (m_first && line.startsWith(QChar(0xFEFF)))
            line = line.mid(1);
        m_first = false;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u'#')) {
            flush();
            qsizetype marks = 0;
            while (marks < line.size() && line[marks] == u'#')
                ++marks;
            m_heading = trimSpacesAndTabs(line.mid(marks));
        } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            flush();
            m_collected.append(line.toString());
        } else if (isBlank(line)) {
            if (!m_collected.isEmpty())
                flush();
        } else {
            m_collected.append(line.toString());
        }
    }

    void flush()
    {
        const QString joined = m_collected.join(u'\n').trimmed();
        if (!joined.isEmpty())
            m_sink(VLHubRecord { m_project, m_kind, m_heading, joined, m_path });
        m_collected.clear();
    }

private:
    const QString &m_project;
    const QString &m_kind;
    const QString &m_path;
    Sink m_sink;
    QString m_heading;
    QStringList m_collected;
    bool m_first = true;
};

// The note's bytes, line by line, each decoded as UTF-8 on its own (a line feed is never part of
// a longer sequence, so this reads as the whole text would), so that the note is not held twice.
void parseBytes(
    const QByteArray &bytes, const QString &project, const QString &kind, const QString &path, Splitter::Sink sink)
{
    Splitter splitter(project, kind, path, std::move(sink));
    qsizetype start = 0;
    for (;;) {
        const qsizetype feed = bytes.indexOf('\n', start);
        const qsizetype end = feed < 0 ? bytes.size() : feed;
        splitter.feed(QString::fromUtf8(QByteArrayView(bytes).sliced(start, end - start)));
        if (feed < 0)
            break;
        start = feed + 1;
    }
    splitter.flush();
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
    QStringList names = projectFolderNames(projectsFolder);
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
    Splitter splitter(project, kind, path, [&records](VLHubRecord &&record) { records.append(std::move(record)); });
    for (QStringView line : QStringView(text).split(u'\n'))
        splitter.feed(line);
    splitter.flush();
    return records;
}

VLHubReport sync()
{
    const QHash<QString, VLHubSource> oldSources = previousSources();
    const PreviousLines oldLines(recordsFile());
    const QString settings = settingsFile();

    // The new index is written as it is made: a note of many records never sits in memory as
    // records, nor the index as a whole.
    if (const auto error = VLHubWriter::makeFolders(VLHubWriter::folderOf(recordsFile())))
        throw Error(error->toStdString());
    VLHubWriter::AtomicFile recordsOut(recordsFile());
    QByteArray pending;
    const auto flush = [&recordsOut, &pending] {
        recordsOut.write(pending);
        pending.clear();
    };

    QList<VLHubSource> sources;
    VLHubReport report;

    for (const Found &file : discover()) {
        const auto modified = VLFileTime::modified(file.path);
        if (!modified)
            continue;
        const qint64 carried = oldLines.count(file.path);
        const auto old = oldSources.constFind(file.path);
        // Carried over only when its lines are all still there: lines lost to damage or to a
        // failed write make the file be read again.
        if (old != oldSources.constEnd() && old->modified == *modified && file.path != settings
            && old->records == carried) {
            sources.append(*old);
            oldLines.copy(file.path, pending, flush);
            report.records += carried;
            continue;
        }

        const auto bytes = SettingsFile::read(file.path, noteCap);
        if (!bytes)
            continue;
        qint64 count = 0;
        if (file.kind == u"decisions" || file.kind == u"knowledge") {
            parseBytes(*bytes, file.project, file.kind, file.path, [&](VLHubRecord &&record) {
                // The heading is tested on its own, so that a key in it stays out of the hub
                // and no match can span the seam between heading and text.
                if (looksSecret(record.text) || looksSecret(record.heading)) {
                    report.skippedSecrets.append(file.path);
                    return;
                }
                const QByteArray line = record.toLine();
                if (line.size() > VLHubLines::lineCap)
                    return; // longer than any reader of the index takes
                pending += line;
                pending += '\n';
                if (pending.size() >= writeChunk)
                    flush();
                ++count;
            });
        }
        sources.append(VLHubSource { file.kind, file.project, file.path, sha(*bytes), *modified, count });
        report.records += count;
        ++report.changed;
    }

    // The records go first: the sources name what the records hold, so a run that fails
    // between the two writes leaves sources that make the next run read those files again.
    if (report.records == 0)
        pending += '\n';
    flush();
    if (const auto error = recordsOut.commit())
        throw Error(error->toStdString());
    VLHubWriter::makeOwnerOnly(recordsFile());
    QCborArray sourceArray;
    for (const VLHubSource &source : sources)
        sourceArray.append(source.toCbor());
    saveJSON(QCborValue(sourceArray), sourcesFile());

    report.sources = sources.size();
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
