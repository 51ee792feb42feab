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

// Keeps what reached the results sink, and how often.
struct AppliedResults {
  GpuBenchmark::ResultsSink Sink() {
    return [this](const std::vector<GpuBenchmarkResult>& results) {
      applied = results;
      ++calls;
    };
  }
  std::vector<GpuBenchmarkResult> applied;
  int32_t calls = 0;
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
  AppliedResults sink;
  GpuBenchmark benchmark([&] { return now; }, sink.Sink());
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
  benchmark.OnFrameEnd();
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kIdle);
  EXPECT_EQ(sink.calls, 0) << "a run that measured nothing chooses no settings";
}

TEST(GpuBenchmarkTest, TestsRunOneAfterAnotherUntilTheirRecordsComplete) {
  uint64_t now = 100;
  AppliedResults sink;
  GpuBenchmark benchmark([&] { return now += 5; }, sink.Sink());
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
  EXPECT_EQ(host.calls.back(), "world");
  // The results wait for the end of the frame that ran the last test; the
  // frame ends of a running or idle benchmark change nothing.
  EXPECT_EQ(sink.calls, 0);
  benchmark.OnFrameEnd();
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kIdle);
  ASSERT_EQ(sink.applied.size(), 2u);
  EXPECT_EQ(sink.applied[0].key, 3);
  EXPECT_EQ(sink.applied[1].key, 7);
  EXPECT_EQ(benchmark.TestCount(), 0);
  benchmark.OnFrameEnd();
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(benchmark.Results().size(), 2u) << "the records stay";
}

TEST(GpuBenchmarkTest, ATestThatNeverCompletesKeepsTheRunGoing) {
  uint64_t now = 0;
  AppliedResults sink;
  GpuBenchmark benchmark([&] { return now; }, sink.Sink());
  std::vector<int32_t> log;
  benchmark.AddTest(std::make_unique<CountingTest>(1, 1000000, &log));
  RecordingHost host;
  for (int i = 0; i < 20; ++i) {
    benchmark.Step(host, 0.016f);
    benchmark.OnFrameEnd();
  }
  EXPECT_EQ(benchmark.State(), 0);
  EXPECT_EQ(sink.calls, 0);
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "lift"), 20) << "caps lifted every frame";
  EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "restore"), 0);
}

// Makes the target and tests a start asks for, failing where told to.
struct StartSource final : GpuBenchmarkStarter {
  struct PreparedTest final : GpuBenchmarkTest {
    PreparedTest(int32_t kind, bool prepares, std::vector<int32_t>* prepared)
        : kind(kind), prepares(prepares), prepared(prepared) {}
    int32_t Key() const override { return kind; }
    void Run(int32_t& work) override { work = 1; }
    int32_t Evaluate(GpuBenchmarkResult&, int32_t, float, float) override { return kVerdictComplete; }
    void OnComplete(GpuBenchmarkResult& result) override { result.status = 2; }
    bool Prepare(int32_t width, int32_t height) override {
      EXPECT_EQ(width, 2048);
      EXPECT_EQ(height, 2048);
      prepared->push_back(kind);
      return prepares;
    }
    int32_t kind;
    bool prepares;
    std::vector<int32_t>* prepared;
  };
  bool RecreateTarget(int32_t, int32_t) override {
    ++targets;
    return targetWorks;
  }
  void ReleaseTarget() override { ++released; }
  void ReleaseTargetObjects() override { ++objectsReleased; }
  bool RemakeTargetObjects() override {
    ++objectsRemade;
    return true;
  }
  std::unique_ptr<GpuBenchmarkTest> CreateTest(int32_t kind) override {
    made.push_back(kind);
    if (kind == missingKind) return nullptr;
    return std::make_unique<PreparedTest>(kind, kind != unpreparedKind, &prepared);
  }
  void ResetStatistics() override { ++statisticsResets; }
  bool targetWorks = true;
  int32_t missingKind = -1;
  int32_t unpreparedKind = -1;
  int32_t targets = 0, released = 0, statisticsResets = 0, objectsReleased = 0, objectsRemade = 0;
  std::vector<int32_t> made, prepared;
};

