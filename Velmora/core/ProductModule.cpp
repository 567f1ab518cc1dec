/*
 * Checks a product's module types once, at construction, and afterwards hands out one shared
 * instance per id. The constructor throws whatever problems() finds, so a registry that exists has
 * unique ids. open(), isOpen() and openIDs() share the table of live instances and take the lock
 * for it. The type list never changes after construction, so ids() and type() read it without
 * locking.
 */
#include "Velmora/core/ProductModule.h"

#include <QSet>

// description() reads m_problems, so that member must stay declared before m_what. The text is
// stored because what() returns a pointer into it.
VLModuleError::VLModuleError(QStringList problems)
    : m_problems(std::move(problems))
    , m_what(description().toUtf8())
{ }

QString VLModuleError::description() const
{
    return QStringLiteral("Реестр модулей: ") + m_problems.join(QStringLiteral("; "));
}

VLModuleRegistry::VLModuleRegistry(QString product, QList<VLModuleType> types)
    : m_product(std::move(product))
    , m_types(std::move(types))
{
    // The members are checked, not the parameters, which have already been moved from.
    const QStringList found = problems(m_product, m_types);
    if (!found.isEmpty())
        throw VLModuleError::invalid(found);
}

QStringList VLModuleRegistry::problems(const QString &product, const QList<VLModuleType> &types)
{
    QStringList found;
    QSet<QString> seen;
    for (const VLModuleType &type : types) {
        const QString &id = type.id;
        if (!VLSetting::safe(id))
            found << QStringLiteral("id «") + id + QStringLiteral("»: только a-z, 0-9, точка, дефис, минус");
        // Ids are compared in composed form, so one id spelled with different code point sequences
        // still counts as repeated. An id that failed the test above is recorded too.
        const QString seenId = id.normalized(QString::NormalizationForm_C);
        if (seen.contains(seenId))
            found << QStringLiteral("id «") + id + QStringLiteral("» повторяется");
        seen.insert(seenId);
        if (!VLTexts::same(type.product, product))
            found << id + QStringLiteral(": продукт «") + type.product + QStringLiteral("», а реестр «") + product
                    + QStringLiteral("»");
        if (const QStringList missing = type.title.missing(); !missing.isEmpty())
            found << id + QStringLiteral(": нет названия (") + missing.join(QStringLiteral(", ")) + QLatin1Char(')');
        for (const QString &problem : VLSetting::problems(type.declared))
            found << id + QStringLiteral(": ") + problem;
    }
    return found;
}

QStringList VLModuleRegistry::ids() const
{
    QStringList list;
    list.reserve(m_types.size());
    for (const VLModuleType &type : m_types)
        list << type.id;
    return list;
}

std::optional<VLModuleType> VLModuleRegistry::type(const QString &id) const
{
    for (const VLModuleType &type : m_types) {
        if (type.id == id)
            return type;
    }
    return std::nullopt;
}

std::shared_ptr<VLProductModule> VLModuleRegistry::open(const QString &id)
{
    QMutexLocker locker(&m_lock);
    if (const auto live = m_live.constFind(id); live != m_live.cend())
        return *live;
    const auto found = type(id);
    // Calling an empty make would throw, so such a type gives nothing instead.
    if (!found || !found->make)
        return nullptr;
    // Made under the lock, so that two threads opening one id get one instance; the lock is
    // recursive, so make() may open other modules of this registry.
    std::shared_ptr<VLProductModule> instance = found->make();
    // A failed make() is not remembered: the id stays closed and the next open() tries again.
    if (!instance)
        return nullptr;
    // Listed only once make() has returned, so a make() must not open its own id: it would be run
    // again.
    m_live.insert(id, instance);
    return instance;
}

bool VLModuleRegistry::isOpen(const QString &id) const
{
    QMutexLocker locker(&m_lock);
    return m_live.contains(id);
}

QStringList VLModuleRegistry::openIDs() const
{
    QMutexLocker locker(&m_lock);
    QStringList list;
    // Walks the types because the hash has no dependable order.
    for (const VLModuleType &type : m_types) {
        if (m_live.contains(type.id))
            list << type.id;
    }
    return list;
}
