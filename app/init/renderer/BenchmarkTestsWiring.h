// Owns: ClientBenchmarkTests (held by ClientMembers) and the tests it makes.
// Binds: the scene renderer's tests and the graphics settings' set-up to the GPU benchmark.
// Order: made in the client init's step 9, with the benchmark.
//
// The GPU benchmark's tests in the running client: ClientBenchmarkTests is
// the members' test source. A script's start makes the 2048 x 2048 target
// and the renderer's five tests through it (once the scene renderer
// exists), each wrapped for the runner: every frame the runner's step
// clears the target, draws the test's workload and books the frame into the
// test's result record, whose bytes are the record of the tests.
//
// At the end of a run the results reach the graphics settings' automatic
// set-up (ApplyBenchmarkResults): each test scores its frame rate.
//
// Main thread only; owned by the client init's members.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/tick/GpuBenchmark.h"
#include "renderer/benchmark/BenchmarkTests.h"
#include "settings/GraphicsHost.h"

namespace hlx {

class Application;
class BootSubsystems;
class SteadyClock;
struct ClientSettings;
struct FrameTimer;
struct TickSubsystems;

// The frame rate and clock the tests read: the application's frame timer and
// clock, given when it is made (they outlive it).
class ClientBenchmarkTestHost final : public BenchmarkTestHost {
 public:
  ClientBenchmarkTestHost(const FrameTimer& frameTimer, SteadyClock& clock) : frameTimer_(frameTimer), clock_(clock) {}
  float FrameRate() override;
  uint64_t NowMs() override;

 private:
  const FrameTimer& frameTimer_;
  SteadyClock& clock_;
};

// Given the application's shell (its frame timer, clock and frame
// statistics) and the tick subsystems (the scene renderer), which outlive it.
class ClientBenchmarkTests final : public GpuBenchmarkStarter {
 public:
  ClientBenchmarkTests(Application& shell, const TickSubsystems& subsystems);
  ~ClientBenchmarkTests() override;

  // False while the client has no scene renderer (no GL device to draw with).
  bool RecreateTarget(int32_t width, int32_t height) override;
  void ReleaseTarget() override;
  void ReleaseTargetObjects() override;
  bool RemakeTargetObjects() override;
  std::unique_ptr<GpuBenchmarkTest> CreateTest(int32_t kind) override;
  void ResetStatistics() override;

  // The target and programs the tests draw with.
  const BenchmarkTestSet& Set() const { return set_; }
  // The seconds each test made from now on measures.
  int32_t durationSeconds = 2;

 private:
  Application& shell_;
  const TickSubsystems& subsystems_;
  ClientBenchmarkTestHost host_;
  BenchmarkTestSet set_;
};

// A result's record (a fresh one for its key when it holds none).
BenchmarkRecord RecordOf(const GpuBenchmarkResult& result);
// The scores of a run, sorted by test id: each test's frame rate.
BenchmarkResults ScoresOf(const std::vector<GpuBenchmarkResult>& results);
// The automatic graphics set-up of the graphics settings from a run's
// results, through the boot's settings host and render passes.
void ApplyBenchmarkResults(const ClientSettings& settings, const std::unique_ptr<BootSubsystems>& boot,
                           const std::vector<GpuBenchmarkResult>& results);

}  // namespace hlx
