#pragma once

#include "Velmora/projects/Project.h"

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
};
