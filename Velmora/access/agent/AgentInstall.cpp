/*
 * Registers the agent with launchd as a service of the current user, and restarts or removes it.
 * Installing checks the program, writes its property list if the text differs, loads the service
 * if launchd does not know it, starts it and waits for a ping to answer. An empty result means
 * success; otherwise the text tells which step failed. All steps address the service by the same
 * label, which the property list must carry too.
 */
#include "Velmora/access/agent/Agent.h"

#include "Velmora/access/agent/AgentShell.h"
#include "platform/PrivateFolder.h"
#include "platform/SettingsFile.h"
#include "platform/ToolTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>

#include <unistd.h>

namespace {

constexpr double launchctlTimeout = 20;

// The ampersand goes first: "a<b" becomes "a&lt;b", while the reverse order would turn it into
// "a&amp;lt;b".
QString escaped(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;")).replace(QLatin1Char('<'), QStringLiteral("&lt;"));
}

QString domain()
{
    return QStringLiteral("gui/") + QString::number(::getuid());
}

QString service()
{
    return domain() + QLatin1Char('/') + VLAgent::label;
}

VLAgentShell::Out launchctl(const QStringList &arguments)
{
    return VLAgentShell::run(ToolTable::path(QStringLiteral("/bin/launchctl")), arguments, launchctlTimeout);
}

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

namespace VLAgent {

// KeepAlive makes launchd start the agent again whenever it exits, so stopping it for good takes a
// bootout. Output and errors share one log file.
QString plist(const QString &program)
{
    const QString log = escaped(logPath());
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\"><dict>\n")
        + QStringLiteral("  <key>Label</key><string>") + label + QStringLiteral("</string>\n")
        + QStringLiteral("  <key>ProgramArguments</key><array><string>") + escaped(program)
        + QStringLiteral("</string></array>\n")
        + QStringLiteral("  <key>RunAtLoad</key><true/>\n"
                         "  <key>KeepAlive</key><true/>\n"
                         "  <key>ProcessType</key><string>Background</string>\n"
                         "  <key>ThrottleInterval</key><integer>5</integer>\n")
        + QStringLiteral("  <key>StandardOutPath</key><string>") + log + QStringLiteral("</string>\n")
        + QStringLiteral("  <key>StandardErrorPath</key><string>") + log + QStringLiteral("</string>\n")
        + QStringLiteral("</dict></plist>\n");
}

std::optional<QString> install()
{
    const std::optional<QString> app = appPath();
    if (!app)
        return QStringLiteral("нет программы ") + appName
            + QStringLiteral(".app в ~/Applications — собери: ~/Projects/velmora/tools/agent-install.sh");
    const QString program = *app + QStringLiteral("/Contents/MacOS/") + exe;
    if (!isExecutableFile(program))
        return QStringLiteral("в ") + *app + QStringLiteral(" нет исполняемого файла агента");

    const QString target = plistPath();
    PrivateFolder::make(QFileInfo(target).path());
    PrivateFolder::make(QFileInfo(logPath()).path());

    const QByteArray text = plist(program).toUtf8();
    // A property list of ours is a few hundred bytes; anything larger, or no regular file, is not ours.
    const bool unchanged = SettingsFile::read(target, text.size()) == text;
    if (!unchanged) {
        // The loaded job keeps its old definition until it is booted out. Doing so also makes the
        // print below fail, which leads to a bootstrap from the new file. The result is ignored,
        // since on a first install nothing is loaded.
        launchctl({ QStringLiteral("bootout"), service() });
        // The target is replaced only on commit, so a failed write leaves the previous property
        // list whole.
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
            return QStringLiteral("не записалась служба: ") + out.errorString();
    }

    if (launchctl({ QStringLiteral("print"), service() }).code != 0) {
        const VLAgentShell::Out loaded = launchctl({ QStringLiteral("bootstrap"), domain(), target });
        // A bootstrap refused because the service is already loaded counts as success.
        if (loaded.code != 0 && !loaded.text.contains(QLatin1String("already")))
            return QStringLiteral("launchctl bootstrap: ") + loaded.text.trimmed();
    }
    // Without -k this starts a stopped agent but leaves a running one alone.
    launchctl({ QStringLiteral("kickstart"), service() });

    // The pauses alone give the agent 20 × 100 ms = 2 s to come up, ending early at the first
    // answer.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (ping(1).running)
            return std::nullopt;
        QThread::msleep(100);
    }
    if (ping(2).running)
        return std::nullopt;
    return QStringLiteral("служба записана, но агент не отвечает — смотри ") + logPath();
}

// Here -k kills the running instance first; false also covers a service that is not loaded.
bool restart()
{
    return launchctl({ QStringLiteral("kickstart"), QStringLiteral("-k"), service() }).code == 0;
}

void uninstall()
{
    launchctl({ QStringLiteral("bootout"), service() });
    QFile::remove(plistPath());
}

} // namespace VLAgent
