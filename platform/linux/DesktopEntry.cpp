/*
 * Builds the quoted program for a desktop entry's Exec line, and the name and path of the app's
 * icon; the file is named after iconName(), so the two agree.
 */
#include "platform/DesktopEntry.h"

#include "platform/Bundle.h"
#include "platform/Home.h"

#include <QCoreApplication>

namespace DesktopEntry {

QString quotedExec(const QString &program)
{
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // A percent sign starts a field code in Exec, so it is doubled: /opt/50%/app becomes
    // "/opt/50%%/app".
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString iconName()
{
    const QString bundle = Bundle::main().identifier;
    return bundle.isEmpty() ? QCoreApplication::applicationName() : bundle;
}

QString iconFile()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A variable that is set but empty counts as unset.
    if (data.isEmpty())
        data = Home::environment() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/icons/hicolor/scalable/apps/") + iconName() + QStringLiteral(".svg");
}

} // namespace DesktopEntry
