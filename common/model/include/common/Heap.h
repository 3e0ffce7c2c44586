#pragma once
// How the program's heap is laid out: set once at the start of main, before any thread runs.

namespace hb {

// Limits the heaps malloc keeps for threads (glibc; elsewhere nothing), unless the environment
// chooses (MALLOC_ARENA_MAX, or arena_max in GLIBC_TUNABLES).
void SetUpHeap();

}  // namespace hb
