// PointerHashSet: a registry of live objects keyed by address.
//
// Nodes come from Allocate and go back with Free. One mutex guards every
// operation for its whole duration, so any thread may register and remove
// objects. The set does not own the objects whose addresses it holds.
//
// AnyOf keeps the mutex through the whole walk (the input listener sets
// dispatch an event that way while other threads register listeners), so
// its test must not change the set it walks. The walk follows the table's
// bucket order: users must not rely on any order of the addresses.
#pragma once

#include <mutex>

#include "core/containers/HashTable.h"

namespace hlx {

class PointerHashSet {
 public:
  // True when the address was not yet in the set.
  bool Insert(const void* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_.FindOrInsert(address).inserted;
  }
  // Removes the address; nothing happens when it is absent.
  void Erase(const void* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    set_.Erase(address);
  }
  bool Contains(const void* address) {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_.Contains(address);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_.Clear();
  }
  // True as soon as test(address) answers true; false when none does.
  template <class Test>
  bool AnyOf(Test&& test) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = set_.begin(); it != set_.end(); ++it) {
      if (test(it->key)) return true;
    }
    return false;
  }
  uint64_t Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return set_.Size();
  }

 private:
  struct NoValue {};
  std::mutex mutex_;  // guards set_
  HashTable<const void*, NoValue, AddressKeyHash, HeapHashAlloc> set_;
};

}  // namespace hlx
