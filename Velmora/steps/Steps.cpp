/*
 * Turns the event stream of one AI session into a state that can be read at any moment. feedLine
 * parses a line and passes it to feed, which drops events that don't count, settles one time for
 * the event and hands it to onAssistant, onToolResults, onStream or end. A tool call joins or
 * opens a step in m_auto and stays in m_open until its result arrives or the session ends, which
 * is how durations and the current activity are known. The endings all go through end, which
 * settles the steps still open. state() copies the fields out and picks the agent's plan or the
 * automatic steps.
 */
#include "Velmora/steps/Steps.h"

#include "Velmora/core/Clock.h"
#include "Velmora/core/IsoDate.h"
#include "Velmora/core/Percent.h"

#include <QJsonDocument>

#include <unicode/ubrk.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

constexpr qsizetype logLines = 300;
// Counted in user-perceived characters for one log entry. The end of the text is what stays, since
// a streamed reply grows there.
constexpr qsizetype logChars = 600;

const QString thinking = QStringLiteral("Думаю…");
// Besides being shown, this title is compared in onStream to tell that a reply is already being
// written, so both uses must share this constant.
const QString writing = QStringLiteral("Пишу ответ");

// The phases that end() sets and won't leave. VLStepsState::running() tests the same three names,
// so a new final phase has to be added in both places.
bool hasEnded(const QString &phase)
{
    return phase == QLatin1String("done") || phase == QLatin1String("error") || phase == QLatin1String("stopped");
}

// A list whose every element is an object; one element of another kind spoils the whole list.
std::optional<QList<QJsonObject>> objects(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    const QJsonArray array = value.toArray();
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        out.append(element.toObject());
    }
    return out;
}

QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The last `limit` user-perceived characters of the text, found by walking back from its end: a
// long reply costs no more than its tail. ICU's character breaks are the same walked either way,
// so this keeps what splitting the whole text would keep.
QString lastChars(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return QString();
    if (text.size() <= limit)
        return text; // no more characters than UTF-16 units
    // ICU indexes with 32 bits; far more than `limit` characters fit in that much of the tail.
    const qsizetype window = std::min<qsizetype>(text.size(), std::numeric_limits<int32_t>::max());
    // Positions from ICU count from the start of the window, so this offset is added back when the
    // tail is cut out at the end.
    const qsizetype offset = text.size() - window;
    UErrorCode status = U_ZERO_ERROR;
    // The iterator reads the text's own buffer rather than a copy, so `text` must stay unchanged
    // while it lives. The deleter closes it on each way out of the function.
    const std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> breaks(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar *>(text.utf16() + offset),
            static_cast<int32_t>(window), &status),
        &ubrk_close);
    if (U_FAILURE(status)) // without breaks each UTF-16 unit counts alone, as elsewhere
        return text.right(limit);
    // With "abc" and a limit of 2, the walk starts at 3 and steps to 2 and then 1, so the result
    // is "bc". An accented letter made of two units is passed in one step and is never split. If
    // the text runs out first, `start` has already reached its beginning.
    qsizetype start = window;
    ubrk_last(breaks.get());
    for (qsizetype n = 0; n < limit; ++n) {
        const int32_t previous = ubrk_previous(breaks.get());
        if (previous == UBRK_DONE)
            break;
        start = previous;
    }
    return text.mid(offset + start);
}

// Whether the text has anything but white space (what `one` would keep), without building it.
bool hasContent(const QString &text)
{
    // An empty text has no character to find, so it counts as blank too.
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

} // namespace

double VLSteps::nowMs()
{
    return VLClock::nowMs();
}

