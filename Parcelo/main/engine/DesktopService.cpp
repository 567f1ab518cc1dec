/*
 * Keeps a desktop entry on disk through which file managers can offer the app for files and
 * folders. install first has AppInfo put the icon in place, which itself goes through
 * writeIfChanged here, then builds the entry for the running program and writes it if the stored
 * bytes differ. A program started from a new location thus gets a new Exec line at the next
 * install.
 */
#include "Parcelo/main/engine/DesktopService.h"

#include "Parcelo/main/engine/AppInfo.h"
#include "platform/Bundle.h"
#include "platform/DesktopEntry.h"
#include "platform/Home.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopService {

QString entryPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty())
        data = Home::environment() + QStringLiteral("/.local/share");
    QString bundle = Bundle::main().identifier;
    if (bundle.isEmpty())
        bundle = QStringLiteral("app.orlin.parcelo");
    return data + QStringLiteral("/applications/") + bundle + QStringLiteral(".send.desktop");
}

QString entry(const QString &program)
{
    // %F follows the quoted program path as a separate word; the launcher replaces it with the
    // chosen files, each as its own argument.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Send via Tossline\n"
                          "Name[ru]=Отправить через Тосслайн\n"
                          "Icon=")
        + DesktopEntry::iconName() + QStringLiteral("\nExec=") + DesktopEntry::quotedExec(program)
        + QStringLiteral(" %F\n"
                         "MimeType=all/all;application/octet-stream;inode/directory;\n"
                         "NoDisplay=true\n"
                         "Terminal=false\n");
}

bool install()
{
    // The entries name the app's icon; the icon theme must hold it.
    AppInfo::installIcon();
    const QString program = QCoreApplication::applicationFilePath();
    if (program.isEmpty())
        return false;
    return writeIfChanged(entryPath(), entry(program).toUtf8());
}

bool writeIfChanged(const QString &path, const QByteArray &bytes)
{
    QFile current(path);
    if (current.open(QIODevice::ReadOnly) && current.size() == bytes.size() && current.readAll() == bytes)
        return true;
    current.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write makes
    // commit return false and leaves the old file intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes);
    return file.commit();
}

} // namespace DesktopService
