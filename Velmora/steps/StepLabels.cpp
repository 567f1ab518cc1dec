// The stateless texts of the step tracker: tool labels, step titles, stall levels, durations,
// percentages, Russian plurals and the one-line summary of a snapshot.
#include "Velmora/steps/Steps.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/core/Percent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A missing key, null, number or object reads as an empty string, so the label code below can take
// tool input of unexpected shape without checking types itself.
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The value under the first of the keys that is present, whatever it holds.
QJsonValue firstPresent(const QJsonObject &input, std::initializer_list<const char *> keys)
{
    // The order of the keys is their priority, and presence alone decides: with "description" set
    // to null and "command" set to "ls", the null wins and the label's item comes out empty.
    for (const char *key : keys) {
        const auto it = input.constFind(QLatin1String(key));
        if (it != input.constEnd())
            return *it;
    }
    // Undefined is not a string, so textOf, and with it one, cut and base, turn it into an empty
    // text.
    return QJsonValue(QJsonValue::Undefined);
}

// The host of an address: what comes after an "http://" or "https://" up to the first slash.
QString hostOf(const QJsonValue &url)
{
    QString rest = textOf(url);
    for (const QLatin1String scheme : { QLatin1String("http://"), QLatin1String("https://") }) {
        if (rest.startsWith(scheme)) {
            rest.remove(0, scheme.size());
            break;
        }
    }
    // Empty pieces are dropped, so leading slashes do not yield an empty host. A port stays in the
    // result, and a text without a scheme is also cut at its first slash: "a/b" gives "a".
    const QStringList pieces = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QString() : pieces.first();
}

// "waiting" does not count as an end, so stallOf has to test for it separately.
bool hasEnded(const QString &phase)
{
    return phase == QLatin1String("done") || phase == QLatin1String("error") || phase == QLatin1String("stopped");
}

} // namespace

// stallOf measures a running tool from this set against stall.toolSlow and stall.toolStuck instead
// of stall.slow and stall.stuck. Names are compared exactly, letter case included.
const QSet<QString> &VLSteps::longTools()
{
    static const QSet<QString> tools { QStringLiteral("Bash"), QStringLiteral("Task"), QStringLiteral("Agent"),
        QStringLiteral("BashOutput"), QStringLiteral("Monitor"), QStringLiteral("WebFetch"),
        QStringLiteral("WebSearch") };
    return tools;
}

// The entries must match the group strings that toolInfo gives out, since autoTitle looks a step's
// group up here before adding a count to its title.
const QSet<QString> &VLSteps::merge()
{
    static const QSet<QString> groups { QStringLiteral("read"), QStringLiteral("edit"), QStringLiteral("web"),
        QStringLiteral("bash") };
    return groups;
}

// Line breaks and tabs count as blanks too: runs of them become one space and the ends are
// trimmed, so a multi-line command fits a one-line label.
QString VLSteps::one(const QJsonValue &value)
{
    return textOf(value).simplified();
}

// Length is counted in graphemes, not UTF-16 units, so an emoji or a combined letter is not split.
// The ellipsis counts towards the limit: at a limit of 40, a 41-grapheme line is cut to 39 to
// leave room for it.
QString VLSteps::cut(const QJsonValue &value, qsizetype limit)
{
    const QString line = one(value);
    if (VLGraphemes::count(line) <= limit)
        return line;
    return VLGraphemes::cut(line, limit - 1) + QStringLiteral("…");
}

QString VLSteps::base(const QJsonValue &value)
{
    const QString text = textOf(value);
    const QStringList pieces = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // "/a/b/" gives "b". A text of slashes alone has no pieces and comes back unchanged, so "/"
    // stays "/".
    return pieces.isEmpty() ? text : pieces.last();
}

