/*
 * Answers word queries from the index's records file and looks for disagreements between the
 * catalogue, the folders and the registry. A search streams the file through VLHubLines, parses
 * one line at a time and sorts matches into two capped lists that are joined at the end. The check
 * runs three independent helpers that append their sentences to one shared list, so their call
 * order is the order of the report. Nothing is kept from one call to the next.
 */
#include "Velmora/core/HubSearch.h"

#include "Velmora/core/HubIndex.h"
#include "Velmora/core/HubLines.h"
#include "Velmora/core/Module.h"
#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/JsonFields.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/SettingsFile.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace VLHub {

namespace {

// The notes are read whole; anything larger, or not a regular file, counts as unreadable.
constexpr qint64 readCap = 64 * 1024 * 1024;

// Splits at any run of white space, so no word is empty and none holds a space; search() relies on
// both.
QStringList words(const QString &text)
{
    QStringList list;
    QString word;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                list.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        list.append(word);
    return list;
}

// Catalogue modules with a project of their own whose folder is missing.
void checkProjectFolders(QStringList &problems)
{
    const QString folder = projects();
    for (const VLModule &module : VLModule::all()) {
        if (module.start == VLModule::Start::part)
            continue;
        if (!QFileInfo::exists(folder + u'/' + module.project))
            problems.append(module.ru + QStringLiteral(": нет папки проекта ") + module.project);
    }
}

// Knowledge files that differ while "ЗНАНИЯ.md" stands in more than one place.
void checkKnowledgeFiles(QStringList &problems)
{
    QList<Found> knowledge = discover();
    knowledge.removeIf([](const Found &found) { return found.kind != u"knowledge"; });
    if (knowledge.size() < 2)
        return;
    // Equal contents fall together into one hash. Two copies of "ЗНАНИЯ.md" with the same bytes
    // give one hash and two places, which is no problem; if one of them changes there are two
    // hashes, and it is reported. A file that cannot be read adds no hash but still counts as a
    // place.
    QSet<QString> hashes;
    qsizetype places = 0;
    for (const Found &found : knowledge) {
        if (const auto bytes = SettingsFile::read(found.path, readCap))
            hashes.insert(sha(*bytes));
        if (QStringView(found.path).mid(found.path.lastIndexOf(u'/') + 1) == u"ЗНАНИЯ.md")
            ++places;
    }
    if (hashes.size() >= 2 && places >= 2)
        problems.append(QStringLiteral("ЗНАНИЯ.md лежит в нескольких местах и различается"));
}

// Folders that the projects registry lists but that do not exist.
void checkRegistry(QStringList &problems)
{
    const auto value = VLMenuBar::readJSON(suiteFolder() + QStringLiteral("/projects.json"));
    if (!value || !value->isObject())
        return;
    const QJsonValue list = value->toObject().value(QStringLiteral("projects"));
    if (!list.isArray())
        return;
    const QJsonArray entries = list.toArray();
    // A single entry that is not an object ends the check without a report, as an unreadable
    // registry does. An empty list passes and finds nothing missing.
    if (!std::all_of(entries.begin(), entries.end(), [](const QJsonValue &entry) { return entry.isObject(); }))
        return;
    QStringList missing;
    for (const QJsonValue &entry : entries) {
        const auto dir = VLJsonFields::text(entry.toObject().value(QStringLiteral("dir")));
        if (dir && !dir->isEmpty() && !QFileInfo::exists(*dir))
            missing.append(*dir);
    }
    if (!missing.isEmpty()) {
        // All missing folders share one sentence, with their number and the first of them in
        // registry order as the example.
        problems.append(QStringLiteral("В реестре папок, которых нет: ") + QString::number(missing.size())
            + QStringLiteral(" (например, ") + missing.first() + u')');
    }
}

} // namespace

QList<VLHubRecord> search(const QString &query, qsizetype limit)
{
    if (limit <= 0)
        return {};
    // The query is lowered here and the record's fields below, which is what makes the comparison
    // ignore case.
    const QStringList queryWords = words(query.toLower());
    if (queryWords.isEmpty())
        return {};
    VLHubLines lines(recordsFile());
    if (!lines.isOpen())
        return {};

    // Matches whose heading holds the first word come first, each kind in file order; only the
    // first `limit` of each kind can be given, so no more are kept, however large the index.
    QList<VLHubRecord> headed;
    QList<VLHubRecord> others;
    // Once headed is full the rest of the file cannot change the answer, so reading stops. A full
    // others list does not stop it, since a later heading match would still go before those.
    while (headed.size() < limit) {
        const auto line = lines.next();
        if (!line)
            break;
        if (line->bytes.isEmpty())
            continue;
        auto record = VLHubRecord::fromLine(line->bytes);
        if (!record)
            continue;
        const QString heading = record->heading.toLower();
        // The spaces keep the fields apart: a query word holds none, so it cannot match across the
        // end of one field and the start of the next.
        const QString haystack = heading + u' ' + record->text.toLower() + u' ' + record->project.toLower();
        const bool all = std::all_of(
            queryWords.begin(), queryWords.end(), [&haystack](const QString &word) { return haystack.contains(word); });
        if (!all)
            continue;
        // Only the first word of the query decides the rank. For "build cache", a record headed
        // "Build" with "cache" in its text goes first, while one headed "Cache" with "build" in
        // its text goes to the others.
        if (heading.contains(queryWords.first()))
            headed.append(std::move(*record));
        else if (others.size() < limit)
            others.append(std::move(*record));
    }
    QList<VLHubRecord> found = headed;
    // Fills the places that are left: with a limit of 3, one heading match and three others, the
    // result is the heading match and the first two others.
    for (qsizetype i = 0; i < others.size() && found.size() < limit; ++i)
        found.append(others.at(i));
    return found;
}

QStringList check()
{
    QStringList problems;
    checkProjectFolders(problems);
    checkKnowledgeFiles(problems);
    checkRegistry(problems);
    return problems;
}

} // namespace VLHub
