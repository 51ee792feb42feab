#include "scene/node/AmbientProbeManager.h"

#include <chrono>
#include <cstring>

#include "core/threads/ThreadPool.h"
#include "render/textures/RenderTarget.h"
#include "render/textures/TextureFormat.h"

namespace hlx {

namespace {

uint64_t AmbientHashCombine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

}  // namespace

uint64_t AmbientProbeKey(uint64_t environmentIdentity, int32_t x, int32_t y) {
  return AmbientHashCombine(AmbientHashCombine(environmentIdentity, static_cast<uint32_t>(x)), static_cast<uint32_t>(y));
}

std::shared_ptr<CubeFaceImages> CubeFaceImages::Make(const ReadbackImage& image) {
  auto images = std::make_shared<CubeFaceImages>();
  const size_t bytes = image.byteSize > 0 ? static_cast<size_t>(image.byteSize) : 0;
  images->copy.assign(image.data, image.data + (image.data != nullptr ? bytes : 0));
  const uint32_t bytesPerPixel = TextureFormatBits(image.format) / 8;
  const bool known = image.format >= 1 && image.format <= 32;
  const int32_t h = image.height;
  for (int i = 0; i < 6; ++i) {
    CpuImage& face = images->faces[i];
    size_t offset = known ? static_cast<size_t>(i) * static_cast<size_t>(h) * bytesPerPixel : 0;
    // A copy too small for its faces (bad sizes) leaves them at the start.
    if (offset > images->copy.size()) offset = 0;
    face.data = images->copy.data() + offset;
    face.rowPitch = known ? image.width * static_cast<int32_t>(bytesPerPixel) : 0;
    face.secondPitch = 0;
    face.ownsData = i == 0;
    face.width = h;
    face.height = h;
    face.format = image.format;
    face.byteSize = static_cast<int32_t>(ImageSize(h, h, image.format));
  }
  return images;
}

bool AmbientProbeManager::TryApplyResult(std::future<AmbientProbeResult>& future) {
  if (!future.valid()) throw std::future_error(std::future_errc::no_state);
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  AmbientProbeResult value = future.get();  // a stored exception goes to the caller
  if (value.valid) {
    std::shared_ptr<AmbientProbeCell> cell = host_.GetCell(value.x, value.y);
    if (cell != nullptr && cell->capture != nullptr) host_.RetireReadback(cell->capture->readback);
    host_.CacheResult(value);
  }
  value.environment.reset();
  return true;
}

void AmbientProbeManager::UpdateReadbacks() {
  // 1. Consume finished tasks first: a task posted below is never consumed
  // in the same call.
  size_t kept = 0;
  for (size_t i = 0; i < pendingTasks.size(); ++i) {
    bool consumed = false;
    try {
      consumed = TryApplyResult(pendingTasks[i]);
    } catch (...) {
      // Drop the consumed future, keep the rest in order, then rethrow.
      for (size_t j = i + 1; j < pendingTasks.size(); ++j) pendingTasks[kept++] = std::move(pendingTasks[j]);
      pendingTasks.resize(kept);
      throw;
    }
    if (!consumed) pendingTasks[kept++] = std::move(pendingTasks[i]);
  }
  pendingTasks.resize(kept);
  // 2. Read back every queued cell whose copy has arrived.
  retry_.clear();
  for (std::weak_ptr<AmbientProbeCell>& entry : readbackQueue) {
    std::shared_ptr<AmbientProbeCell> cell = entry.lock();
    if (cell == nullptr || cell->capture == nullptr || cell->capture->readback == nullptr) continue;
    ReadbackRing& readback = *cell->capture->readback;
    RenderTarget* target = readback.GetRenderSlot();
    if (target == nullptr || target->ColourTextures().empty()) continue;
    const size_t slot = static_cast<size_t>(readback.readSlot);
    if (slot < readback.countdowns.size() && readback.countdowns[slot] >= 1) {
      retry_.push_back(entry);
      continue;
    }
    ReadbackImage image;
    readback.Read(image);
    if (image.data == nullptr) {
      // Mapping failed: the copy may still come, so the cell is tried again.
      retry_.push_back(entry);
      continue;
    }
    std::shared_ptr<CubeFaceImages> faces = CubeFaceImages::Make(image);
    if (image.source != nullptr && ReadbackRing::ReadsMappedBuffer()) readback.UnmapRead();
    // The ring's images point into its own buffers (ownsData stays false).
    std::weak_ptr<AmbientProbeCell> weakCell = cell;
    std::weak_ptr<void> environment = host_.CurrentEnvironment();
    AmbientProbeHost* host = &host_;
    pendingTasks.push_back(pool_.PostToWorker(
        0, [host, faces, weakCell, environment] { return host->ComputeAmbientProbe(faces, weakCell, environment); }));
    pool_.WakeAll();
  }
  // 3. The cells that were not ready come back in their order.
  readbackQueue.swap(retry_);
  retry_.clear();
}

}  // namespace hlx
