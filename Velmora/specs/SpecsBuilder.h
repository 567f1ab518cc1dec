#pragma once

#include "Velmora/specs/Spec.h"
#include "Velmora/specs/SpecsInput.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The small text rules that distil a spec card's short texts from long raw ones, the label
// tables, and the orderings and selections the card builder and the file scanner apply. Every
// rule is a pure function that never fails, except `improved`, which keeps a process-wide memo.
// Counts, cuts and limits are in user-perceived characters.
namespace VLSpecsBuilder {

// The text cut to at most `limit` characters: longer texts keep their first limit - 1
// characters, without trailing spaces, followed by "…".
QString clip(const QString &text, qsizetype limit);
// A task title without its leading program number («P12 · »), at most 120 characters.
QString shortTitle(const QString &title);
// A one-paragraph summary of a task note, at most 500 characters, or empty for acceptance marks
// and short notes.
QString summary(const QString &note);
// A line of card text, trimmed and without a leading icon label.
QString clean(const QString &line);
// The project title from a readme's first "# " heading, at most 80 characters, or empty.
QString titleOfReadme(const QString &readme);
// The task title from a ТЗ file's first "# " heading, at most 80 characters, or empty.
QString titleOfTz(const QString &tz);
// The project name part of a task title, at most 80 characters, or empty.
QString nameFromTitle(const QString &title);
// The text's first sentence when it ends past the 20th character, cut to `limit`.
QString firstSentence(const QString &text, qsizetype limit);
// One sentence saying what the task is about, from the card text or else the ТЗ, at most 200
// characters, or empty.
QString understood(const QString &card, const QString &tz);
// The notes whose text has not been seen earlier in the list, in order.
QList<VLSpecNote> dedupe(const QList<VLSpecNote> &notes);
// The Russian label of a queue status word; other words come back unchanged.
QString label(const QString &status);
// The Russian label of a card's traffic light; other lights read as "нет задач".
QString labelFor(const QString &light);
// At most 15 texts telling what was done beyond the task, from the readme's improved sections
// and list items and from the task notes. Remembered per input for the process.
QStringList improved(const QString &readme, const QStringList &notes);
// How many inputs the improved memo holds; it is emptied whole when it grows past 400.
qsizetype improvedMemoSize();
// The project folder directly under `root` that holds the path ("~" expanded to the account's
// home), or nothing.
std::optional<QString> projectDir(const QString &path, const QString &root);
// The card order: light rank, then later update first, then name in code point order.
bool order(const VLSpec &a, const VLSpec &b);

// The card's state text from its chief program, the stopped projects, its key, its current task
// and its light.
QString stateText(const VLSpecProgram *program, const QMap<QString, QString> &stopped, const QString &key,
    const VLSpecTask *current, const QString &light);

// Stable sorts: tasks by creation, oldest (or undated) first; notes newest first, undated last;
// ТЗ file names with "ТЗ.md" first, the rest in code point order.
void sortTasks(QList<VLSpecTask> &tasks);
void sortNotes(QList<VLSpecNote> &notes);
void sortTzNames(QStringList &names);

// Selections, each keeping the order it is given.
QList<VLSpecNote> timelineNotes(const QList<VLSpecNote> &notes);
QList<VLSpecTask> finishedTasks(const QList<VLSpecTask> &tasks);
QList<VLSpecTask> tasksNotPostponed(const QList<VLSpecTask> &tasks);
QList<VLSpecTask> tasksAwaitingReview(const QList<VLSpecTask> &tasks);

// The decision notes of a project's "DECISIONS.md": one per "## " or "### " section (and one for
// non-blank text before the first), the last 10 in file order, each dated by its heading.
QList<VLSpecNote> decisionsMD(const QString &text);
// The first date in the text, day-first ("12.03.2025") preferred over ISO ("2025-03-12"), read as
// local midnight; nothing when there is none or it is no real date.
std::optional<QDateTime> dateIn(const QString &text);

// A card's comments: the decisions and owner's messages that concern the project (by its code or
// folder name), its stop reason, the questions and answers of its tasks and its own decisions,
// distinct, newest first, at most 30. The tasks come in creation order.
QList<VLSpecNote> comments(const QList<VLSpecTask> &tasks, const VLSpecsInput &input, const QString &key,
    const QString &code, const QString &folderName, const VLSpecFiles &files);
// A card's timeline: tasks queued and done, commits and the dated comments shortened, distinct,
// newest first, at most 20.
QList<VLSpecNote> timeline(const QList<VLSpecTask> &tasks, const VLSpecFiles &files, const QList<VLSpecNote> &comments);

// One card per project folder under the input's root that a program, a folder with ТЗ files, a
// task or the registry names, in card order.
QList<VLSpec> build(const VLSpecsInput &input);
// The card of one project from its tasks (in creation order), its chief program, what its folder
// holds and the whole input.
VLSpec spec(const QString &key, const QString &dir, const QList<VLSpecTask> &tasks,
    const std::optional<VLSpecProgram> &program, const VLSpecFiles &files, const VLSpecsInput &input);

} // namespace VLSpecsBuilder
