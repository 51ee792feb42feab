// SqliteMemory: the one-time process set-up of SQLite with the client's own
// memory functions, shared by every SQLite-backed store.
//
// Whichever store worker gets here first installs the hooks and initialises
// SQLite for the whole process; later calls only pass through the set-up
// mutex. The hooks keep no state of their own: blocks come from the shared
// block pools and carry their usable size in a small header.
#pragma once

#include <cstddef>

namespace hlx {

// Configures (statistics off, no log, our malloc table) and initialises SQLite
// once per process; false when sqlite3_initialize fails.
bool InstallSqliteMemoryHooks();
// How many times the set-up actually configured SQLite (0 or 1).
int SqliteSetupRuns();

void* SqliteMalloc(int size);
void SqliteFree(void* block);
void* SqliteRealloc(void* block, int size);
int SqliteSize(void* block);
int SqliteRoundup(int n);  // the smallest multiple of 4 not below n

}  // namespace hlx