double VLSteps::evTime(const QJsonObject &event, std::optional<double> at)
{
    if (at)
        return *at;
    const QJsonValue stamp = event.value(QLatin1String("timestamp"));
    if (stamp.isString()) {
        const QString text = stamp.toString();
        // The form with a fraction is tried first, then the plain one. A text that neither accepts
        // falls through to the clock, so a bad stamp costs the event its exact time but doesn't
        // lose it.
        auto date = VLIsoDate::parseFractional(text, VLIsoDate::Zone::anyOffset);
        if (!date)
            date = VLIsoDate::parse(text, VLIsoDate::Zone::anyOffset);
        if (date)
            return double(date->toMSecsSinceEpoch());
    }
    return nowMs();
}

void VLSteps::feedLine(const QString &line, std::optional<double> at)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    // A half-written line, an empty one or a bare array ends here, before any state has changed.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    feed(document.object(), at);
}

void VLSteps::feed(const QJsonObject &event, std::optional<double> at)
{
    static const QSet<QString> types { QStringLiteral("assistant"), QStringLiteral("user"), QStringLiteral("system"),
        QStringLiteral("result"), QStringLiteral("stream_event"), QStringLiteral("pending"), QStringLiteral("error") };
    const QString type = textOf(event.value(QLatin1String("type")));
    // A missing or non-string type reads as an empty text, which isn't in the set, so such events
    // are dropped as well.
    if (event.isEmpty() || !types.contains(type))
        return;
    // Qt gives an empty object or an undefined value for whatever is missing on this path, so no
    // step needs its own check.
    const QJsonValue content = event.value(QLatin1String("message")).toObject().value(QLatin1String("content"));

    // A user event counts only when it carries tool results: the user's own prompt changes nothing.
    std::optional<QList<QJsonObject>> results;
    if (type == QLatin1String("user")) {
        // Only a JSON true counts here; a missing field, a number or the string "true" doesn't
        // equal it.
        if (event.value(QLatin1String("isMeta")) == QJsonValue(true))
            return;
        results = objects(content);
        const bool any = results && std::any_of(results->cbegin(), results->cend(), [](const QJsonObject &block) {
            return block.value(QLatin1String("type")) == QLatin1String("tool_result");
        });
        // Returning before touch() matters: a prompt must not move m_last and make a quiet session
        // look alive.
        if (!any)
            return;
    }

    // Worked out once, so that the log lines, steps and activity this event produces carry the
    // same time.
    const double e = evTime(event, at);
    if (type == QLatin1String("pending")) {
        const QJsonValue items = event.value(QLatin1String("items"));
        // An empty or missing list lifts the wait without moving m_last or writing to the log.
        // Either way the phase stays as it is, because the waiting shows only in the snapshot.
        m_waiting = items.isArray() && !items.toArray().isEmpty();
        if (m_waiting) {
            touch(e);
            writeLog(e, QStringLiteral("note"), QStringLiteral("Ждёт твоего разрешения"));
        }
        return;
    }
    touch(e);
    // An accepted event of another type means the session has moved on, so the request for
    // permission no longer holds.
    m_waiting = false;
    if (type == QLatin1String("system")) {
        if (event.value(QLatin1String("subtype")) == QLatin1String("init")) {
            const QJsonValue model = event.value(QLatin1String("model"));
            writeLog(e, QStringLiteral("note"),
                model.isString() ? QStringLiteral("Старт · ") + model.toString() : QStringLiteral("Старт"));
        }
        // System events leave before the phase changes below, so a session that has only started
        // still shows as "thinking".
        return;
    }
    const bool callsOpen = !m_open.isEmpty();
    if (m_phase == QLatin1String("thinking"))
        m_phase = QStringLiteral("running");
    if (type == QLatin1String("stream_event")) {
        onStream(event, callsOpen, e);
    } else if (type == QLatin1String("assistant")) {
        onAssistant(content, e);
    } else if (type == QLatin1String("user")) {
        // The check on user events above returned unless `results` holds a list, which is what
        // makes this dereference valid.
        onToolResults(*results, e);
    } else if (type == QLatin1String("result")) {
        if (event.value(QLatin1String("is_error")) == QJsonValue(true)) {
            const QJsonValue result = event.value(QLatin1String("result"));
            end(QStringLiteral("error"), result.isString() ? result.toString() : QStringLiteral("Ошибка ИИ"), e);
        } else {
            end(QStringLiteral("done"), QString(), e);
        }
    } else {
        QString error = QStringLiteral("Ошибка");
        // The later key wins: with both "message" and "error" given as strings, the text of
        // "error" is shown. With neither, the general word stays.
        for (const char *key : { "message", "error" }) {
            const QJsonValue value = event.value(QLatin1String(key));
            if (value.isString())
                error = value.toString();
        }
        end(QStringLiteral("error"), error, e);
    }
}

