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
#include <utility>

#include "core/threads/ThreadIdentity.h"

namespace hlx {

template <typename Owner>
class MainThreadQueue {
 public:
  using Task = std::function<void(Owner&)>;
  static constexpr size_t kInlineNodes = 4;

  MainThreadQueue() {
    for (size_t i = 0; i < kInlineNodes; ++i) {
      inline_[i].next = free_;
      free_ = &inline_[i];
    }
  }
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
    if (OnMainThread()) {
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

  bool IsInline(const Node* node) const { return node >= inline_ && node < inline_ + kInlineNodes; }

  Node* Acquire() {
    if (free_ == nullptr) {
      ++heapNodes_;
      return new Node();
    }
    Node* node = free_;
    free_ = node->next;
    return node;
  }

  void Release(Node* node) {
    node->task = nullptr;
    if (IsInline(node)) {
      node->next = free_;
      free_ = node;
    } else {
      --heapNodes_;
      delete node;
    }
  }

  std::mutex mutex_;
  Node inline_[kInlineNodes];
  Node* free_ = nullptr;   // free inline nodes; guarded by mutex_
  Node* head_ = nullptr;   // guarded by mutex_
  Node* tail_ = nullptr;   // guarded by mutex_
  size_t heapNodes_ = 0;   // guarded by mutex_
};

}  // namespace hlx
