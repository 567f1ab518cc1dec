#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A temporary folder of small tools for tests that run child processes: each script() is a new
// executable "tool<n>.sh" that runs `body` under /bin/sh.
class ScriptFolder
{
public:
    // The script's path, or empty when it could not be written.
    QString script(const QByteArray &body)
    {
        const QString path = m_dir.filePath(QStringLiteral("tool%1.sh").arg(++m_count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\n" + body + "\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Another file in the folder, for what the scripts leave behind.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    // How many scripts were made so far.
    int count() const { return m_count; }

private:
    QTemporaryDir m_dir;
    int m_count = 0;
};
