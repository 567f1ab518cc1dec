/*
 * Turns raw project data (programs, tasks, file texts, notes, a registry) into sorted spec cards.
 * build maps each path to a top-level folder under the root, groups tasks, programs and files by
 * that folder's normalized key, calls spec once per key and sorts the cards with order. spec fills
 * a card field by field from the text helpers above it, and later fields read earlier ones:
 * comments need the code, the state needs the light, the timeline needs the comments. It also
 * expects tasks oldest first, which build ensures through sortTasks. The state kept between calls
 * is the mutex-guarded memo behind improved, besides constant tables and patterns.
 */
#include "Velmora/specs/SpecsBuilder.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"
#include "Velmora/lab/QueueLive.h"
#include "platform/Home.h"

#include <QCryptographicHash>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString ellipsis = QStringLiteral("…");

// Horizontal space only: the tab, plus the Unicode space separators, so a no-break space counts
// too. Line breaks are left out, and trimSpaces therefore keeps them.
bool isSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool isSpaceOrBreak(QChar c)
{
    return isSpace(c) || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == QChar(0x85) || c == QChar(0x2028)
        || c == QChar(0x2029);
}

// Two indexes close in from the ends. The second loop stops at start, so a text made wholly of
// dropped characters gives an empty string. The predicate sees single UTF-16 units.
template<typename Pred> QString trimmed(const QString &text, Pred drop)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && drop(text.at(start)))
        ++start;
    while (end > start && drop(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString trimSpaces(const QString &text)
{
    return trimmed(text, isSpace);
}

QString trimAll(const QString &text)
{
    return trimmed(text, isSpaceOrBreak);
}

// A carriage return and line feed pair is one character, different from a line feed: only
// a line feed standing alone splits or turns into a space.
bool bareLineFeedAt(const QString &text, qsizetype i)
{
    // The test for position 0 must come first, or at(i - 1) would read before the text.
    return text.at(i) == u'\n' && (i == 0 || text.at(i - 1) != u'\r');
}

// Splits at bare line feeds: "a\r\nb\nc" gives "a\r\nb" and "c". The piece after the last break is
// appended too, so an empty text yields one empty line unless dropEmpty is set.
QStringList splitLines(const QString &text, bool dropEmpty)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (bareLineFeedAt(text, i)) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    // A null QString compares equal to an empty one, so this removes each empty line. Lines
    // holding just spaces stay.
    if (dropEmpty)
        lines.removeAll(QString());
    return lines;
}

// Works on its own copy and swaps one unit for one, so the indexes stay valid during the loop. A
// carriage return and line feed pair passes through unchanged.
QString lineFeedsToSpaces(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (bareLineFeedAt(text, i))
            text[i] = u' ';
    }
    return text;
}

// Bold marks and backquotes removed, line feeds turned into spaces.
QString plain(QString text)
{
    text.remove(QStringLiteral("**"));
    text.remove(u'`');
    return lineFeedsToSpaces(text);
}

std::optional<IcuRegex::Match> firstMatch(const IcuRegex &regex, const QString &text)
{
    const QList<IcuRegex::Match> all = regex.matches(text);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

// Cuts out one match and joins the two sides; a text without a match comes back unchanged, and
// later matches stay.
QString removeFirst(const IcuRegex &regex, const QString &text)
{
    const std::optional<IcuRegex::Match> match = firstMatch(regex, text);
    if (!match)
        return text;
    return text.left(match->start) + text.mid(match->start + match->length);
}

// The dash needs a space on both sides, so a name like "А—Б" is kept whole.
QString beforeDash(const QString &text)
{
    const qsizetype at = text.indexOf(QStringLiteral(" — "));
    return at < 0 ? text : text.left(at);
}

// The text after the first "# " heading line's first two characters, or nothing.
std::optional<QString> firstHeading(const QString &text)
{
    for (const QString &line : splitLines(text, true)) {
        if (line.startsWith(QStringLiteral("# ")))
            return line.mid(2);
    }
    return std::nullopt;
}

// One pattern decides for headings, list items and task notes alike in computeImproved. It ignores
// case and is built once, at first use.
const IcuRegex &improvedPattern()
{
    static const IcuRegex regex(
        QStringLiteral("(?i)(сделал[аи]? также|также сделал|улучшил|улучшено|улучшения|додумал|сверх (тз|просьбы)|"
                       "сам[аи]? добавил|дополнительно|бонус|от себя|добавил[аи]? сам)"));
    return regex;
}

// A smaller rank sorts earlier. Green, gray and unknown lights share the fallback 9, and
// isActiveLight relies on the listed ranks staying below it.
int lightRank(const QString &light)
{
    static const QHash<QString, int> ranks { { QStringLiteral("blue"), 0 }, { QStringLiteral("orange"), 1 },
        { QStringLiteral("yellow"), 2 }, { QStringLiteral("red"), 3 } };
    return ranks.value(light, 9);
}

// Plain UTF-16 comparison would put U+1F600, stored as D83D DE00, before U+FF01; by code point it
// comes after.
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> x = a.toUcs4();
    const QList<uint> y = b.toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

// Undated items count as the most distant past.
bool dateLess(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    // An undated b has nothing before it. Testing b first also gives false when both are undated,
    // which the sorts need for a strict ordering.
    if (!b)
        return false;
    if (!a)
        return true;
    return *a < *b;
}

// Finished lists of improved by content key. The lock must be held for each access to lists.
struct Memo {
    QMutex lock;
    QHash<quint64, QStringList> lists;
};

Memo &memo()
{
    static Memo instance;
    return instance;
}

// Each text is preceded by its length and the notes by their count. Without these, "ab" + "c" and
// "a" + "bc" would feed the same bytes and share a key. Sizes go in as raw memory, so a key has
// meaning only on machines with the same byte order.
quint64 improvedKey(const QString &readme, const QStringList &notes)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto add = [&hash](const QString &text) {
        const qint64 size = text.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        // The hash takes bytes, and each QString unit is two bytes wide.
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(text.constData()), text.size() * 2));
    };
    add(readme);
    const qint64 count = notes.size();
    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&count), sizeof count));
    for (const QString &note : notes)
        add(note);
    const QByteArray digest = hash.result();
    // The first 8 of the digest's 32 bytes become the key. The texts themselves aren't stored, so
    // a memo hit rests on these 64 bits.
    quint64 key = 0;
    std::memcpy(&key, digest.constData(), sizeof key);
    return key;
}