// Each label holds the group, the step title, the item to list under it and a one-line text for
// the single call. An empty result means that the call gets no label at all.
std::optional<VLSteps::ToolLabel> VLSteps::toolInfo(const QString &name, const QJsonObject &input)
{
    const auto is = [&name](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&name](const char *n) { return name == QLatin1String(n); });
    };
    const QJsonValue path = firstPresent(input, { "file_path", "notebook_path", "path" });
    const QString reading = QStringLiteral("Изучаю код");
    const QString editing = QStringLiteral("Правлю файлы");

    if (is({ "Read", "NotebookRead" })) {
        const QString item = base(path);
        return ToolLabel { QStringLiteral("read"), reading, item, QStringLiteral("Читаю ") + item };
    }
    if (is({ "Grep", "Glob", "LS", "ToolSearch" })) {
        // The path comes last, so it serves as the item only for a call that has neither a pattern
        // nor a query.
        const QString item = cut(firstPresent(input, { "pattern", "query", "path" }), 40);
        return ToolLabel { QStringLiteral("read"), reading, item, QStringLiteral("Ищу ") + item };
    }
    if (is({ "Write" })) {
        const QString item = base(path);
        return ToolLabel { QStringLiteral("edit"), editing, item, QStringLiteral("Пишу ") + item };
    }
    if (is({ "Edit", "MultiEdit", "NotebookEdit" })) {
        const QString item = base(path);
        return ToolLabel { QStringLiteral("edit"), editing, item, QStringLiteral("Правлю ") + item };
    }
    if (is({ "Bash" })) {
        const QString item = cut(firstPresent(input, { "description", "command" }), 70);
        return ToolLabel { QStringLiteral("bash"), QStringLiteral("Команды"), item,
            QStringLiteral("Команда: ") + item };
    }
    if (is({ "BashOutput", "Monitor" })) {
        const QString waiting = QStringLiteral("Жду фоновую команду");
        return ToolLabel { QStringLiteral("wait"), waiting, QString(), waiting };
    }
    if (is({ "Task", "Agent" })) {
        // The description goes into the title and the item stays empty, so calls with different
        // descriptions get different titles though they share the "task" group.
        const QString title = QStringLiteral("Помощник: ") + cut(firstPresent(input, { "description", "prompt" }), 60);
        return ToolLabel { QStringLiteral("task"), title, QString(), title };
    }
    if (is({ "WebSearch", "WebFetch" })) {
        const auto query = input.constFind(QLatin1String("query"));
        // The address is looked at only when the query key is absent, and only its host is shown.
        const QString item
            = query != input.constEnd() ? cut(*query, 50) : cut(hostOf(input.value(QLatin1String("url"))), 50);
        return ToolLabel { QStringLiteral("web"), QStringLiteral("Ищу в интернете"), item,
            QStringLiteral("Интернет: ") + item };
    }
    // Plan updates are shown as the plan, not as calls.
    if (is({ "TodoWrite", "TaskCreate", "TaskUpdate", "TaskList", "TaskGet" }))
        return std::nullopt;
    // "mcp__files__read" is shown as "files · read". The group below keeps the raw name, so tools
    // with different names stay in different groups even if their shown names coincide.
    QString display = name;
    display.remove(QStringLiteral("mcp__")).replace(QStringLiteral("__"), QStringLiteral(" · "));
    return ToolLabel { QStringLiteral("other:") + name, display, QString(), display };
}

VLSteps::Title VLSteps::autoTitle(const Auto &step)
{
    const qsizetype n = step.items.size();
    if (step.group == QLatin1String("bash")) {
        // value(0) gives an empty string for a step without items, where at(0) would be out of
        // range.
        if (n <= 1)
            return { QStringLiteral("Команда: ") + step.items.value(0), QString() };
        // Commands show the latest three, oldest of them first: with five items mid starts at
        // index 2, and the leading ellipsis stands for the two before it.
        const QString more = n >= 4 ? QStringLiteral("… ") : QString();
        return { QStringLiteral("Команды (%1)").arg(n),
            more + step.items.mid(n - std::min<qsizetype>(n, 3)).join(QStringLiteral(" · ")) };
    }
    QString title = step.title;
    if (merge().contains(step.group) && n >= 2)
        title += QStringLiteral(" (%1)").arg(n);
    // Other groups show their first six items, unlike commands. With eight items the tail added
    // below counts the remaining two.
    QString detail = step.items.mid(0, 6).join(QStringLiteral(", "));
    if (n >= 7)
        detail += QStringLiteral(" и ещё %1").arg(n - 6);
    return { title, detail };
}

std::optional<VLSteps::Stall> VLSteps::stallOf(const VLStepsState &state, double now, double snooze)
{
    if (hasEnded(state.phase) || state.phase == QLatin1String("waiting"))
        return std::nullopt;
    // Without a last event the start counts, and without a start the current time does, which
    // makes the idle time zero at most.
    const double life = state.last.value_or(state.started.value_or(now));
    // Idle time runs from the latest of the three moments, so either snooze restarts it: last
    // event at 1000, snooze at 5000 and now at 9000 give 4000. A snooze set in the future makes it
    // negative.
    const double idle = now - std::max({ life, state.snooze, snooze });
    const bool longTool = state.activity && longTools().contains(state.activity->tool);
    const double slow = longTool ? stall.toolSlow : stall.slow;
    const double stuck = longTool ? stall.toolStuck : stall.stuck;
    // The stuck limit is tested first, because an idle time past both limits would otherwise be
    // reported as merely slow.
    if (idle >= stuck)
        return Stall { QStringLiteral("stuck"), idle };
    if (idle >= slow)
        return Stall { QStringLiteral("slow"), idle };
    return std::nullopt;
}

