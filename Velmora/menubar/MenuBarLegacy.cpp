#include "Velmora/menubar/MenuBarLegacy.h"

#include "Velmora/core/SingleInstance.h"
#include "Velmora/core/hub/MenuBarHub.h"
#include "platform/Bundle.h"
#include "platform/SettingsFile.h"
#include "platform/UserDefaults.h"
#include "platform/WindowList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

#include <unistd.h>

namespace {

const QString visiblePrefix = QStringLiteral("NSStatusItem VisibleCC ");
const QString positionPrefix = QStringLiteral("NSStatusItem Preferred Position ");
const QString firstItem = QStringLiteral("NSStatusItem VisibleCC Item-0");

// Texts a program that shows a status item carries: the platform's status bar class, and the
// tray icon class that stands for it on a Linux desktop.
const QByteArray statusBarMarks[] = { QByteArrayLiteral("NSStatusBar"), QByteArrayLiteral("QSystemTrayIcon") };

// The program of a bundle: Contents/MacOS/ + the name its information gives; empty when none.
QString executable(const QString &path, const QVariantMap &info)
{
    const QVariant name = info.value(QStringLiteral("CFBundleExecutable"));
    if (name.typeId() != QMetaType::QString)
        return {};
    const QString file = name.toString();
    // A name, never a way out of the bundle.
    if (file.isEmpty() || file.contains(QLatin1Char('/')) || file == QLatin1String(".") || file == QLatin1String(".."))
        return {};
    return path + QStringLiteral("/Contents/MacOS/") + file;
}

// Whether the program's bytes name the status bar; nothing when the file cannot be read.
std::optional<bool> usesStatusBar(const QString &exe, bool search)
{
    // Opened once and checked on that descriptor: a FIFO or a device put where the program was
    // reads as unreadable rather than blocking or flooding the scan.
    const int fd = SettingsFile::openRegular(exe);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    if (!search)
        return true;
    const qint64 size = file.size();
    if (size <= 0)
        return false;
    if (uchar *mapped = file.map(0, size)) {
        const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), size);
        const bool found = std::any_of(std::begin(statusBarMarks), std::end(statusBarMarks),
            [&bytes](const QByteArray &mark) { return bytes.contains(mark); });
        file.unmap(mapped);
        return found;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return std::any_of(std::begin(statusBarMarks), std::end(statusBarMarks),
        [&bytes](const QByteArray &mark) { return bytes.contains(mark); });
}

} // namespace

namespace VLLegacyIcons {

QStringList dirs()
{
    return { VLMenuBar::home() + QStringLiteral("/Applications"), QStringLiteral("/Applications") };
}

const QSet<QString> &skip()
{
    static const QSet<QString> set { QStringLiteral("app.orlin.os"), QStringLiteral("app.orlin.agent") };
    return set;
}

const QSet<QString> &alwaysIcon()
{
    static const QSet<QString> set { QStringLiteral("app.orlin.brovane"), QStringLiteral("app.orlin.spinny"),
        QStringLiteral("app.orlin.tilvo"), QStringLiteral("app.orlin.wendle") };
    return set;
}

QList<VLIconApp> scan(const QStringList &folders)
{
    QList<VLIconApp> out;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        QStringList names
            = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::NoSort);
        std::sort(names.begin(), names.end(),
            [](const QString &a, const QString &b) { return QStringView(a).toUcs4() < QStringView(b).toUcs4(); });
        for (const QString &name : std::as_const(names)) {
            if (!name.endsWith(QLatin1String(".app")))
                continue;
            const QString path = folder + QLatin1Char('/') + name;
            const auto info = UserDefaults::readFile(path + QStringLiteral("/Contents/Info.plist"));
            if (!info)
                continue;
            const QVariant id = info->value(QStringLiteral("CFBundleIdentifier"));
            if (id.typeId() != QMetaType::QString || id.toString().isEmpty())
                continue;
            const QString bundle = id.toString();
            // The identifier names the app's preference file: only a safe one is taken.
            if (!bundle.startsWith(QLatin1String("app.")) || skip().contains(bundle)
                || !VLMenuBar::isSafeBundleID(bundle))
                continue;
            // The first folder that holds an identifier wins, whatever its copy turns out to be.
            if (seen.contains(bundle))
                continue;
            seen.insert(bundle);
            const QString exe = executable(path, *info);
            if (exe.isEmpty())
                continue;
            const auto statusBar = usesStatusBar(exe, !alwaysIcon().contains(bundle));
            if (!statusBar || !*statusBar)
                continue;
            Bundle description;
            description.identifier = bundle;
            description.path = path;
            description.info = *info;
            const auto [ru, en] = VLMenuBar::ownNames(description);
            out << VLIconApp { bundle, ru, en, path, exe };
        }
    }
    return out;
}

