#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

// Runs one system tool to completion and hands back everything it printed. Blocks the calling
// thread: call it from background work only.
namespace Shell {

// A tool that has not finished within this time is ended with every process it started.
inline constexpr std::chrono::milliseconds defaultTimeout { 10000 };

// The most of a tool's output that is kept; the rest is read and dropped.
inline constexpr qsizetype keptOutput = 1024 * 1024;

// Standard output and standard error, interleaved as the tool wrote them through one pipe, read
// to the end and decoded as UTF-8 (invalid bytes become U+FFFD); only the first keptOutput bytes
// are kept. SIGPIPE is at its default in the tool, whatever the app does with it. The arguments are passed one by
// one, with no shell. The exit status is not looked at. Empty when the tool cannot be started,
// and empty when it ran past the time-out (it and its children are then ended).
QString run(const QString &path, const QStringList &arguments, std::chrono::milliseconds timeout = defaultTimeout);

} // namespace Shell
