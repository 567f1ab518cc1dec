#pragma once

#include "Velmora/core/ModuleSettings.h"
#include "Velmora/core/Setting.h"
#include "Velmora/core/Text.h"

#include <QHash>
#include <QList>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// A module of a suite product. Each module type derives from this class and states, as static
// members, who it is and what it declares:
//
//     static QString id();                    // names the module's settings; must be safe
//     static QString product();               // the product the module belongs to
//     static VLText title();                  // its name in all three languages
//     static QList<VLSetting> declared();     // its settings, in display order
//     static std::shared_ptr<T> make();       // a new instance
//
// VLModuleType::of<T>() reads them into the descriptor that a registry holds.
class VLProductModule
{
public:
    virtual ~VLProductModule() = default;

    // The shared settings object of module type T.
    template<typename T> static std::shared_ptr<VLModuleSettings> values()
    {
        return VLModuleSettings::shared(T::id(), T::declared());
    }
};

template<typename T>
concept VLProductModuleType = std::derived_from<T, VLProductModule> && requires
{
    {
        T::id()
        } -> std::convertible_to<QString>;
    {
        T::product()
        } -> std::convertible_to<QString>;
    {
        T::title()
        } -> std::convertible_to<VLText>;
    {
        T::declared()
        } -> std::convertible_to<QList<VLSetting>>;
    {
        T::make()
        } -> std::convertible_to<std::shared_ptr<T>>;
};

// One module type as a registry sees it.
struct VLModuleType {
    QString id;
    QString product;
    VLText title;
    QList<VLSetting> declared;
    std::function<std::shared_ptr<VLProductModule>()> make;

    template<VLProductModuleType T> static VLModuleType of()
    {
        return VLModuleType { T::id(), T::product(), T::title(), T::declared(),
            [] { return std::shared_ptr<VLProductModule>(T::make()); } };
    }

    // The module's shared settings object.
    std::shared_ptr<VLModuleSettings> values() const { return VLModuleSettings::shared(id, declared); }
};

// A list of module types that a registry refuses, with every problem found, in Russian.
class VLModuleError : public std::exception
{
public:
    static VLModuleError invalid(QStringList problems) { return VLModuleError(std::move(problems)); }

    QStringList problems() const { return m_problems; }
    // "Реестр модулей: " and the problems joined with "; ".
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const VLModuleError &a, const VLModuleError &b) { return a.m_problems == b.m_problems; }

private:
    explicit VLModuleError(QStringList problems);

    QStringList m_problems;
    QByteArray m_what;
};

// The module types of one product, checked once as a whole when the registry is made. Each
// module is made on first use and kept, one instance per id, for the registry's lifetime. Any
// thread may open modules; a module's make() runs under the registry's recursive lock and may
// itself open other modules of the same registry.
class VLModuleRegistry final
{
public:
    // Throws VLModuleError::invalid with every problem when problems() finds any.
    VLModuleRegistry(QString product, QList<VLModuleType> types);
    VLModuleRegistry(const VLModuleRegistry &) = delete;
    VLModuleRegistry &operator=(const VLModuleRegistry &) = delete;

    // Type by type, in the order given: the id's form, a repeated id, the product, the title's
    // languages, then the declarations' own problems, each prefixed with the id.
    static QStringList problems(const QString &product, const QList<VLModuleType> &types);

    QString product() const { return m_product; }
    QList<VLModuleType> types() const { return m_types; }
    QStringList ids() const; // in the order of types
    std::optional<VLModuleType> type(const QString &id) const; // the first type with the id

    // The instance for the id, made on first use; nothing when no type has the id.
    std::shared_ptr<VLProductModule> open(const QString &id);
    // The same for module type T: nothing unless the instance under T's id is a T.
    template<VLProductModuleType T> std::shared_ptr<T> open() { return std::dynamic_pointer_cast<T>(open(T::id())); }
    bool isOpen(const QString &id) const;
    QStringList openIDs() const; // in the order of types

private:
    const QString m_product;
    const QList<VLModuleType> m_types;
    QHash<QString, std::shared_ptr<VLProductModule>> m_live;
    mutable QRecursiveMutex m_lock;
};
