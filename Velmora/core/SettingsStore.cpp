/*
 * Keeps each module's setting values as one JSON object, either in a file under the hub root or as
 * a data value in a shared defaults suite, and picks between the two by edition. Both stores read
 * through the same decoder, which parses with Qt and goes back to the raw bytes when it meets a
 * number. Writing differs: the file store hands a CBOR map to the hub's JSON writer, while the
 * defaults store encodes its own bytes. A file update holds a lock from load to save; the defaults
 * store inherits the plain load, edit and save. The suite name is shared by all threads behind a
 * mutex.
 */
#include "Velmora/core/SettingsStore.h"

#include "Velmora/core/VelmoraHub.h"
#include "Velmora/core/hub/HubWriter.h"
#include "platform/FileLock.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"

#include <QCborMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>

namespace {

// Goes through CBOR because its integers hold all 64 bits: 9007199254740993 stays exact here,
// where a double would round it. Each optional is dereferenced unchecked, so the accessor must
// match the kind in its case label.
QCborValue cborOf(const VLValue &value)
{
    switch (value.kind()) {
    case VLValue::Case::boolean:
        return QCborValue(*value.asBool());
    case VLValue::Case::integer:
        return QCborValue(*value.asInt());
    case VLValue::Case::string:
        return QCborValue(*value.asString());
    }
    return {};
}

// Reads the top level of a JSON object that Qt has already parsed, and gives each member whose
// value is a number the number's own text. Qt's parser stores 3.0 as the integer 3 and rounds
// integers past 2^63; the text keeps them apart. A later member of the same key replaces an
// earlier one, as it does in the parsed object.
class TopLevelNumbers
{
public:
    explicit TopLevelNumbers(const QByteArray &json)
        : m_json(json)
    { }

    // Must start on a fresh object, since the position only moves forward. It gives nothing as
    // soon as the structure breaks, for instance when no key follows a comma, and does not look
    // past the closing brace. For {"a":3.0,"b":"x"} the result is just a with the text 3.0.
    std::optional<QHash<QString, QByteArray>> scan()
    {
        QHash<QString, QByteArray> numbers;
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        skipSpace();
        if (take('}'))
            return numbers;
        for (;;) {
            skipSpace();
            const auto keyToken = stringToken();
            if (!keyToken)
                return std::nullopt;
            const auto key = decodeKey(*keyToken);
            if (!key)
                return std::nullopt;
            skipSpace();
            if (!take(':'))
                return std::nullopt;
            skipSpace();
            const auto value = valueToken();
            if (!value)
                return std::nullopt;
            // The token is empty when a delimiter follows the colon directly, so the first
            // character is not read blindly.
            const char first = value->isEmpty() ? '\0' : value->at(0);
            // A leading minus or digit is enough to tell a number from a string, a literal or a
            // nested value. The removal matters for repeated keys: after {"a":1,"a":true} no
            // number may remain for a.
            if (first == '-' || (first >= '0' && first <= '9'))
                numbers.insert(*key, *value);
            else
                numbers.remove(*key);
            skipSpace();
            if (take('}'))
                return numbers;
            if (!take(','))
                return std::nullopt;
        }
    }

private:
    bool atEnd() const { return m_at >= m_json.size(); }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_json.at(m_at);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_at;
        }
    }

    bool take(char c)
    {
        if (atEnd() || m_json.at(m_at) != c)
            return false;
        ++m_at;
        return true;
    }

    // A string with its quotes, escapes left as written.
    std::optional<QByteArray> stringToken()
    {
        const qsizetype start = m_at;
        if (!take('"'))
            return std::nullopt;
        while (!atEnd()) {
            const char c = m_json.at(m_at++);
            if (c == '\\')
                ++m_at;
            else if (c == '"')
                return m_json.mid(start, m_at - start);
        }
        return std::nullopt;
    }

    // One value as written: a string, a nested object or array, or a bare literal.
    std::optional<QByteArray> valueToken()
    {
        if (atEnd())
            return std::nullopt;
        const char c = m_json.at(m_at);
        if (c == '"')
            return stringToken();
        if (c == '{' || c == '[')
            return nested();
        const qsizetype start = m_at;
        while (!atEnd()) {
            const char d = m_json.at(m_at);
            if (d == ',' || d == '}' || d == ']' || d == ' ' || d == '\t' || d == '\n' || d == '\r')
                break;
            ++m_at;
        }
        return m_json.mid(start, m_at - start);
    }

    // Expects the position on the opening bracket. Both bracket kinds share one depth counter, and
    // strings are stepped over whole so that brackets inside them do not count: in [{"a":"]"}] the
    // depth goes 1, 2, 1, 0.
    std::optional<QByteArray> nested()
    {
        const qsizetype start = m_at;
        int depth = 0;
        while (!atEnd()) {
            const char c = m_json.at(m_at);
            if (c == '"') {
                if (!stringToken())
                    return std::nullopt;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0)
                    return m_json.mid(start, m_at - start);
            }
        }
        return std::nullopt;
    }

    // The key's text with its escapes resolved, by the same parser that read the object.
    static std::optional<QString> decodeKey(const QByteArray &token)
    {
        const QJsonDocument document = QJsonDocument::fromJson('[' + token + ']');
        if (!document.isArray() || document.array().size() != 1 || !document.array().first().isString())
            return std::nullopt;
        return document.array().first().toString();
    }

    // Only a reference, so the bytes must outlive the scanner.
    const QByteArray &m_json;
    qsizetype m_at = 0;
};

