#pragma once

#include <QString>

#include <functional>

// The window that stands in for the system's permission question of the simulated backend,
// plainly labelled as a simulation. `kind` is a permission's stored word ("microphone", …).
// Call on the main thread of a widget application; `answer` runs there once, with true for
// "Allow" and false for "Don't Allow" or closing the window.
void showSimulatedPermissionPrompt(const QString &kind, std::function<void(bool allowed)> answer);
