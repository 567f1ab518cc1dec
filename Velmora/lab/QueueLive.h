#pragma once

#include "Velmora/lab/QueueSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The lab server's task queue. What every reader of the queue shares: the page token reader, the
// reading of a queue status reply, and the folder key that joins tasks to projects.
class VLQueueLive final
{
public:
    // The first token element of the start page; nothing when there is none.
    static std::optional<QString> token(const QString &fromPage);
    // The start page as the token is looked for in it: its first 200000 bytes as UTF-8, an invalid
    // sequence replaced.
    static QString pageText(const QByteArray &body);

    // The snapshot of a queue status reply; nothing when the bytes are no such reply.
    static std::optional<VLQueueSnapshot> parse(const QByteArray &reply);

    // The key under which folders are compared: "~" expanded, the path made standard and without
    // a trailing "/", composed and lower-cased.
    static QString norm(const QString &path);

    // The tasks of one project: those inside one of its folders, or, only when none is, those whose
    // project name matches, ignoring case.
    static QList<VLQueueItem> items(
        const QList<VLQueueItem> &items, const QStringList &dirs, const std::optional<QString> &project);
};