// Candidates are collected from the readme first and from the notes second, then cleaned, clipped
// and deduplicated. As the result stops at 15, notes get just the places the readme leaves free.
QStringList computeImproved(const QString &readme, const QStringList &notes)
{
    static const IcuRegex numbered(QStringLiteral("^\\d+[.)] "));
    const IcuRegex &pattern = improvedPattern();
    QStringList taken;
    bool inside = false;
    // Lines ending in a carriage return and line feed count as lines here too.
    for (QString raw : readme.split(u'\n')) {
        if (raw.endsWith(u'\r'))
            raw.chop(1);
        const QString line = trimSpaces(raw);
        if (line.startsWith(u'#')) {
            // Every heading, whatever its level, sets the flag anew, so a subheading without a
            // matching phrase ends the section.
            inside = pattern.contains(line);
            continue;
        }
        const bool item
            = line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* ")) || numbered.contains(line);
        if (item) {
            // Cuts the marker up to the first space: "12) Экспорт" becomes "Экспорт".
            const QString text = line.mid(line.indexOf(u' ') + 1);
            if (text.isEmpty())
                continue;
            // Under a matching heading any item counts; elsewhere the item itself must match the
            // pattern.
            if (inside || pattern.contains(text))
                taken.append(text);
        } else if (!line.isEmpty() && inside && VLGraphemes::count(line) > 20) {
            // Running prose counts only under a matching heading and above 20 characters, which
            // keeps out short lead-in lines.
            taken.append(line);
        }
    }
    for (const QString &note : notes) {
        for (const QString &raw : note.split(u'\n')) {
            const QString line
                = trimmed(raw, [](QChar c) { return c == u' ' || c == u'-' || c == u'*' || c == QChar(0x2022); });
            // The length is measured after bullets and dashes are trimmed off, so the markers
            // don't help a short line to qualify.
            if (VLGraphemes::count(line) < 16)
                continue;
            if (pattern.contains(line))
                taken.append(line);
        }
    }
    QStringList result;
    QSet<QString> seen;
    for (const QString &text : taken) {
        // Clipping comes before the duplicate check, so texts that differ only past the
        // 300-character limit, or only in case, collapse into the first of them.
        const QString cut = VLSpecsBuilder::clip(plain(text), 300);
        const QString folded = cut.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        result.append(cut);
        if (result.size() == 15)
            break;
    }
    return result;
}

} // namespace

