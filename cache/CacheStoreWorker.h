// CacheStoreWorker: the named worker thread ("SQLCache-1") of the disk cache
// store, started through the worker registry.
//
// The worker object only carries the thread: its one run executes the
// store's worker loop, which does all database work and ends when the store
// stops or the registry asks the worker to stop. The store owns the worker
// (the registry holds a second reference until it has collected the ended
// thread); the worker refers to the store, which waits for the loop to end
// before it goes.
#pragma once

#include "core/threads/WorkerThread.h"

namespace hlx {

class SqlCacheStore;

class CacheStoreWorker : public WorkerThread {
 public:
  explicit CacheStoreWorker(SqlCacheStore& store) : store_(store) {}
  void Run() override;
  bool StopRequested() const { return stop_.load(); }

 private:
  SqlCacheStore& store_;
};

}  // namespace hlx
