#pragma once
// What the allocator keeps for the data server, bounded. Market answers are large and come in bursts, so
// their blocks stay with the threads' arenas for the next answers rather than being handed back and
// faulted in again page by page; but what an arena keeps must not be whatever it ever held (a burst, a
// stalled link's queue, the holes a long run leaves between blocks that live on), or the server's
// memory follows its worst minute and creeps up over a long run.

#include <cstddef>

namespace dataserver {

// A thread arena's free top is given back from kArenaTopKept on, down to kArenaTopPad: a first answer
// of a whole quote list (about 2 MB a thread) finds its memory still there, a burst beyond that is not
// kept. No block is mapped on its own below kOwnMappingFrom (a fresh mapping is faulted in anew each time).
inline constexpr size_t kOwnMappingFrom = size_t{64} << 20;
inline constexpr size_t kArenaTopKept = size_t{8} << 20;
inline constexpr size_t kArenaTopPad = size_t{2} << 20;

// Sets those bounds for the whole process (once, before the server's threads allocate much).
void BoundHeap();

// Gives the whole free pages inside every arena back to the system (the holes between blocks still in
// use, which the bounds above do not reach). It walks every arena under its lock: run it off the loop
// thread, now and then.
void TrimHeap();

}  // namespace dataserver
