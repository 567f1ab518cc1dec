/*
 * Stores the user's saved looks as one JSON array and turns it into records and back. data and
 * setData choose the place by the same test, so what is written is read from there again. list and
 * save put decoding and encoding on top, while accept takes a list from outside through decoding,
 * checks and a new encoding before it is stored. A failed conversion travels as an absent value,
 * which list turns into an empty list and setData into no write.
 */
#include "Velmora/look/LookMine.h"

#include "Velmora/core/Graphemes.h"
#include "Velmora/look/EnvironmentLook.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

const QString kDefaultsKey = QStringLiteral("look.mine");

std::optional<QString> presetsFile()
{
    const std::optional<QString> folder = VLEnvironmentLook::folder();
    if (!folder)
        return std::nullopt;
    return (folder->isEmpty() ? QString() : *folder + QLatin1Char('/')) + QStringLiteral("look-presets.json");
}

} // namespace

std::optional<VLMyLook> VLMyLook::fromJson(const QJsonObject &object)
{
    const QJsonValue name = object.value(QStringLiteral("name"));
    const QJsonValue choice = object.value(QStringLiteral("choice"));
    // A missing key gives an undefined value, which is neither a string nor an object, so it is
    // refused here like a wrong type.
    if (!name.isString() || !choice.isObject())
        return std::nullopt;
    std::optional<VLLookChoice> decoded = VLLookChoice::fromJson(choice.toObject());
    if (!decoded)
        return std::nullopt;
    return VLMyLook { name.toString(), std::move(*decoded) };
}

std::optional<QJsonObject> VLMyLook::toJson() const
{
    const std::optional<QJsonObject> body = choice.toJson();
    if (!body)
        return std::nullopt;
    return QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("choice"), *body } };
}

namespace VLLookMine {

std::optional<QByteArray> data()
{
    if (!VLEnvironmentLook::path())
        return UserDefaults::standard().data(kDefaultsKey);
    const std::optional<QString> file = presetsFile();
    if (!file)
        return std::nullopt;
    return VLLookFiles::read(*file);
}

void setData(const std::optional<QByteArray> &bytes)
{
    // This lets save pass on the result of encode unchecked: a list that cannot be encoded leaves
    // the stored one in place.
    if (!bytes)
        return;
    if (!VLEnvironmentLook::path()) {
        UserDefaults::standard().set(kDefaultsKey, *bytes);
        return;
    }
    if (const std::optional<QString> file = presetsFile())
        VLLookFiles::writeAtomically(*file, *bytes);
}

// One bad entry refuses the whole list instead of being skipped. An empty array is a valid, empty
// list and differs from an absent result.
std::optional<QList<VLMyLook>> decode(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<VLMyLook> looks;
    const QJsonArray array = document.array();
    looks.reserve(array.size());
    for (const QJsonValue &entry : array) {
        if (!entry.isObject())
            return std::nullopt;
        std::optional<VLMyLook> look = VLMyLook::fromJson(entry.toObject());
        if (!look)
            return std::nullopt;
        looks.append(std::move(*look));
    }
    return looks;
}

std::optional<QByteArray> encode(const QList<VLMyLook> &looks)
{
    QJsonArray array;
    for (const VLMyLook &look : looks) {
        const std::optional<QJsonObject> object = look.toJson();
        if (!object)
            return std::nullopt;
        array.append(*object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<VLMyLook> list()
{
    const std::optional<QByteArray> bytes = data();
    if (!bytes)
        return {};
    return decode(*bytes).value_or(QList<VLMyLook> {});
}

void save(const QList<VLMyLook> &looks)
{
    setData(encode(looks));
}

qsizetype nameLength(const QString &name)
{
    return VLGraphemes::count(name);
}

bool accept(const QByteArray &bytes)
{
    const std::optional<QList<VLMyLook>> looks = decode(bytes);
    if (!looks)
        return false;
    for (const VLMyLook &look : *looks) {
        // A name of 60 characters passes and one of 61 refuses the entire import. Nothing has been
        // stored at this point.
        if (!look.choice.isValid() || nameLength(look.name) > 60)
            return false;
    }
    // Encoding the records again, instead of keeping the given bytes, leaves out keys of an entry
    // other than its name and choice.
    const std::optional<QByteArray> fresh = encode(*looks);
    if (!fresh)
        return false;
    setData(fresh);
    return true;
}

} // namespace VLLookMine
