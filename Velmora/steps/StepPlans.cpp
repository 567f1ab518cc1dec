// The plans the agent publishes itself: a todo list, a task list built by its task tools, and
// step marks in its text ("Этап 2 из 4: сборка"). A plan step keeps the times it had when the
// plan is published again under the same title.
#include "Velmora/steps/Steps.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/IcuRegex.h"
#include "Velmora/core/hub/JsonFields.h"

#include <QRegularExpression>

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>

namespace {

// A task number written as decimal digits with an optional sign and nothing around them.
qint64 taskNumber(const QJsonValue &value)
{
    if (value.isString()) {
        static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.toString();
        if (!digits.match(text).hasMatch())
            return 0;
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        return ok ? number : 0;
    }
    // A number counts only when it is whole and within 64 bits: 2.5 or 1e300 name no task.
    return VLJsonFields::integer(value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max())
        .value_or(0);
}

// One or two decimal digits of the mark; ICU's \d also takes digits of other scripts.
int markNumber(const QString &text)
{
    int number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        number = number * 10 + (c.unicode() - '0');
    }
    return number;
}

// A line end for ICU: "." stops at one.
bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// What a mark's title drops at its end: ICU's \s (Unicode white space), "*" and "_".
bool isTitleTail(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('_') || u_isUWhiteSpace(c.unicode());
}

// Whether a line may hold the head of a mark: after its leading blanks and list or heading marks
// comes a character that could begin "этап", "шаг" or "step" in some letter case. Only such a line
// is given to the pattern, which decides; an ASCII character other than "s" and "S" and a Cyrillic
// letter other than "э" and "ш" in either case cannot begin the word, being no letter or another
// one in any case. The rest (long s, ligatures, other scripts) go to the pattern.
bool mayHoldMark(QStringView line)
{
    qsizetype at = 0;
    while (
        at < line.size() && (u_isUWhiteSpace(line.at(at).unicode()) || QStringView(u">*_#▶➤•-").contains(line.at(at))))
        ++at;
    if (at == line.size())
        return false;
    const char16_t c = line.at(at).unicode();
    if (c < 0x80)
        return c == u's' || c == u'S';
    if (c >= 0x400 && c <= 0x4FF)
        return c == u'э' || c == u'Э' || c == u'ш' || c == u'Ш';
    return true;
}

// The title of a mark: at least one character, on to the end of the line, without the trailing
// run of blanks, "*" and "_", and crossing no line end before that run. It begins at the latest
// place where such a title exists, from `latest` back to `earliest` (the blanks and separators
// before the title give way to it one by one when nothing follows them). Every line end is a
// blank, and $ holds before a final one, so "the end of the line" is the line's last unit.
std::optional<QStringView> markTitle(QStringView line, qsizetype earliest, qsizetype latest)
{
    qsizetype tail = line.size();
    while (tail > 0 && isTitleTail(line.at(tail - 1)))
        --tail;
    qsizetype lineEnd = line.size(); // the first line end at or after the place tried
    for (qsizetype k = latest; k < line.size(); ++k) {
        if (isLineEnd(line.at(k))) {
            lineEnd = k;
            break;
        }
    }
    for (qsizetype at = latest; at >= earliest; --at) {
        if (at < line.size() && isLineEnd(line.at(at)))
            lineEnd = at;
        if (at >= line.size())
            continue;
        const bool pair = line.at(at).isHighSurrogate() && at + 1 < line.size() && line.at(at + 1).isLowSurrogate();
        const qsizetype end = std::max(at + (pair ? 2 : 1), tail);
        if (lineEnd >= end)
            return line.mid(at, end - at);
        if (lineEnd < tail)
            return std::nullopt; // every earlier start takes in that line end too
    }
    return std::nullopt;
}

} // namespace

const IcuRegex &VLSteps::markRE()
{
    // Each piece of the head ends where the next must begin (a blank is no digit, a mark no
    // letter of the word), so every repetition keeps what it took, in an atomic group: the head is
    // read once. [\s] is \s, written so that ICU walks a run of blanks without keeping a state for
    // every one.
    static const IcuRegex regex(
        QStringLiteral(
            R"(^(?>[\s>*_#▶➤•-]*)(?:этап|шаг|step)(?>[\s]+)((?>\d{1,2}))(?>[\s]*)(?:/|из|of)(?>[\s]*)((?>\d{1,2}))(?>[\s]*)((?>[:.—–-]+))((?>[\s]*)))"),
        IcuRegex::CaseInsensitive);
    if (!regex.isValid())
        qFatal("step mark pattern: %s", qPrintable(regex.errorString()));
    return regex;
}

void VLSteps::setPlan(const QString &source, const QList<PlanItem> &items, double t)
{
    m_source = source;
    QList<VLStep> steps;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const PlanItem &item = items.at(i);
        PlanTimes &times = m_planT[item.title.toLower()];
        std::optional<double> start = times.start;
        std::optional<double> end;
        if (item.status == QLatin1String("done")) {
            start = start.value_or(t);
            end = times.end.value_or(t);
        } else if (item.status == QLatin1String("now")) {
            start = start.value_or(t);
        }
        times = PlanTimes { start, end };
        steps.append(VLStep { QStringLiteral("p%1").arg(i + 1), item.title, item.detail, item.status, start, end });
    }
    m_plan = steps;
}

