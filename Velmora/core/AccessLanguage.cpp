/*
 * Keeps the language code of the permission texts for the whole process. language computes it from
 * the preferred languages on the first read; setLanguage replaces it, even before any read, and a
 * reset empties it so that the next read computes again. All three take the same lock.
 */
#include "Velmora/core/AccessLanguage.h"

#include "platform/PreferredLanguages.h"

#include <QMutex>

#include <optional>

namespace {

QString firstLanguage()
{
    const QStringList preferred = PreferredLanguages::list();
    if (preferred.isEmpty())
        return QStringLiteral("en");
    const QString &first = preferred.first();
    if (first.startsWith(QLatin1String("ru")))
        return QStringLiteral("ru");
    if (first.startsWith(QLatin1String("id")) || first.startsWith(QLatin1String("in")))
        return QStringLiteral("id");
    return QStringLiteral("en");
}

// Only the first computation is guarded, so that two threads reading at once agree on it.
QMutex &initLock()
{
    static QMutex lock;
    return lock;
}

std::optional<QString> &stored()
{
    static std::optional<QString> value;
    return value;
}

} // namespace

namespace VLAccess {

QString language()
{
    QMutexLocker locker(&initLock());
    // Test and store happen under one lock, and the returned copy is made before it is released.
    if (!stored())
        stored() = firstLanguage();
    return *stored();
}

void setLanguage(const QString &code)
{
    QMutexLocker locker(&initLock());
    stored() = code;
}

void resetLanguageForTesting()
{
    QMutexLocker locker(&initLock());
    stored().reset();
}

} // namespace VLAccess
