/*
 * Shared read-out helpers for the tracks: they copy bones and channel groups from a sampled pose
 * to a caller's output through (source, target) pairs. Sources the pose lacks are filled from the
 * default tables or with identity, so a mapped target within the output gets a usable value.
 */
#include "anim/AnimationTrack.h"

#include <algorithm>

#include "anim/AnimationDefaults.h"

namespace hlx {

void AnimationTrack::ApplyOne(BoneMatrix* output, uint64_t count, uint16_t bone) {
  const IndexPairs one{{bone, 0}};
  Apply(output, count, one);
}

static_assert(kDefaultChannelLabels == AnimationDefaults::kEntries);

const float* DefaultChannels(int32_t kind) {
  const AnimationDefaults& d = AnimationDefaults::Get();
  return kind == kTextureChannel ? d.tableE[0].data() : d.tableB.data();
}

uint32_t ChannelGroup(int32_t kind) { return kind == kTextureChannel ? 8 : 4; }

void WriteDefaultChannels(float* output, uint64_t count, int32_t kind) {
  const float* defaults = DefaultChannels(kind);
  const uint64_t group = ChannelGroup(kind);
  for (uint64_t i = 0; i < count; ++i) output[i] = defaults[i % group];
}

void CopyChannels(const PoseBuffer& pose, float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) {
  const uint64_t group = ChannelGroup(kind);
  const float* defaults = DefaultChannels(kind);
  const std::vector<float>& source = kind == kTextureChannel ? pose.texture : pose.colour;
  // Group 0 starts at the defaults, and a pair with target 0 may then overwrite it.
  if (count >= group) std::copy_n(defaults, group, output);
  for (const IndexPair& p : mapping) {
    const uint64_t to = uint64_t{p.target} * group;
    // A group is written whole or not at all: texture target 2 fills floats 16 to 23 and needs a
    // count of at least 24.
    if (to + group > count) continue;
    const uint64_t from = uint64_t{p.source} * group;
    const float* src = from + group <= source.size() ? source.data() + from : defaults;
    std::copy_n(src, group, output + to);
  }
}

void CopyBones(const PoseBuffer& pose, BoneMatrix* output, uint64_t count, const IndexPairs& mapping) {
  if (pose.boneMatrices.empty()) return;
  for (const IndexPair& p : mapping) {
    // This ends the whole copy, unlike the skip in CopyChannels, so pairs after an out-of-range
    // target are not applied.
    if (p.target >= count) break;
    output[p.target] = p.source < pose.boneMatrices.size() ? pose.boneMatrices[p.source] : IdentityBone();
  }
}

}  // namespace hlx
