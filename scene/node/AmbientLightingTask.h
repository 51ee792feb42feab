// AmbientLightingTask: turns a decoded cube map into an ambient lighting
// block on a thread-pool worker and starts a 750 ms blend of an
// environment's ambient lighting towards it. The world view's probes post
// one for every captured map square (AmbientProbeManager): the square's
// probe cell is the environment, the probe source record the texture record.
//
// The task shares its cube map's immutable texels; it reaches the environment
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
#include "render/staging/ReadbackRing.h"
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
  void WriteTransition(const AmbientTransition& value);
};

// Identity of the texture a cube map came from. Posters may hand in their
// own records derived from it and find them again in the result.
struct AmbientTextureRecord {
  virtual ~AmbientTextureRecord() = default;
  uint64_t hash = 0;
  uint64_t Hash() const { return hash; }
};

// A cube map's six faces (+X, -X, +Y, -Y, +Z, -Z) as views over one copy of
// a read-back capture strip, the faces side by side; face 0 owns the copy.
struct CubeFaceImages {
  std::vector<uint8_t> copy;
  CpuImage faces[6];

  // How the strip's faces were drawn: as a cube map's faces, or by views
  // whose columns run against a cube map's (the copy turns each face's
  // columns round, so that the faces are a cube map's either way).
  enum class Columns { kCubeMap, kMirrored };
  static std::shared_ptr<CubeFaceImages> Make(const ReadbackImage& image, Columns columns);
};

// hash_combine on 64 bits: h xor (v + 0x9E3779B9 + (h << 6) + (h >> 2)).
inline uint64_t AmbientHashCombine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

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

  std::shared_ptr<const CubeFaceImages> cubeMap;
  std::weak_ptr<AmbientEnvironment> environment;
  std::weak_ptr<AmbientTextureRecord> textureRecord;
  std::function<uint64_t()> frameTime;  // the frame time in milliseconds; called on the worker

  AmbientLightingResult Run() const;
};

// The ambient block of a cube map: its irradiance packed over the default
// block (an unusable cube map gives the packing of all-zero coefficients,
// still a complete block). Pure; any thread.
AmbientLighting CubeMapAmbientBlock(const CubeFaceImage* faces, size_t faceCount);

// Posts the task to the pool's first worker and wakes it; the future
// delivers its result (a stopping pool drops the task: broken promise).
std::future<AmbientLightingResult> PostAmbientLightingTask(ThreadPool& pool, AmbientLightingTask task);

}  // namespace hlx
