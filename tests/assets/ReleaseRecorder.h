// ReleaseRecorder: shared references whose release writes a name into a
// log, so a test can see in which order an object lets go of what it holds.
// The referenced object is not owned (the test keeps it alive); only the
// counted block is, and it frees itself with the last reference.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "assets/pool/AssetRequest.h"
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
    bool Dispose() override {
      log_->push_back(name_);
      return true;
    }
    void Destroy() override { delete this; }

   private:
    std::vector<std::string>* log_;
    std::string name_;
  };
};

// Gives the request's three base references (result, jobResult, input) to
// `held` objects, each only when its bit (4, 8, 16) is set in `present`.
inline void HoldBaseReferences(ReleaseRecorder& recorder, AssetRequest& request, uint32_t present,
                               AssetObject (&held)[3]) {
  if ((present & 4u) != 0) request.result = recorder.Ref(&held[0], "result");
  if ((present & 8u) != 0) request.jobResult = recorder.Ref(&held[1], "jobResult");
  if ((present & 16u) != 0) request.input = recorder.Ref(&held[2], "input");
}

// The names of `order` whose bit is set in `present`, in order: the log a
// release of only those references must leave.
inline std::vector<std::string> PresentInOrder(const std::vector<std::string>& order, uint32_t present) {
  std::vector<std::string> expected;
  for (size_t i = 0; i < order.size(); ++i) {
    if ((present & (1u << i)) != 0) expected.push_back(order[i]);
  }
  return expected;
}

}  // namespace hlx::test