void VLSteps::onAssistant(const QJsonValue &content, double e)
{
    // Content that isn't a list of objects counts as no blocks, but the method still runs to its
    // end, where m_streamed is reset.
    const QList<QJsonObject> blocks = objects(content).value_or(QList<QJsonObject>());
    for (const QJsonObject &block : blocks) {
        const QJsonValue type = block.value(QLatin1String("type"));
        if (type == QLatin1String("text")) {
            // One copy of the reply, however long, read in place from here on.
            const QString text = textOf(block.value(QLatin1String("text")));
            if (!hasContent(text))
                continue;
            // A reply that came in pieces is already in the log through onStream, so writing the
            // whole text again would show it twice.
            if (!m_streamed)
                writeLog(e, QStringLiteral("text"), text);
            scanMarks(text, e);
            ensureOpening(e);
        } else if (type == QLatin1String("thinking")) {
            ensureOpening(e);
        } else if (type == QLatin1String("tool_use")) {
            const QString name = textOf(block.value(QLatin1String("name")));
            const QJsonObject input = block.value(QLatin1String("input")).toObject();
            const auto todos = objects(input.value(QLatin1String("todos")));
            if (name == QLatin1String("TodoWrite") && todos) {
                fromTodos(*todos, e);
                // m_plan is read here without a check, so fromTodos has to leave a plan set, even
                // for an empty list.
                const qsizetype done = std::count_if(m_plan->cbegin(), m_plan->cend(),
                    [](const VLStep &step) { return step.status == QLatin1String("done"); });
                writeLog(e, QStringLiteral("note"), QStringLiteral("План: %1 из %2").arg(done).arg(m_plan->size()));
                continue;
            }
            if (name == QLatin1String("TaskCreate")) {
                createTask(input, e);
                continue;
            }
            if (name == QLatin1String("TaskUpdate")) {
                updateTask(input, e);
                continue;
            }
            // A call without a label leaves no step and no open record. Its result, when it comes,
            // matches nothing and is logged without a title or duration.
            const auto label = toolInfo(name, input);
            if (!label)
                continue;
            // Must come before putCall: with no steps yet, this adds the opening step, which
            // putCall then closes at once. The time from the start of the session to the first
            // call is thus shown as a step of its own.
            ensureOpening(e);
            const QString step = putCall(*label, e);
            const QJsonValue id = block.value(QLatin1String("id"));
            const QString key = id.isString() ? id.toString() : QStringLiteral("x%1").arg(m_seq);
            m_open.insert(key, Open { step, name, label->act, e });
            // The hash keeps no order, so this list remembers which call came last. Both must be
            // changed together.
            m_openOrder.append(key);
            m_activity = VLStepActivity { label->act, e, name };
            writeLog(e, QStringLiteral("tool"), label->act);
        }
    }
    // The flag covers one message: the next one, if it isn't streamed, has to be logged in full.
    m_streamed = false;
}

