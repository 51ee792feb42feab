// Request, job, input and result classes for the asset pool tests: a request
// whose Poll and whose job answer as the test scripts them, counting what the
// pool does to them. Jobs and inputs come from fixed pools like the real ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "assets/pool/AssetRequest.h"
#include "assets/pool/AssetWorkerPool.h"
#include "core/memory/FixedPool.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx::test {

// Objects alive of the test types (inputs, results, jobs, requests).
inline std::atomic<int32_t> gLiveObjects{0};

struct LiveCounted {
  LiveCounted() { gLiveObjects.fetch_add(1); }
  LiveCounted(const LiveCounted&) = delete;
  ~LiveCounted() { gLiveObjects.fetch_sub(1); }
};

// The answers a script can give.
enum class Answer { kPending, kDone, kDoneEmpty, kFailed };

struct TestInput : AssetObject, LiveCounted {
  explicit TestInput(int32_t value) : value(value) {}
  ~TestInput() override {
    if (destroyedOn != nullptr) destroyedOn->store(CurrentThreadId());
  }
  int32_t value;
  std::atomic<int64_t>* destroyedOn = nullptr;  // where the last reference went
};

struct TestResult : AssetObject, LiveCounted {
  explicit TestResult(int32_t value) : value(value) {}
  int32_t value;
};

inline constexpr int32_t kTestJobSlots = 32;

// What a request's job does: `pendingRuns` Pending answers, then `final`.
struct JobScript {
  int32_t pendingRuns = 0;
  Answer final = Answer::kDone;
  const std::atomic<bool>* gate = nullptr;  // answers Pending while the gate is closed
  const std::atomic<bool>* hold = nullptr;  // the run itself waits until this opens
};

class TestJob final : public AssetJob, LiveCounted {
 public:
  TestJob(int32_t kind, JobScript script, std::atomic<int32_t>* runs, std::atomic<int32_t>* inputSeen,
          std::string* ranOn)
      : kind_(kind), script_(script), runs_(runs), inputSeen_(inputSeen), ranOn_(ranOn) {}
  int32_t GetKind() const override { return kind_; }
  const AssetStatus& Run(void* context) override {
    *ranOn_ = CurrentThreadName();  // read by the main thread once the request is in state 5
    runs_->fetch_add(1);
    if (input) inputSeen_->store(static_cast<TestInput*>(input.get())->value);
    while (script_.hold != nullptr && !script_.hold->load()) std::this_thread::yield();
    if (script_.gate != nullptr && !script_.gate->load()) return kAssetPending;
    if (script_.pendingRuns > 0) {
      --script_.pendingRuns;
      return kAssetPending;
    }
    switch (script_.final) {
      case Answer::kPending:
        return kAssetPending;
      case Answer::kDone:
        result = FixedPool<TestResult, 64>::Acquire(input ? static_cast<TestInput*>(input.get())->value : -1);
        return kAssetDone;
      case Answer::kDoneEmpty:
        return kAssetDone;
      case Answer::kFailed:
        break;
    }
    return kAssetFailed;
  }

 private:
  int32_t kind_;
  JobScript script_;
  std::atomic<int32_t>* runs_;
  std::atomic<int32_t>* inputSeen_;
  std::string* ranOn_;
};

class TestRequest final : public AssetRequest, LiveCounted {
 public:
  TestRequest(int32_t priority, int32_t value = 0, int32_t kind = kAssetJobModelBuild)
      : AssetRequest(kind, priority), value(value) {}

  const AssetStatus& Poll(ArchiveSet*, AssetDefinitionContext*) override {
    ++polls;
    if (onPoll) onPoll();
    if (pendingPolls > 0) {
      --pendingPolls;
      return kAssetPending;
    }
    switch (pollAnswer) {
      case Answer::kPending:
        return kAssetPending;
      case Answer::kFailed:
        return kAssetFailed;
      case Answer::kDoneEmpty:
        return kAssetDone;
      default:
        break;
    }
    SharedRef<TestInput> made = FixedPool<TestInput, 64>::Acquire(value);
    made->destroyedOn = inputDestroyedOn;
    input = made;
    return kAssetDone;
  }
  SharedRef<AssetJob> CreateJob() override {
    return FixedPool<TestJob, kTestJobSlots>::Acquire(kind, script, &runs, &inputSeen, &ranOn);
  }
  SharedRef<AssetObject> Finish(const SharedRef<AssetObject>& finishedJobResult) override {
    finishedAt = finishCounter++;
    ++finishes;
    if (onFinish) onFinish();
    finishThread = CurrentThreadId();
    return finishedJobResult;
  }
  void Cancel() override {
    ++cancels;
    AssetRequest::Cancel();
  }

  int32_t value;
  int32_t pendingPolls = 0;
  Answer pollAnswer = Answer::kDone;
  JobScript script;
  std::atomic<int64_t>* inputDestroyedOn = nullptr;
  // Main thread counters.
  int32_t polls = 0;
  int32_t finishes = 0;
  int32_t finishedAt = -1;  // order of Finish calls across requests
  static inline int32_t finishCounter = 0;
  int32_t cancels = 0;
  int64_t finishThread = 0;
  // Written by the job's thread.
  std::atomic<int32_t> runs{0};
  std::atomic<int32_t> inputSeen{-1};
  std::string ranOn;  // name of the thread of the last run
  std::function<void()> onFinish;
  std::function<void()> onPoll;  // main thread, at the start of each Poll
};

inline SharedRef<TestRequest> MakeRequest(int32_t priority, int32_t value = 0) {
  return MakeShared<TestRequest>(priority, value);
}

// Ticks the pool until `done` holds; false after far more ticks than any test
// needs (a hang is a failure, not a wait).
template <typename Done>
bool UpdateUntil(AssetWorkerPool& pool, Done done, int64_t maxTicks = 20000000) {
  for (int64_t i = 0; i < maxTicks; ++i) {
    pool.Update();
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

}  // namespace hlx::test
