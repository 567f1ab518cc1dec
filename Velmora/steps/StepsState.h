#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The records of one AI coding session: its steps, what it does right now, its short log and
// the snapshot that joins them. Times are milliseconds since 1970-01-01 00:00 UTC, fractions
// included. Each record is written as a JSON object whose keys are the field names, optional
// fields left out when absent; reading is strict: a required key that is missing or of another
// type fails the whole record.

struct VLStep {
    QString id; // "p1"… for plan steps, "s1"… for automatic ones
    QString title;
    QString detail;
    QString status; // "wait", "now", "done", "skip" or "error"
    std::optional<double> start {};
    std::optional<double> end {};

    QJsonObject toJson() const;
    static std::optional<VLStep> fromJson(const QJsonValue &value);
    bool operator==(const VLStep &other) const = default;
};

struct VLStepActivity {
    QString title;
    double start = 0;
    QString tool; // empty when no tool runs

    QJsonObject toJson() const;
    static std::optional<VLStepActivity> fromJson(const QJsonValue &value);
    bool operator==(const VLStepActivity &other) const = default;
};

struct VLStepLog {
    qint64 n = 0; // never reused, so it stays unique after old lines are dropped
    double t = 0;
    QString kind; // "note", "text", "tool", "ok" or "err"
    QString text;

    QJsonObject toJson() const;
    static std::optional<VLStepLog> fromJson(const QJsonValue &value);
    bool operator==(const VLStepLog &other) const = default;
};

struct VLStepsState {
    qint64 v = 1;
    QString source = QStringLiteral("auto"); // "auto", "plan" or "marks"
    QString phase = QStringLiteral("thinking"); // "thinking", "running", "waiting", "done", "error", "stopped"
    std::optional<double> percent;
    std::optional<double> started;
    std::optional<double> last;
    std::optional<double> ended;
    QString error;
    double snooze = 0;
    QList<VLStep> steps;
    std::optional<VLStepActivity> activity;
    QList<VLStepLog> log;

    // True unless the phase is "done", "error" or "stopped".
    bool running() const;
    // The first step in progress, else the first failed one, else none.
    std::optional<VLStep> current() const;

    QJsonObject toJson() const;
    static std::optional<VLStepsState> fromJson(const QJsonValue &value);
    bool operator==(const VLStepsState &other) const = default;
};
