// Skinned poses per millisecond for a 60-bone chain (reading a sampled
// sequence, chaining world matrices, skinning matrices), particles
// updated per millisecond (one emitter of 2049 live particles, one step),
// and the bake of a 60-bone clip's 31 frames by one bake task (pooled
// samples, evaluators taken once from the block pools) against the same
// evaluation into one heap-made pose per frame with an evaluator table of
// vectors.
//   build/release/bench/anim_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/LocalPose.h"
#include "anim/ParticleSystem.h"
#include "anim/SkeletalSequence.h"
#include "anim/jobs/AnimationBakeTask.h"
#include "bench/common/BenchTable.h"

namespace hlx {
namespace {

constexpr uint32_t kBones = 60;

std::shared_ptr<SkeletalSequence> Sequence() {
  auto base = std::make_shared<FrameBase>();
  base->boneCount = kBones;
  base->skeletons.assign(1, std::vector<SkeletonBone>(kBones));
  for (uint32_t i = 0; i < kBones; ++i) {
    SkeletonBone& bone = base->skeletons[0][i];
    bone.parentIndex = static_cast<int32_t>(i) - 1;
    bone.localBind.m[12] = 1.0f;
    bone.parent = i > 0 ? &base->skeletons[0][i - 1] : nullptr;
  }
  for (SkeletonBone& bone : base->skeletons[0]) bone.ComputeWorldBind(kBones);
  auto clip = std::make_shared<CurveClip>();
  clip->base = base;
  clip->endFrame = 30;
  auto sequence = std::make_shared<SkeletalSequence>();
  sequence->clip = clip;
  sequence->poses.resize(31);
  for (uint32_t f = 0; f < 31; ++f) {
    sequence->poses[f].Resize(kBones, true);
    for (uint32_t b = 0; b < kBones; ++b) {
      PoseEntry& e = sequence->poses[f][b];
      e.rotation = Quaternion(0, 0.01f * f, 0, 1);
      e.translation[0] = 1.0f;
      for (float& s : e.scale) s = 1.0f;
    }
  }
  return sequence;
}

void BM_SkinnedPose60(benchmark::State& state) {
  const auto sequence = Sequence();
  const std::vector<SkeletonBone>& skeleton = sequence->clip->base->skeletons[0];
  LocalPose pose;
  std::vector<Matrix> world;
  std::vector<Matrix> skinning(kBones);
  ClipState clip;
  uint64_t now = 0;
  for (auto _ : state) {
    now += 7000000;
    sequence->Sample(clip, now % 600000000, pose);
    pose.ToWorldMatrices(world, skeleton);
    for (uint32_t i = 0; i < kBones; ++i) skinning[i] = SkinningMatrix(skeleton[i], world[i]);
    benchmark::DoNotOptimize(skinning.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkinnedPose60);

void BM_ParticleUpdate(benchmark::State& state) {
  ParticleSystem system;
  ParticleType type;
  type.lifetimeMin = type.lifetimeMax = 1e9f;
  type.sizeTime = 1e9f;
  type.sizeRate = 0.1f;
  system.particleTypes.push_back(type);
  system.effectorTypes.push_back(EffectorType{});
  ParticleBatch batch(&system);
  AnchorRef anchor = NewAnchor();
  ParticleEmitter emitter(anchor, &system, &batch);
  emitter.degenerate = 1;
  emitter.particles.assign(ParticleEmitter::kMaxParticles + 1, Particle{});
  for (Particle& p : emitter.particles) {
    p.lifetime = 1e9f;
    p.speed = 1.0f;
    p.velocity[1] = 1.0f;
  }
  for (auto _ : state) {
    Aabb box;
    emitter.Update(box, 0.02f);
    benchmark::DoNotOptimize(box);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(emitter.particles.size()));
}
BENCHMARK(BM_ParticleUpdate);

// 60 bones, each with an origin slot and a rotation slot of three two-key
// curves.
std::shared_ptr<const CurveClip> BakeBenchClip() {
  auto base = std::make_shared<FrameBase>();
  base->boneCount = kBones;
  base->skeletons.assign(1, std::vector<SkeletonBone>(kBones));
  for (uint32_t i = 0; i < kBones; ++i) {
    base->slotKinds.push_back(TransformKind::Origin);
    base->slotKinds.push_back(TransformKind::Rotate);
    base->boneOriginSlots.push_back(static_cast<int32_t>(2 * i));
  }
  base->labelGroups.resize(base->slotKinds.size());
  auto clip = std::make_shared<CurveClip>();
  clip->base = base;
  clip->endFrame = 30;
  clip->curves.resize(base->slotKinds.size());
  for (uint32_t i = 0; i < kBones; ++i) {
    clip->curves[2 * i + 1].assign(3, AnimationCurve{});
    for (AnimationCurve& curve : clip->curves[2 * i + 1]) {
      CurveKey a;
      a.inTangentX = a.inTangentY = a.outTangentX = a.outTangentY = 1;
      CurveKey b = a;
      b.time = 30;
      b.value = 0.5f + 0.01f * static_cast<float>(i);
      curve.keys = {a, b};
    }
  }
  return clip;
}

constexpr uint64_t kBakeFrames = 31;

void BM_BakeClipFrames(benchmark::State& state) {
  const std::shared_ptr<const CurveClip> clip = BakeBenchClip();
  AnimationFrameRecords samples(kBakeFrames);
  std::vector<uint32_t> states(kBakeFrames);
  AnimationBakeTask task;
  task.first = 0;
  task.end = kBakeFrames;
  task.animation = clip;
  task.frameSamples = &samples;
  task.frameStates = &states;
  for (auto _ : state) {
    task();
    benchmark::DoNotOptimize(samples.data());
    for (AnimationFrameRecord& r : samples) r.sample.Reset();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBakeFrames));
}
BENCHMARK(BM_BakeClipFrames);

// The same evaluation with one heap-made pose per frame and the evaluators
// in a table of vectors.
void BM_BakeClipFramesHeapReference(benchmark::State& state) {
  const std::shared_ptr<const CurveClip> clip = BakeBenchClip();
  std::vector<std::shared_ptr<const LocalPose>> poses(kBakeFrames);
  std::vector<uint32_t> states(kBakeFrames);
  for (auto _ : state) {
    CurveEvaluatorTable table = clip->MakeEvaluatorTable();
    for (uint64_t i = 0; i < kBakeFrames; ++i) {
      auto pose = std::make_shared<LocalPose>();
      pose->Resize(kBones, false);
      CurveClip::SampleLocalPose(*clip, *pose, table, static_cast<float>(i));
      poses[i] = std::move(pose);
      states[i] = 1;
    }
    benchmark::DoNotOptimize(poses.data());
    for (auto& p : poses) p.reset();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kBakeFrames));
}
BENCHMARK(BM_BakeClipFramesHeapReference);

// Figures per millisecond, read from the runs' items per second.
const bool kRows = [] {
  bench::Compare({"skinned 60-bone poses (information: items/s = poses/s)", "BM_SkinnedPose60", "BM_SkinnedPose60", 0});
  bench::Compare({"particles updated (information: items/s = particles/s)", "BM_ParticleUpdate", "BM_ParticleUpdate", 0});
  // The curves' evaluation dominates both: the pool saves one heap block per
  // frame, within the runs' noise here.
  bench::Compare({"clip frames baked into pooled samples vs heap poses (information)", "BM_BakeClipFrames",
                  "BM_BakeClipFramesHeapReference", 0});
  return true;
}();

}  // namespace
}  // namespace hlx