TEST(GpuBenchmarkTest, AStartMakesTheFiveTestsInOrderOnceARunHasEnded) {
  uint64_t now = 0;
  AppliedResults sink;
  GpuBenchmark benchmark([&] { return now; }, sink.Sink());
  StartSource source;
  EXPECT_FALSE(benchmark.Start(source)) << "the boot's run is still under way";
  EXPECT_TRUE(source.made.empty());
  RecordingHost host;
  benchmark.Step(host, 0.016f);
  ASSERT_EQ(benchmark.State(), GpuBenchmark::kFinished);

  EXPECT_TRUE(benchmark.Start(source));
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kRunning);
  EXPECT_EQ(source.made, (std::vector<int32_t>{256, 260, 259, 258, 261}));
  EXPECT_EQ(source.prepared, source.made);
  EXPECT_EQ(source.targets, 1);
  EXPECT_EQ(source.statisticsResets, 1);
  EXPECT_EQ(benchmark.TestCount(), 5);
  EXPECT_EQ(benchmark.QueuedCount(), 4);
  const int32_t released = source.released;  // the start's own release before it made the target
  // Twice in a row builds the tests once.
  EXPECT_FALSE(benchmark.Start(source));
  EXPECT_EQ(source.made.size(), 5u);
  // The device's events while it runs: the target's GL objects go and come back.
  struct DeviceEvent {
    int32_t phase;  // -1: the device's release of every resource
    int32_t released, remade;
  };
  const DeviceEvent events[] = {{0, 1, 0}, {1, 1, 1}, {-1, 2, 1}, {2, 2, 1}};
  for (const DeviceEvent& e : events) {
    if (e.phase < 0) {
      benchmark.ReleaseGpuObjects();
    } else {
      benchmark.OnDeviceReset(e.phase);
    }
    EXPECT_EQ(source.objectsReleased, e.released) << e.phase;
    EXPECT_EQ(source.objectsRemade, e.remade) << e.phase;
  }
  EXPECT_EQ(source.released, released) << "the target itself stays";
  // The first test to run is the one of kind 256; the others follow in order.
  for (int i = 0; i < 10 && benchmark.State() == GpuBenchmark::kRunning; ++i) benchmark.Step(host, 0.016f);
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kFinished);
  ASSERT_EQ(benchmark.Results().size(), 5u);
  // Finished, the device's events change nothing; the frame's end lets the
  // tests and the target go, once.
  benchmark.OnDeviceReset(0);
  benchmark.OnDeviceReset(1);
  EXPECT_EQ(source.objectsReleased, 2);
  EXPECT_EQ(source.objectsRemade, 1);
  EXPECT_EQ(benchmark.TestCount(), 5);
  EXPECT_EQ(sink.calls, 0);
  benchmark.OnFrameEnd();
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.applied.size(), 5u);
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kIdle);
  EXPECT_EQ(benchmark.TestCount(), 0) << "the finished tests are deleted";
  EXPECT_EQ(benchmark.QueuedCount(), 0);
  EXPECT_EQ(source.released, released + 1);
  benchmark.OnFrameEnd();
  EXPECT_EQ(source.released, released + 1);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(benchmark.Results().size(), 5u) << "the records stay";
  // Idle, the device's events make nothing, and a new start runs again.
  benchmark.OnDeviceReset(1);
  EXPECT_EQ(source.objectsRemade, 1);
  EXPECT_TRUE(benchmark.Start(source));
  EXPECT_EQ(benchmark.State(), GpuBenchmark::kRunning);
  EXPECT_TRUE(benchmark.Results().empty()) << "a new run keeps new records";
}

TEST(GpuBenchmarkTest, AFailedStartLeavesNoTestsAndTheStateAsItWas) {
  struct Case {
    const char* name;
    bool targetWorks;
    int32_t missingKind;
    int32_t unpreparedKind;
    size_t made;
    size_t prepared;
  };
  const Case cases[] = {
      {"no target", false, -1, -1, 0, 0},
      {"a test not made", true, 259, -1, 5, 4},
      {"a test that does not prepare", true, -1, 260, 5, 5},
  };
  for (const Case& c : cases) {
    uint64_t now = 0;
    AppliedResults sink;
    GpuBenchmark benchmark([&] { return now; }, sink.Sink());
    RecordingHost host;
    benchmark.Step(host, 0.016f);
    StartSource source;
    source.targetWorks = c.targetWorks;
    source.missingKind = c.missingKind;
    source.unpreparedKind = c.unpreparedKind;
    EXPECT_FALSE(benchmark.Start(source)) << c.name;
    EXPECT_EQ(source.made.size(), c.made) << c.name;
    EXPECT_EQ(source.prepared.size(), c.prepared) << c.name << ": every made test is prepared";
    EXPECT_EQ(benchmark.State(), GpuBenchmark::kFinished) << c.name;
    EXPECT_EQ(benchmark.TestCount(), 0) << c.name;
    EXPECT_EQ(benchmark.QueuedCount(), 0) << c.name;
    EXPECT_EQ(source.statisticsResets, 0) << c.name;
    // A later start tries again.
    source.targetWorks = true;
    source.missingKind = -1;
    source.unpreparedKind = -1;
    EXPECT_TRUE(benchmark.Start(source)) << c.name;
  }
}

}  // namespace
}  // namespace hlx
