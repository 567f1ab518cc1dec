/*
 * Keeps the app's open-at-login setting as a single desktop entry file, with no state held in
 * memory. All three functions get the file's place from entryPath, so they agree on it only while
 * the bundle identifier and home folder stay the same. Registering rewrites the entry whole,
 * unregistering deletes it, and the status is read from disk on each call.
 */
#include "platform/LoginItem.h"

#include "platform/Bundle.h"
#include "platform/DesktopEntry.h"
#include "platform/Home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

// On a Linux desktop, opening at login is an XDG autostart entry named after the bundle.
namespace {

QString entryPath()
{
    QString bundle = Bundle::main().identifier;
    if (bundle.isEmpty())
        bundle = QCoreApplication::applicationName();
    return Home::environment() + QStringLiteral("/.config/autostart/") + bundle + QStringLiteral(".desktop");
}

} // namespace

namespace LoginItem {

Status status()
{
    const QString path = entryPath();
    // An entry with no Hidden key counts as enabled; one marked Hidden=true counts as not
    // registered although the file exists. registerApp replaces such a file with one that lacks
    // the key.
    if (!QFileInfo::exists(path))
        return Status::NotRegistered;
    QSettings entry(path, QSettings::IniFormat);
    entry.beginGroup(QStringLiteral("Desktop Entry"));
    const bool hidden = entry.value(QStringLiteral("Hidden")).toString().trimmed() == QLatin1String("true");
    return hidden ? Status::NotRegistered : Status::Enabled;
}

bool registerApp()
{
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return false;
    QString name = Bundle::main().info.value(QStringLiteral("CFBundleDisplayName")).toString();
    if (name.isEmpty())
        name = QCoreApplication::applicationName();
    const QString path = entryPath();
    // QSaveFile does not create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name + QStringLiteral("\nExec=")
        + DesktopEntry::quotedExec(program) + QStringLiteral("\nIcon=") + DesktopEntry::iconName()
        + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
    file.write(text.toUtf8());
    // The new entry replaces the old one only here; commit also fails if the write above failed.
    return file.commit();
}

bool unregisterApp()
{
    const QString path = entryPath();
    // An entry that is already gone counts as success.
    return !QFileInfo::exists(path) || QFile::remove(path);
}

} // namespace LoginItem
