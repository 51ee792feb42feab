/*
 * Keeps a locked stack of operations that RunAll empties from the back, and ties one process-wide
 * instance to atexit.
 */
#include "app/startup/ExitOperations.h"

#include <cstdlib>

namespace hlx {

void ExitOperations::Register(std::function<void()> operation) {
  std::lock_guard<std::mutex> lock(mutex);
  operations.push_back(std::move(operation));
}

void ExitOperations::RunAll() {
  for (;;) {
    std::function<void()> operation;
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (operations.empty()) return;
      operation = std::move(operations.back());
      operations.pop_back();
    }
    // Runs with the lock released, so an operation may itself call Register; the loop then takes
    // the new entry next.
    operation();
  }
}

size_t ExitOperations::Count() {
  std::lock_guard<std::mutex> lock(mutex);
  return operations.size();
}

namespace {

// Never destroyed: the list must outlive every exit-time destructor.
ExitOperations* processList = nullptr;

void RunProcessExitOperations() { processList->RunAll(); }

}  // namespace

ExitOperations& ProcessExitOperations() {
  static ExitOperations* list = [] {
    processList = new ExitOperations();
    // processList is set before this, because the handler dereferences it without a check.
    std::atexit(RunProcessExitOperations);
    return processList;
  }();
  return *list;
}

}  // namespace hlx