struct SuiteName {
    QMutex lock;
    QString name = VLDefaultsSettingsStore::appGroup();
};

// A function-local static is built on first use, once even when several threads arrive together,
// so the name is ready for callers that run during static initialization.
SuiteName &suiteName()
{
    static SuiteName s;
    return s;
}

} // namespace

QString VLFileSettingsStore::dir()
{
    return VLHub::root() + QStringLiteral("/settings");
}

QString VLFileSettingsStore::path(const QString &module) const
{
    return dir() + QLatin1Char('/') + module + QStringLiteral(".json");
}

QString VLFileSettingsStore::place() const
{
    return dir();
}

QHash<QString, VLValue> VLFileSettingsStore::load(const QString &module)
{
    // Another app or user can put anything at this path: a FIFO, a device, a huge file.
    const std::optional<QByteArray> bytes = SettingsFile::read(path(module));
    if (!bytes)
        return {};
    return decode(*bytes);
}

// Takes no lock itself, so update() can call it while holding one.
void VLFileSettingsStore::save(const QString &module, const QHash<QString, VLValue> &values)
{
    QCborMap object;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), cborOf(it.value()));
    VLHub::saveJSON(QCborValue(object), path(module));
}

void VLFileSettingsStore::update(const QString &module, const Edit &edit)
{
    const QString file = path(module);
    // The folder has to exist before the lock is taken, because the lock file stands beside the
    // values file.
    if (const auto error = VLHubWriter::makeFolders(VLHubWriter::folderOf(file)))
        throw VLHub::Error(error->toStdString());
    // A named object, so the lock lasts to the end of the function and covers load, edit and save.
    // Other writers wait while the edit runs; if it throws, nothing is saved.
    const FileLock lock(file);
    save(module, edit(load(module)));
}

