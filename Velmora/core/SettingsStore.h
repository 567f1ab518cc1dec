#pragma once

#include "Velmora/core/Setting.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>

class UserDefaults;

// Where a module's setting values live: one JSON object from setting key to bare value per module.
// A load never fails (what cannot be read is left out); a save replaces the module's values and
// throws when it cannot. Stores keep nothing between calls: each call reads or writes anew.
class VLSettingsStore
{
public:
    virtual ~VLSettingsStore() = default;

    virtual QString place() const = 0; // where the values live, for display
    virtual QHash<QString, VLValue> load(const QString &module) = 0;
    virtual void save(const QString &module, const QHash<QString, VLValue> &values) = 0;

    // Reads the module's values as they are now, hands them to `edit` and saves what it gives,
    // throwing as save does. Here that is load and save; a store that other processes write too
    // does the three steps while those writers wait, so that none of their saves is lost.
    using Edit = std::function<QHash<QString, VLValue>(const QHash<QString, VLValue> &stored)>;
    virtual void update(const QString &module, const Edit &edit) { save(module, edit(load(module))); }
};

// One file per module in the hub's "settings" folder, shared by every suite app of the user.
class VLFileSettingsStore final : public VLSettingsStore
{
public:
    static QString dir(); // the hub root + "/settings", following a changed root
    QString path(const QString &module) const; // a "/" in the module name leads into a subfolder

    QString place() const override;
    // The file's values, or nothing when there is no readable file.
    QHash<QString, VLValue> load(const QString &module) override;
    // Written the hub's way; throws VLHub::Error when the folder or the file cannot be written.
    void save(const QString &module, const QHash<QString, VLValue> &values) override;
    // Under a lock on "<module>.json.lock" beside the file, which every suite app's writer takes.
    void update(const QString &module, const Edit &edit) override;

    // The lenient reader both stores use: a JSON object's Booleans, whole numbers that fit 64 bits
    // and texts are kept, under whatever key; reals (3.0 too), null, arrays and objects are left
    // out; anything but an object gives nothing.
    static QHash<QString, VLValue> decode(const QByteArray &json);
};

// One data value per module under "vl.settings." + module in a shared defaults suite, by default
// the suite of the app group. The value is compact JSON with sorted keys.
//
// A suite "cannot be opened" here when its name is empty, holds "/" (it would name a file
// outside the preferences folder), is "NSGlobalDomain" or is the app's own domain: loading then
// gives nothing and saving throws VLSettingsError::noStore. A value the defaults refuse to take
// throws the same.
class VLDefaultsSettingsStore final : public VLSettingsStore
{
public:
    static QString appGroup(); // "K2M7Q9XR4T.app.orlin.velmora"
    static QString suite(); // the suite used; the app group until assigned
    static void setSuite(const QString &name); // every later load and save uses the new name
    static QString keyFor(const QString &module); // "vl.settings." + module
    // The stored form: compact JSON, keys sorted, "/" written "\/".
    static QByteArray encode(const QHash<QString, VLValue> &values);

    QString place() const override; // "UserDefaults(" + suite + ")"
    QHash<QString, VLValue> load(const QString &module) override;
    void save(const QString &module, const QHash<QString, VLValue> &values) override;
};

// The store of an edition: the shared defaults for "store", the hub file for "owner".
namespace VLSettingsStores {

std::shared_ptr<VLSettingsStore> make(VLEdition edition);
std::shared_ptr<VLSettingsStore> current(); // the store of currentEdition: the file store

// The defaults of a shared suite by name, or nothing when it cannot be opened: an empty name, one
// holding "/" or NUL, "NSGlobalDomain", or the app's own domain (that is no shared suite).
UserDefaults *openSuite(const QString &name);

} // namespace VLSettingsStores
