// ModelSpriteRuntime and ClientModelSources: what the running client gives
// its interface model components to get and draw their models -- the model
// files of the cache, a render-target pool for the off-screen renders, the
// model drawer, the view's lights and features, and the client's 2-D
// renderer with the window as the scene viewport.
//
// Sources: model files (kind 1) come from the cache's model archive. The
// definition, item, entity and item-container sources answer Failed until
// the client keeps definition model tables and entity appearances for the
// interface; components of those kinds then keep what they showed.
//
// Ownership: the interface runtime owns it; it borrows the application's
// cache manager, render context and 2-D renderer for each frame. Its
// render-target pool and drawer are device resources of the render device
// and must go before the device does (the interface runtime is destroyed in
// the shutdown before the render contexts). Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "interface/ModelComponentSources.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "model/sprite/SpriteViewState.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx {

class CacheManager;
class Interface2D;
class RenderContext;

// The group of a model file in the cache: its model id, file 0.
inline constexpr int32_t kModelFileArchiveId = 47;

class ClientModelSources final : public ModelComponentSources {
 public:
  explicit ClientModelSources(CacheManager*& cache) : cache_(cache) {}
  const AssetStatus& GetModelFile(int32_t id, std::vector<uint8_t>& bytes) override;

 private:
  CacheManager*& cache_;  // the application's, once made
};

class ModelSpriteRuntime {
 public:
  ModelSpriteRuntime();

  // The services for this frame's interface draw; null while the 2-D
  // renderer is not ready.
  ModelComponentServices* Prepare(Interface2D& drawing, RenderContext& context, CacheManager* cache);
  // End of the interface draw: targets not asked for age in the pool.
  void EndFrame() { targets_.Sweep(false); }

 private:
  CacheManager* cache_ = nullptr;
  ClientModelSources sources_{cache_};
  GlobalRTManager targets_;
  BasicSpriteModelDrawer drawer_;
  SpriteViewSettings view_;
  ModelComponentServices services_;
};

}  // namespace hlx
