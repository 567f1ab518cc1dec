#pragma once

#include <QString>
#include <QStringList>

// Runs `launchctl` (through the tool table) for the agent's installation.
namespace VLAgentShell {

struct Out {
    int code = 0; // the exit status; 127 when the program could not be started
    QString text; // standard output and standard error together, as UTF-8
};

// The suite's process runner without input: the child has the null device as its input, runs in a
// process group of its own and is ended with that group when the time-out passes.
Out run(const QString &program, const QStringList &arguments, double timeout);

} // namespace VLAgentShell
