#pragma once

#include <QString>

#include <functional>

// The system log: a line goes to standard error (the journal keeps it for desktop sessions).
namespace SystemLog {

void write(const QString &line);

// Tests capture the lines; an empty function restores standard error.
void setSinkForTesting(std::function<void(const QString &)> sink);

} // namespace SystemLog
