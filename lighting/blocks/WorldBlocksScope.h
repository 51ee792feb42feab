// WorldBlocksScope: the world's camera and sun as the view-transform and
// sunlight blocks held them when the scope began, put back (and uploaded
// again) when it ends, whatever the draws in between wrote. Off-world draws
// that light and view their scene their own way (a model drawn into an
// interface component, a map square drawn into the minimap) run inside one,
// so the next world frame finds its own values.
//
// Either block may be null (that block is left alone). Borrows both; lives
// on the stack of one draw on the main thread.
#pragma once

#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/state/LightingState.h"

namespace hlx {

class WorldBlocksScope {
 public:
  WorldBlocksScope(ViewTransformsBlock* transforms, SunlightBlock* sun);
  ~WorldBlocksScope();
  WorldBlocksScope(const WorldBlocksScope&) = delete;
  WorldBlocksScope& operator=(const WorldBlocksScope&) = delete;

 private:
  ViewTransformsBlock* transforms_;
  SunlightBlock* sun_;
  ViewTransformsImage savedImage_;
  LightingParams savedParams_;
  SunlightImage savedSun_;
};

}  // namespace hlx
