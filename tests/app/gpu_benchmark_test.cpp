// The start-up GPU benchmark over frames: tests one after another, results
// by key, and what the end of the run changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/tick/GpuBenchmark.h"
#include "app/tick/LoadingOverlay.h"

namespace hlx {
namespace {

struct RecordingHost final : GpuBenchmarkHost {
  std::vector<std::string> calls;
  int32_t interval = -1;
  void LiftFrameCaps() override { calls.push_back("lift"); }
  void RestoreFrameCaps() override { calls.push_back("restore"); }
  void ClearStartupByte() override { calls.push_back("startup"); }
  void SetSwapInterval(int32_t i) override {
    interval = i;
    calls.push_back("swap");
  }
  void StartShaderPreload() override { calls.push_back("shaders"); }
  void AllowWorldLoading() override { calls.push_back("world"); }
};

// Completes its key after `frames` evaluations; passes on the others.
struct CountingTest final : GpuBenchmarkTest {
  CountingTest(int32_t key, int32_t frames, std::vector<int32_t>* log) : key(key), frames(frames), log(log) {}
  int32_t Key() const override { return key; }
  void Run(int32_t& work) override { work = 10; }
  int32_t Evaluate(GpuBenchmarkResult& result, int32_t work, float, float seconds) override {
    log->push_back(key);
    EXPECT_EQ(work, 10);
    EXPECT_GE(seconds, 0.0f);
    return ++seen >= frames ? kVerdictComplete : kVerdictPass;
  }
  void OnComplete(GpuBenchmarkResult& result) override { result.status = 2; }
  bool HasOnPass() const override { return true; }
  void OnPass(GpuBenchmarkResult&) override { ++passes; }
  int32_t key, frames, seen = 0, passes = 0;
  std::vector<int32_t>* log;
};

TEST(GpuBenchmarkTest, NoTestsFinishesInTheFirstStep) {
  uint64_t now = 0;
  GpuBenchmark benchmark([&] { return now; });
  benchmark.swapInterval = 0;
  RecordingHost host;
  EXPECT_EQ(benchmark.State(), 0);
  EXPECT_EQ(LoadingOverlay::BenchmarkPercent(benchmark.TestCount(), benchmark.QueuedCount()), 100);
  benchmark.Step(host, 0.016f);
  EXPECT_EQ(benchmark.State(), 2);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"lift", "restore", "startup", "swap", "shaders", "world"}));
  EXPECT_EQ(host.interval, 0);
  benchmark.Step(host, 0.016f);
  EXPECT_EQ(host.calls.size(), 6u) << "nothing once finished";
}

TEST(GpuBenchmarkTest, TestsRunOneAfterAnotherUntilTheirRecordsComplete) {
  uint64_t now = 100;
  GpuBenchmark benchmark([&] { return now += 5; });
  std::vector<int32_t> log;
  auto first = std::make_unique<CountingTest>(7, 2, &log);
  auto second = std::make_unique<CountingTest>(3, 1, &log);
  CountingTest* firstTest = first.get();
  benchmark.AddTest(std::move(first));
  benchmark.AddTest(std::move(second));
  EXPECT_EQ(benchmark.QueuedCount(), 1);
  RecordingHost host;
  benchmark.Step(host, 0.016f);  // first test: passes
  EXPECT_EQ(firstTest->passes, 1);
  EXPECT_EQ(benchmark.State(), 0);
  benchmark.Step(host, 0.016f);  // first test complete: the second becomes active
  EXPECT_EQ(benchmark.QueuedCount(), 0);
  EXPECT_EQ(benchmark.State(), 0);
  benchmark.Step(host, 0.016f);  // second test complete: the run ends
  EXPECT_EQ(benchmark.State(), 2);
  EXPECT_EQ(log, (std::vector<int32_t>{7, 7, 3}));
  ASSERT_EQ(benchmark.Results().size(), 2u);
  EXPECT_EQ(benchmark.Results()[0].key, 3) << "records kept sorted by key";
  EXPECT_EQ(benchmark.Results()[1].key, 7);
}

TEST(GpuBenchmarkTest, ATestThatNeverCompletesKeepsTheRunGoing) {
  uint64_t now = 0;
  GpuBenchmark benchmark([&] { return now; });
  std::vector<int32_t> log;
  benchmark.AddTest(std::make_unique<CountingTest>(1, 1000000, &log));
  RecordingHost host;
  for (int i = 0; i < 20; ++i) benchmark.Step(host, 0.016f);
  EXPECT_EQ(benchmark.State(), 0);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "lift"), 20) << "caps lifted every frame";
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "restore"), 0);
}

}  // namespace
}  // namespace hlx
