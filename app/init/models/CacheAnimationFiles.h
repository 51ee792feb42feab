// Owns: nothing; refers to the cache manager.
// Binds: the cache's animation archives to the frame-group cache.
// Order: made with the actors' sequence source in the client init.
//
// CacheAnimationFiles: the animation archives (frame groups, bases,
// skeletal animations) as the frame-group cache reads them, over the
// client's cache manager. Refers to the manager it is given (the
// application's, which outlives it; null answers Pending for everything).
// Main thread only.
#pragma once

#include "anim/FrameGroupCache.h"

namespace hlx {

class CacheManager;

class CacheAnimationFiles final : public AnimationFileSource {
 public:
  explicit CacheAnimationFiles(CacheManager* cache) : cache_(cache) {}
  State ArchiveReady(int32_t archive) override;
  void GroupFileIds(int32_t archive, int32_t group, std::vector<uint32_t>& ids) override;
  State HasFile(int32_t archive, int32_t group, uint32_t file) override;
  State GroupExists(int32_t archive, int32_t group) override;
  bool FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) override;

 private:
  CacheManager* cache_;
};

}  // namespace hlx