void VLSteps::fromTodos(const QList<QJsonObject> &todos, double t)
{
    QList<PlanItem> items;
    for (qsizetype i = 0; i < todos.size(); ++i) {
        const QJsonObject &todo = todos.at(i);
        QString title;
        for (const char *key : { "content", "subject", "activeForm" }) {
            const auto it = todo.constFind(QLatin1String(key));
            if (it != todo.constEnd()) {
                title = one(*it);
                break;
            }
        }
        if (title.isEmpty())
            title = QStringLiteral("Шаг %1").arg(i + 1);

        const QJsonValue status = todo.value(QLatin1String("status"));
        PlanItem item { title, QStringLiteral("wait"), QString() };
        if (status == QLatin1String("completed")) {
            item.status = QStringLiteral("done");
        } else if (status == QLatin1String("in_progress")) {
            item.status = QStringLiteral("now");
            const QString doing = one(todo.value(QLatin1String("activeForm")));
            if (!doing.isEmpty() && doing != title)
                item.detail = doing;
        }
        items.append(item);
    }
    setPlan(QStringLiteral("plan"), items, t);
}

void VLSteps::createTask(const QJsonObject &input, double t)
{
    QJsonValue subject = QString();
    for (const char *key : { "description", "subject" }) {
        const auto it = input.constFind(QLatin1String(key));
        if (it != input.constEnd())
            subject = *it;
    }
    const auto doing = input.constFind(QLatin1String("activeForm"));
    m_tasks.append(QJsonObject { { QStringLiteral("subject"), subject },
        { QStringLiteral("activeForm"), doing != input.constEnd() ? *doing : QJsonValue(QString()) },
        { QStringLiteral("status"), QStringLiteral("pending") } });
    // Every recorded task, a deleted one included: it comes back as a waiting step.
    fromTodos(m_tasks, t);
}

void VLSteps::updateTask(const QJsonObject &input, double t)
{
    const qint64 id = taskNumber(input.value(QLatin1String("taskId")));
    if (id >= 1 && id <= m_tasks.size()) {
        QJsonObject &task = m_tasks[id - 1];
        for (const char *key : { "status", "subject" }) {
            const QJsonValue value = input.value(QLatin1String(key));
            if (value.isString())
                task.insert(QLatin1String(key), value);
        }
    }
    QList<QJsonObject> kept;
    for (const QJsonObject &task : std::as_const(m_tasks)) {
        if (task.value(QLatin1String("status")) != QLatin1String("deleted"))
            kept.append(task);
    }
    fromTodos(kept, t);
}

void VLSteps::scanMarks(const QString &text, double t)
{
    IcuRegex::Search search = markRE().search(text);
    // Line by line, each read in place: the head's pattern sees one line at a time.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype lineStart = start;
        start = end + 1;
        if (!mayHoldMark(line))
            continue;
        const std::optional<IcuRegex::Match> head = search.at(lineStart, lineStart + line.size());
        if (!head)
            continue;
        const QStringList &groups = head->captured;
        const int n = markNumber(groups.value(1));
        const int m = markNumber(groups.value(2));
        if (n <= 0 || m < n)
            continue;
        // Where the title may begin: after the blanks that follow the separators at the latest,
        // at the second separator at the earliest.
        const qsizetype latest = head->start + head->length - lineStart;
        const qsizetype earliest = latest - groups.value(4).size() - groups.value(3).size() + 1;
        const std::optional<QStringView> found = markTitle(line, earliest, latest);
        if (!found)
            continue;
        QString title = one(found->toString());
        if (VLGraphemes::count(title) > 90)
            title = VLGraphemes::cut(title, 89) + QStringLiteral("…");
        const QStringList characters = VLGraphemes::split(title);
        if (!characters.isEmpty())
            title = characters.first().toUpper() + characters.mid(1).join(QString());
        fromMark(n, m, title, t);
    }
}

void VLSteps::fromMark(int n, int m, const QString &title, double t)
{
    // A published todo or task list always takes precedence over marks.
    if (m_source == QLatin1String("plan"))
        return;
    const bool reuse = m_source == QLatin1String("marks") && m_plan && m_plan->size() == m;
    QList<PlanItem> items;
    for (int k = 1; k <= m; ++k) {
        const QString numbered = QStringLiteral("Этап %1").arg(k);
        if (k < n)
            items.append({ reuse ? m_plan->at(k - 1).title : numbered, QStringLiteral("done"), QString() });
        else if (k == n)
            items.append({ title, QStringLiteral("now"), QString() });
        else if (reuse && m_plan->at(k - 1).status != QLatin1String("wait"))
            items.append({ m_plan->at(k - 1).title, QStringLiteral("wait"), QString() });
        else
            items.append({ numbered, QStringLiteral("wait"), QString() });
    }
    setPlan(QStringLiteral("marks"), items, t);
}
