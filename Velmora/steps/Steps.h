#pragma once

#include "Velmora/steps/StepsState.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class IcuRegex;

// Follows one AI coding session from its event stream, one JSON object per line, and gives a
// snapshot of it at any moment: the agent's own plan when it publishes one (a todo list, a task
// list or step marks in its text), else steps formed from consecutive tool calls of one kind;
// the current activity; a log of at most 300 lines; the phase and whether the agent waits for
// the user's permission. A plain value: no threads, timers or I/O; the only outside reading is
// the clock, and only when an operation is given no time. Malformed lines and events of other
// types are ignored.
class VLSteps final
{
public:
    // One automatic step: consecutive tool calls of one kind.
    struct Auto {
        QString id; // "s" and a number
        QString group; // the tool family of its calls, "think" for the opening step
        QString title;
        QStringList items; // what the step touched: file names, patterns, commands
        QString status; // "now", "done" or "error"
        double start = 0;
        std::optional<double> end;
        std::optional<double> res; // when the latest result of one of its calls arrived

        bool operator==(const Auto &other) const = default;
    };

    // One tool call waiting for its result.
    struct Open {
        QString step; // the id of its automatic step
        QString tool;
        QString title; // the call's action text
        double start = 0;

        bool operator==(const Open &other) const = default;
    };

    // A tool call in words: its family, the title of the step it opens, what it touches and the
    // sentence shown while it runs.
    struct ToolLabel {
        QString group;
        QString title;
        QString item;
        QString act;

        bool operator==(const ToolLabel &other) const = default;
    };

    struct Title {
        QString title;
        QString detail;

        bool operator==(const Title &other) const = default;
    };

    // How long a session may stay quiet, in milliseconds; the tool limits hold while one of the
    // long tools runs.
    struct StallLimits {
        double slow;
        double stuck;
        double toolSlow;
        double toolStuck;
    };
    static constexpr StallLimits stall { 120000, 480000, 240000, 900000 };

    struct Stall {
        QString level; // "slow" or "stuck"
        double idle = 0; // milliseconds since the session last showed life

        bool operator==(const Stall &other) const = default;
    };

    VLSteps() = default;

    // One line of the stream; `at` (when given) is the event's time.
    void feedLine(const QString &line, std::optional<double> at);
    void feed(const QJsonObject &event, std::optional<double> at);

    // Endings: the first one wins, later ones change nothing.
    void finish(bool ok, const QString &error, std::optional<double> at);
    void stop(std::optional<double> at);
    void fail(const QString &error, std::optional<double> at);
    // The user agreed to wait longer: quiet time counts again from then.
    void wait(std::optional<double> at);

    bool running() const;
    VLStepsState state() const;

    // An event's time: `at` when given, else its "timestamp" text (ISO 8601 in UTC, with or
    // without a fraction of a second), else now.
    static double evTime(const QJsonObject &event, std::optional<double> at);
    static double nowMs();

    // Tool labels, stall levels and summaries.
    static const QSet<QString> &longTools();
    static const QSet<QString> &merge(); // the groups whose consecutive calls share one step
    static std::optional<ToolLabel> toolInfo(const QString &name, const QJsonObject &input);
    static QString base(const QJsonValue &value);
    static QString one(const QJsonValue &value);
    static QString cut(const QJsonValue &value, qsizetype limit);
    static Title autoTitle(const Auto &step);
    static std::optional<Stall> stallOf(const VLStepsState &state, double now, double snooze);
    static QString fmtDur(double milliseconds);
    static QString fmtPercent(std::optional<double> percent);
    static QString plural(qint64 n, const QString &one, const QString &few, const QString &many);
    static QString summary(const VLStepsState &state, double now);

    // The head of a step mark, "Этап 2 из 4: " of "Этап 2 из 4: сборка" or "step 3/4 — tests":
    // groups 1 and 2 are the numbers, 3 the separators and 4 the blanks after them. The title
    // that follows is read by hand, so that a long line costs one pass.
    static const IcuRegex &markRE();

private:
    struct PlanItem {
        QString title;
        QString status;
        QString detail;
    };
    struct PlanTimes {
        std::optional<double> start;
        std::optional<double> end;
    };

    void touch(double t);
    void writeLog(double t, const QString &kind, const QString &text);
    void onAssistant(const QJsonValue &content, double e);
    void onToolResults(const QList<QJsonObject> &blocks, double e);
    void onStream(const QJsonObject &event, bool callsOpen, double e);
    void ensureOpening(double e);
    void appendAuto(const Auto &step);
    QString putCall(const ToolLabel &label, double t);
    void closeOpen(double t);
    void end(const QString &kind, const QString &error, std::optional<double> at);

    // Plans.
    void setPlan(const QString &source, const QList<PlanItem> &items, double t);
    void fromTodos(const QList<QJsonObject> &todos, double t);
    void createTask(const QJsonObject &input, double t);
    void updateTask(const QJsonObject &input, double t);
    void scanMarks(const QString &text, double t);
    void fromMark(int n, int m, const QString &title, double t);

    QString m_source = QStringLiteral("auto");
    QString m_phase = QStringLiteral("thinking");
    std::optional<double> m_started;
    std::optional<double> m_last;
    std::optional<double> m_ended;
    QString m_error;
    QList<Auto> m_auto;
    QHash<QString, qsizetype> m_autoAt; // the position in m_auto of each step id
    QSet<QString> m_lastItems; // the items of the last automatic step, to merge a call at once
    std::optional<QList<VLStep>> m_plan;
    QHash<QString, PlanTimes> m_planT; // by the step title in lower case
    QList<QJsonObject> m_tasks;
    std::optional<VLStepActivity> m_activity;
    QHash<QString, Open> m_open;
    QStringList m_openOrder;
    QList<VLStepLog> m_log;
    bool m_waiting = false;
    double m_snooze = 0;
    qint64 m_seq = 0;
    qint64 m_logSeq = 0;
    bool m_streamed = false;
};