void VLSteps::onToolResults(const QList<QJsonObject> &blocks, double e)
{
    for (const QJsonObject &block : blocks) {
        if (block.value(QLatin1String("type")) != QLatin1String("tool_result"))
            continue;
        const QString key = textOf(block.value(QLatin1String("tool_use_id")));
        // The record is taken out before the latest open call is looked up below. A result with an
        // unknown id gives no call and is still logged.
        const std::optional<Open> call = m_open.contains(key) ? std::optional(m_open.take(key)) : std::nullopt;
        m_openOrder.removeAll(key);
        if (call) {
            const auto step = m_autoAt.constFind(call->step);
            // The step stays open, since another call of its kind may still join it. closeOpen
            // later uses this time as the step's end.
            if (step != m_autoAt.constEnd())
                m_auto[*step].res = e;
        }

        const QJsonValue content = block.value(QLatin1String("content"));
        QString output;
        if (content.isString()) {
            output = content.toString();
        } else if (const auto parts = objects(content)) {
            // Output may also come as a list of parts. Those with text are joined by spaces, and a
            // part without it adds nothing.
            QStringList texts;
            for (const QJsonObject &part : *parts) {
                const QJsonValue text = part.value(QLatin1String("text"));
                if (text.isString())
                    texts << text.toString();
            }
            output = texts.join(QLatin1Char(' '));
        }
        const bool failed = block.value(QLatin1String("is_error")) == QJsonValue(true);

        QString line = failed ? QStringLiteral("✗ ") : QStringLiteral("✓ ");
        // A matched result reads as mark, title, duration and output, such as "✓ title · duration
        // — output". The output is cut to 160, so a long one can't push the title out of the log
        // entry, which keeps its end.
        line += call ? call->title + QStringLiteral(" · ") + fmtDur(e - call->start) : QStringLiteral("готово");
        if (!output.isEmpty())
            line += QStringLiteral(" — ") + cut(output, 160);
        writeLog(e, failed ? QStringLiteral("err") : QStringLiteral("ok"), line);
    }
    // The activity shows the latest call still open, else the agent thinks again.
    const auto latest = m_openOrder.isEmpty() ? m_open.constEnd() : m_open.constFind(m_openOrder.last());
    // With calls A and B open, the result of B brings A back with its own start time, so its
    // running time goes on instead of starting over.
    if (latest != m_open.constEnd())
        m_activity = VLStepActivity { latest->title, latest->start, latest->tool };
    else
        m_activity = VLStepActivity { thinking, e, QString() };
}

void VLSteps::onStream(const QJsonObject &event, bool callsOpen, double e)
{
    const QJsonObject delta = event.value(QLatin1String("event")).toObject().value(QLatin1String("delta")).toObject();
    const QString piece = textOf(delta.value(QLatin1String("text"))); // one copy of it, however long
    if (delta.value(QLatin1String("type")) == QLatin1String("text_delta") && !piece.isEmpty()) {
        // The pieces of one reply grow one log line rather than adding one line each.
        if (m_streamed && !m_log.isEmpty() && m_log.last().kind == QLatin1String("text"))
            m_log.last().text = lastChars(m_log.last().text + piece, logChars);
        else
            writeLog(e, QStringLiteral("text"), piece);
        m_streamed = true;
        if (!callsOpen) {
            // The start is kept from piece to piece: with pieces at 1000 and 1400, the activity
            // still counts from 1000. While a tool call is open, its activity stays on show
            // instead.
            const bool already = m_activity && m_activity->title == writing;
            m_activity = VLStepActivity { writing, already ? m_activity->start : e, QString() };
        }
        return;
    }
    // Stream events without text change the activity only when there is none or it still names a
    // finished tool. Thinking and writing have an empty tool name and so keep their start time.
    if (!callsOpen && (!m_activity || !m_activity->tool.isEmpty()))
        m_activity = VLStepActivity { thinking, e, QString() };
}

void VLSteps::touch(double t)
{
    // Events stamped 500, 900 and 700 give a start of 500 and a last time of 900. A late stamp
    // never moves m_last back, so the session can't look quieter than it is.
    if (!m_started)
        m_started = t;
    if (!m_last || t >= *m_last)
        m_last = t;
}

