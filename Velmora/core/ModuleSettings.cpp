#include "Velmora/core/ModuleSettings.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSet>
#include <QThread>

namespace {

struct SharedCache {
    QMutex lock; // taken before any object's own lock, never after
    QHash<QString, std::shared_ptr<VLModuleSettings>> objects;
};

SharedCache &sharedCache()
{
    // Kept for the whole process: shared objects outlive every caller, and none is destroyed
    // during exit after the application object has gone.
    static SharedCache *cache = new SharedCache;
    return *cache;
}

// A stored value under the key, whatever canonically equivalent spelling the store used.
std::optional<VLValue> storedValue(
    const QHash<QString, VLValue> &stored, const QHash<QString, QString> &normalKeys, const QString &key)
{
    const auto exact = stored.constFind(key);
    if (exact != stored.cend())
        return *exact;
    const auto spelling = normalKeys.constFind(key.normalized(QString::NormalizationForm_C));
    if (spelling == normalKeys.cend())
        return std::nullopt;
    return stored.value(*spelling);
}

} // namespace

VLModuleSettings::VLModuleSettings(QString module, QList<VLSetting> declared, std::shared_ptr<VLSettingsStore> store)
    : m_module(std::move(module))
    , m_declared(std::move(declared))
    , m_store(std::move(store))
{
    // A shared state object lives on the main thread, wherever it was first asked for.
    if (QCoreApplication *app = QCoreApplication::instance(); app && thread() != app->thread())
        moveToThread(app->thread());
    reload();
}

std::shared_ptr<VLModuleSettings> VLModuleSettings::shared(const QString &id, const QList<VLSetting> &declared)
{
    SharedCache &cache = sharedCache();
    QMutexLocker locker(&cache.lock);
    const auto found = cache.objects.constFind(id);
    if (found != cache.objects.cend() && (*found)->declared() == declared)
        return *found;
    auto object = std::make_shared<VLModuleSettings>(id, declared, std::make_shared<VLFileSettingsStore>());
    cache.objects.insert(id, object);
    return object;
}

void VLModuleSettings::forgetShared()
{
    SharedCache &cache = sharedCache();
    QHash<QString, std::shared_ptr<VLModuleSettings>> forgotten;
    {
        QMutexLocker locker(&cache.lock);
        forgotten.swap(cache.objects);
    }
    // Objects nobody else holds are destroyed here, outside the cache lock.
}

QHash<QString, VLValue> VLModuleSettings::values() const
{
    QMutexLocker locker(&m_lock);
    return m_values;
}

void VLModuleSettings::reload()
{
    const Values stored = m_store->load(m_module);
    QHash<QString, QString> normalKeys;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        normalKeys.insert(it.key().normalized(QString::NormalizationForm_C), it.key());

    Values fresh;
    for (const VLSetting &setting : m_declared) {
        if (fresh.contains(setting.key))
            continue; // a repeated key follows its first declaration
        const auto value = storedValue(stored, normalKeys, setting.key);
        fresh.insert(setting.key, value && setting.accepts(*value) ? *value : setting.value);
    }
    QMutexLocker locker(&m_lock);
    assign(std::move(fresh));
}

const VLSetting *VLModuleSettings::find(const QString &key) const
{
    for (const VLSetting &setting : m_declared) {
        if (VLTexts::same(setting.key, key))
            return &setting;
    }
    return nullptr;
}

std::optional<VLSetting> VLModuleSettings::setting(const QString &key) const
{
    const VLSetting *setting = find(key);
    return setting ? std::optional<VLSetting>(*setting) : std::nullopt;
}

std::optional<VLValue> VLModuleSettings::value(const QString &key) const
{
    QMutexLocker locker(&m_lock);
    const VLSetting *setting = find(key);
    if (!setting)
        return std::nullopt;
    const auto found = m_values.constFind(setting->key);
    return found != m_values.cend() ? std::optional<VLValue>(*found) : std::nullopt;
}

std::optional<bool> VLModuleSettings::boolValue(const QString &key) const
{
    const auto v = value(key);
    return v ? v->asBool() : std::nullopt;
}

std::optional<qint64> VLModuleSettings::intValue(const QString &key) const
{
    const auto v = value(key);
    return v ? v->asInt() : std::nullopt;
}

std::optional<QString> VLModuleSettings::stringValue(const QString &key) const
{
    const auto v = value(key);
    return v ? v->asString() : std::nullopt;
}

bool VLModuleSettings::isDefault(const QString &key) const
{
    const VLSetting *setting = find(key);
    if (!setting)
        return true;
    const auto current = value(key);
    return current && *current == setting->value;
}

bool VLModuleSettings::isDefault() const
{
    QMutexLocker locker(&m_lock);
    return std::all_of(
        m_declared.cbegin(), m_declared.cend(), [this](const VLSetting &setting) { return isDefault(setting.key); });
}

void VLModuleSettings::set(const QString &key, const VLValue &value)
{
    const VLSetting *setting = find(key);
    if (!setting)
        throw VLSettingsError::undeclared(key);
    if (!setting->accepts(value))
        throw VLSettingsError::wrongValue(key);
    write({ { setting->key, value } });
}

void VLModuleSettings::reset(const QString &key)
{
    const VLSetting *setting = find(key);
    if (!setting)
        throw VLSettingsError::undeclared(key);
    write({ { setting->key, setting->value } });
}

void VLModuleSettings::resetAll()
{
    Values defaults;
    for (const VLSetting &setting : m_declared) {
        if (!defaults.contains(setting.key))
            defaults.insert(setting.key, setting.value);
    }
    write(defaults);
}

void VLModuleSettings::write(const Values &change)
{
    QMutexLocker locker(&m_lock);
    Values next = m_values;
    next.insert(change);

    // Other processes save this module too: the store is read again while they wait, and only
    // the keys of this change take this process's values. The other declared keys keep what is
    // stored now when it fits; undeclared keys, values that do not fit and defaults are dropped.
    m_store->update(m_module, [&](const Values &stored) {
        QHash<QString, QString> normalKeys;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            normalKeys.insert(it.key().normalized(QString::NormalizationForm_C), it.key());
        Values toSave;
        QSet<QString> seen;
        for (const VLSetting &setting : m_declared) {
            if (seen.contains(setting.key))
                continue; // a repeated key follows its first declaration
            seen.insert(setting.key);
            std::optional<VLValue> value;
            if (change.contains(setting.key)) {
                value = change.value(setting.key);
            } else if (const auto kept = storedValue(stored, normalKeys, setting.key); kept && setting.accepts(*kept)) {
                value = kept;
            }
            if (value && !(*value == setting.value))
                toSave.insert(setting.key, *value);
        }
        return toSave;
    }); // a throw leaves the values as they were
    assign(std::move(next));
}

void VLModuleSettings::assign(Values values)
{
    // Called with the lock held.
    if (values == m_values)
        return;
    m_values = std::move(values);
    emit changed();
}
