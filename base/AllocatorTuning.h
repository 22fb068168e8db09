#pragma once

// Tunes the C allocator for a process where dozens of stream threads allocate
// all the time and the user-interface thread frees what some of them
// allocated (the requests a stream's worker posts to its panel, and what the
// toolkit keeps of them). Called once, early, from any thread.
void TuneAllocatorForStreamThreads();
