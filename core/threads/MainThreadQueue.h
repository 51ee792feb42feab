// The main-thread task queue: how code on other threads hands work to the
// main thread.
//
// Game state, interfaces, the window and the main render context belong to
// the main thread. RunOnMainThread runs a task at once when called there and
// otherwise queues it; the owner (the application object) drains the queue at
// the start of every frame. A task receives the owner by reference.
//
// The queue owns its queued tasks; tasks still queued when it is destroyed are
// destroyed unrun. The queue mutex guards the list and the nodes and is never
// held while a task runs, so tasks may queue further tasks. The first four
// waiting tasks use nodes inside the queue; more come from the heap and go
// back to it after running.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "core/memory/NodePool.h"

#include "core/memory/ThreadState.h"

namespace hlx {

template <typename Owner>
class MainThreadQueue {
 public:
  using Task = std::function<void(Owner&)>;
  static constexpr size_t kInlineNodes = 4;

  MainThreadQueue() { pool_.Init(storage_, sizeof(storage_), kNodeSize); }
  ~MainThreadQueue() {
    while (head_ != nullptr) {
      Node* node = head_;
      head_ = node->next;
      Release(node);
    }
  }
  MainThreadQueue(const MainThreadQueue&) = delete;
  MainThreadQueue& operator=(const MainThreadQueue&) = delete;

  // Runs the task now on the main thread, else queues a copy for the next drain.
  void RunOnMainThread(Owner& owner, Task task) {
    if (IsMainThread()) {
      task(owner);
      return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Node* node = Acquire();
    node->task = std::move(task);
    node->next = nullptr;
    if (tail_ != nullptr) {
      tail_->next = node;
    } else {
      head_ = node;
    }
    tail_ = node;
  }

  // Main thread only: runs queued tasks, one at a time and in order, until the
  // queue is empty, including tasks queued while it runs.
  void DrainMainThreadQueue(Owner& owner) {
    for (;;) {
      Task task;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        Node* node = head_;
        if (node == nullptr) return;
        head_ = node->next;
        if (head_ == nullptr) tail_ = nullptr;
        task = std::move(node->task);
        Release(node);
      }
      task(owner);
    }
  }

  size_t HeapNodesInUse() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heapNodes_;
  }

 private:
  struct Node {
    Task task;
    Node* next = nullptr;
  };

  Node* Acquire() {
    void* memory = pool_.Allocate();
    if (!pool_.Owns(memory)) ++heapNodes_;
    return new (memory) Node();
  }

  void Release(Node* node) {
    node->~Node();
    if (!pool_.Owns(node)) --heapNodes_;
    pool_.Release(node);
  }

  static constexpr size_t kNodeSize = (sizeof(Node) + 7) & ~size_t{7};

  std::mutex mutex_;
  alignas(8) unsigned char storage_[kInlineNodes * kNodeSize];  // the inline nodes
  NodePool pool_;          // guarded by mutex_
  Node* head_ = nullptr;   // guarded by mutex_
  Node* tail_ = nullptr;   // guarded by mutex_
  size_t heapNodes_ = 0;   // guarded by mutex_
};

}  // namespace hlx
