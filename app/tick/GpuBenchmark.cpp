/*
 * Runs a queue of tests frame by frame and keeps one record for each key they report. The test
 * list owns the tests, while the active list and the waiting queue hold plain pointers into it, so
 * those two are emptied whenever the tests are dropped. Start or AddTest fills the lists, Step
 * times and evaluates the active tests until the records are complete, and OnFrameEnd delivers the
 * records and returns to idle. Step must therefore come before the frame's end.
 */
#include "app/tick/GpuBenchmark.h"

#include <algorithm>
#include <cassert>

#include "render/gl/RenderDevice.h"

namespace hlx {

GpuBenchmark::GpuBenchmark(std::function<uint64_t()> nowMs, ResultsSink applyResults)
    : DeviceResource(kDeviceCategory, Deferred{}), nowMs_(std::move(nowMs)), applyResults_(std::move(applyResults)) {
  assert(nowMs_ && applyResults_);
}

void GpuBenchmark::AddTest(std::unique_ptr<GpuBenchmarkTest> test) {
  if (!test) return;
  GpuBenchmarkTest* added = test.get();
  tests_.push_back(std::move(test));
  if (active_.empty() && pending_.empty()) {
    active_.push_back(added);
  } else {
    pending_.push_back(added);
  }
}

GpuBenchmarkResult& GpuBenchmark::ResultFor(int32_t key) {
  // Finds the first key not below the wanted one, so inserting there keeps the order: with 3 and 8
  // held, 5 goes in before 8. An insertion may move the records, so a returned reference holds
  // until the next new key.
  auto it = std::lower_bound(results_.begin(), results_.end(), key,
                             [](const GpuBenchmarkResult& r, int32_t k) { return r.key < k; });
  if (it == results_.end() || it->key != key) {
    GpuBenchmarkResult fresh;
    fresh.key = key;
    it = results_.insert(it, std::move(fresh));
  }
  return *it;
}

void GpuBenchmark::JoinDevice() {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return;
  // Both checks keep repeated calls from registering twice; without a device, the next step tries
  // again.
  if (!Registered()) Register();
  if (!listenerRegistered) device->AddFrameListener(this);
}

bool GpuBenchmark::Start(GpuBenchmarkStarter& starter) {
  if (state_ == kRunning) return false;
  Reset(starter);
  starter_ = nullptr;
  JoinDevice();
  if (!starter.RecreateTarget(kTargetSize, kTargetSize)) return false;
  // One failure leaves this false for good. Prepare stands left of the && below, so a false value
  // cannot skip the call.
  bool ready = true;
  for (int32_t kind : kTestKinds) {
    std::unique_ptr<GpuBenchmarkTest> test = starter.CreateTest(kind);
    if (!test) {
      ready = false;
      continue;
    }
    tests_.push_back(std::move(test));
  }
  // Every test is prepared, also after one failed.
  for (const std::unique_ptr<GpuBenchmarkTest>& test : tests_) ready = test->Prepare(kTargetSize, kTargetSize) && ready;
  if (!ready) {
    Reset(starter);
    return false;
  }
  for (const std::unique_ptr<GpuBenchmarkTest>& test : tests_) {
    if (active_.empty()) {
      active_.push_back(test.get());
    } else {
      pending_.push_back(test.get());
    }
  }
  state_ = kRunning;
  starter_ = &starter;
  starter.ResetStatistics();
  return true;
}

// The state and the remembered starter are left for the caller to set.
void GpuBenchmark::Reset(GpuBenchmarkStarter& starter) {
  active_.clear();
  pending_.clear();
  results_.clear();
  tests_.clear();
  starter.ReleaseTarget();
}

void GpuBenchmark::Step(GpuBenchmarkHost& host, float dt) {
  if (state_ != kRunning) return;
  // The frame's end is where a finished run is wrapped up.
  JoinDevice();
  host.LiftFrameCaps();
  host.BeginTarget();
  for (GpuBenchmarkTest* test : active_) {
    int32_t work = 0;
    const uint64_t before = nowMs_();
    test->Run(work);
    const uint64_t after = nowMs_();
    // Subtracting the smaller reading keeps the unsigned difference from wrapping: 1000 to 1016
    // gives 0.016 seconds.
    const float seconds = static_cast<float>(after > before ? after - before : before - after) * 0.001f;
    GpuBenchmarkResult& result = ResultFor(test->Key());
    const int32_t verdict = test->Evaluate(result, work, dt, seconds);
    if (verdict == GpuBenchmarkTest::kVerdictPass) {
      if (test->HasOnPass()) test->OnPass(result);
    } else if (verdict == GpuBenchmarkTest::kVerdictComplete) {
      test->OnComplete(result);
    }
  }
  // Nothing here sets status 2; the tests must do so through their record. With no records this is
  // true at once, so a run without tests finishes on its first step.
  const bool complete = std::all_of(results_.begin(), results_.end(),
                                    [](const GpuBenchmarkResult& r) { return r.status == 2; });
  if (complete) {
    active_.clear();
    if (pending_.empty()) {
      state_ = kFinished;
      host.RestoreFrameCaps();
      host.ClearStartupByte();
      host.SetSwapInterval(swapInterval);
      host.StartShaderPreload();
      host.AllowWorldLoading();
      // The results are applied, and the tests and the target go, at the
      // frame's end.
    } else {
      // The new test first runs in the next step, where its key gets a record if it has none.
      GpuBenchmarkTest* next = pending_.front();
      pending_.pop_front();
      if (std::find(active_.begin(), active_.end(), next) == active_.end()) active_.push_back(next);
    }
  }
  host.EndTarget();
}

void GpuBenchmark::ReleaseGpuObjects() {
  if (state_ == kRunning && starter_ != nullptr) starter_->ReleaseTargetObjects();
}

void GpuBenchmark::OnDeviceReset(int32_t phase) {
  if (state_ != kRunning || starter_ == nullptr) return;
  if (phase == 0) {
    starter_->ReleaseTargetObjects();
  } else if (phase == 1) {
    starter_->RemakeTargetObjects();
  }
}

void GpuBenchmark::OnFrameEnd() {
  if (state_ != kFinished) return;
  // An empty run skips the sink but still becomes idle.
  if (!results_.empty()) applyResults_(results_);
  state_ = kIdle;
  active_.clear();
  pending_.clear();
  tests_.clear();
  // Once: the target goes with the run that made it.
  if (starter_ != nullptr) starter_->ReleaseTarget();
  starter_ = nullptr;
}

}  // namespace hlx
