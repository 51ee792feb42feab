// SkeletalAnimationCache: the loaded skeletal animations of sequences (one
// curve file per group of the skeletal archive, naming its base at bytes
// 1-2), shared by every sequence that uses them.
//
// GetSkeletalAnimation is asked every frame until it answers a loaded clip;
// a record that is not loaded is worked on at most once every 5 ms. The
// fetched skeletal file is kept between attempts while its base is still
// missing, and released once decoded. A file that does not decode against
// its base (a curve whose kind, transform group or component is outside the
// base's, or bytes cut short) never loads: the record stays pending.
//
// Up to kCapacity records (least recently used evicted); files come through
// AnimationFileSource. Main thread only; loaded clips are read-only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "anim/CurveClip.h"
#include "anim/FrameGroupCache.h"
#include "core/containers/KeyedMaps.h"

namespace hlx {

struct SkeletalAnimationRecord {
  uint64_t lastAttempt = 0;
  int32_t id = -1;
  std::vector<uint8_t> file;  // kept while the base is missing
  bool fileFetched = false;
  bool broken = false;
  std::shared_ptr<const CurveClip> clip;  // present once loaded
};

class SkeletalAnimationCache {
 public:
  static constexpr size_t kCapacity = 256;
  static constexpr uint64_t kRetryMs = 5;

  explicit SkeletalAnimationCache(AnimationFileSource* source) : source_(source) {
    records_.SetBudget(true, static_cast<int32_t>(kCapacity));
  }

  std::shared_ptr<const CurveClip> GetSkeletalAnimation(int32_t id, uint64_t nowMs);
  // The record of an id, for inspection (null when not cached).
  std::shared_ptr<const SkeletalAnimationRecord> Record(int32_t id) const;

 private:
  void Advance(SkeletalAnimationRecord& record);

  AnimationFileSource* source_;
  // By id; the budget of kCapacity records evicts the least recently used.
  // Mutable: Record looks without changing the recency order.
  mutable LruCache<std::shared_ptr<SkeletalAnimationRecord>, kCapacity + 1, kCapacity + 3> records_;
};

}  // namespace hlx
