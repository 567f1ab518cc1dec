#pragma once

#include <QByteArray>

#include <cstdio>

// A probe program's answer to the test that runs it: one line on standard output, flushed at
// once so that the test reads it while the probe keeps running.
inline void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
