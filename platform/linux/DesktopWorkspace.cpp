// The workspace on a Linux desktop: addresses and folders go to the desktop's default handlers.
// Linux has no Finder: opening Finder opens the home folder in the file manager.
#include "platform/Home.h"
#include "platform/Workspace.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

const QString finderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");

// Opening needs the desktop integration of a GUI application.
bool desktopAvailable()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

class DesktopWorkspace final : public Workspace
{
public:
    bool openUrl(const QUrl &url) override { return desktopAvailable() && QDesktopServices::openUrl(url); }

    bool openPath(const QString &path) override
    {
        if (path == finderPath)
            return openUrl(QUrl::fromLocalFile(Home::account()));
        if (!QFileInfo::exists(path))
            return false;
        return openUrl(QUrl::fromLocalFile(path));
    }

    bool exists(const QString &path) override { return path == finderPath || QFileInfo::exists(path); }
};

Workspace *&testing()
{
    static Workspace *workspace = nullptr;
    return workspace;
}

} // namespace

Workspace &Workspace::shared()
{
    if (testing())
        return *testing();
    static auto *workspace = new DesktopWorkspace;
    return *workspace;
}

void Workspace::setForTesting(Workspace *workspace)
{
    testing() = workspace;
}
