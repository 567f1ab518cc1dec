#include "Parcelo/main/engine/Parse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Parse {

std::optional<bool> firewallBlockAll(const QString &text)
{
    // Tested in this order, so a text holding both "enabled" and "disabled" reads as on.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("enabled")))
        return true;
    if (lower.contains(QLatin1String("is on")))
        return true;
    if (lower.contains(QLatin1String("disabled")))
        return false;
    if (lower.contains(QLatin1String("is off")))
        return false;
    return std::nullopt;
}

bool sharingEnabled(const QString &text)
{
    // Read by hand rather than by a regular expression: the check runs at every refresh, and the
    // expression engine is not worth loading for it. QChar::isSpace takes the same Unicode
    // spaces as \s does.
    const QLatin1String key("Enabled");
    const auto skipSpaces = [&text](qsizetype at) {
        while (at < text.size() && text.at(at).isSpace())
            ++at;
        return at;
    };
    for (qsizetype from = text.indexOf(key); from >= 0; from = text.indexOf(key, from + 1)) {
        qsizetype at = skipSpaces(from + key.size());
        if (at >= text.size() || text.at(at) != QLatin1Char('='))
            continue;
        at = skipSpaces(at + 1);
        if (at < text.size() && text.at(at) == QLatin1Char('1'))
            return true;
    }
    return false;
}

std::optional<bool> focusActive(const QByteArray &bytes)
{
    // QJsonDocument rejects fragments: the top level must be an object or an array.
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject top = document.object();
    const auto data = top.constFind(QLatin1String("data"));
    if (data == top.constEnd() || !data->isArray())
        return std::nullopt;
    const QJsonArray entries = data->toArray();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return std::nullopt;
    }
    for (const QJsonValue &entry : entries) {
        const QJsonValue records = entry.toObject().value(QLatin1String("storeAssertionRecords"));
        if (records.isArray() && !records.toArray().isEmpty())
            return true;
    }
    return false;
}

} // namespace Parse
