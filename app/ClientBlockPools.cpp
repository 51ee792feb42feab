#include "app/ClientBlockPools.h"

#include "core/memory/BlockAllocator.h"
#include "core/memory/ThreadState.h"

namespace hlx {

bool ConfigureClientBlockPools() {
  if (ThreadBlockPoolCount() != 0) return false;
  const bool main = IsMainThread();
  // The shared registry's first pool comes with the main thread's; another
  // thread's start leaves the shared registry alone.
  InitThreadBlockPools(kClientFirstPoolBlocks, main ? kClientFirstSharedPoolBlocks : 0);
  for (const ClientBlockPoolSize& pool : kClientThreadBlockPools) AddThreadBlockPool(pool.blockSize, pool.blockCount);
  if (main && GlobalBlockPoolCount() == 1) {
    for (const ClientBlockPoolSize& pool : kClientSharedBlockPools) AddGlobalBlockPool(pool.blockSize, pool.blockCount);
  }
  return true;
}

}  // namespace hlx
