#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

// Runs `line` in `count` forked child processes at once, each released at the same moment, and
// gives what they wrote: one line each (`line`'s result and a newline), in the order they finished.
// Each line is written in one go, so lines under the pipe's atomic size never interleave. Returns
// once every child has ended; empty when the pipes cannot be made.
inline QByteArray childLines(int count, const std::function<QByteArray()> &line)
{
    int gate[2];
    int results[2];
    if (::pipe(gate) != 0)
        return {};
    if (::pipe(results) != 0) {
        ::close(gate[0]);
        ::close(gate[1]);
        return {};
    }
    QList<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char byte;
            [[maybe_unused]] const ssize_t waited = ::read(gate[0], &byte, 1); // released together
            const QByteArray out = line() + '\n';
            [[maybe_unused]] const ssize_t n = ::write(results[1], out.constData(), size_t(out.size()));
            ::_exit(0);
        }
        children << child;
    }
    ::close(gate[0]);
    ::close(results[1]);
    ::close(gate[1]);
    QByteArray all;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(results[0], buffer, sizeof buffer)) > 0)
        all.append(buffer, n);
    ::close(results[0]);
    for (const pid_t child : std::as_const(children))
        ::waitpid(child, nullptr, 0);
    return all;
}
