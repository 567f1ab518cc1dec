#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The workspace: opens addresses, applications and folders the way the desktop does.
// Called on the main thread; the results of open requests are the desktop's and may be ignored.
class Workspace
{
public:
    virtual ~Workspace() = default;

    // The process-wide service; tests replace it with a double.
    static Workspace &shared();
    static void setForTesting(Workspace *workspace); // nullptr restores the real one

    virtual bool openUrl(const QUrl &url)
    {
        Q_UNUSED(url)
        return false;
    }

    // Opens the application or folder at a system path ("/System/Library/CoreServices/Finder.app").
    virtual bool openPath(const QString &path)
    {
        Q_UNUSED(path)
        return false;
    }

    // Shows the file manager with the item at `path` selected; where the file manager cannot
    // select items, it opens the item's folder. true when something was asked to show.
    virtual bool reveal(const QString &path)
    {
        Q_UNUSED(path)
        return false;
    }

    // Where the application with that bundle identifier is installed, or nothing when none is
    // known. The path can be handed to openPath.
    virtual std::optional<QString> applicationPath(const QString &bundleIdentifier)
    {
        Q_UNUSED(bundleIdentifier)
        return std::nullopt;
    }

    // Whether an application or folder exists at that system path.
    virtual bool exists(const QString &path)
    {
        Q_UNUSED(path)
        return false;
    }
};
