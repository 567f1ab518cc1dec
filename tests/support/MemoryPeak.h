#pragma once

// The process's peak resident memory since the last reset, for tests that bound what a step may
// cost. Under the address sanitizer the resident size says nothing about the code (shadow memory,
// freed blocks held in quarantine), so such a measurement is skipped there: meaningful() is false.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace MemoryPeak {

inline bool meaningful()
{
    return qEnvironmentVariableIsEmpty("VL_SANITIZE");
}

// Starts a new peak from what the process holds now.
inline bool reset()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// The peak resident size in bytes since the last reset; -1 when it cannot be read.
inline qint64 bytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace MemoryPeak
