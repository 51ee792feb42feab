// The boot's renderer stages, handed the parts they read: the frame renderer
// with the scene renderer over the main context, then the 2-D layer's sprite
// cache over the cache; and the renderer's release, what is drawn before
// what it is drawn with, while the render device is there.
//
// The application makes the parts for each call (RendererParts); the stages
// see nothing else of it. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "app/init/ClientStages.h"

namespace hlx {

class BootSubsystems;
struct ClientCacheUpdate;
struct ClientRendering;
struct TickSubsystems;

struct RendererStageParts {
  const std::unique_ptr<BootSubsystems>& boot;       // the calls that make the renderer and the sprite cache
  const ClientCacheUpdate& cache;                    // the cache manager the sprite cache reads
  TickSubsystems& subsystems;                        // the scene renderer's holder
  ClientRendering& rendering;                        // the frame renderer, materials, 2-D layer, loading text
  std::function<StageResult(float)> reportProgress;  // the boot's percentage; kStop when a quit was asked
  std::function<bool()> quitRequested;
  std::function<void()> applySwapInterval;  // the renderer's swap interval from "VSync"
};

StageResult MakeRenderer(const RendererStageParts& parts);
StageResult MakeSpriteCache(const RendererStageParts& parts);
void ReleaseRenderer(const RendererStageParts& parts);

}  // namespace hlx
