/*
 * Answers questions about modules by looking at files and by running system tools with a time
 * limit, then reading their exit code or their text. Agents are handled through launchctl, with
 * the property list path and the service target both built from the label. The class has no
 * fields, so each answer is asked afresh and nothing is carried from one call to the next.
 */
#include "Velmora/core/VelmoraSystem.h"

#include "Velmora/core/Run.h"
#include "Velmora/core/VelmoraHub.h"
#include "platform/ToolTable.h"
#include "platform/UserDefaults.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace {

VLRun::Out tool(const char *systemPath, const QStringList &arguments, double timeout)
{
    return VLRun::run(ToolTable::path(QString::fromLatin1(systemPath)), arguments, std::nullopt, timeout);
}

VLRun::Out launchctl(const QStringList &arguments, double timeout)
{
    return tool("/bin/launchctl", arguments, timeout);
}

// launchd names a user's graphical session by the user id: for id 501 this is "gui/501", and
// target makes "gui/501/label" of it.
QString domain()
{
    return QStringLiteral("gui/") + QString::number(getuid());
}

QString target(const QString &label)
{
    return domain() + QLatin1Char('/') + label;
}

QString agentFile(const QString &label)
{
    return VLHub::home() + QStringLiteral("/Library/LaunchAgents/") + label + QStringLiteral(".plist");
}

// Both parts are needed: the exit code says something only about a tool that really started.
bool succeeded(const VLRun::Out &out)
{
    return out.started && out.code == 0;
}

} // namespace

std::optional<QString> VLLiveSystem::appPath(const VLModule &module)
{
    if (module.app.isEmpty())
        return std::nullopt;
    const QString bundle = module.app + QStringLiteral(".app");
    // The user's own Applications folder is searched first, so a copy there wins over one in the
    // shared folder.
    for (const QString &folder :
        QStringList { VLHub::home() + QStringLiteral("/Applications/"), QStringLiteral("/Applications/") }) {
        if (QFileInfo::exists(folder + bundle))
            return folder + bundle;
    }
    return std::nullopt;
}

bool VLLiveSystem::running(const VLModule &module)
{
    if (module.exe.isEmpty())
        return false;
    // With "-x" the whole process name must match, so a helper whose name merely begins the same
    // is not taken for the module. pgrep exits non-zero when it finds none.
    return succeeded(tool("/usr/bin/pgrep", { QStringLiteral("-x"), module.exe }, 5));
}

bool VLLiveSystem::portAlive(int port)
{
    const VLRun::Out out = tool("/usr/bin/curl",
        { QStringLiteral("-s"), QStringLiteral("-m"), QStringLiteral("3"), QStringLiteral("-o"),
            QStringLiteral("/dev/null"), QStringLiteral("-w"), QStringLiteral("%{http_code}"),
            QStringLiteral("http://127.0.0.1:") + QString::number(port) + QLatin1Char('/') },
        5);
    // Any HTTP status counts, but only one curl printed: a tool that did not start, or printed
    // anything but a status code, has seen no server.
    static const QRegularExpression status(QStringLiteral("\\A[0-9]{3}\\z"));
    // A 404 or 500 still proves a server. curl prints "000" when it got no response, which fits
    // the three-digit pattern and so has to be excluded by itself.
    return out.started && status.match(out.text).hasMatch() && out.text != QLatin1String("000");
}

bool VLLiveSystem::agentRunning(const QString &label)
{
    const VLRun::Out out = launchctl({ QStringLiteral("print"), target(label) }, 5);
    // launchctl can also print an agent that is loaded but idle, so success alone does not mean it
    // runs.
    return succeeded(out) && out.text.contains(QLatin1String("state = running"));
}

bool VLLiveSystem::agentKnown(const QString &label)
{
    return QFileInfo::exists(agentFile(label));
}

// A failed print is taken to mean the agent is not loaded, and only then is it bootstrapped. The
// result of bootstrap is not looked at, because kickstart fails on an agent that is still not
// loaded and so decides the answer.
bool VLLiveSystem::start(const QString &agent)
{
    const QString plist = agentFile(agent);
    if (!succeeded(launchctl({ QStringLiteral("print"), target(agent) }, 5)))
        launchctl({ QStringLiteral("bootstrap"), domain(), plist }, 10);
    return succeeded(launchctl({ QStringLiteral("kickstart"), target(agent) }, 10));
}

// "-k" ends a running instance first. Nothing is bootstrapped here, so an agent that is not loaded
// gives false.
bool VLLiveSystem::restart(const QString &agent)
{
    return succeeded(launchctl({ QStringLiteral("kickstart"), QStringLiteral("-k"), target(agent) }, 10));
}

bool VLLiveSystem::open(const QString &path)
{
    return succeeded(
        tool("/usr/bin/open", { QStringLiteral("-g"), QStringLiteral("-j"), QStringLiteral("-a"), path }, 15));
}

QString VLLiveSystem::version(const QString &path)
{
    const std::optional<QVariantMap> info = UserDefaults::readFile(path + QStringLiteral("/Contents/Info.plist"));
    if (!info)
        return {};
    const QVariant value = info->value(QStringLiteral("CFBundleShortVersionString"));
    // A value stored under the key as anything but text counts as no version.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString VLLiveSystem::bootID()
{
    // Only a run that succeeded names the boot: an error text would be taken for a new boot on
    // every pass and throw the supervisor's memory away each time.
    const VLRun::Out out = tool("/usr/sbin/sysctl", { QStringLiteral("-n"), QStringLiteral("kern.boottime") }, 5);
    if (!succeeded(out))
        return {};
    return out.text.trimmed();
}