namespace VLSpecsBuilder {

// Lengths are counted in graphemes, and the ellipsis is part of the limit: "абвгд" with limit 4
// becomes "абв…". A text that fits is returned untouched, outer spaces included. Spaces left at
// the cut are trimmed so the ellipsis follows a word directly. A longer text with a limit of 0 or
// less gives an empty string.
QString clip(const QString &text, qsizetype limit)
{
    if (VLGraphemes::count(text) <= limit)
        return text;
    if (limit <= 0)
        return QString();
    return trimSpaces(VLGraphemes::cut(text, limit - 1)) + ellipsis;
}

// Drops one leading program code: "P12 · Экспорт" becomes "Экспорт".
QString shortTitle(const QString &title)
{
    static const IcuRegex program(QStringLiteral("^P\\d+\\s*·\\s*"));
    return clip(removeFirst(program, title), 120);
}

// Reduces a task note to its result text, or to an empty string when it says nothing about a
// result; spec takes the empty string as a sign to try an older task. The acceptance prefixes must
// go before the tests, since "принято · ✓" has to be recognised as a bare check mark. Notes of 11
// characters or fewer after that are dropped.
QString summary(const QString &note)
{
    QString text = note;
    if (text.startsWith(QStringLiteral("принято вручную · ")))
        text = text.mid(QStringLiteral("принято вручную · ").size());
    if (text.startsWith(QStringLiteral("принято · ")))
        text = text.mid(QStringLiteral("принято · ").size());
    if (text.startsWith(QStringLiteral("✓")) || text.startsWith(QStringLiteral("проверяю"))
        || VLGraphemes::count(text) <= 11)
        return QString();
    return clip(plain(text), 500);
}

QString clean(const QString &line)
{
    QString text = trimSpaces(line);
    // The prefix is 8 characters long, six letters plus colon and space, which is the number cut
    // below.
    if (text.startsWith(QStringLiteral("значок: ")))
        text = text.mid(8);
    if (text.startsWith(QStringLiteral("Значок: ")))
        text = text.mid(8);
    return text;
}

// The closing remark is removed before the dash is looked for: "Касса — учёт (бета)" becomes
// "Касса — учёт" and then "Касса". A missing or generic heading such as "README" gives an empty
// string, so spec moves on to its next name source.
QString titleOfReadme(const QString &readme)
{
    static const IcuRegex remark(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    static const IcuRegex generic(QStringLiteral("(?i)^(открой ?меня|readme|о проекте)"));
    const std::optional<QString> heading = firstHeading(readme);
    if (!heading)
        return QString();
    const QString title = beforeDash(removeFirst(remark, trimSpaces(*heading)));
    if (generic.contains(title))
        return QString();
    return clip(title, 80);
}

QString titleOfTz(const QString &tz)
{
    const std::optional<QString> heading = firstHeading(tz);
    if (!heading)
        return QString();
    QString title = *heading;
    // The longer prefixes come before the bare "ТЗ"; the other way round, "ТЗ: Касса" would leave
    // ": Касса".
    for (const QString &prefix : { QStringLiteral("ТЗ:"), QStringLiteral("ТЗ —"), QStringLiteral("ТЗ") }) {
        if (title.startsWith(prefix))
            title = title.mid(prefix.size());
    }
    title = beforeDash(trimSpaces(title));
    // The count keeps titles such as «А» и «Б» intact, where the first and last guillemets belong
    // to different pairs.
    if (title.startsWith(u'«') && title.endsWith(u'»') && title.count(u'«') == 1)
        title = title.mid(1, title.size() - 2);
    return clip(title, 80);
}

// With a program code the name is what follows the last ": ", so "P3 · Касса: печать" gives
// "печать". Otherwise it is the part before the first " · ", so "Касса · печать" gives "Касса". A
// title with neither separator gives an empty string.
QString nameFromTitle(const QString &title)
{
    static const IcuRegex program(QStringLiteral("^P\\d+\\s*·"));
    QString name;
    const qsizetype colon = title.lastIndexOf(QStringLiteral(": "));
    if (program.contains(title) && colon >= 0) {
        name = title.mid(colon + 2);
    } else {
        const qsizetype dot = title.indexOf(QStringLiteral(" · "));
        if (dot >= 0)
            name = title.left(dot);
    }
    return clip(name, 80);
}

QString firstSentence(const QString &text, qsizetype limit)
{
    // The mark must be followed by a space or the end of the text, so the point in "1.2" doesn't
    // end a sentence.
    static const IcuRegex end(QStringLiteral("[.!?…](\\s|$)"));
    QString sentence = lineFeedsToSpaces(trimAll(text));
    if (const std::optional<IcuRegex::Match> match = firstMatch(end, sentence)) {
        // Just the first sentence end is considered. If 20 characters or fewer precede it, as in
        // "Да. Делаем всё.", no cut is made there and the limit alone shortens the text. The + 1
        // keeps the mark itself.
        if (VLGraphemes::count(sentence.left(match->start)) > 20)
            sentence = sentence.left(match->start + 1);
    }
    return clip(sentence, limit);
}

// Tries three sources in turn: the second non-empty line of the card, the text after a bold "Суть"
// in tz, and the first ordinary paragraph of tz. When none fits the result is empty, and spec
// falls back to the first task.
QString understood(const QString &card, const QString &tz)
{
    QStringList lines = splitLines(card, true);
    for (QString &line : lines)
        line = trimSpaces(line);
    // Empty lines were dropped before trimming, so a line of spaces is still in the list and is
    // empty by now; it sends the search on to tz.
    if (lines.size() >= 2 && !lines.at(1).isEmpty())
        return firstSentence(lines.at(1), 200);

    static const IcuRegex essence(QStringLiteral("\\*\\*Суть\\.?\\*\\*\\s*"));
    if (const std::optional<IcuRegex::Match> match = firstMatch(essence, tz)) {
        const QString after = VLGraphemes::cut(tz.mid(match->start + match->length), 800);
        return firstSentence(plain(after), 200);
    }

    for (const QString &raw : tz.split(QStringLiteral("\n\n"))) {
        const QString paragraph = trimAll(raw);
        if (paragraph.isEmpty())
            continue;
        // A block is judged by how it starts. A heading with text right under it, no blank line
        // between, is skipped as a whole.
        bool skipped = false;
        for (const QString &start : { QStringLiteral("#"), QStringLiteral("|"), QStringLiteral("```"),
                 QStringLiteral(">"), QStringLiteral("---") })
            skipped = skipped || paragraph.startsWith(start);
        if (!skipped)
            return firstSentence(plain(paragraph), 200);
    }
    return QString();
}

// The first note with a given text wins, whatever the date or kind of the later ones, so the order
// in which callers gather notes decides which copy survives.
QList<VLSpecNote> dedupe(const QList<VLSpecNote> &notes)
{
    QList<VLSpecNote> kept;
    QSet<QString> seen;
    for (const VLSpecNote &note : notes) {
        if (seen.contains(note.text))
            continue;
        seen.insert(note.text);
        kept.append(note);
    }
    return kept;
}

// An unknown status is returned as it came, so a new status shows its raw word rather than
// nothing.
QString label(const QString &status)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("working"), QStringLiteral("делается") },
        { QStringLiteral("verify"), QStringLiteral("проверяется") },
        { QStringLiteral("needsDecision"), QStringLiteral("ждёт решения") },
        { QStringLiteral("queued"), QStringLiteral("в очереди") },
        { QStringLiteral("postponed"), QStringLiteral("отложено") },
        { QStringLiteral("failed"), QStringLiteral("ошибка") },
        { QStringLiteral("error"), QStringLiteral("ошибка") },
        { QStringLiteral("done"), QStringLiteral("готово") },
        { QStringLiteral("review"), QStringLiteral("готово, ждёт проверки") },
    };
    return labels.value(status, status);
}