QStringList itemNames(const QStringList &existingKeys)
{
    QStringList names { QStringLiteral("Item-0"), QStringLiteral("Item-1") };
    for (const QString &prefix : { visiblePrefix, positionPrefix }) {
        for (const QString &key : existingKeys) {
            if (!key.startsWith(prefix))
                continue;
            const QString name = key.mid(prefix.size());
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

bool isVisible(const QString &bundle)
{
    if (!VLMenuBar::isSafeBundleID(bundle))
        return true;
    const QVariant stored = UserDefaults(bundle).object(firstItem);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : true;
}

bool setVisible(const QString &bundle, bool visible)
{
    if (!VLMenuBar::isSafeBundleID(bundle))
        return false;
    UserDefaults domain(bundle);
    const QVariant stored = domain.object(firstItem);
    if (stored.typeId() == QMetaType::Bool ? stored.toBool() == visible : visible)
        return false;
    for (const QString &name : itemNames(domain.dictionary().keys()))
        domain.set(visiblePrefix + name, visible);
    domain.synchronize();
    return true;
}

std::optional<RunningApp> running(const QString &bundle)
{
    const QList<RunningApp> apps = RunningApps::shared().withBundle(bundle);
    if (apps.isEmpty())
        return std::nullopt;
    return apps.first();
}

bool hasWindow(qint32 pid)
{
    return WindowList::hasWindow(pid);
}

QStringList launchArguments(const QString &command, const QString &exe)
{
    if (!command.startsWith(exe))
        return {};
    return command.mid(exe.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool restartBlocking(const VLIconApp &app, const Sleep &sleep)
{
    const std::optional<RunningApp> old = running(app.bundle);
    if (!old)
        return true;
    // The arguments exactly as the copy was started: no guessing at spaces inside them.
    QStringList arguments = VLSingleInstance::commandLine(old->pid);
    if (!arguments.isEmpty())
        arguments.removeFirst();

    RunningApps::shared().terminate(*old);
    const auto stillRunning = [&app, &old] {
        const QList<RunningApp> apps = RunningApps::shared().withBundle(app.bundle);
        return std::any_of(apps.begin(), apps.end(), [&old](const RunningApp &a) { return a.pid == old->pid; });
    };
    bool quit = false;
    for (int check = 0; check < 50; ++check) {
        if (!stillRunning()) {
            quit = true;
            break;
        }
        sleep(100);
    }
    if (!quit)
        return false;
    sleep(1500);
    if (const auto now = running(app.bundle); now && now->pid != old->pid)
        return true; // another copy already runs
    return RunningApps::shared().launch(app.path, arguments);
}

void restart(const VLIconApp &app, QObject *context, std::function<void(bool)> done)
{
    // The result goes back through a relay that lives on the context's thread and is deleted only
    // by the hand-over itself, so the worker never touches an object another thread may delete.
    // Whether the context is still there is asked on its own thread, where it would be deleted.
    auto *relay = new QObject;
    relay->moveToThread(context->thread());
    QPointer<QObject> target = context;
    QThreadPool::globalInstance()->start([app, relay, target, done = std::move(done)] {
        const bool result = restartBlocking(app, [](int ms) { QThread::msleep(ulong(ms)); });
        QMetaObject::invokeMethod(
            relay,
            [relay, target, done, result] {
                relay->deleteLater();
                if (target)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

} // namespace VLLegacyIcons
