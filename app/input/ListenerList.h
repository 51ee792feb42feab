// InputListenerList: one kind of input event and the callables that want it.
//
// A listener is a callable answering true when it consumed the event; the
// first consumer ends the dispatch. The list holds pointers to callables,
// keyed and hashed by address, each at most once, and is asked in the hash
// table's iteration order (bucket by bucket): listeners of one list must not
// rely on their order. The list owns nothing: a registrant keeps its callable
// alive (and removes it) while registered.
//
// The addresses live in a PointerHashSet, whose mutex is held for the whole
// of one dispatch and for every change of the set, so other threads may add
// listeners while the main thread dispatches. A listener must not add to or
// remove from the list that is calling it.
#pragma once

#include <functional>

#include "core/containers/PointerHashSet.h"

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
    listeners_.Insert(static_cast<const void*>(listener));
    return true;
  }
  void Remove(Listener* listener) { listeners_.Erase(static_cast<const void*>(listener)); }
  // True when a listener consumed the event; false when none did or the list is empty.
  bool Dispatch(Args&... args) {
    return listeners_.AnyOf([&](const void* address) {
      Listener& listener = *static_cast<Listener*>(const_cast<void*>(address));
      return listener(args...);
    });
  }
  void Clear() { listeners_.Clear(); }
  uint64_t Size() { return listeners_.Size(); }

 private:
  PointerHashSet listeners_;
};

}  // namespace hlx
