/*
 * Builds session events as nested JSON: toolUse and resultBlock make single blocks, call and
 * result wrap them into whole events, and line turns an event into text. In the other direction,
 * statuses and titles flatten a tracker's state into lists that a test can compare in one go.
 */
#pragma once

// Event lines of an AI coding session as the agent writes them, for feeding a step tracker.

#include "Velmora/steps/Steps.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace StepEvents {

inline QJsonObject assistant(const QJsonArray &blocks)
{
    return { { "type", "assistant" }, { "message", QJsonObject { { "content", blocks } } } };
}

inline QJsonObject text(const QString &text)
{
    return assistant({ QJsonObject { { "type", "text" }, { "text", text } } });
}

inline QJsonObject toolUse(const QString &id, const QString &name, const QJsonObject &input)
{
    QJsonObject block { { "type", "tool_use" }, { "name", name }, { "input", input } };
    // An empty id leaves the key out altogether, so an event without an id can be built too.
    if (!id.isEmpty())
        block.insert("id", id);
    return block;
}

inline QJsonObject call(const QString &id, const QString &name, const QJsonObject &input)
{
    return assistant({ toolUse(id, name, input) });
}

inline QJsonObject resultBlock(const QString &id, const QJsonValue &content, bool failed = false)
{
    QJsonObject block { { "type", "tool_result" }, { "content", content } };
    if (!id.isEmpty())
        block.insert("tool_use_id", id);
    // The flag is written only for failures; a successful result has no `is_error` key at all.
    if (failed)
        block.insert("is_error", true);
    return block;
}

inline QJsonObject result(const QString &id, const QJsonValue &content = QString(), bool failed = false)
{
    return { { "type", "user" },
        { "message", QJsonObject { { "content", QJsonArray { resultBlock(id, content, failed) } } } } };
}

inline QJsonObject piece(const QString &text)
{
    return { { "type", "stream_event" },
        { "event", QJsonObject { { "delta", QJsonObject { { "type", "text_delta" }, { "text", text } } } } } };
}

inline QJsonObject pending(int items)
{
    // Only the number of entries varies, and zero gives an empty array.
    QJsonArray list;
    for (int i = 0; i < items; ++i)
        list.append(QJsonObject { { "tool", "Bash" } });
    return { { "type", "pending" }, { "items", list } };
}

inline QJsonObject todoWrite(const QJsonArray &todos)
{
    return call("todo", "TodoWrite", { { "todos", todos } });
}

inline QJsonObject todo(const QString &content, const QString &status, const QString &activeForm = QString())
{
    QJsonObject object { { "content", content }, { "status", status } };
    if (!activeForm.isEmpty())
        object.insert("activeForm", activeForm);
    return object;
}

inline QString line(const QJsonObject &event)
{
    // Compact output has no line breaks, and those inside strings are escaped, so an event stays
    // on one line.
    return QString::fromUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

inline QStringList statuses(const VLStepsState &state)
{
    // Keeps the order of the steps, so an expected list also checks their sequence.
    QStringList out;
    for (const VLStep &step : state.steps)
        out << step.status;
    return out;
}

inline QStringList titles(const VLStepsState &state)
{
    QStringList out;
    for (const VLStep &step : state.steps)
        out << step.title;
    return out;
}

} // namespace StepEvents