QHash<QString, VLValue> VLFileSettingsStore::decode(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A parse error anywhere drops the whole object, not just the member it stands in.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    const QJsonObject object = document.object();
    std::optional<QHash<QString, QByteArray>> numbers;
    QHash<QString, VLValue> values;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonValue value = it.value();
        switch (value.type()) {
        case QJsonValue::Bool:
            values.insert(it.key(), VLValue::ofBool(value.toBool()));
            break;
        case QJsonValue::String:
            values.insert(it.key(), VLValue::ofString(value.toString()));
            break;
        case QJsonValue::Double: {
            // The raw text is scanned at the first number and at most once per call; objects
            // without numbers skip it. A failed scan is stored as an empty table, so it is not
            // tried again for the next number.
            if (!numbers)
                numbers = TopLevelNumbers(json).scan().value_or(QHash<QString, QByteArray> {});
            // Qt reports 3 and 3.0 alike as Double, so the spelling decides: 3 is kept as a whole
            // number, 3.0 is left out.
            if (const auto number = VLValue::wholeNumber(numbers->value(it.key())))
                values.insert(it.key(), VLValue::ofInt(*number));
            break;
        }
        default:
            break;
        }
    }
    return values;
}

QString VLDefaultsSettingsStore::appGroup()
{
    return QStringLiteral("K2M7Q9XR4T.app.orlin.velmora");
}

QString VLDefaultsSettingsStore::suite()
{
    SuiteName &s = suiteName();
    QMutexLocker locker(&s.lock);
    // Returns a copy made under the lock, so a later setSuite() does not change the text a caller
    // already holds.
    return s.name;
}

void VLDefaultsSettingsStore::setSuite(const QString &name)
{
    SuiteName &s = suiteName();
    QMutexLocker locker(&s.lock);
    // Changes the name only; values stored under the former suite are not moved.
    s.name = name;
}

QString VLDefaultsSettingsStore::keyFor(const QString &module)
{
    return QStringLiteral("vl.settings.") + module;
}

QByteArray VLDefaultsSettingsStore::encode(const QHash<QString, VLValue> &values)
{
    // The hash's iteration order is unspecified, so sorting gives equal values equal bytes. A
    // switch b that is on and a text a holding x/y become {"a":"x\/y","b":true}.
    QJsonObject object; // keeps its keys sorted
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    // The platform's encoder escapes "/"; in compact JSON a "/" can only stand inside a text.
    return QJsonDocument(object).toJson(QJsonDocument::Compact).replace("/", "\\/");
}

QString VLDefaultsSettingsStore::place() const
{
    return QStringLiteral("UserDefaults(") + suite() + QLatin1Char(')');
}

QHash<QString, VLValue> VLDefaultsSettingsStore::load(const QString &module)
{
    UserDefaults *defaults = VLSettingsStores::openSuite(suite());
    if (!defaults)
        return {};
    const auto data = defaults->data(keyFor(module));
    if (!data)
        return {};
    return VLFileSettingsStore::decode(*data);
}

void VLDefaultsSettingsStore::save(const QString &module, const QHash<QString, VLValue> &values)
{
    // Read once, so that the error names the very suite that was tried even if setSuite() runs in
    // between.
    const QString name = suite();
    UserDefaults *defaults = VLSettingsStores::openSuite(name);
    if (!defaults || !defaults->set(keyFor(module), QVariant(encode(values))))
        throw VLSettingsError::noStore(name);
}

namespace VLSettingsStores {

std::shared_ptr<VLSettingsStore> make(VLEdition edition)
{
    // The owner edition leaves the switch for the file store, as would a value outside the enum.
    switch (edition) {
    case VLEdition::store:
        return std::make_shared<VLDefaultsSettingsStore>();
    case VLEdition::owner:
        break;
    }
    return std::make_shared<VLFileSettingsStore>();
}

std::shared_ptr<VLSettingsStore> current()
{
    return make(currentEdition);
}

UserDefaults *openSuite(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QChar(0))
        || name == QLatin1String("NSGlobalDomain"))
        return nullptr;
    const QString own = UserDefaults::standardDomain();
    if (!own.isEmpty() && name == own)
        return nullptr;
    // The address of an object that suite() hands out by reference; callers use it without
    // deleting it.
    return &UserDefaults::suite(name);
}

} // namespace VLSettingsStores
