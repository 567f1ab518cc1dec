#pragma once

#include <QtGlobal>

// The window server's list of windows, as far as other programs' windows can be seen.
namespace WindowList {

// Whether the process shows an ordinary window on screen (not a panel, dock or desktop).
// False when the window server cannot be asked.
bool hasWindow(qint64 pid);

} // namespace WindowList