QString VLSteps::fmtDur(double milliseconds)
{
    // Not a number and negative durations read as none; past the 64-bit range the seconds stop
    // at its end rather than overflow.
    qint64 s = 0;
    // Part seconds are dropped, so 59999 ms is still 59 s. A NaN fails both comparisons below and
    // leaves s at zero.
    const double seconds = std::floor(milliseconds / 1000.0);
    // The bound is 2^63, which a double holds exactly, unlike the largest qint64. Converting a
    // value from there on would be undefined behaviour.
    if (seconds >= 9223372036854775808.0)
        s = std::numeric_limits<qint64>::max();
    else if (seconds > 0)
        s = qint64(seconds);
    if (s <= 59)
        return QString::number(s) + QStringLiteral(" с");
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (s < 3600)
        return QString::number(s / 60) + QLatin1Char(':') + two(s % 60);
    // 3725 seconds give "1:02:05": minutes and seconds are padded to two digits, the hours are
    // not.
    return QString::number(s / 3600) + QLatin1Char(':') + two(s / 60 % 60) + QLatin1Char(':') + two(s % 60);
}

QString VLSteps::fmtPercent(std::optional<double> percent)
{
    if (!percent)
        return QString();
    const double v = VLPercent::floorHundredths(*percent);
    // A whole value drops its decimals and any other keeps both: 50 gives "50%", 33.5 gives
    // "33.50%".
    if (v == std::floor(v))
        return QString::number(qint64(v)) + QLatin1Char('%');
    return QString::asprintf("%.2f", v) + QLatin1Char('%');
}

// 1 and 21 take the first form, 3 and 22 the second, 0, 5 and 11 to 14 the third. The remainders
// of a negative number are not positive, so it takes the third form as well.
QString VLSteps::plural(qint64 n, const QString &one, const QString &few, const QString &many)
{
    const qint64 ten = n % 10;
    const qint64 hundred = n % 100;
    if (ten == 1 && hundred != 11)
        return one;
    if (ten >= 2 && ten <= 4 && (hundred < 12 || hundred > 14))
        return few;
    return many;
}

QString VLSteps::summary(const VLStepsState &state, double now)
{
    const QString &phase = state.phase;
    if (phase == QLatin1String("done")) {
        const qint64 count = state.steps.size();
        return QStringLiteral("✓ Готово · ") + QString::number(count) + QLatin1Char(' ')
            + plural(count, QStringLiteral("этап"), QStringLiteral("этапа"), QStringLiteral("этапов"))
            + QStringLiteral(" · ") + fmtDur(state.ended.value_or(now) - state.started.value_or(now));
    }
    if (phase == QLatin1String("error"))
        return QStringLiteral("✗ ") + (state.error.isEmpty() ? QStringLiteral("Ошибка") : state.error);
    if (phase == QLatin1String("stopped"))
        return QStringLiteral("■ Остановлено");
    if (phase == QLatin1String("waiting"))
        return QStringLiteral("✋ Ждёт тебя");

    const auto current = std::find_if(state.steps.cbegin(), state.steps.cend(),
        [](const VLStep &step) { return step.status == QLatin1String("now"); });
    // When no step is marked "now", the position is the step count: four finished steps read as
    // step 4, an empty list as 0.
    qsizetype position = state.steps.size();
    if (current != state.steps.cend()) {
        // The search finds at least the current step itself. If an earlier step has the same id,
        // that one's position is shown.
        const auto first = std::find_if(state.steps.cbegin(), state.steps.cend(),
            [&current](const VLStep &step) { return step.id == current->id; });
        position = first - state.steps.cbegin() + 1;
    }
    QString head;
    if (state.source == QLatin1String("auto"))
        head = state.steps.isEmpty() ? QStringLiteral("Начинаю") : QStringLiteral("Этап %1").arg(position);
    else
        head = QStringLiteral("Этап %1 из %2").arg(position).arg(state.steps.size());
    // A running call takes precedence over the current step's title and shows how long it has been
    // running.
    if (state.activity)
        return head + QStringLiteral(" · ") + state.activity->title + QStringLiteral(" · ")
            + fmtDur(now - state.activity->start);
    if (current != state.steps.cend())
        return head + QStringLiteral(" · ") + current->title;
    return head;
}
