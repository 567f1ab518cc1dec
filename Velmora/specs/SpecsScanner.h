#pragma once

#include "Velmora/core/Run.h"
#include "Velmora/specs/SpecsInput.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

// Collects what every project folder holds for its spec card: its ТЗ files, readme, feedback
// files, decision file, the card text kept under the project's code, and its latest commits.
// Each folder's record is kept with a stamp of modification times, so a rebuild with nothing
// changed reads no file and starts no process. One thread at a time; git runs block the caller.
class VLSpecsScanner final
{
public:
    // How git is run: the program, its arguments, and the environment changes.
    using Runner = std::function<VLRun::Out(
        const QString &program, const QStringList &arguments, const VLRun::Environment &environment)>;

    // The default runner starts git through VLRun with a 20-second deadline.
    explicit VLSpecsScanner(Runner runner = {});

    // The projects root and the folder of card texts, under the account's home folder by default.
    QString root;
    QString cardsDir;

    // Every folder under the root (names starting with "." or "_" left out) and every extra path,
    // by path; a folder stays in the result when it holds ТЗ files or was asked for. `codes` maps
    // a normalised folder path to the project's code.
    QMap<QString, VLSpecFiles> scan(const QStringList &extra, const QMap<QString, QString> &codes);
    // What one folder holds, from the cache when no stamp time changed.
    VLSpecFiles files(const QString &folder, const QString &code);

    // Modification time in seconds since 1970 with its fraction; 0 when it cannot be read.
    static double mtime(const QString &path);
    // The first `limit` bytes of a regular file as UTF-8 (U+FFFD for invalid bytes); empty for
    // anything else.
    static QString read(const QString &path, qint64 limit);
    // The latest five commits, newest first, and the time of the earliest root commit.
    std::pair<QList<VLSpecCommit>, std::optional<QDateTime>> git(const QString &folder);
    // What git printed on standard output when it exited with 0; empty otherwise.
    QString run(const QStringList &arguments);

private:
    struct Entry {
        QString stamp;
        VLSpecFiles files;
    };
    Runner m_runner;
    QHash<QString, Entry> m_cache;
    bool m_gitIncomplete = false;
};
