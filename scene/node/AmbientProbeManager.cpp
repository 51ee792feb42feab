#include "scene/node/AmbientProbeManager.h"

#include <chrono>

#include "core/threads/ThreadPool.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

bool AmbientProbeManager::TryApplyResult(std::future<AmbientLightingResult>& future) {
  if (!future.valid()) throw std::future_error(std::future_errc::no_state);
  if (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
  AmbientLightingResult value = future.get();  // a stored exception goes to the caller
  if (value.built != 0) {
    std::shared_ptr<AmbientProbeCell> cell =
        host_.GetCell(static_cast<int32_t>(value.valueA), static_cast<int32_t>(value.valueB));
    if (cell != nullptr && cell->capture != nullptr) host_.RetireReadback(cell->capture->readback);
    host_.CacheResult(value);
  }
  value.textureRecord.reset();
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
    std::shared_ptr<const CubeFaceImages> faces = CubeFaceImages::Make(image, columns_);
    if (image.source != nullptr && ReadbackRing::ReadsMappedBuffer()) readback.UnmapRead();
    // The ring's images point into its own buffers (ownsData stays false).
    cell->faces = faces;
    AmbientLightingTask task;
    task.cubeMap = std::move(faces);
    task.environment = cell;
    task.textureRecord = host_.CurrentEnvironment();
    const AmbientProbeHost* host = &host_;
    task.frameTime = [host] { return host->FrameTimeMs(); };
    pendingTasks.push_back(PostAmbientLightingTask(pool_, std::move(task)));
  }
  // 3. The cells that were not ready come back in their order.
  readbackQueue.swap(retry_);
  retry_.clear();
}

}  // namespace hlx
