#pragma once

#include "Velmora/core/Setting.h"
#include "Velmora/core/SettingsStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QRecursiveMutex>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The setting values in force for one module. Every declared key always has a value that fits
// its declaration (a stored value that does not fit gives way to the default); a change is taken
// only for a declared key and a fitting value; and the store keeps only the values that differ
// from their defaults, so setting a key back to its default removes it from the store.
//
// Any thread may read and change the values. Changes of one object are applied and saved one
// after another, under a recursive lock held across the save; changed() is emitted on the thread
// that made the change while that lock is held, so connected slots must stay light or be queued.
// The object does not watch its store: what another process saves shows after reload().
class VLModuleSettings final : public QObject
{
    Q_OBJECT

public:
    // Loads the values at once, on the calling thread.
    VLModuleSettings(QString module, QList<VLSetting> declared, std::shared_ptr<VLSettingsStore> store);

    // The one object per module id that the process shares, always on the hub file store. A
    // declaration list that differs from the shared object's makes a new object; the old one
    // keeps working for whoever holds it but is no longer shared.
    static std::shared_ptr<VLModuleSettings> shared(const QString &id, const QList<VLSetting> &declared);
    static void forgetShared(); // objects handed out keep working

    QString module() const { return m_module; }
    QList<VLSetting> declared() const { return m_declared; }
    std::shared_ptr<VLSettingsStore> store() const { return m_store; }
    QHash<QString, VLValue> values() const; // exactly the declared keys

    // Reads the store again and replaces the values.
    void reload();

    // The first declaration of the key.
    std::optional<VLSetting> setting(const QString &key) const;
    // The value in force; nothing for a key no setting declares.
    std::optional<VLValue> value(const QString &key) const;
    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> intValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    // Whether the key's value is its default; true for an undeclared key.
    bool isDefault(const QString &key) const;
    // Whether every declared key is at its default; true when nothing is declared.
    bool isDefault() const;

    // Each throws VLSettingsError::undeclared for a key no setting declares,
    // VLSettingsError::wrongValue for a value that does not fit, and whatever the store throws
    // when saving fails; the values stay as they were then.
    void set(const QString &key, const VLValue &value);
    void set(const QString &key, bool on) { set(key, VLValue::ofBool(on)); }
    void set(const QString &key, qint64 number) { set(key, VLValue::ofInt(number)); }
    void set(const QString &key, int number) { set(key, VLValue::ofInt(qint64(number))); }
    void set(const QString &key, const QString &text) { set(key, VLValue::ofString(text)); }
    void set(const QString &key, const char *text) { set(key, VLValue::ofString(QString::fromUtf8(text))); }
    void reset(const QString &key);
    void resetAll(); // throws only what the store throws

signals:
    void changed();

private:
    using Values = QHash<QString, VLValue>;

    const VLSetting *find(const QString &key) const;
    // Every change goes through here: the keys' new values are saved, and only then put in force.
    void write(const Values &change);
    void assign(Values values);

    const QString m_module;
    const QList<VLSetting> m_declared;
    const std::shared_ptr<VLSettingsStore> m_store;
    Values m_values;
    mutable QRecursiveMutex m_lock;
};
