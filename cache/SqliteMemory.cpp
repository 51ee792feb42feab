#include "cache/SqliteMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/memory/BlockAllocator.h"

namespace hlx {

namespace {

constexpr uint64_t kHeaderBytes = 16;  // keeps the 16-byte alignment of the block

int SqliteInit(void*) { return 0; }
void SqliteShutdown(void*) {}

std::mutex gSetupMutex;      // guards gInstalled and gSetupRuns
bool gInstalled = false;
bool gInitialised = false;  // the answer every later call repeats
int gSetupRuns = 0;

void ShutdownSqliteAtExit() { sqlite3_shutdown(); }

}  // namespace

// Each block starts with a 16-byte header holding its usable size, so the size
// is known whichever pool or heap served it. Blocks come from the shared block
// pools: SQLite frees on other threads than it allocates (a folder move runs
// on the notifying thread, the exit-time shutdown on the main thread), and
// only the shared pools accept that.
void* SqliteMalloc(int size) {
  if (size <= 0) return nullptr;
  BlockHandle handle = GlobalBlockAllocate(static_cast<uint64_t>(size) + kHeaderBytes);
  if (!handle.address) return nullptr;
  uint64_t usable = static_cast<uint64_t>(size);
  if (handle.kind == BlockHandle::kRegion && handle.pool && handle.pool->blockSize() > kHeaderBytes) {
    usable = std::max<uint64_t>(usable, handle.pool->blockSize() - kHeaderBytes);
  }
  auto* header = static_cast<uint64_t*>(handle.address);
  header[0] = std::min<uint64_t>(usable, static_cast<uint64_t>(INT32_MAX));
  return static_cast<uint8_t*>(handle.address) + kHeaderBytes;
}

void SqliteFree(void* block) {
  if (block) BlockFree(static_cast<uint8_t*>(block) - kHeaderBytes);
}

int SqliteSize(void* block) {
  if (!block) return 0;
  return static_cast<int>(*reinterpret_cast<uint64_t*>(static_cast<uint8_t*>(block) - kHeaderBytes));
}

void* SqliteRealloc(void* block, int size) {
  int current = SqliteSize(block);
  if (block && current >= size) return block;
  void* fresh = SqliteMalloc(size);
  if (!fresh) return nullptr;  // SQLite keeps the old block when a realloc fails
  if (block) {
    std::memcpy(fresh, block, static_cast<size_t>(current));
    SqliteFree(block);
  }
  return fresh;
}

int SqliteRoundup(int n) { return n + 3 - ((n + 3) % 4); }

int SqliteSetupRuns() {
  std::lock_guard<std::mutex> lock(gSetupMutex);
  return gSetupRuns;
}

bool InstallSqliteMemoryHooks() {
  std::lock_guard<std::mutex> lock(gSetupMutex);
  if (gInstalled) return gInitialised;
  gInstalled = true;
  ++gSetupRuns;
  static sqlite3_mem_methods methods = {SqliteMalloc, SqliteFree,   SqliteRealloc,  SqliteSize,
                                        SqliteRoundup, SqliteInit, SqliteShutdown, nullptr};
  // These fail harmlessly when something already initialised SQLite; the
  // process then keeps SQLite's own allocator.
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  sqlite3_config(SQLITE_CONFIG_LOG, nullptr, nullptr);
  sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
  if (sqlite3_initialize() != SQLITE_OK) return false;
  gInitialised = true;
  std::atexit(ShutdownSqliteAtExit);
  return true;
}

}  // namespace hlx
