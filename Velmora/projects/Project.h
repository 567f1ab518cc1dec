#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One project of the catalogue. The fields are the keys of its object in the projects file.
struct VLProject {
    QString id; // the folder's key as the queue compares folders
    QString folder;
    QString dir;
    QString nameRu;
    QString nameEn;
    QString kind = QStringLiteral("app"); // "game", "app" or "site"
    QStringList platforms; // of "ios", "android", "mac", "web", in that order
    QString flutterRoot;
    QString iosId;
    QString androidId;
    QString version;
    QStringList tz; // spec file names, sorted
    QString readme;
    QString icon;
    QStringList sources; // of "games", "scan", "queue"
    QString code;
    QString light = QStringLiteral("gray");
    QString state;
    std::optional<qint64> percent;
    qint64 tasksDone = 0;
    qint64 tasksTotal = 0;

    // The Russian name, else the English one, else the folder's.
    QString name() const;
    // Both names joined by " / " when they differ beyond letter case, else the one there is, else
    // the folder's name.
    QString both() const;
    bool isGame() const { return kind == QLatin1String("game"); }
    bool isFlutter() const { return !flutterRoot.isEmpty(); }
    bool isMobile() const;
    // Whether the query names this project exactly (composed, ignoring case): its folder, either
    // name, either store identifier or its spec card's code.
    bool matches(const QString &query) const;

    QJsonObject toJson() const;
    // Nothing when a key other than "percent" is missing or any value has the wrong type.
    static std::optional<VLProject> fromJson(const QJsonValue &value);

    friend bool operator==(const VLProject &, const VLProject &) = default;
};

// The projects file: the catalogue with when and from which folder it was built.
struct VLProjectsExport {
    qint64 version = 1;
    std::optional<QDateTime> built;
    QString root;
    qint64 games = 0;
    qint64 apps = 0;
    qint64 sites = 0;
    QList<VLProject> projects;

    VLProjectsExport() = default;
    // The list with its counts of games, apps and sites; a project of any other kind counts in
    // none of them.
    VLProjectsExport(const QList<VLProject> &projects, const QString &root, const std::optional<QDateTime> &built);

    QJsonObject toJson() const;
    // Nothing when a key other than "built" is missing, a value has the wrong type, or "built" is
    // no whole-second UTC date-time.
    static std::optional<VLProjectsExport> fromJson(const QJsonValue &value);

    friend bool operator==(const VLProjectsExport &, const VLProjectsExport &) = default;
};

// Reading and writing the projects file, which other programs of the suite read.
namespace VLProjectsFile {

// The largest file read: far above a real catalogue (20,000 projects with every field filled
// come to 26 MB), and a bound on what a file put in its place can cost. No larger file is written.
inline constexpr qint64 readCap = 32LL * 1024 * 1024;

// Library/Application Support/Velmora/projects.json in the account's home folder, until set.
QString path();
void setPath(const QString &path);

// The JSON text of the file: sorted keys, two-space indentation, every "/" escaped as "\/".
std::optional<QByteArray> encode(const VLProjectsExport &data);
std::optional<VLProjectsExport> decode(const QByteArray &bytes);

// The export stored at the path; nothing when the file is missing, unreadable or not strictly
// in the file's form.
std::optional<VLProjectsExport> load(const QString &path);
// Writes the export (owner-only, atomically, making the folders) unless the file already holds
// the same export apart from its build time; then the file and its time stay as they are.
// Saves of the process run one at a time, so each compares against what the one before wrote.
// Failures are dropped: the previous file stays whole. An export whose bytes pass readCap counts
// as one that cannot be encoded: nothing is written, since no reader would read it.
void save(const VLProjectsExport &data, const QString &path);

} // namespace VLProjectsFile
