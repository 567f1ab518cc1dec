#include "Velmora/core/Version.h"

#include "Velmora/core/IcuRegex.h"
#include "platform/Bundle.h"

namespace {

const IcuRegex &buildSuffix()
{
    // Right after a digit: a blank and a parenthesised run of letters, digits and dots, or a
    // plus sign and such a run.
    static const IcuRegex regex(QStringLiteral(R"((?<=[0-9])( \([0-9A-Za-z.]+\)|\+[0-9A-Za-z.]+))"));
    return regex;
}

} // namespace

namespace VLVersion {

QString text(const QString &version)
{
    return buildSuffix().replaceAll(version, QString());
}

QString key(const QString &version, const QString &build)
{
    if (build.isEmpty() || build == version)
        return version;
    return version + QStringLiteral(" (") + build + QLatin1Char(')');
}

QString current(const Bundle &bundle, const QString &fallback)
{
    const QVariant value = bundle.info.value(QStringLiteral("CFBundleShortVersionString"));
    const bool isText = value.metaType().id() == QMetaType::QString;
    return text(isText ? value.toString() : fallback);
}

QString change(const QString &oldVersion, const QString &newVersion)
{
    const QString from = text(oldVersion);
    const QString to = text(newVersion);
    if (from == to)
        return from + QStringLiteral(" → новая сборка");
    return from + QStringLiteral(" → ") + to;
}

} // namespace VLVersion
