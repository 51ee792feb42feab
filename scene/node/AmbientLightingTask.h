// AmbientLightingTask: turns a decoded cube map into an ambient lighting
// block on a thread-pool worker and starts a 750 ms blend of an
// environment's ambient lighting towards it.
//
// The task owns its copy of the cube map's texels; it reaches the environment
// and the cube map's texture record only through weak references, so an
// environment that is gone by the time the task runs is left alone (the
// result then says "not built"). The environment's transition is written
// under the environment's `transitionLock`; readers take the same lock
// (ReadTransition). Values A and B are plain fields set before tasks run.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <vector>

#include "model/RenderModel.h"
#include "render/lighting/CubeMapIrradiance.h"
#include "scene/node/AmbientTransition.h"

namespace hlx {

class ThreadPool;

// The part of an environment that ambient lighting tasks update.
struct AmbientEnvironment {
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  std::mutex transitionLock;
  AmbientTransition transition;  // guarded by transitionLock

  AmbientTransition ReadTransition();
};

// Identity of the texture a cube map came from.
struct AmbientTextureRecord {
  uint64_t hash = 0;
  uint64_t Hash() const { return hash; }
};

struct CubeTextureFace {
  std::vector<uint8_t> texels;
  uint32_t rowStride = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
};

struct AmbientLightingResult {
  uint8_t built = 0;
  uint32_t valueA = 0;
  uint32_t valueB = 0;
  std::shared_ptr<AmbientTextureRecord> textureRecord;
  uint64_t hash = 0;
  AmbientLighting ambient{};
};

struct AmbientLightingTask {
  static constexpr uint64_t kBlendMs = 750;

  std::vector<CubeTextureFace> cubeMap;
  std::weak_ptr<AmbientEnvironment> environment;
  std::weak_ptr<AmbientTextureRecord> textureRecord;
  std::function<uint64_t()> frameTime;  // the frame time in milliseconds

  AmbientLightingResult Run() const;
};

// The ambient block of a cube map: its irradiance packed over the default
// block (an unusable cube map gives the packing of all-zero coefficients,
// still a complete block). Pure; any thread.
AmbientLighting CubeMapAmbientBlock(const CubeFaceImage* faces, size_t faceCount);

// Posts the task to the pool; the future delivers its result.
std::future<AmbientLightingResult> PostAmbientLightingTask(ThreadPool& pool, AmbientLightingTask task);

}  // namespace hlx
