#pragma once

#include "Velmora/projects/Project.h"

#include "Velmora/lab/QueueSnapshot.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The scanner's look at one folder: whether it is a project, and what kind, platforms, names and
// files it has. Everything here only reads the file system, never fails (a missing or unreadable
// source reads as empty) and may run for several folders at once on any thread. Only regular
// files are opened, so a FIFO or a device named like a probed file cannot stall a scan.
class VLProjectsScan final
{
public:
    // Where below a project folder its Flutter root is looked for first; the first is the folder.
    static const QStringList flutterSubs;
    // Lower-case folder names that are games by name, and that are never games.
    static QSet<QString> gameFolders();
    static QSet<QString> notGames();
    static void setGameFoldersForTesting(const QSet<QString> &names);
    static void setNotGamesForTesting(const QSet<QString> &names);

    // At most `limit` bytes of the file as UTF-8, else as UTF-16; "" when it is no regular file,
    // cannot be read, or is neither.
    static QString read(const QString &path, qint64 limit);
    // The first capture group of every match of the pattern, in order; nothing for an invalid
    // pattern.
    static QStringList all(const QString &pattern, const QString &text);

    // Detection.
    static QStringList tzFiles(const QString &dir);
    static QString readme(const QString &dir);
    static QString flutterRoot(const QString &dir);
    static QStringList native(const QString &dir);
    static bool isUnity(const QString &dir);
    static bool isSite(const QString &dir);
    static bool isProject(const QString &dir);

    // Inspection.
    struct Names {
        std::optional<QString> ru;
        std::optional<QString> en;
    };
    static VLProject inspect(const QString &dir, const QStringList &sources);
    static Names names(const QString &dir, const QString &flutterRoot);
    static std::optional<QString> nameIn(const QString &heading, bool plain);
    static QString titleLine(const QString &text);
    static std::optional<QString> clean(const std::optional<QString> &text);
    // The file's top-level JSON object; nothing when it is unreadable or holds something else.
    static std::optional<QJsonObject> json(const QString &path);

    // The catalogue scan. The folders it reads (from the account's home directory by default);
    // each operation uses the values of its own moment.
    static QString root();
    static void setRoot(const QString &path);
    static QString gamesFile();
    static void setGamesFile(const QString &path);
    static QString specsFile();
    static void setSpecsFile(const QString &path);
    // Folder names of the projects folder that are never candidates, compared exactly.
    static QSet<QString> skip();
    static void setSkip(const QSet<QString> &names);
    // Russian words of the active task statuses.
    static const QMap<QString, QString> &stateWord();

    struct Candidate {
        QString dir;
        QStringList sources; // of "games", "scan", "queue", in the order they named the folder
        friend bool operator==(const Candidate &, const Candidate &) = default;
    };
    struct SpecStatus {
        QString code;
        QString name;
        qint64 percent = 0;
        QString light;
        QString state;
    };

    // The catalogue in its order, with queue and spec status; without queue items, the cached
    // queue's.
    static QList<VLProject> scan(const QString &root, const std::optional<QList<VLQueueItem>> &queue);
    static QList<Candidate> candidates(const QString &root, const QStringList &games, const QList<VLQueueItem> &queue);
    // The absolute folder paths of the external projects list.
    static QStringList games(const QString &path);
    // Spec status by folder key.
    static QHash<QString, SpecStatus> specs(const QString &path);
    // Joins queue and spec status to each project and sorts the list.
    static void applyStatus(
        QList<VLProject> &projects, const QList<VLQueueItem> &queue, const QHash<QString, SpecStatus> &specs);
    // Running, then waiting for a decision, then queued, then failed, then the rest by name.
    static bool order(const VLProject &a, const VLProject &b);
    // The folder directly under the root that holds the path; nothing outside the root.
    static std::optional<QString> projectDir(const QString &path, const QString &root);
    // The keys of existing top-level folders that queue items name and `known` lacks.
    static QSet<QString> newDirs(const QList<VLQueueItem> &items, const QSet<QString> &known, const QString &root);
    // The queue as the live queue last cached it.
    static QList<VLQueueItem> cachedQueue();
    // The lab server's queue, asked for at once and waited for: nothing when the server is not
    // there, refuses, or takes longer than `timeout` (+1 s) per request. Loopback only; from any
    // thread, the main one included (the requests run on a thread of their own).
    static std::optional<QList<VLQueueItem>> fetchQueue(int port, double timeout);
};
