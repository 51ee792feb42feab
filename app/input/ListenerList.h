// InputListenerList: one kind of input event and the callables that want it.
//
// A listener is a callable answering true when it consumed the event; the
// first consumer ends the dispatch. The list holds pointers to callables,
// keyed and hashed by address, each at most once, and is asked in the hash
// table's iteration order (bucket by bucket): listeners of one list must not
// rely on their order. The list owns nothing: a registrant keeps its callable
// alive (and removes it) while registered.
//
// Each list has its own mutex, held for the whole of one dispatch and for
// every change of the set, so other threads may add listeners while the main
// thread dispatches. A listener must not add to or remove from the list that
// is calling it.
#pragma once

#include <functional>
#include <mutex>

#include "core/containers/HashTable.h"

namespace hlx {

template <class... Args>
class InputListenerList {
 public:
  using Listener = std::function<bool(Args&...)>;

  InputListenerList() = default;
  InputListenerList(const InputListenerList&) = delete;
  InputListenerList& operator=(const InputListenerList&) = delete;

  // Registers the callable (once). A callable without a target is refused:
  // calling it in the middle of a dispatch could only throw.
  bool Add(Listener* listener) {
    if (listener == nullptr || !*listener) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.FindOrInsert(static_cast<const void*>(listener));
    return true;
  }
  void Remove(Listener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.Erase(static_cast<const void*>(listener));
  }
  // True when a listener consumed the event; false when none did or the list is empty.
  bool Dispatch(Args&... args) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
      Listener& listener = *static_cast<Listener*>(const_cast<void*>(it->key));
      if (listener(args...)) return true;
    }
    return false;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.Clear();
  }
  uint64_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_.Size();
  }

 private:
  struct NoValue {};
  std::mutex mutex_;  // guards listeners_, held through a dispatch
  HashTable<const void*, NoValue, AddressKeyHash, HeapHashAlloc> listeners_;
};

}  // namespace hlx