QString labelFor(const QString &light)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("blue"), QStringLiteral("делается") },
        { QStringLiteral("orange"), QStringLiteral("ждёт решения") },
        { QStringLiteral("yellow"), QStringLiteral("в очереди") },
        { QStringLiteral("red"), QStringLiteral("ошибка") },
        { QStringLiteral("green"), QStringLiteral("готово") },
        { QStringLiteral("gray"), QStringLiteral("пауза") },
    };
    return labels.value(light, QStringLiteral("нет задач"));
}

// The lock is released while the list is computed, so slow texts don't block other callers. Two
// threads may then compute the same list, and the second insert replaces an equal value.
QStringList improved(const QString &readme, const QStringList &notes)
{
    const quint64 key = improvedKey(readme, notes);
    {
        QMutexLocker locker(&memo().lock);
        const auto hit = memo().lists.constFind(key);
        if (hit != memo().lists.constEnd())
            return *hit;
    }
    const QStringList list = computeImproved(readme, notes);
    QMutexLocker locker(&memo().lock);
    // The memo can reach 401 entries; the next new key empties it completely and starts again with
    // one.
    if (memo().lists.size() > 400)
        memo().lists.clear();
    memo().lists.insert(key, list);
    return list;
}

qsizetype improvedMemoSize()
{
    QMutexLocker locker(&memo().lock);
    return memo().lists.size();
}

// Reduces a path to the project folder directly under root: with root "/p", "/p/shop/src" gives
// "/p/shop". The root itself, paths outside it and folders starting with a dot give nothing.
std::optional<QString> projectDir(const QString &path, const QString &root)
{
    QString expanded = path;
    // Other forms such as "~name" aren't expanded and so fail the root test unless the root begins
    // the same way.
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        expanded = Home::account() + path.mid(1);
    // The closing slash keeps root "/work" from accepting "/workshop".
    const QString base = root.endsWith(u'/') ? root : root + u'/';
    if (!expanded.startsWith(base))
        return std::nullopt;
    const QStringList pieces = expanded.mid(base.size()).split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.first().startsWith(u'.'))
        return std::nullopt;
    return base + pieces.first();
}

// Sorts by light, then by newest update, then by name. Undated cards come last within their rank.
// Green and gray share a rank, so they mix by date.
bool order(const VLSpec &a, const VLSpec &b)
{
    const int ra = lightRank(a.light);
    const int rb = lightRank(b.light);
    if (ra != rb)
        return ra < rb;
    if (dateLess(b.dates.updated, a.dates.updated))
        return true;
    if (dateLess(a.dates.updated, b.dates.updated))
        return false;
    return codePointLess(a.name, b.name);
}

// The first source that applies wins: a stop, the current task, the program's present step, then
// the light. Both pointers may be null.
QString stateText(const VLSpecProgram *program, const QMap<QString, QString> &stopped, const QString &key,
    const VLSpecTask *current, const QString &light)
{
    if ((program && program->stopped) || stopped.contains(key))
        return QStringLiteral("остановлен");
    if (current)
        return label(current->status) + QStringLiteral(": ") + shortTitle(current->title);
    if (program && !program->stepNow.isEmpty())
        return label(program->nowStatus) + QStringLiteral(": ") + program->stepNow;
    return labelFor(light);
}

// Oldest first, undated tasks at the front, equal dates in their given order. spec reads "first"
// and "latest" from these positions.
void sortTasks(QList<VLSpecTask> &tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(),
        [](const VLSpecTask &a, const VLSpecTask &b) { return dateLess(a.created, b.created); });
}

void sortNotes(QList<VLSpecNote> &notes)
{
    // The arguments are swapped to get the newest first, which also puts undated notes at the end.
    std::stable_sort(
        notes.begin(), notes.end(), [](const VLSpecNote &a, const VLSpecNote &b) { return dateLess(b.date, a.date); });
}

void sortTzNames(QStringList &names)
{
    const QString first = QStringLiteral("ТЗ.md");
    std::stable_sort(names.begin(), names.end(), [&first](const QString &a, const QString &b) {
        // The second half of the result makes two equal "ТЗ.md" names compare as false, as a
        // strict ordering requires.
        if (a == first || b == first)
            return a == first && b != first;
        return codePointLess(a, b);
    });
}

// Undated notes have no place on a timeline, and timeline adds commits itself from the files, so
// both are left out here.
QList<VLSpecNote> timelineNotes(const QList<VLSpecNote> &notes)
{
    QList<VLSpecNote> kept;
    for (const VLSpecNote &note : notes) {
        if (note.date && note.kind != QStringLiteral("commit"))
            kept.append(note);
    }
    return kept;
}

