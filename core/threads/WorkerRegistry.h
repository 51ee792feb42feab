// WorkerRegistry: starts the client's named worker threads and keeps track of
// them.
//
// One process-wide registry (Get) holds the table of worker roles (name and
// factory, sorted by name), starts a thread for a worker under a name and a
// scheduling class, keeps the running workers by thread id, carries messages
// from workers to the main thread, collects workers whose threads ended and
// stops everything at shutdown.
//
// Locks: threadsMutex_ guards the running list, finishedMutex_ the finished
// list, mainMessagesMutex_ the main-thread message queue. CollectFinished takes
// the threads mutex while holding the finished mutex; nothing takes them in
// the other order. StartThread, Register, DeliverMainThreadMessages,
// CollectFinished, StopThread and StopAll run on the main thread; QueueForMainThread and
// the end of a thread body run on worker threads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/threads/WorkerThread.h"

namespace hlx {

class WorkerRegistry {
 public:
  using Factory = std::function<std::shared_ptr<WorkerThread>()>;

  WorkerRegistry();
  ~WorkerRegistry();
  WorkerRegistry(const WorkerRegistry&) = delete;
  WorkerRegistry& operator=(const WorkerRegistry&) = delete;

  static WorkerRegistry& Get();

  bool Register(std::string_view name, Factory factory);  // replaces an existing role's factory
  bool StartThread(std::string_view name, std::shared_ptr<WorkerThread> worker);
  void DeliverMainThreadMessages();  // handlers run with the queue's mutex held
  void CollectFinished();
  void StopAll();
  // Stops one worker this registry started: asks it to stop, joins its thread
  // and forgets it. A worker already stopped (by StopAll) is left alone.
  void StopThread(const std::shared_ptr<WorkerThread>& worker);

  std::vector<std::string> RoleNames();
  Factory FindRole(std::string_view name);
  size_t RunningCount();

 private:
  friend class WorkerThread;

  struct MainThreadMessage {
    WorkerThread* target;
    MessageHolder holder;
    WorkerMessage* message;
  };

  void QueueForMainThread(WorkerThread* target, MessageHolder holder, WorkerMessage* message);
  void ThreadBody(std::shared_ptr<WorkerThread> worker, std::string name);

  std::vector<std::pair<std::string, Factory>> roles_;  // sorted by name; main thread only
  std::mutex threadsMutex_;
  std::vector<std::pair<uint64_t, std::shared_ptr<WorkerThread>>> running_;  // sorted by id
  std::mutex finishedMutex_;
  std::vector<std::shared_ptr<WorkerThread>> finished_;
  std::mutex mainMessagesMutex_;
  std::deque<MainThreadMessage> mainMessages_;
};

}  // namespace hlx
