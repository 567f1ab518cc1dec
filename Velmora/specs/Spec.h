#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

// The spec card of one project and its parts. Every record reads leniently: a missing, null or
// malformed key leaves its field at the default, so one bad value never costs a whole card.
// Optional fields are left out when absent, never written as null. Dates travel as ISO 8601
// texts in UTC with whole seconds; any other date form reads as no date.

struct VLSpecNote {
    std::optional<QDateTime> date;
    QString text;
    QString kind;

    VLSpecNote() = default;
    VLSpecNote(std::optional<QDateTime> date, QString text, QString kind)
        : date(std::move(date))
        , text(std::move(text))
        , kind(std::move(kind))
    { }

    static std::optional<VLSpecNote> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecNote &, const VLSpecNote &) = default;
};

size_t qHash(const VLSpecNote &note, size_t seed = 0);

struct VLSpecStage {
    QString id;
    QString title;
    QString status;
    qint64 percent = 0;
    std::optional<QDateTime> created;
    std::optional<QDateTime> finished;
    std::optional<qint64> minutes;

    static std::optional<VLSpecStage> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecStage &, const VLSpecStage &) = default;
};

struct VLSpecCommit {
    QString hash;
    QString subject;
    std::optional<QDateTime> date;

    static std::optional<VLSpecCommit> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecCommit &, const VLSpecCommit &) = default;
};

struct VLSpecOutcome {
    QString label;
    QString summary;
    QString readme;
    qint64 review = 0;
    QList<VLSpecCommit> commits;

    static std::optional<VLSpecOutcome> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecOutcome &, const VLSpecOutcome &) = default;
};

struct VLSpecDates {
    std::optional<QDateTime> created;
    std::optional<QDateTime> updated;
    std::optional<QDateTime> finished;

    static std::optional<VLSpecDates> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpecDates &, const VLSpecDates &) = default;
};

struct VLSpec {
    QString id;
    QString code;
    QString name;
    QString dir;
    QString understood;
    QString understoodFull;
    QStringList tzFiles;
    std::optional<VLSpecNote> asked;
    QList<VLSpecNote> comments;
    QList<VLSpecStage> stages;
    QStringList steps;
    QStringList improved;
    VLSpecOutcome outcome;
    VLSpecDates dates;
    QList<VLSpecNote> timeline;
    qint64 percent = 0;
    QString light = QStringLiteral("gray");
    QString state;
    std::optional<QString> account;
    std::optional<QDateTime> tzUpdated;
    std::optional<QStringList> tzFns;

    // Nothing when the value is not a JSON object; otherwise the card, however incomplete.
    static std::optional<VLSpec> from(const QJsonValue &value);
    QJsonObject encode() const;
    friend bool operator==(const VLSpec &, const VLSpec &) = default;
};

namespace VLSpecJson {

// The date form of the card's JSON: whole seconds in UTC with "Z", read strictly.
QJsonValue date(const QDateTime &date);

// One value read as the field's type, or nothing when it is of another kind.
template<typename T> struct Read;

template<> struct Read<QString> {
    static std::optional<QString> from(const QJsonValue &value);
};
template<> struct Read<qint64> {
    static std::optional<qint64> from(const QJsonValue &value);
};
template<> struct Read<bool> {
    static std::optional<bool> from(const QJsonValue &value);
};
template<> struct Read<QDateTime> {
    static std::optional<QDateTime> from(const QJsonValue &value);
};
template<> struct Read<QStringList> {
    static std::optional<QStringList> from(const QJsonValue &value);
};
template<typename T> struct Read {
    static std::optional<T> from(const QJsonValue &value) { return T::from(value); }
};
// A list reads all or nothing: one element of another kind fails the whole list.
template<typename T> struct Read<QList<T>> {
    static std::optional<QList<T>> from(const QJsonValue &value)
    {
        if (!value.isArray())
            return std::nullopt;
        QList<T> list;
        for (const QJsonValue &element : value.toArray()) {
            std::optional<T> read = Read<T>::from(element);
            if (!read)
                return std::nullopt;
            list.append(std::move(*read));
        }
        return list;
    }
};

template<typename T> struct IsOptional : std::false_type { };
template<typename T> struct IsOptional<std::optional<T>> : std::true_type { };

} // namespace VLSpecJson

// The lenient field read every record of the card uses: when the key holds a value of the
// field's type, the field takes it; a missing key, null or a value of another kind leaves the
// field as it was.
template<typename T> void fill(const QJsonObject &object, const QString &key, T &field)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return;
    if constexpr (VLSpecJson::IsOptional<T>::value) {
        if (auto read = VLSpecJson::Read<typename T::value_type>::from(value))
            field = std::move(*read);
    } else {
        if (auto read = VLSpecJson::Read<T>::from(value))
            field = std::move(*read);
    }
}
