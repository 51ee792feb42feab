// WorkerThread: base of the client's long-lived background workers (the
// cache-update worker, the asset request worker, the audio mixer, the Vorbis
// decoder).
//
// A worker is a loop on its own thread, started by WorkerRegistry::StartThread.
// Each pass it calls Tick when due (every `tickInterval` ms; 0: every pass;
// negative: never) and handles at most one message that another thread posted
// with PostMessage, in posting order. Between passes it sleeps on its wake
// condition (against the steady clock) until the next tick, a post or a stop
// request. Messages to the main thread go through PostToMainThread and are
// delivered by the registry during the game tick.
//
// Ownership: a posted message belongs to its poster; the holder that comes
// with it keeps the message's owner alive until the message has been handled
// (or the worker is destroyed). The worker is held by shared references (its
// subsystem's and the registry's). The message mutex guards the message list
// and its nodes; handlers run with no lock held. Flags are written by one side
// and read by the other, hence atomic.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/memory/NodePool.h"

namespace hlx {

class WorkerRegistry;

// Base of every message passed to or from a worker. `queued` is set while the
// message waits in a queue and cleared just before it is handled.
struct WorkerMessage {
  void* queued = nullptr;
};

// Keeps whatever owns a message alive while the message is queued.
using MessageHolder = std::shared_ptr<void>;

class WorkerThread {
 public:
  WorkerThread() { nodePool_.Init(inlineNode_, sizeof(inlineNode_), kNodeSize); }
  virtual ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  virtual void Run();
  virtual void Tick(uint64_t nowNs, float elapsedSeconds) {}
  virtual void HandleMessage(WorkerMessage* message) {}  // on the worker's thread
  virtual void OnFinished() {}                           // on the main thread
  virtual void HandleOnMainThread(WorkerMessage* message) {}  // on the main thread
  // Called by RequestStop (on the requesting thread) after the stop flag is
  // set: a worker whose Run waits on a condition of its own wakes it here.
  virtual void OnStopRequested() {}

  // Any thread: queue a message for HandleMessage and wake the worker.
  void PostMessage(MessageHolder holder, WorkerMessage* message);
  // Worker thread: queue a message for HandleOnMainThread (delivered during
  // the game tick by the registry that started this worker).
  void PostToMainThread(MessageHolder holder, WorkerMessage* message);
  // Any thread: ask the loop to end after its current pass.
  void RequestStop();
  // Any thread: make the next tick due now and wake the loop for it (a
  // worker that ticks slowly while it has nothing to do speeds up at once).
  void WakeForTick();

  const std::string& Name() const { return name_; }
  bool IsStarted() const { return started_.load(); }
  bool IsFinished() const { return finished_.load(); }
  bool Ticked() const { return ticked_.load(); }
  size_t HeapNodesInUse();  // message nodes beyond the inline one

 protected:
  int32_t tickInterval_ = -1;     // ms; 0: every pass; negative: never
  int32_t realTimePriority_ = 0;  // 1 asks for SCHED_FIFO priority 1
  std::atomic<bool> exitRequest_{true};  // set when Run returns: the thread body ends
  std::atomic<bool> stop_{false};

 private:
  friend class WorkerRegistry;

  struct Node {
    MessageHolder holder;
    WorkerMessage* message = nullptr;
    Node* next = nullptr;
  };

  Node* AcquireNode();       // under messageMutex_
  void ReleaseNode(Node*);   // under messageMutex_
  void SleepWhileIdle(uint64_t nowNs);

  std::string name_;                       // set by StartThread
  uint64_t nativeThreadId_ = 0;            // set by StartThread
  std::shared_ptr<std::thread> thread_;    // set by StartThread; main thread only
  WorkerRegistry* registry_ = nullptr;     // the registry that started this worker

  std::mutex wakeMutex_;
  std::condition_variable wake_;

  std::atomic<bool> started_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> ticked_{false};
  uint64_t lastTick_ = 0;  // steady-clock ns; worker thread only
  uint64_t nextTick_ = 0;  // steady-clock ns; worker thread only

  std::mutex messageMutex_;
  Node* head_ = nullptr;         // guarded by messageMutex_
  Node* tail_ = nullptr;         // guarded by messageMutex_
  static constexpr size_t kNodeSize = (sizeof(Node) + 7) & ~size_t{7};
  alignas(8) unsigned char inlineNode_[kNodeSize];  // the one node that needs no allocation
  NodePool nodePool_;            // guarded by messageMutex_
  size_t heapNodes_ = 0;         // guarded by messageMutex_
  std::atomic<uint32_t> queuedCount_{0};  // read under wakeMutex_ before sleeping
  std::atomic<bool> tickRequested_{false};  // set under wakeMutex_ by WakeForTick
};

}  // namespace hlx
