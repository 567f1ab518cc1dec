#pragma once

class QThreadPool;

// The threads on which the suite's services run outside tools (git, the installer app's tool,
// its device listing). They are a pool of their own: a slow or hanging tool never holds the
// shared pool that pairing, copies and every other short background step use. Each run started
// here carries its own deadline, so a thread of this pool is never held for good either.
namespace VLToolPool {

// Made on first use from any thread; lives for the process and is never waited for at its end,
// so a tool still running never holds up quitting.
QThreadPool &shared();

// How many tools may run at once; more wait their turn.
inline constexpr int threads = 8;

} // namespace VLToolPool
