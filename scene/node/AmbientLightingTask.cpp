#include "scene/node/AmbientLightingTask.h"

#include "core/threads/ThreadPool.h"

namespace hlx {

AmbientTransition AmbientEnvironment::ReadTransition() {
  std::lock_guard<std::mutex> hold(transitionLock);
  return transition;
}

AmbientLighting CubeMapAmbientBlock(const CubeFaceImage* faces, size_t faceCount) {
  // An unusable cube map writes nothing, so the channels start from the
  // default lighting's coefficients' neutral value: zero (a complete block).
  float channels[3][9] = {};
  ComputeCubeMapIrradiance(faces, faceCount, channels[0], channels[1], channels[2]);
  AmbientLighting block;
  AmbientLighting::Init(block);
  PackAmbientLighting(channels[0], channels[1], channels[2], block);
  return block;
}

AmbientLightingResult AmbientLightingTask::Run() const {
  std::vector<CubeFaceImage> faces;
  faces.reserve(cubeMap.size());
  for (const CubeTextureFace& face : cubeMap)
    faces.push_back({face.texels.data(), face.texels.size(), face.rowStride, face.width, face.height, face.format});

  const AmbientLighting block = CubeMapAmbientBlock(faces.data(), faces.size());

  AmbientLightingResult result;
  std::shared_ptr<AmbientEnvironment> env = environment.lock();
  std::shared_ptr<AmbientTextureRecord> record = textureRecord.lock();
  if (env && record) {
    const uint64_t now = frameTime ? frameTime() : 0;
    {
      std::lock_guard<std::mutex> hold(env->transitionLock);
      AmbientLighting current;
      AmbientTransition::Sample(env->transition, now, current);
      env->transition.startTime = now;
      env->transition.start = current;
      env->transition.endTime = now + kBlendMs;
      env->transition.end = block;
    }
    uint64_t h = record->Hash();
    for (uint64_t v : {static_cast<uint64_t>(env->valueA), static_cast<uint64_t>(env->valueB)})
      h ^= v + 0x9E3779B9ull + (h << 6) + (h >> 2);
    result.built = 1;
    result.valueA = env->valueA;
    result.valueB = env->valueB;
    result.textureRecord = record;
    result.hash = h;
    result.ambient = block;
  } else {
    AmbientLighting::Init(result.ambient);
  }
  return result;
}

std::future<AmbientLightingResult> PostAmbientLightingTask(ThreadPool& pool, AmbientLightingTask task) {
  return pool.Post([task = std::move(task)]() { return task.Run(); }, "AmbientLightingTask");
}

}  // namespace hlx
