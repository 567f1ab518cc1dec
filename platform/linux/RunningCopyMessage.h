#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

// The lines running copies exchange over their local socket: one JSON object per line.
namespace RunningCopyMessage {

// A received line (its line feed included or not) as a JSON object; absent when it is not one.
std::optional<QJsonObject> object(const QByteArray &line);

// What a connecting copy asks for. Unknown covers a line that is no request at all.
struct Request {
    enum class Type { Hello, Activate, Open, Quit, Unknown };
    Type type = Type::Unknown;
    QStringList files; // for Open: the texts of "files", other elements skipped
};

Request request(const QByteArray &line);

} // namespace RunningCopyMessage
