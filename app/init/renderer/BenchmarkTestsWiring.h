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

class ClientApplication;

// The frame rate and clock the tests read: the application's.
class ClientBenchmarkTestHost final : public BenchmarkTestHost {
 public:
  explicit ClientBenchmarkTestHost(ClientApplication& app) : app_(app) {}
  float FrameRate() override;
  uint64_t NowMs() override;

 private:
  ClientApplication& app_;
};

class ClientBenchmarkTests final : public GpuBenchmarkStarter {
 public:
  explicit ClientBenchmarkTests(ClientApplication& app);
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
  ClientApplication& app_;
  ClientBenchmarkTestHost host_;
  BenchmarkTestSet set_;
};

// A result's record (a fresh one for its key when it holds none).
BenchmarkRecord RecordOf(const GpuBenchmarkResult& result);
// The scores of a run, sorted by test id: each test's frame rate.
BenchmarkResults ScoresOf(const std::vector<GpuBenchmarkResult>& results);
// The automatic graphics set-up from a run's results.
void ApplyBenchmarkResults(ClientApplication& app, const std::vector<GpuBenchmarkResult>& results);

}  // namespace hlx
