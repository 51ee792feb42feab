// Skinned poses per millisecond for a 60-bone chain (reading a sampled
// sequence, chaining world matrices, skinning matrices) and particles
// updated per millisecond (one emitter of 2049 live particles, one step).
//   build/release/bench/anim_bench
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "anim/LocalPose.h"
#include "anim/ParticleSystem.h"
#include "anim/SkeletalSequence.h"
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

// Figures per millisecond, read from the runs' items per second.
const bool kRows = [] {
  bench::Compare({"skinned 60-bone poses (information: items/s = poses/s)", "BM_SkinnedPose60", "BM_SkinnedPose60", 0});
  bench::Compare({"particles updated (information: items/s = particles/s)", "BM_ParticleUpdate", "BM_ParticleUpdate", 0});
  return true;
}();

}  // namespace
}  // namespace hlx
