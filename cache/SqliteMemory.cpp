#include "cache/SqliteMemory.h"

#include <malloc.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/memory/Allocator.h"

namespace hlx {

namespace {

int SqliteInit(void*) { return 0; }
void SqliteShutdown(void*) {}

std::mutex gSetupMutex;      // guards gInstalled and gSetupRuns
bool gInstalled = false;
bool gInitialised = false;  // the answer every later call repeats
int gSetupRuns = 0;

void ShutdownSqliteAtExit() { sqlite3_shutdown(); }

}  // namespace

void* SqliteMalloc(int size) {
  if (size <= 0) return nullptr;
  return Allocate(static_cast<uint64_t>(size));
}

void SqliteFree(void* block) {
  if (block) Free(block);
}

int SqliteSize(void* block) {
  if (!block) return 0;
  return static_cast<int>(malloc_usable_size(block));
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
