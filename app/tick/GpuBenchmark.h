// GpuBenchmark: the start-up GPU benchmark that chooses the graphics
// configuration, advanced one step per frame ("Running Auto-Configuration").
//
// Tests run one after another: the active tests run and are evaluated each
// frame against their result records (kept sorted by key, one per key),
// and a test batch is complete when every record has status 2. Then the
// next pending test becomes active, or, with none left, the run ends
// (state 2): the frame caps come back from the settings, the client's
// start-up byte is cleared, the swap interval is applied, and the shader
// preload and world loading are allowed. The results wait for the end of
// that frame: then a run that measured tests hands them to the results
// sink, which chooses the graphics settings from them, the finished tests
// and the target go (the records stay) and the benchmark is idle (state 1).
// The results are read only after the frame that ran the last test has
// been drawn, so the settings never change under that frame's draw. While
// it runs (state 0) the frame caps are lifted every frame.
//
// A script starts a new run (Start) once a run has ended (idle or
// finished): the render target is made again, the five tests are made in
// their fixed order and prepared, and only when all of that worked are they
// queued and the state becomes running; otherwise everything made is
// dropped and the state stays.
//
// What the tests measure belongs to the tests (GpuBenchmarkTest); what the
// end of the run changes goes through GpuBenchmarkHost, its results through
// the results sink, and what a start makes through GpuBenchmarkStarter. The
// benchmark owns its tests (shared with nobody else) and its records. Main
// thread only.
//
// From its first step or start with a render device on, the benchmark is a
// device resource and a frame listener of that device: a device loss during
// a run releases the target's GL objects and the device's return makes them
// again (the tests do the same for theirs, being device resources
// themselves), and the end of the frame in which a run finished applies its
// results and lets its tests and its target go (the records stay). The
// starter of the last start must outlive the benchmark's runs.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/tick/TickSubsystems.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

struct GpuBenchmarkResult {
  int32_t key = 0;
  std::vector<uint8_t> data;  // the test's own
  int32_t status = -1;        // 2: complete for this key
};

class GpuBenchmarkTest {
 public:
  static constexpr int32_t kVerdictPass = 1;
  static constexpr int32_t kVerdictComplete = 2;
  virtual ~GpuBenchmarkTest() = default;
  virtual int32_t Key() const = 0;
  // Draws the test's work for this frame; `work` receives the amount done.
  virtual void Run(int32_t& work) = 0;
  virtual int32_t Evaluate(GpuBenchmarkResult& result, int32_t work, float dt, float seconds) = 0;
  virtual void OnComplete(GpuBenchmarkResult& result) = 0;
  // Readies the test to draw into the benchmark's target of this size.
  virtual bool Prepare(int32_t width, int32_t height) { return true; }
  // Tests without a pass reaction keep the default (never called).
  virtual bool HasOnPass() const { return false; }
  virtual void OnPass(GpuBenchmarkResult& result) {}
};

// What the benchmark changes in the client.
class GpuBenchmarkHost {
 public:
  virtual ~GpuBenchmarkHost() = default;
  virtual void LiftFrameCaps() = 0;     // no cap for this frame
  virtual void RestoreFrameCaps() = 0;  // from "MaxForegroundFps" and "MaxBackgroundFps"
  virtual void ClearStartupByte() = 0;
  virtual void SetSwapInterval(int32_t interval) = 0;
  virtual void StartShaderPreload() = 0;
  virtual void AllowWorldLoading() = 0;
  // Binds and releases the benchmark's render target around the tests.
  virtual void BeginTarget() {}
  virtual void EndTarget() {}
};

// What a start makes: the benchmark's render target and its tests, which
// draw through the scene renderer.
class GpuBenchmarkStarter {
 public:
  virtual ~GpuBenchmarkStarter() = default;
  // Releases the target's GPU objects and makes it again at this size;
  // false when it cannot be made.
  virtual bool RecreateTarget(int32_t width, int32_t height) = 0;
  virtual void ReleaseTarget() = 0;
  // A device loss: the target's GL objects go, the target itself (which the
  // tests draw into) stays.
  virtual void ReleaseTargetObjects() = 0;
  // The device is back: the target's GL objects are made again at its size;
  // false when they cannot be.
  virtual bool RemakeTargetObjects() = 0;
  // A test of this kind; null when none can be made.
  virtual std::unique_ptr<GpuBenchmarkTest> CreateTest(int32_t kind) = 0;
  // The application's frame statistics start again with the run.
  virtual void ResetStatistics() = 0;
};

class GpuBenchmark final : public TickGpuTests, public DeviceResource, public FrameListener {
 public:
  static constexpr int32_t kRunning = 0;
  static constexpr int32_t kIdle = 1;
  static constexpr int32_t kFinished = 2;
  static constexpr int32_t kTargetSize = 2048;
  static constexpr int32_t kTestKindCount = 5;
  static constexpr int32_t kTestKinds[kTestKindCount] = {256, 260, 259, 258, 261};

  // The results of a run that measured tests, at the end of the frame in
  // which it finished: the graphics settings are chosen from them.
  using ResultsSink = std::function<void(const std::vector<GpuBenchmarkResult>&)>;

  // nowMs: the steady clock in milliseconds (the tests' timing); both are
  // required.
  GpuBenchmark(std::function<uint64_t()> nowMs, ResultsSink applyResults);
  static constexpr int32_t kDeviceCategory = 1;

  // Adds a test: the first added is active, the others wait in order.
  void AddTest(std::unique_ptr<GpuBenchmarkTest> test);
  // One frame of the run (nothing once finished).
  void Step(GpuBenchmarkHost& host, float dt);
  // A new run, unless one is under way; true when its tests are queued.
  bool Start(GpuBenchmarkStarter& starter);
  // Drops the tests, the queue and the records and releases the target.
  void Reset(GpuBenchmarkStarter& starter);

  int32_t State() const override { return state_; }
  int32_t TestCount() const { return static_cast<int32_t>(tests_.size()); }
  int32_t QueuedCount() const { return static_cast<int32_t>(pending_.size()); }
  const std::vector<GpuBenchmarkResult>& Results() const { return results_; }

  int32_t swapInterval = -1;  // applied when the run ends; -1 keeps the "VSync" setting's

  // DeviceResource: while running, the target's GL objects go (phase 0 and
  // a release) and come back (phase 1); otherwise nothing.
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;
  // FrameListener: once finished, a run that measured tests hands its
  // results to the sink, the run's tests and target go and the benchmark
  // becomes idle; in any other state nothing changes.
  void OnFrameEnd() override;

 private:
  GpuBenchmarkResult& ResultFor(int32_t key);
  // Joins the render device's registries (once there is a device).
  void JoinDevice();

  std::function<uint64_t()> nowMs_;
  ResultsSink applyResults_;
  GpuBenchmarkStarter* starter_ = nullptr;  // of the run whose target is held
  int32_t state_ = kRunning;
  std::vector<std::unique_ptr<GpuBenchmarkTest>> tests_;
  std::vector<GpuBenchmarkTest*> active_;
  std::deque<GpuBenchmarkTest*> pending_;
  std::vector<GpuBenchmarkResult> results_;  // sorted by key
};

}  // namespace hlx
