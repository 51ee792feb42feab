// ListenerList: a list of listeners that may be told while listeners join
// and leave, from inside a call or from another thread.
//
// Tell copies the list and calls each listener of the copy outside the lock;
// a listener removed while the list is being told is not called after its
// removal (its entry in the copy is cleared), and one added meanwhile is first
// told the next time. Removal either keeps the order of the others (kKeepOrder)
// or moves the last listener into the freed place. The list does not own its
// listeners. Every operation takes the list's mutex; Tell must not be nested
// for the same list (one copy per list).
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

namespace hlx {

enum class ListenerRemoval { kKeepOrder, kMoveLast };

template <class Listener, ListenerRemoval kRemoval = ListenerRemoval::kKeepOrder>
class ListenerList {
 public:
  // False when the listener is null or already listed.
  bool Add(Listener* listener) {
    if (listener == nullptr) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return false;
    listeners_.push_back(listener);
    return true;
  }

  void Remove(Listener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it == listeners_.end()) return;
    if (kRemoval == ListenerRemoval::kKeepOrder) {
      listeners_.erase(it);
    } else {
      *it = listeners_.back();
      listeners_.pop_back();
    }
    std::replace(telling_.begin(), telling_.end(), listener, static_cast<Listener*>(nullptr));
  }

  template <class Call>
  void Tell(Call call) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      telling_.assign(listeners_.begin(), listeners_.end());
    }
    for (size_t i = 0;; ++i) {
      Listener* listener = nullptr;
      {
        // Read under the lock: a listener told earlier may remove another.
        std::lock_guard<std::mutex> lock(mutex_);
        if (i >= telling_.size()) break;
        listener = telling_[i];
      }
      if (listener != nullptr) call(*listener);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    telling_.clear();
  }

  // Room for `count` listeners in the list and its copy (no allocation while
  // telling up to that many).
  void Reserve(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.reserve(count);
    telling_.reserve(count);
  }

  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.size();
  }

  Listener* At(size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < listeners_.size() ? listeners_[index] : nullptr;
  }

 private:
  std::mutex mutex_;  // guards both vectors
  std::vector<Listener*> listeners_;
  std::vector<Listener*> telling_;  // the copy being told
};

}  // namespace hlx
