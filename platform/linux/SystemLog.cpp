/*
 * Passes a line to the sink when one is set, and otherwise writes it to stderr as UTF-8 with a
 * newline, flushed at once so it appears without delay.
 */
#include "platform/SystemLog.h"

#include <cstdio>

namespace {

std::function<void(const QString &)> &sink()
{
    static std::function<void(const QString &)> fn;
    return fn;
}

} // namespace

namespace SystemLog {

void write(const QString &line)
{
    if (sink()) {
        sink()(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fprintf(stderr, "%s\n", bytes.constData());
    std::fflush(stderr);
}

void setSinkForTesting(std::function<void(const QString &)> fn)
{
    sink() = std::move(fn);
}

} // namespace SystemLog
