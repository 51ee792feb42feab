// ReleaseRecorder: shared references whose release writes a name into a
// log, so a test can see in which order an object lets go of what it holds.
// The referenced object is not owned (the test keeps it alive); only the
// counted block is, and it frees itself with the last reference.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx::test {

class ReleaseRecorder {
 public:
  // A reference to `object` that logs `name` when its last use goes.
  template <typename T>
  SharedRef<T> Ref(T* object, std::string name) {
    return SharedRef<T>::Adopt(new Block(&log, std::move(name)), object);
  }

  std::vector<std::string> log;

 private:
  class Block final : public SharedControlBlock {
   public:
    Block(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void Dispose() override { log_->push_back(name_); }
    void Destroy() override { delete this; }

   private:
    std::vector<std::string>* log_;
    std::string name_;
  };
};

}  // namespace hlx::test
