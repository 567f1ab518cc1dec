#pragma once

#include "support/TestFiles.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A project folder built from "relative path" or "relative path=content" entries inside a
// temporary folder; a path ending in "/" is made as a folder.
class ProjectTree
{
public:
    explicit ProjectTree(const QString &name = QStringLiteral("project"))
        : m_dir(m_base.filePath(name))
    {
        QDir().mkpath(m_dir);
    }

    QString dir() const { return m_dir; }
    QString path(const QString &relative) const { return m_dir + QLatin1Char('/') + relative; }

    [[nodiscard]] bool add(const QStringList &entries) const
    {
        for (const QString &entry : entries) {
            const qsizetype at = entry.indexOf(QLatin1Char('='));
            const QString relative = at < 0 ? entry : entry.left(at);
            const bool made = relative.endsWith(QLatin1Char('/'))
                ? QDir().mkpath(path(relative))
                : writeFile(path(relative), at < 0 ? QByteArray() : entry.mid(at + 1).toUtf8());
            if (!made)
                return false;
        }
        return true;
    }

private:
    QTemporaryDir m_base;
    QString m_dir;
};
