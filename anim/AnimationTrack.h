// AnimationTrack: the family of objects that turn one kind of animation
// data into a mesh's pose — frame sequences applied live, baked frame
// poses, sampled or curve-keyed skeletal clips, or a pose from a pose
// source. A track is sampled once per sample task (Sample) and then read
// out by the mesh through index-pair lists (Apply, ApplyChannels).
//
// Tracks live inside their animation player and are sampled on the thread
// pool by the player's sample task only; the meshes read them on the main
// thread after waiting for that task. No locks of their own. Output targets
// at or past the output's count stop the copy; sources outside the track's
// data give identity or the channel defaults.
#pragma once

#include <cstdint>
#include <vector>

#include "anim/FrameSampling.h"

namespace hlx {

// (source, target): a bone or label of the track's data and an index into
// the caller's output.
struct IndexPair {
  uint16_t source = 0;
  uint16_t target = 0;
};
using IndexPairs = std::vector<IndexPair>;

// What a sample reads besides the track: the mesh's bone references and
// the animation clock (ns).
struct TrackInput {
  BoneReferences references;
  uint64_t now = 0;
};

enum ChannelKind : int32_t { kColourChannel = 0, kTextureChannel = 1 };

class AnimationTrack {
 public:
  virtual ~AnimationTrack() = default;
  virtual void Sample(const TrackInput& input) = 0;
  virtual void Apply(BoneMatrix* output, uint64_t count, const IndexPairs& mapping) = 0;
  // Builds the one pair (bone, 0) and applies it.
  void ApplyOne(BoneMatrix* output, uint64_t count, uint16_t bone);
  virtual void ApplyChannels(float* output, uint64_t count, const IndexPairs& mapping, int32_t kind) = 0;
  virtual void Reset() = 0;

  uint8_t sampled = 0;
};

// The channel defaults: 400 labels of colour (0) and texture
// (0, 0, 1, 1, 0, 0, 0, 0) groups.
inline constexpr uint32_t kDefaultChannelLabels = 400;
const float* DefaultChannels(int32_t kind);
uint32_t ChannelGroup(int32_t kind);
// Fills the whole output with the kind's defaults.
void WriteDefaultChannels(float* output, uint64_t count, int32_t kind);
// The channel copy of a pose: first group to defaults, then per pair.
void CopyChannels(const PoseBuffer& pose, float* output, uint64_t count, const IndexPairs& mapping, int32_t kind);
// The bone copy of a pose.
void CopyBones(const PoseBuffer& pose, BoneMatrix* output, uint64_t count, const IndexPairs& mapping);

}  // namespace hlx
