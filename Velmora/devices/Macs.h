#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The fleet of the user's Macs as the node app reports it: the cards a fleet view shows, the
// alert events and their routing by level, and where the node app listens and keeps its token.
// Pure functions on JSON objects, except talvoToken, loadRoutes, acceptRoutes and channels,
// which look at files.
namespace VLMacs {

inline constexpr double onlineMs = 90000; // younger last report: online
inline constexpr int silentMin = 15; // minutes without a report: silent
inline constexpr double dayMs = 86400000; // window of approvals and journal rows
inline constexpr int maxEvents = 60;
inline constexpr bool pushInApp = false;
inline const QStringList notWatched { QStringLiteral("filevault"), QStringLiteral("store") };

// The node app's local HTTP port, one for the whole process; 4959 until set.
int talvoPort();
void setTalvoPort(int port);

struct Inputs {
    QList<QJsonObject> nodes; // element 0 is this Mac
    QList<QJsonObject> kassa; // spend approvals
    QList<QJsonObject> journal; // only the last 30 are looked at
    double diskMinGB = 15;
    bool upsOnBattery = false;
    QString hostName; // this Mac's name when the node list gives none
    double now; // milliseconds since 1970, taken when the value is made

    Inputs();
};

// A number as a real; a Boolean is 1 or 0; a text that spells a whole decimal number (optional
// sign and exponent, no spaces or line breaks) is that number; anything else, and any figure that
// is not finite, is 0.
double num(const QJsonValue &value);
// "laptop", "desktop" or "pc" by the Mac's name.
QString kind(const QString &name);
// One card per node with a non-empty text id, in node order.
QList<QJsonObject> cards(const QList<QJsonObject> &nodes, double now);
// Whether the first non-empty line of a power-source report names a UPS.
bool upsOnBattery(const QString &pmset);
// The trimmed UTF-8 text of home + "/Library/Application Support/Talvo/api.token"; nothing when
// the file is missing, unreadable, not UTF-8 or blank.
std::optional<QString> talvoToken(const QString &home);

// Alert events: silent Macs, low disks, the UPS, the last day's approvals and journal rows;
// by level ("now", "mark", "quiet") and then newest first, at most maxEvents.
QList<QJsonObject> events(const Inputs &inputs);

struct Route {
    bool push = false;
    bool telegram = false;

    QJsonObject json() const;
    friend bool operator==(const Route &, const Route &) = default;
};

struct Routes {
    Route now { true, true };
    Route mark;
    Route quiet;

    QJsonObject json() const;
    // Every level with both flags, as JSON Booleans; other keys are not looked at.
    static std::optional<Routes> fromJson(const QJsonValue &value);
    friend bool operator==(const Routes &, const Routes &) = default;
};

QString routesFile(); // the hub's alerts.json
// The routes stored at `path`, or the defaults when the file is missing or incomplete.
Routes loadRoutes(const QString &path);
// Checks the body strictly (exactly the three levels, each with exactly the two Booleans), stores
// the routes compactly at `path` and gives them back; nothing, and nothing written, otherwise.
std::optional<Routes> acceptRoutes(const QByteArray &body, const QString &path);
// Which delivery channels are set up under `home`: "apns", "firebase", "pushInApp", "telegram".
QJsonObject channels(const QString &home);

} // namespace VLMacs
