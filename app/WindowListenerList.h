// WindowListenerList: callables that the window asks about one kind of event.
//
// The window's resize and close listeners. The list does not own the
// callables: a registrant keeps its callable alive while it is registered.
// The list's mutex is held for every change and for the whole of one
// dispatch, so a listener must not change the list that is calling it.
// Listeners are asked in registration order until one answers true.
#pragma once

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace hlx {

template <typename... Args>
class WindowListenerList {
 public:
  using Listener = std::function<bool(Args...)>;

  void Add(Listener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
      listeners_.push_back(listener);
    }
  }
  void Remove(Listener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.clear();
  }
  // True when a listener consumed the event.
  bool Dispatch(Args... args) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Listener* listener : listeners_) {
      if ((*listener)(args...)) return true;
    }
    return false;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<Listener*> listeners_;  // guarded by mutex_
};

}  // namespace hlx