void VLSteps::writeLog(double t, const QString &kind, const QString &text)
{
    if (!hasContent(text))
        return;
    // The number goes on growing when old lines are dropped. After 301 entries the log holds
    // numbers 2 to 301, so a number is never used for two lines.
    ++m_logSeq;
    m_log.append(VLStepLog { m_logSeq, t, kind, lastChars(text, logChars) });
    if (m_log.size() > logLines)
        m_log.remove(0, m_log.size() - logLines);
}

void VLSteps::ensureOpening(double e)
{
    if (!m_auto.isEmpty())
        return;
    // putCall draws its numbers from the same counter, which keeps the step ids distinct across
    // both methods.
    ++m_seq;
    appendAuto(Auto { QStringLiteral("s%1").arg(m_seq), QStringLiteral("think"), QStringLiteral("Разбираюсь в задаче"),
        {}, QStringLiteral("now"), m_started.value_or(e), std::nullopt, std::nullopt });
}

void VLSteps::appendAuto(const Auto &step)
{
    // The first step of an id is the one its calls name.
    if (!m_autoAt.contains(step.id))
        m_autoAt.insert(step.id, m_auto.size());
    // The position was taken from the size before this append, so the two can't be swapped.
    // Positions in m_autoAt hold only while m_auto isn't reordered or cut from the front.
    m_auto.append(step);
    m_lastItems = QSet<QString>(step.items.cbegin(), step.items.cend());
}

QString VLSteps::putCall(const ToolLabel &label, double t)
{
    // Only the last step can take another call. Two runs of one kind with a different kind between
    // them stay two steps, so the list follows the order of the work.
    if (!m_auto.isEmpty() && m_auto.last().group == label.group && merge().contains(label.group)) {
        Auto &step = m_auto.last();
        // A repeated command is listed again; a file read twice is one item.
        if (!label.item.isEmpty() && (label.group == QLatin1String("bash") || !m_lastItems.contains(label.item))) {
            step.items.append(label.item);
            m_lastItems.insert(label.item);
        }
        if (step.status != QLatin1String("now")) {
            step.status = QStringLiteral("now");
            step.end.reset();
        }
        return step.id;
    }
    // The older steps are closed before the new one is appended. The other way round, closeOpen
    // would close the new step as well.
    closeOpen(t);
    ++m_seq;
    Auto step { QStringLiteral("s%1").arg(m_seq), label.group, label.title, {}, QStringLiteral("now"), t, std::nullopt,
        std::nullopt };
    if (!label.item.isEmpty())
        step.items.append(label.item);
    appendAuto(step);
    return step.id;
}

void VLSteps::closeOpen(double t)
{
    // Steps open only at the end of the list (a new step is appended open after the others were
    // closed, and only the last step opens again), so the open ones are found from the end.
    for (auto step = m_auto.rbegin(); step != m_auto.rend() && step->status == QLatin1String("now"); ++step) {
        // A step ends when its last tool result arrived, not when the next step began.
        step->status = QStringLiteral("done");
        // For a step started at 1000 with its last result at 4000 and closed at 9000, the end is
        // 4000. With no result, or one stamped before the start, it is 9000, so a stamp out of
        // order can't give a negative duration.
        step->end = step->res && *step->res >= step->start ? *step->res : t;
    }
}

void VLSteps::finish(bool ok, const QString &error, std::optional<double> at)
{
    end(ok ? QStringLiteral("done") : QStringLiteral("error"), error, at);
}

void VLSteps::stop(std::optional<double> at)
{
    end(QStringLiteral("stopped"), QString(), at);
}

void VLSteps::fail(const QString &error, std::optional<double> at)
{
    end(QStringLiteral("error"), error, at);
}

void VLSteps::wait(std::optional<double> at)
{
    // Only this mark changes, not m_last, so the record of when the session last showed life stays
    // true. The snapshot carries both.
    m_snooze = at ? *at : nowMs();
}

