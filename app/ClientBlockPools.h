// ClientBlockPools: the block pools the client gives its main thread and
// the shared registry at start-up, before anything of the game allocates
// through them (core/memory/BlockAllocator.h).
//
// The main thread's pools serve the requests it makes with BlockAllocate
// (freed on the same thread); the shared pools serve GlobalBlockAllocate,
// whose blocks may cross threads. A thread's pools are configured once: a
// second start-up in the same process (or a thread that already has pools)
// leaves them as they are, since blocks may be out from them. The shared
// pools are added only together with the main thread's first pools.
// Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

struct ClientBlockPoolSize {
  uint64_t blockSize;
  uint64_t blockCount;
};

// The first pools: blocks of 256 bytes for the thread and for the shared registry.
inline constexpr uint64_t kClientFirstPoolBlocks = 512;
inline constexpr uint64_t kClientFirstSharedPoolBlocks = 16;
// The main thread's further pools, in the order they are added. The three
// counts of 16348 are the client's own figure (not 16384).
inline constexpr ClientBlockPoolSize kClientThreadBlockPools[] = {
    {4, 4096},    {8, 3072},     {16, 16348},  {32, 16348},   {48, 8192},    {64, 8192},  {96, 16348},
    {128, 8192},  {192, 1024},   {512, 2048},  {664, 8192},   {768, 256},    {1024, 256}, {2048, 16348},
    {4096, 192},  {8192, 128},   {16384, 256}, {32768, 8},    {65536, 4},    {131072, 2},
};
inline constexpr ClientBlockPoolSize kClientSharedBlockPools[] = {
    {8, 256},    {48, 256},  {96, 32768}, {512, 32}, {1024, 128},
    {2048, 32},  {4096, 16}, {8192, 8},   {16384, 4}, {131072, 4},
};

// Configures the calling thread's pools and, on the main thread, the shared
// ones; false (nothing changed) when the thread already had pools.
bool ConfigureClientBlockPools();

}  // namespace hlx
