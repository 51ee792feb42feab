// Block allocation through registries of BlockPools, chosen by request size.
//
// Each thread has its own registry (thread-local, used without locks, created
// at its first registry operation and destroyed when the thread ends; the main
// thread's lives until the process exit handler). One shared registry serves
// every thread: its pools own mutexes, and only the main thread adds pools.
// A registry holds up to kMaxPools pools and maps each request size from 1 to
// 256 bytes to its smallest suitable pool; larger requests take the
// best-fitting pool. A request of 0 bytes is served like one of 1 byte. With
// no suitable pool the general allocator serves the request.
//
// BlockFree gives any block back to the pool that owns it (found by region,
// then by overflow set) or to the general allocator. A block from a thread
// registry must be freed on the thread that allocated it; blocks that cross
// threads come from GlobalBlockAllocate or the general allocator.
#pragma once

#include "core/memory/BlockPool.h"

#include <cstdint>

namespace hlx {

struct BlockPoolEntry {
  BlockPool pool;
  uint8_t* rangeStart = nullptr;     // block 0
  uint8_t* rangeEnd = nullptr;       // one past the region
  uint64_t registeredBlockSize = 0;  // nonzero while the entry is in use
};

constexpr uint64_t kMaxPools = 256;
constexpr uint64_t kNoPool = ~uint64_t{0};
constexpr uint64_t kPageBlockSize = 4128;
constexpr uint64_t kPageBlockCount = 640;

BlockPoolEntry* FindBlockPool(BlockPoolEntry* entries, uint64_t count, void* address);

// The calling thread's first pool (count blocks of 256 bytes); on the main
// thread also the shared registry's first pool. Once per thread, before any
// other pool is added.
void InitThreadBlockPools(uint64_t count, uint64_t sharedCount);
// Both answer the new pool's index, or kNoPool (adding nothing) when the
// registry already holds kMaxPools pools.
uint64_t AddThreadBlockPool(uint64_t blockSize, uint64_t blockCount);
uint64_t AddGlobalBlockPool(uint64_t blockSize, uint64_t blockCount);  // main thread only
void InitBlockPoolTables();
// Registers the calling thread's pool teardown with the C++ runtime; the
// thread's runtime state calls it before setting itself up, so that the pools
// are destroyed after every thread-exit cleanup. Repeated calls do nothing.
void ArmThreadBlockPoolTeardown();
void ReportBlockPools();
// The calling thread's pool of kPageBlockSize-byte blocks, made on first use.
BlockPool* GetThreadPagePool();

// Read-only views for tests and reports: the calling thread's registry and
// the shared one.
uint64_t ThreadBlockPoolCount();
BlockPoolEntry* ThreadBlockPoolEntry(uint64_t index);
uint64_t GlobalBlockPoolCount();
BlockPoolEntry* GlobalBlockPoolEntry(uint64_t index);

// Called by the process exit handler, after every other exit-time destructor:
// destroys the main thread's registry and page pools and the shared registry.
void DestroyProcessBlockPools();

}  // namespace hlx