void VLSteps::end(const QString &kind, const QString &error, std::optional<double> at)
{
    if (hasEnded(m_phase))
        return;
    const double t = at ? *at : nowMs();
    touch(t);
    m_phase = kind;
    m_ended = t;
    m_error = error.isEmpty() ? QString() : cut(error, 300);
    // No activity or open call outlives the session. A result that arrives afterwards finds no
    // call and is logged without a title.
    m_activity.reset();
    m_open.clear();
    m_openOrder.clear();
    m_waiting = false;

    const bool done = kind == QLatin1String("done");
    if (done) {
        closeOpen(t);
    } else {
        // A failure and a stop both mark open steps as "error". They end at the time of the ending
        // rather than at their last result, because the work was cut off there.
        for (Auto &step : m_auto) {
            if (step.status == QLatin1String("now")) {
                step.status = QStringLiteral("error");
                step.end = t;
            }
        }
    }
    // These changes stay out of the remembered plan times: a plan published later replaces them.
    if (m_plan) {
        // After success, steps under way become "done" and those never begun become "skip". After
        // a failure or a stop, the waiting ones stay "wait", which shows how far the plan got.
        for (VLStep &step : *m_plan) {
            if (step.status == QLatin1String("now")) {
                step.status = done ? QStringLiteral("done") : QStringLiteral("error");
                step.end = t;
            } else if (done && step.status == QLatin1String("wait")) {
                step.status = QStringLiteral("skip");
            }
        }
    }

    if (done)
        writeLog(t, QStringLiteral("ok"), QStringLiteral("■ Готово"));
    else if (kind == QLatin1String("stopped"))
        writeLog(t, QStringLiteral("err"), QStringLiteral("■ Остановлено"));
    else
        writeLog(
            t, QStringLiteral("err"), QStringLiteral("✗ ") + (m_error.isEmpty() ? QStringLiteral("Ошибка") : m_error));
}

bool VLSteps::running() const
{
    return !hasEnded(m_phase);
}

VLStepsState VLSteps::state() const
{
    VLStepsState state;
    state.source = m_source;
    // "waiting" exists only in the snapshot and is never stored in m_phase. Once the wait is
    // lifted, the earlier phase shows again with nothing to restore.
    state.phase = m_waiting && !hasEnded(m_phase) ? QStringLiteral("waiting") : m_phase;
    state.started = m_started;
    state.last = m_last;
    state.ended = m_ended;
    state.error = m_error;
    state.snooze = m_snooze;
    state.activity = m_activity;
    state.log = m_log;

    // A plan is shown only when one exists and the source isn't "auto". The automatic steps are
    // gathered all along, so they are ready whenever no plan is in use.
    const bool automatic = m_source == QLatin1String("auto") || !m_plan;
    if (automatic) {
        for (const Auto &step : m_auto) {
            const Title title = autoTitle(step);
            state.steps.append(VLStep { step.id, title.title, title.detail, step.status, step.start, step.end });
        }
    } else {
        state.steps = *m_plan;
    }

    // A finished session is at 100 whatever its steps say. Before that, only a plan gives a
    // percentage, as the number of automatic steps to come can't be known.
    if (m_phase == QLatin1String("done")) {
        state.percent = 100;
    } else if (!automatic) {
        // Skipped steps don't count towards the total: of two done, one now, one waiting and one
        // skipped, the share is 2 of 4.
        const qsizetype counted = std::count_if(state.steps.cbegin(), state.steps.cend(),
            [](const VLStep &step) { return step.status != QLatin1String("skip"); });
        const qsizetype done = std::count_if(state.steps.cbegin(), state.steps.cend(),
            [](const VLStep &step) { return step.status == QLatin1String("done"); });
        state.percent = VLPercent::ofCounts(done, counted);
    }
    return state;
}
