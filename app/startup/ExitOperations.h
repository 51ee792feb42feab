// ExitOperations: the operations that destroy the process-wide singletons at
// exit, run in reverse order of their registration (the last built goes
// first), and the holders that register them.
//
// The process-wide list is made on first use and runs from one handler that
// it hands to atexit at its first registration; it owns its operations. A
// SingletonHolder owns the object it holds and registers its destroying
// operation once, when it is first filled; a holder never filled registers
// nothing and is left alone. Registration happens during start-up on the main
// thread; the list takes a lock anyway so that a late registration from a
// worker cannot corrupt it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hlx {

class ExitOperations {
 public:
  void Register(std::function<void()> operation);
  // Runs and forgets every operation, the last registered first.
  void RunAll();
  size_t Count();

 private:
  std::mutex mutex;  // guards operations
  std::vector<std::function<void()>> operations;
};

// The process-wide list, run by the C library at exit.
ExitOperations& ProcessExitOperations();

// The holder is trivially destructible on purpose: a static holder may be
// destroyed by the C library before or after the list runs, and its object is
// released only by its exit operation, never by the holder's own destruction.
template <class T>
class SingletonHolder {
 public:
  explicit SingletonHolder(ExitOperations& exits = ProcessExitOperations()) : exits(&exits) {}
  T* Get() const { return object; }
  // Takes the object, destroying the one held before.
  void Set(std::unique_ptr<T> value) {
    if (!registered) {
      registered = true;
      exits->Register([this] { Set(nullptr); });
    }
    T* previous = object;
    object = value.release();
    delete previous;
  }

 private:
  ExitOperations* exits;
  T* object = nullptr;      // owned
  bool registered = false;  // the guard of the registration
};

}  // namespace hlx
