// PoolKeepsObjectsMade<T>: whether T's fixed pool (core/memory/FixedPool.h)
// keeps a new object made in every slot it has used.
//
// For a kind made on one thread and let go of on another, such as a recipe
// the main thread makes and the worker that builds from it lets go of,
// making the object where it is taken writes every line of it while those
// lines lie in the other thread's cache. A pool that keeps objects made
// makes the next object as soon as the last reference lets the old one go,
// on the thread that destroys it and while its lines are in that thread's
// cache; the next Acquire without arguments takes the object as it is, and
// its taker writes only the fields it sets. A kind may opt in only when a
// default-made object holds nothing its destructor must give back (no
// memory, no handle): the pool releases a slot's storage at exit or on a
// resize without destroying the object kept made in it.
#pragma once

#include <cstdint>

namespace hlx {

template <typename T>
struct PoolKeepsObjectsMade {
  static constexpr bool value = false;
};

class SharedControlBlock;

// PoolHandsOffDisposal<T>: whether the last release of a T in a fixed pool's
// slot may leave the object's destruction to another thread. A kind that
// opts in gives `static bool HandOff(T& object, SharedControlBlock& block,
// void (*dispose)(SharedControlBlock&))`: true when it took the object, and
// with it the weak count the use references held together (the releasing
// thread changes no count on the block again); whoever took it then calls
// `dispose(block)` once, on any thread, which destroys the object as the pool
// would have and drops that count (the slot goes back once no count is left).
template <typename T>
struct PoolHandsOffDisposal {
  static constexpr bool value = false;
};

// PoolTakerWrites<T>: for a kind whose pool keeps objects made, how many
// bytes at the object's start its taker writes (0: it may write any). A take
// asks the memory for a slot's lines before they are written, and a kept
// object's other lines were last written by the thread that made it: asked
// for too, they would leave that thread's cache for the taker's only for the
// thread that uses the object next to take them back.
template <typename T>
struct PoolTakerWrites {
  static constexpr uint64_t bytes = 0;
};

}  // namespace hlx