namespace {
QList<VLSpecTask> tasksWhere(const QList<VLSpecTask> &tasks, auto keep)
{
    QList<VLSpecTask> kept;
    for (const VLSpecTask &task : tasks) {
        if (keep(task.status))
            kept.append(task);
    }
    return kept;
}
} // namespace

// Work awaiting review counts as finished, so it raises the percentage and can turn the light
// green.
QList<VLSpecTask> finishedTasks(const QList<VLSpecTask> &tasks)
{
    return tasksWhere(tasks, [](const QString &s) { return s == u"done" || s == u"review"; });
}

QList<VLSpecTask> tasksNotPostponed(const QList<VLSpecTask> &tasks)
{
    return tasksWhere(tasks, [](const QString &s) { return s != u"postponed"; });
}

QList<VLSpecTask> tasksAwaitingReview(const QList<VLSpecTask> &tasks)
{
    return tasksWhere(tasks, [](const QString &s) { return s == u"review"; });
}

namespace {

// Midnight is taken in the local time zone, so the UTC form of the result may fall on another day.
// A text that is no real date gives an invalid QDateTime.
QDateTime localMidnight(const QString &text, const QString &format)
{
    static const QLocale russian(QStringLiteral("ru_RU"));
    const QDate date = russian.toDate(text, format);
    return date.isValid() ? date.startOfDay() : QDateTime();
}

// Looks for a substring, not a whole word. An empty key would match any text, so callers must not
// pass one.
bool mentions(const QString &text, const QStringList &keys)
{
    for (const QString &key : keys) {
        if (text.contains(key, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// The limit comes last, so what falls off is the oldest notes and the undated ones.
QList<VLSpecNote> newestFirst(const QList<VLSpecNote> &notes, qsizetype limit)
{
    QList<VLSpecNote> kept = VLSpecsBuilder::dedupe(notes);
    VLSpecsBuilder::sortNotes(kept);
    return kept.mid(0, limit);
}

} // namespace

// Splits the text at "## " and "### " headings and turns the last ten sections into notes. Text
// before the first heading forms a section of its own, and "# " lines are dropped.
QList<VLSpecNote> decisionsMD(const QString &text)
{
    if (text.isEmpty())
        return {};
    struct Section {
        QString heading;
        QStringList body;
    };
    QList<Section> sections;
    Section current;
    // Stores the section gathered so far unless it has neither heading nor text. It must run once
    // more after the loop, or the last section would be lost.
    auto close = [&sections, &current] {
        const bool blank = std::all_of(
            current.body.cbegin(), current.body.cend(), [](const QString &line) { return trimAll(line).isEmpty(); });
        if (!current.heading.isEmpty() || !blank)
            sections.append(current);
    };
    for (const QString &line : text.split(u'\n')) {
        if (line.startsWith(QStringLiteral("## ")) || line.startsWith(QStringLiteral("### "))) {
            close();
            current = { trimmed(line, [](QChar c) { return c == u'#' || c == u' '; }), {} };
        } else if (!line.startsWith(QStringLiteral("# "))) {
            current.body.append(line);
        }
    }
    close();

    QList<VLSpecNote> notes;
    // With 14 sections the first 4 are skipped; with 10 or fewer the start is 0.
    for (const Section &section : sections.mid(std::max<qsizetype>(0, sections.size() - 10))) {
        const QString body = trimAll(section.body.join(u'\n'));
        const QString note = section.heading.isEmpty() ? body : section.heading + u'\n' + body;
        // The date is sought in the heading alone, so a date mentioned in the body doesn't date
        // the note.
        notes.append({ dateIn(section.heading), clip(note, 700), QStringLiteral("decision") });
    }
    return notes;
}

// The day-first form is tried first and wins even if an ISO date stands earlier in the text. The
// first match settles the answer: "31.02.2024" gives nothing, and the ISO form isn't tried after
// it.
std::optional<QDateTime> dateIn(const QString &text)
{
    static const IcuRegex dayFirst(QStringLiteral("\\d{2}\\.\\d{2}\\.\\d{4}"));
    static const IcuRegex iso(QStringLiteral("\\d{4}-\\d{2}-\\d{2}"));
    for (const auto &[pattern, format] :
        { std::pair { &dayFirst, QStringLiteral("dd.MM.yyyy") }, std::pair { &iso, QStringLiteral("yyyy-MM-dd") } }) {
        if (const std::optional<IcuRegex::Match> match = firstMatch(*pattern, text)) {
            const QDateTime date = localMidnight(match->captured.first(), format);
            return date.isValid() ? std::optional(date) : std::nullopt;
        }
    }
    return std::nullopt;
}

// Gathers decisions, owner log entries, the stop reason, task questions with their answers and the
// decisions file, then keeps the 30 newest distinct texts.
QList<VLSpecNote> comments(const QList<VLSpecTask> &tasks, const VLSpecsInput &input, const QString &key,
    const QString &code, const QString &folderName, const VLSpecFiles &files)
{
    QStringList keys;
    for (const QString &candidate : { code, folderName }) {
        // Short keys would match by chance: "P1" is also found inside "P12". Such a code can still
        // match a decision through its recorded key below.
        if (VLGraphemes::count(candidate) >= 3)
            keys.append(candidate);
    }
    QList<VLSpecNote> notes;
    for (qsizetype i = 0; i < input.decisions.size(); ++i) {
        const VLSpecNote &note = input.decisions.at(i);
        // Keys are paired with decisions by index. A missing key reads as empty, and the test for
        // an empty code keeps that from matching a project without one.
        const QString recorded = input.decisionKeys.value(i);
        if ((!code.isEmpty() && code == recorded) || mentions(note.text, keys))
            notes.append(note);
    }
    for (const VLSpecNote &note : input.ownerLog) {
        if (mentions(note.text, keys))
            notes.append(note);
    }
    // This note has no date, so it sorts behind the dated ones and timelineNotes leaves it out.
    if (input.stopped.contains(key))
        notes.append(
            { std::nullopt, QStringLiteral("Остановлен: ") + input.stopped.value(key), QStringLiteral("stop") });

    static const QStringList leaveItPhrases { QStringLiteral("реши сам"), QStringLiteral("разрешил"),
        QStringLiteral("доверил"), QStringLiteral("думай сам") };
    for (const VLSpecTask &task : tasks) {
        if (task.question.isEmpty() && task.answer.isEmpty())
            continue;
        QString text = task.question.isEmpty() ? QString() : QStringLiteral("Вопрос: ") + task.question;
        QString kind = QStringLiteral("question");
        if (!task.answer.isEmpty()) {
            if (!text.isEmpty())
                text += u'\n';
            // A phrase that hands the choice over marks the answer as an automatic decision; this
            // changes both the wording and the kind.
            const bool leftToAgent = mentions(task.answer, leaveItPhrases);
            text += leftToAgent ? QStringLiteral("Авто-решение «Думай сама»: ") : QStringLiteral("Ответ: ");
            text += firstSentence(task.answer, 260);
            kind = leftToAgent ? QStringLiteral("auto") : QStringLiteral("answer");
        }
        notes.append({ task.updated, text, kind });
    }
    notes.append(decisionsMD(files.decisions));
    return newestFirst(notes, 30);
}

// Merges task starts and finishes, commits and dated comments into the 20 newest entries.
// Duplicates are found by text, so two tasks with the same short title leave one entry of each
// sort.
QList<VLSpecNote> timeline(const QList<VLSpecTask> &tasks, const VLSpecFiles &files, const QList<VLSpecNote> &comments)
{
    QList<VLSpecNote> notes;
    for (const VLSpecTask &task : tasks) {
        const QString title = shortTitle(task.title);
        if (task.created)
            notes.append({ task.created, QStringLiteral("Поставлено: ") + title, QStringLiteral("task") });
        if (task.finished)
            notes.append({ task.finished, QStringLiteral("Сделано: ") + title, QStringLiteral("task") });
    }
    for (const VLSpecCommit &commit : files.commits)
        notes.append({ commit.date, QStringLiteral("Коммит: ") + commit.subject, QStringLiteral("commit") });
    if (files.firstCommit)
        notes.append({ files.firstCommit, QStringLiteral("Первый коммит"), QStringLiteral("commit") });
    for (const VLSpecNote &comment : timelineNotes(comments))
        notes.append({ comment.date, clip(firstSentence(comment.text, 200), 120), comment.kind });
    return newestFirst(notes, 20);
}

namespace {

bool isActiveLight(const QString &light)
{
    return lightRank(light) < 9;
}

// The name without a project suffix after " · " and without enclosing guillemets.
QString bareName(QString name)
{
    // The suffix goes first: "«Касса» · учёт" ends in a guillemet only after the cut.
    const qsizetype dot = name.indexOf(QStringLiteral(" · "));
    if (dot >= 0)
        name = name.left(dot);
    if (name.startsWith(u'«') && name.endsWith(u'»') && name.count(u'«') == 1)
        name = name.mid(1, name.size() - 2);
    return name;
}

// Working minutes of a task: from its reported time when that is a sane positive number, else
// from its start and finish; below 2 reads as 1.
std::optional<qint64> minutesOf(const VLSpecTask &task)
{
    std::optional<qint64> minutes;
    constexpr double largest = 9.0e18; // within qint64 after rounding
    if (task.ms && std::isfinite(*task.ms) && *task.ms > 0 && *task.ms / 60000.0 < largest)
        minutes = std::llround(*task.ms / 60000.0);
    else if (task.created && task.finished)
        minutes = task.created->secsTo(*task.finished) / 60;
    if (minutes && *minutes < 2)
        minutes = 1;
    return minutes;
}

// An absent date loses to a present one, and equal dates keep a.
std::optional<QDateTime> latest(std::optional<QDateTime> a, const std::optional<QDateTime> &b)
{
    return dateLess(a, b) ? b : a;
}

} // namespace

// Fills one card. key must be the normalized folder key, as it is looked up in the stops and
// registry names, and tasks must be sorted oldest first.
VLSpec spec(const QString &key, const QString &dir, const QList<VLSpecTask> &tasks,
    const std::optional<VLSpecProgram> &program, const VLSpecFiles &files, const VLSpecsInput &input)
{
    // Accepts lines such as "- [x] **F12a. Печать**" or "F3: Экспорт"; the number must be followed
    // by a point, colon or asterisk.
    static const IcuRegex featureLine(QStringLiteral("^(- \\[.\\] )?\\*{0,2}F\\d+[a-z]?[.:*]"));
    const QString folderName = dir.section(u'/', -1, -1, QString::SectionSkipEmpty);
    const QString firstTz = files.tz.isEmpty() ? QString() : files.tz.first().text;
    const bool stopped = (program && program->stopped) || input.stopped.contains(key);

    VLSpec card;
    card.id = key;
    card.dir = dir;

    card.code = program ? program->code : QString();
    // Without a program code, the first word of the card text serves if it begins with P: "P7
    // Касса" gives "P7". comments reads this code later, so it has to be settled here.
    if (card.code.isEmpty()) {
        const QStringList pieces = files.card.split(u' ', Qt::SkipEmptyParts);
        if (!pieces.isEmpty() && pieces.first().startsWith(u'P'))
            card.code = pieces.first();
    }

    QString programName = program ? clean(program->name) : QString();
    // A program name that merely repeats the folder is cleared to let a better source win; the
    // folder name is still the last entry in the list below.
    if (programName.compare(folderName, Qt::CaseInsensitive) == 0)
        programName.clear();
    const QStringList names { programName, input.registryNames.value(key), titleOfReadme(files.readme),
        titleOfTz(firstTz), tasks.isEmpty() ? QString() : nameFromTitle(tasks.first().title), folderName };
    for (const QString &name : names) {
        if (!name.isEmpty()) {
            card.name = bareName(name);
            break;
        }
    }

    for (const VLSpecFiles::Tz &tz : files.tz)
        card.tzFiles.append(tz.name);

    card.understood = understood(files.card, firstTz);
    if (card.understood.isEmpty() && !tasks.isEmpty())
        card.understood = clip(firstSentence(tasks.first().text, 200), 180);

    // Each text gets up to 3500 characters and the whole 9000, so with three full texts the end of
    // the last one is cut.
    QStringList parts;
    if (!files.card.isEmpty())
        parts.append(files.card);
    for (const VLSpecFiles::Tz &tz : files.tz)
        parts.append(QStringLiteral("— ") + tz.name + QStringLiteral(" —\n") + clip(tz.text, 3500));
    card.understoodFull = clip(parts.join(QStringLiteral("\n\n")), 9000);

    card.tzUpdated = files.tzTouched;

    QStringList features;
    for (const VLSpecFiles::Tz &tz : files.tz) {
        for (const QString &raw : tz.text.split(u'\n', Qt::SkipEmptyParts)) {
            const QString line = trimSpaces(raw);
            // The limit of 60 runs across all texts together, not per text.
            if (features.size() < 60 && featureLine.contains(line))
                features.append(clip(line, 300));
        }
    }
    // Set even when no line matched, so the field then holds an empty list rather than being
    // absent.
    card.tzFns = features;

    // Walks from the newest task back, so the latest known account wins; the request below is
    // taken from the oldest task that has text.
    for (auto it = tasks.crbegin(); it != tasks.crend(); ++it) {
        if (!it->account.isEmpty()) {
            card.account = it->account;
            break;
        }
    }
    for (const VLSpecTask &task : tasks) {
        if (!task.text.isEmpty()) {
            card.asked = VLSpecNote(task.created, clip(task.text, 3000), QStringLiteral("owner"));
            break;
        }
    }

    card.comments = comments(tasks, input, key, card.code, folderName, files);

    static const QHash<QString, qint64> stagePercent { { QStringLiteral("done"), 100 },
        { QStringLiteral("review"), 100 }, { QStringLiteral("working"), 50 }, { QStringLiteral("verify"), 90 } };
    for (const VLSpecTask &task : tasks) {
        VLSpecStage stage;
        stage.id = task.id;
        stage.status = task.status;
        stage.title = shortTitle(task.title);
        stage.percent = stagePercent.value(task.status, 0);
        stage.created = task.created;
        stage.finished = task.finished;
        stage.minutes = minutesOf(task);
        card.stages.append(stage);
    }

    if (program)
        card.steps = program->steps;

    const qsizetype done = finishedTasks(tasks).size();
    const qsizetype counted = tasksNotPostponed(tasks).size();
    // Without usable program totals the share of finished tasks counts, postponed ones left out: 3
    // finished of 5 with 1 postponed is 3 / 4, or 75. If every task is postponed the result is
    // 100, and without tasks 0.
    if (!program || program->total < 1) {
        if (counted > 0)
            card.percent = std::llround(double(done) / double(counted) * 100.0);
        else
            card.percent = tasks.isEmpty() ? 0 : 100;
    } else {
        card.percent = program->percent;
    }

    QSet<QString> statuses;
    for (const VLSpecTask &task : tasks)
        statuses.insert(task.status);
    auto has = [&statuses](const char16_t *word) { return statuses.contains(QString::fromUtf16(word)); };
    // The most urgent status present decides, so one working task makes the card blue however many
    // have failed. Green needs a finished task and none of the statuses above it.
    QString light;
    if (has(u"working") || has(u"verify"))
        light = QStringLiteral("blue");
    else if (has(u"needsDecision"))
        light = QStringLiteral("orange");
    else if (has(u"queued"))
        light = QStringLiteral("yellow");
    else if (has(u"failed") || has(u"error"))
        light = QStringLiteral("red");
    else if (!tasks.isEmpty() && done > 0)
        light = QStringLiteral("green");
    else
        light = QStringLiteral("gray");
    // The program's light replaces just green or gray, never a light drawn from open or failed
    // tasks. The stop is applied afterwards because it overrides both.
    if (!isActiveLight(light) && program && !program->light.isEmpty())
        light = program->light;
    if (stopped)
        light = QStringLiteral("gray");
    card.light = light;
    // Green means complete, so it overrides a lower figure from the program or from the task
    // count.
    if (light == u"green")
        card.percent = 100;

    // The newest task still open. The pointer refers into tasks, which stays unchanged while it is
    // used.
    const VLSpecTask *current = nullptr;
    for (auto it = tasks.crbegin(); it != tasks.crend() && !current; ++it) {
        if (it->status == u"working" || it->status == u"verify" || it->status == u"needsDecision"
            || it->status == u"queued")
            current = &*it;
    }
    card.state = stateText(program ? &*program : nullptr, input.stopped, key, current, light);

    QStringList notes;
    for (const VLSpecTask &task : tasks)
        notes.append(task.note);
    // The line feed keeps the last line of one text from running into the first line of the other.
    card.improved = improved(files.readme + u'\n' + files.otzyv, notes);

    card.outcome.label = stopped ? QStringLiteral("остановлен") : labelFor(light);
    card.outcome.review = tasksAwaitingReview(tasks).size();
    card.outcome.readme = files.readmePath;
    card.outcome.commits = files.commits.mid(0, 5);
    // Goes back from the newest finished task until a note yields a summary; bare check marks and
    // short notes are passed over.
    for (auto it = tasks.crbegin(); it != tasks.crend(); ++it) {
        if (it->status != u"done" && it->status != u"review")
            continue;
        const QString text = summary(it->note);
        if (!text.isEmpty()) {
            card.outcome.summary = text;
            break;
        }
    }

    std::optional<QDateTime> created = files.firstCommit;
    std::optional<QDateTime> updated;
    std::optional<QDateTime> finished;
    for (const VLSpecTask &task : tasks) {
        if (task.created && (!created || *task.created < *created))
            created = task.created;
        // A task without an update date counts by its finish date.
        updated = latest(updated, task.updated ? task.updated : task.finished);
        finished = latest(finished, task.finished);
    }
    for (const VLSpecCommit &commit : files.commits)
        updated = latest(updated, commit.date);
    card.dates.created = created;
    // The files' own date is used only when no task or commit has a date.
    card.dates.updated = updated ? updated : files.touched;
    // Open, stopped or paused projects get no finish date even if some of their tasks are
    // finished.
    if (light == u"green")
        card.dates.finished = finished;

    card.timeline = timeline(tasks, files, card.comments);
    return card;
}

// Collects the projects, groups the data by key and builds one card per project.
QList<VLSpec> build(const VLSpecsInput &input)
{
    QMap<QString, QString> projects;
    QStringList keys; // first-offered order
    // The first path offered for a key fixes the folder's spelling and its place in keys. Paths
    // that give no project folder are ignored.
    auto offer = [&](const QString &path) {
        const std::optional<QString> folder = projectDir(path, input.root);
        if (!folder)
            return;
        const QString key = VLQueueLive::norm(*folder);
        if (projects.contains(key))
            return;
        projects.insert(key, *folder);
        keys.append(key);
    };
    for (const VLSpecProgram &program : input.programs)
        offer(program.dir);
    for (auto it = input.files.cbegin(); it != input.files.cend(); ++it) {
        // Files alone create a card only if they include a tz text; otherwise they just add to a
        // project found elsewhere.
        if (!it->tz.isEmpty())
            offer(it.key());
    }
    for (const VLSpecTask &task : input.tasks)
        offer(task.dir);
    for (const QString &path : input.registry)
        offer(path);

    auto keyOf = [&input](const QString &path) -> std::optional<QString> {
        const std::optional<QString> folder = projectDir(path, input.root);
        return folder ? std::optional(VLQueueLive::norm(*folder)) : std::nullopt;
    };
    QHash<QString, QList<VLSpecTask>> tasks;
    for (const VLSpecTask &task : input.tasks) {
        if (const std::optional<QString> key = keyOf(task.dir))
            tasks[*key].append(task);
    }
    QHash<QString, VLSpecProgram> programs;
    for (const VLSpecProgram &program : input.programs) {
        const std::optional<QString> key = keyOf(program.dir);
        // A later program replaces an earlier one only if it has a code, so the last program with
        // a code wins and one without fills an empty place.
        if (key && (!programs.contains(*key) || !program.code.isEmpty()))
            programs.insert(*key, program);
    }
    QHash<QString, VLSpecFiles> files;
    // These keys are normalized as they stand, without projectDir, so a record is found only when
    // its key is the project folder itself.
    for (auto it = input.files.cbegin(); it != input.files.cend(); ++it)
        files.insert(VLQueueLive::norm(it.key()), it.value());

    QList<VLSpec> cards;
    for (const QString &key : keys) {
        // A copy of the group, put in the oldest-first order that spec depends on. A project
        // without tasks gets an empty list.
        QList<VLSpecTask> own = tasks.value(key);
        sortTasks(own);
        const auto program = programs.constFind(key);
        cards.append(spec(key, projects.value(key), own,
            program == programs.cend() ? std::nullopt : std::optional(*program), files.value(key), input));
    }
    // Being stable, the sort leaves cards that compare equal in the order their projects were
    // first offered.
    std::stable_sort(cards.begin(), cards.end(), order);
    return cards;
}

} // namespace VLSpecsBuilder
