/*
 * Cuts a captured strip into six face views, computes an ambient lighting block from them and
 * redirects an environment's blend towards it. Make prepares the texels, PostAmbientLightingTask
 * queues the work, and Run does it on the worker and returns the result through the future. The
 * transition is the state shared with other threads, and it is read and written here under the
 * environment's lock.
 */
#include "scene/node/AmbientLightingTask.h"

#include <cstring>

#include "core/threads/ThreadPool.h"
#include "render/textures/TextureFormat.h"

namespace hlx {

// Returns a copy, so the caller can sample it after the lock is released.
AmbientTransition AmbientEnvironment::ReadTransition() {
  std::lock_guard<std::mutex> hold(transitionLock);
  return transition;
}

void AmbientEnvironment::WriteTransition(const AmbientTransition& value) {
  std::lock_guard<std::mutex> hold(transitionLock);
  transition = value;
}

std::shared_ptr<CubeFaceImages> CubeFaceImages::Make(const ReadbackImage& image, Columns columns) {
  auto images = std::make_shared<CubeFaceImages>();
  const size_t bytes = image.byteSize > 0 ? static_cast<size_t>(image.byteSize) : 0;
  // A null source gives an empty range and so an empty copy.
  images->copy.assign(image.data, image.data + (image.data != nullptr ? bytes : 0));
  const uint32_t bytesPerPixel = TextureFormatBits(image.format) / 8;
  const bool known = image.format >= 1 && image.format <= 32;
  const int32_t h = image.height;
  for (int i = 0; i < 6; ++i) {
    CpuImage& face = images->faces[i];
    // The faces lie side by side, so a face starts i face widths into the first row. With a height
    // of 64 and 4 bytes per pixel, face 2 starts at byte 512.
    size_t offset = known ? static_cast<size_t>(i) * static_cast<size_t>(h) * bytesPerPixel : 0;
    // A copy too small for its faces (bad sizes) leaves them at the start.
    if (offset > images->copy.size()) offset = 0;
    // The views point into the vector's buffer, so the copy must not be resized once they are set.
    face.data = images->copy.data() + offset;
    // The pitch spans the whole strip, so stepping down one row of a face skips the other five.
    face.rowPitch = known ? image.width * static_cast<int32_t>(bytesPerPixel) : 0;
    face.secondPitch = 0;
    face.ownsData = i == 0;
    face.width = h;
    face.height = h;
    face.format = image.format;
    face.byteSize = static_cast<int32_t>(ImageSize(h, h, image.format));
  }
  if (columns == Columns::kMirrored && known && bytesPerPixel != 0 && image.data != nullptr) {
    // Each face row's texels are read from the source in the other order.
    const size_t texel = bytesPerPixel;
    for (int i = 0; i < 6; ++i) {
      const CpuImage& face = images->faces[i];
      const size_t offset = static_cast<size_t>(face.data - images->copy.data());
      for (int32_t row = 0; row < face.height; ++row) {
        const size_t start = offset + static_cast<size_t>(row) * static_cast<size_t>(face.rowPitch);
        // Stops at the first row that would run past the copied bytes; later rows lie further on
        // still.
        if (start + static_cast<size_t>(face.width) * texel > images->copy.size()) break;
        for (int32_t k = 0; k < face.width; ++k) {
          // Reading from the untouched source rather than the copy means that no texel is
          // overwritten before it is used. In a face 4 wide, texel 0 takes source texel 3.
          std::memcpy(&images->copy[start + static_cast<size_t>(k) * texel],
                      image.data + start + static_cast<size_t>(face.width - 1 - k) * texel, texel);
        }
      }
    }
  }
  return images;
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

// The block is computed before the weak references are locked, so the long work neither keeps the
// environment alive nor holds its lock.
AmbientLightingResult AmbientLightingTask::Run() const {
  // Views over the shared texels; each face may read to the copy's end.
  CubeFaceImage faces[6];
  size_t faceCount = 0;
  // Without a cube map the face count stays 0 and the block is still complete.
  if (cubeMap) {
    for (const CpuImage& face : cubeMap->faces) {
      const size_t offset = static_cast<size_t>(face.data - cubeMap->copy.data());
      faces[faceCount++] = {face.data, cubeMap->copy.size() - offset, static_cast<uint32_t>(face.rowPitch),
                            face.width, face.height, face.format};
    }
  }
  const AmbientLighting block = CubeMapAmbientBlock(faces, faceCount);

  AmbientLightingResult result;
  std::shared_ptr<AmbientEnvironment> env = environment.lock();
  std::shared_ptr<AmbientTextureRecord> record = textureRecord.lock();
  if (env && record) {
    const uint64_t now = frameTime ? frameTime() : 0;
    {
      std::lock_guard<std::mutex> hold(env->transitionLock);
      AmbientLighting current;
      // The blend in progress is sampled before its fields are replaced, and the sample becomes
      // the new start, so the lighting does not jump. At time 1000 the new blend runs to 1750. One
      // lock covers both steps, so no other holder of the lock can change the transition in
      // between.
      AmbientTransition::Sample(env->transition, now, current);
      env->transition.startTime = now;
      env->transition.start = current;
      env->transition.endTime = now + kBlendMs;
      env->transition.end = block;
    }
    // The combining step depends on order: record hash, then value A, then value B. Changing it
    // would change the hash for the same inputs.
    uint64_t h = record->Hash();
    h = AmbientHashCombine(h, env->valueA);
    h = AmbientHashCombine(h, env->valueB);
    result.built = 1;
    result.valueA = env->valueA;
    result.valueB = env->valueB;
    result.textureRecord = record;
    result.hash = h;
    result.ambient = block;
  } else {
    // Built stays 0, the hash 0 and the record null; the caller gets the default block, not the
    // computed one.
    AmbientLighting::Init(result.ambient);
  }
  return result;
}

std::future<AmbientLightingResult> PostAmbientLightingTask(ThreadPool& pool, AmbientLightingTask task) {
  // The task moves into the closure, which holds the cube map until it has run. Waking follows the
  // post so that the workers find the task queued.
  std::future<AmbientLightingResult> result = pool.PostToWorker(0, [task = std::move(task)]() { return task.Run(); });
  pool.WakeAll();
  return result;
}

}  // namespace hlx
