// One game tick of 2,000 moving NPC actors: movement along their steps,
// turning, ground tilt and the animation states of their sequences. The
// figure is the main thread's time of one tick; the goal is under 2 ms.
// A third run also posts one pose sample per actor to the thread pool (as
// when all 2,000 are drawn) and waits for the previous ones, ticks back to
// back instead of 20 ms apart.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "anim/AnimationLoad.h"
#include "bench/common/BenchTable.h"
#include "scene/actors/Actor.h"

namespace hlx {
namespace {

constexpr int32_t kActors = 2000;

// A world that answers most questions with a constant, so the tick's time goes to the actors and
// not to world look-ups.
class BenchWorld final : public SceneOwner {
 public:
  BenchWorld() { root = TransformNode::Create(8); }
  ~BenchWorld() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float x, float z) override {
    // An even slope, so the ground differs from place to place: 5.12 at (256, 256), and 10.24
    // higher after a step of 1024 along x.
    h = (x + z) * 0.01f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return now; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root = nullptr;
  // Stays at this value during a run and equals what Clock() returns.
  uint64_t now = 1000000000;
};

// Answers every sequence id with the same eight-frame walk, so all actors share one animation.
class BenchSequences final : public SequenceSource {
 public:
  BenchSequences() {
    base->slotKinds = {TransformKind::Origin, TransformKind::Translate, TransformKind::Rotate};
    base->labelGroups = {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}};
    std::vector<std::shared_ptr<const AnimationFrame>> frames;
    for (int i = 0; i < 8; ++i) {
      auto f = std::make_shared<AnimationFrame>();
      f->base = base;
      FrameTransform t;
      // Slots index slotKinds: 1 is the translation and 2 the rotation. Both values grow with i,
      // so neighbouring frames differ.
      t.slot = 1;
      t.values[0] = static_cast<float>(i);
      FrameTransform r;
      r.slot = 2;
      r.rotation = Quaternion(0, 0.05f * i, 0, 1);
      f->transforms = {t, r};
      frames.push_back(f);
    }
    FrameLengths lengths;
    // One length per frame, 3 each, 24 for the whole cycle.
    lengths.lengths.assign(8, 3);
    RunAnimationLoadJob(*walk, frames, lengths, BoneReferences{}, nullptr, nullptr);
  }
  std::shared_ptr<const AnimationSequence> GetSequence(int32_t) override { return walk; }
  std::shared_ptr<FrameBase> base = std::make_shared<FrameBase>();
  std::shared_ptr<AnimationSequence> walk = std::make_shared<AnimationSequence>();
};

// A fixed time: the animation code sees no time pass on this clock, however long a tick really
// takes.
uint64_t Clock() { return 1000000000; }

// Runs the ticks and records their mean time under the label in what. animate adds the animation
// states, and sample also has them post pose samples.
void RunTicks(benchmark::State& state, bool animate, bool sample, const char* what) {
  SharedRef<BenchWorld> world = MakeShared<BenchWorld>();
  BenchSequences sequences;
  // Declared after world and sequences, so the actors are destroyed before either of them.
  std::vector<SharedRef<NpcActor>> actors;
  for (int32_t i = 0; i < kActors; ++i) {
    SharedRef<NpcActor> a = NpcActor::Create(SharedRef<SceneOwner>(world), i);
    // A grid 64 actors wide with 512 units between neighbours: actor 65 starts at x = 768, z =
    // 768. The 2,000 actors fill 31 rows and 16 places of the next.
    a->MoveTo(Step{0, 512.0f * (i % 64) + 256, 0, 512.0f * (i / 64) + 256, &MoveKind::None}, true);
    a->animation.base = BaseAnimationIds{1, 1, 1};
    a->hasBaseAnimationSet = true;
    a->tiltLengthZ = 256;
    actors.push_back(a);
  }
  int32_t tick = 1;
  double total = 0.0;
  int64_t ticks = 0;
  for (auto _ : state) {
    // A new step on ticks 1, 9, 17 and so on, 25 times in 200 ticks. The first tick already gives
    // one, so no measured tick runs before the actors have somewhere to go.
    if (tick % 8 == 1) {
      for (int32_t i = 0; i < kActors; ++i) {
        const float* p = actors[i]->tickPosition;
        // The target lies 1024 further along x from the actor's present position, with z
        // unchanged.
        actors[i]->MoveTo(Step{0, p[0] + 1024.0f, 0, p[2], &MoveKind::Walk}, false);
      }
    }
    // Starts after the steps are handed out. The recorded figure therefore leaves MoveTo out,
    // while the benchmark's own time column includes it.
    const auto start = std::chrono::steady_clock::now();
    for (SharedRef<NpcActor>& a : actors) {
      a->lastTick = tick;
      a->UpdateMovement(tick);
      a->UpdateFacing();
      a->UpdateGroundTilt();
      // The time goes in twice, as a value and as a function to call; both give the same fixed
      // time.
      if (animate) a->animation.Tick(tick, 1, Clock(), &sequences, &Clock, sample);
    }
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ++ticks;
    ++tick;
  }
  // The last tick's samples may still be running on the thread pool, so they are waited for while
  // the actors and sequences exist. This lies outside the measured time. Without animation an
  // actor may have no player.
  for (SharedRef<NpcActor>& a : actors) {
    if (a->animation.player && a->animation.player->Pending()) a->animation.player->WaitReady();
  }
  const double ms = ticks > 0 ? total / static_cast<double>(ticks) : 0.0;
  // With samples the figure is information and always passes; otherwise the mean must be strictly
  // below 2 ms.
  if (sample) {
    hlx::bench::RecordFigure(what, ms, "(info)", true);
  } else {
    hlx::bench::RecordFigure(what, ms, "< 2", ms < 2.0);
  }
  state.SetItemsProcessed(state.iterations() * kActors);
}

void BM_ActorTick2000(benchmark::State& state) {
  RunTicks(state, true, false, "One tick of 2,000 moving animated actors (ms)");
}
// A fixed count, so the three variants average over the same 200 ticks and the same 25 rounds of
// steps.
BENCHMARK(BM_ActorTick2000)->Iterations(200);

// The same actors and steps without the animation call, so the difference from the full tick is
// the cost of the animation states.
void BM_ActorMovementTick2000(benchmark::State& state) {
  RunTicks(state, false, false, "  of which movement, turning and tilt alone (ms)");
}
BENCHMARK(BM_ActorMovementTick2000)->Iterations(200);

void BM_ActorTickDrawn2000(benchmark::State& state) {
  RunTicks(state, true, true, "  the same with 2,000 pose samples posted (ms)");
}
BENCHMARK(BM_ActorTickDrawn2000)->Iterations(200);

}  // namespace
}  // namespace hlx
