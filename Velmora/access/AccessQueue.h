#pragma once

#include <functional>

// A background queue of the permissions code: one worker thread with its own event loop, kept
// for the life of the process, where browses run and time-outs fire without the main thread.
namespace VLAccessQueue {

// Runs `work` on the worker thread, soon.
void async(std::function<void()> work);

// Runs `work` on the worker thread after `ms` milliseconds.
void after(int ms, std::function<void()> work);

// Runs `work` on the main thread, soon (nothing without an application object).
void main(std::function<void()> work);

} // namespace VLAccessQueue
