// The workspace on a Linux desktop: addresses and folders go to the desktop's default handlers.
// Linux has no Finder: opening Finder opens the home folder in the file manager, and an item is
// shown selected through the desktop's file manager interface on the session bus. Applications
// are found by bundle identifier the way the Mac keeps them: "*.app" folders in the account's
// Applications folder, then in "/Applications", each naming itself in Contents/Info.plist.
#include "platform/Home.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

const QString finderPath = QStringLiteral("/System/Library/CoreServices/Finder.app");
// A file manager that is started by the call gets this long to show the item.
constexpr int showItemsTimeoutMs = 10000;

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

    bool reveal(const QString &path) override
    {
        const QFileInfo item(path);
        if (!item.exists())
            return false;
        const QUrl folder = QUrl::fromLocalFile(item.absolutePath());
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return openUrl(folder);
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("ShowItems"));
        call << QStringList { QUrl::fromLocalFile(item.absoluteFilePath()).toString() } << QString();
        // The answer comes later: the main thread never waits for the file manager.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, showItemsTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, folder](auto *done) {
            if (done->isError())
                openUrl(folder);
            done->deleteLater();
        });
        return true;
    }

    bool exists(const QString &path) override { return path == finderPath || QFileInfo::exists(path); }

    std::optional<QString> applicationPath(const QString &bundleIdentifier) override
    {
        if (bundleIdentifier.isEmpty())
            return std::nullopt;
        const QStringList folders { Home::account() + QStringLiteral("/Applications"),
            QStringLiteral("/Applications") };
        for (const QString &folder : folders) {
            // Sorted by name, so that of two bundles with one identifier the same one always wins.
            const QStringList bundles
                = QDir(folder).entryList({ QStringLiteral("*.app") }, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
            for (const QString &bundle : bundles) {
                const QString path = folder + QLatin1Char('/') + bundle;
                // The property list is read through the settings-file checks: a FIFO put there
                // cannot stall the caller.
                const std::optional<QVariantMap> info
                    = UserDefaults::readFile(path + QStringLiteral("/Contents/Info.plist"));
                const QVariant identifier = info ? info->value(QStringLiteral("CFBundleIdentifier")) : QVariant();
                if (identifier.typeId() == QMetaType::QString && identifier.toString() == bundleIdentifier)
                    return path;
            }
        }
        return std::nullopt;
    }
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
