#pragma once

#include <QJsonObject>
#include <QLatin1String>
#include <QString>
#include <QStringList>

#include <optional>

// The file agent's client: where the agent and its files live, the shared key, whether this
// process can read the places the system protects, one request to the agent, its status, and its
// installation as a per-user launch agent. Every call blocks its thread; none touches a view.
namespace VLAgent {

inline constexpr int version = 1;
inline constexpr QLatin1String label("app.orlin.agent"); // the launch agent's label
inline constexpr QLatin1String appName("Orlin Agent");
inline constexpr QLatin1String exe("orlin-agent"); // the executable inside the app

// HOME when set and not empty, else the account's home folder, cleaned; fixed on first use.
QString home();
void setHome(const QString &path);

// The agent's folder: home followed by Library/Application Support/Velmora/agent, fixed on first use.
QString dir();
void setDir(const QString &path);
QString keyPath();
QString socketPath();

// The shared key from the key file, trimmed; nothing when the file is missing, is no regular file
// of key size, or holds anything but 64 lower-case hex digits.
std::optional<QString> key();
// The key, made when there is none: 32 random bytes as 64 lower-case hex digits in a 0600 file
// inside a 0700 folder. Throws VLSystemFileError or VLFilesError::io.
QString ensureKey();

// The system's privacy database; readable only with Full Disk Access.
QString systemTCC();
void setSystemTCC(const QString &path);

// true when this process can read a protected place: the system's or the user's privacy
// database, or one of the user's mail, messages, browser or cookie folders.
bool fullDiskAccess(const QString &home);

// home/Library/Logs/orlin-agent.log: the agent's output.
QString logPath();
// home/Library/LaunchAgents/app.orlin.agent.plist
QString plistPath();
// The agent app in the user's Applications folder, then in the system's.
QStringList appCandidates();
// The first candidate where something exists.
std::optional<QString> appPath();

// What the agent said to "ping", and what lies on disk.
struct Status {
    bool running = false; // the agent answered
    bool fullDisk = false; // the agent holds Full Disk Access
    bool installed = false; // the app exists
    bool service = false; // the launch agent's property list exists
    int version = 0;
    qint64 pid = 0;
    QString error; // why the ping failed; empty when it answered

    bool ready() const { return running && fullDisk; }
    bool operator==(const Status &other) const = default;
};

// One request over the agent's socket: the parameters with "op", "key" and "v" set over them.
// Returns the reply when its "ok" is true. Throws VLFilesError: needsAgent without a key or a
// listening agent, denied, noFullDisk, agent for other refusals and replies that are no object,
// and the socket's io and agent errors.
QJsonObject call(const QString &op, const QJsonObject &parameters, double timeout);
// Never throws: a failure is a status that is not running, with the reason in `error`.
Status ping(double timeout);

// The launch agent's property list for the program, always the same text for the same inputs.
QString plist(const QString &program);
// Writes and loads the launch agent when needed, starts the agent and waits for it to answer.
// Nothing on success, else a message for people.
std::optional<QString> install();
// Restarts the loaded agent; true when launchctl reported success.
bool restart();
// Unloads the launch agent and removes its property list; the key, log and app stay.
void uninstall();

} // namespace VLAgent
