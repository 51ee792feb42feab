/*
 * Adapts the renderer's benchmark tests to the runner's interface and turns finished results into
 * scores for the graphics settings. Between calls a test's measurements live as raw bytes in the
 * runner's result: each step that needs them unpacks a record, lets the test change it and packs
 * it again. The tests made here share one target set and one host, so both must outlive them.
 */
#include "app/init/renderer/BenchmarkTestsWiring.h"

#include <algorithm>
#include <cstring>

#include "app/Application.h"
#include "app/FrameClock.h"
#include "app/SteadyClock.h"
#include "app/parts/Settings.h"
#include "app/tick/TickSubsystems.h"
#include "app/boot/BootSubsystems.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

// Counterpart of RecordOf. The status is copied out beside the bytes, so the two agree after each
// store.
void StoreRecord(GpuBenchmarkResult& result, const BenchmarkRecord& record) {
  result.data.resize(sizeof record);
  std::memcpy(result.data.data(), &record, sizeof record);
  result.status = record.state;
}

// One renderer test as the runner drives it.
class RunnerBenchmarkTest final : public GpuBenchmarkTest {
 public:
  RunnerBenchmarkTest(std::unique_ptr<BenchmarkTest> test, BenchmarkTestSet& set, BenchmarkTestHost& host)
      : test_(std::move(test)), set_(set), host_(host) {}
  // Shutdown runs while the test still exists; the owning pointer destroys it after this body.
  ~RunnerBenchmarkTest() override { test_->Shutdown(); }

  int32_t Key() const override { return test_->id; }
  void Run(int32_t& work) override {
    // Clearing comes first, since it would otherwise wipe what the test draws.
    set_.ClearTarget();
    test_->Draw(host_.NowMs());
    work = 0;
  }
  // The third argument is ignored. The returned state is Accumulate's own answer, while the stored
  // status comes from the record.
  int32_t Evaluate(GpuBenchmarkResult& result, int32_t, float dt, float seconds) override {
    BenchmarkRecord record = RecordOf(result);
    const int32_t state = test_->Accumulate(record, dt, seconds);
    StoreRecord(result, record);
    return state;
  }
  void OnComplete(GpuBenchmarkResult& result) override {
    BenchmarkRecord record = RecordOf(result);
    test_->OnFinished(record);
    StoreRecord(result, record);
  }
  // The renderer test's own answer: whether its other-state reaction does work.
  bool HasOnPass() const override { return test_->reactsToOtherState; }
  void OnPass(GpuBenchmarkResult& result) override {
    BenchmarkRecord record = RecordOf(result);
    test_->OnOtherState(record);
    StoreRecord(result, record);
  }
  // Size and target are assigned even when Initialise fails; only its answer is returned.
  bool Prepare(int32_t width, int32_t height) override {
    const bool ready = test_->Initialise();
    test_->viewportWidth = width;
    test_->viewportHeight = height;
    test_->target = set_.Target();
    return ready;
  }

 private:
  std::unique_ptr<BenchmarkTest> test_;
  BenchmarkTestSet& set_;
  BenchmarkTestHost& host_;
};

}  // namespace

float ClientBenchmarkTestHost::FrameRate() { return frameTimer_.fps; }

uint64_t ClientBenchmarkTestHost::NowMs() { return clock_.NowMs(); }

// The set takes a reference to the host, so the host must stay declared before it: members are
// built in declaration order.
ClientBenchmarkTests::ClientBenchmarkTests(Application& shell, const TickSubsystems& subsystems)
    : shell_(shell), subsystems_(subsystems), host_(shell.frameTimer, shell.Clock()), set_(host_) {}

ClientBenchmarkTests::~ClientBenchmarkTests() = default;

bool ClientBenchmarkTests::RecreateTarget(int32_t width, int32_t height) {
  if (ClientRenderer(subsystems_) == nullptr) return false;
  return set_.RecreateTarget(width, height);
}

void ClientBenchmarkTests::ReleaseTarget() { set_.ReleaseTarget(); }

void ClientBenchmarkTests::ReleaseTargetObjects() { set_.ReleaseTargetObjects(); }

bool ClientBenchmarkTests::RemakeTargetObjects() { return set_.RemakeTargetObjects(); }

std::unique_ptr<GpuBenchmarkTest> ClientBenchmarkTests::CreateTest(int32_t kind) {
  std::unique_ptr<BenchmarkTest> test = set_.Create(kind);
  // A kind the set makes no test for gives null, not an empty wrapper.
  if (!test) return nullptr;
  test->durationSeconds = durationSeconds;
  return std::make_unique<RunnerBenchmarkTest>(std::move(test), set_, host_);
}

void ClientBenchmarkTests::ResetStatistics() { shell_.ResetFrameStatistics(); }

// Bytes are trusted only at exactly the record's size. A result with no data yet, say with key 3,
// yields a new record with key 3, which is how the first Evaluate gets its starting point.
BenchmarkRecord RecordOf(const GpuBenchmarkResult& result) {
  BenchmarkRecord record;
  if (result.data.size() == sizeof record) {
    std::memcpy(&record, result.data.data(), sizeof record);
  } else {
    record.key = result.key;
  }
  return record;
}

BenchmarkResults ScoresOf(const std::vector<GpuBenchmarkResult>& results) {
  BenchmarkResults scores;
  scores.reserve(results.size());
  for (const GpuBenchmarkResult& result : results) scores.push_back({result.key, RecordOf(result).frameRate});
  // Results arriving with keys 3, 1, 2 leave as 1, 2, 3, whatever order the tests ran in.
  std::sort(scores.begin(), scores.end(),
            [](const BenchmarkResult& a, const BenchmarkResult& b) { return a.testId < b.testId; });
  return scores;
}

// Does nothing unless the settings, the host and the render passes are all present; a null boot
// counts as having neither of the last two.
void ApplyBenchmarkResults(const ClientSettings& settings, const std::unique_ptr<BootSubsystems>& boot,
                           const std::vector<GpuBenchmarkResult>& results) {
  if (!settings.graphicsSettings) return;
  GraphicsHost* host = boot ? boot->SettingsHost() : nullptr;
  RenderFeatureSet* features = boot ? boot->RenderPasses() : nullptr;
  // The texturing rule reads the device's capabilities through the host.
  if (host == nullptr || features == nullptr) return;
  settings.graphicsSettings->RunAutoSetup(ScoresOf(results), host, features);
}

}  // namespace hlx
