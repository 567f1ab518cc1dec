#pragma once

// The process's memory as the system counts it.
namespace Memory {

// Gives the pages that the allocator holds free back to the system. The allocator keeps what was
// freed for later use, so a process that is past its start keeps the start's peak resident; this
// returns it at a moment when the passing work is known to be over. It walks the heap: call it
// off the main thread.
void returnFree();

} // namespace Memory
