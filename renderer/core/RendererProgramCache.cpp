/*
 * Adds the queued preload-list read and write, the two-phase device reset and the frame's preload
 * step to the program cache. SetSettingsNode queues a read whose callbacks pass the stored bytes,
 * or null, to OnPreloadListRead; once preloadRequested is set, PreloadFrameStep works through the
 * listed programs. The callbacks reach the cache through self_, a shared cell holding its address.
 */
#include "renderer/core/RendererProgramCache.h"

#include <string>
#include <utility>
#include <vector>

#include "cache/FileSystemStore.h"

namespace hlx {

RendererProgramCache::RendererProgramCache(uint64_t buildTime)
    : DeviceResource(0), buildTime_(buildTime), self_(std::make_shared<RendererProgramCache*>(this)) {}

// The cell is cleared before the node goes, so a callback that runs from here on finds null and
// returns instead of touching a half-destroyed cache.
RendererProgramCache::~RendererProgramCache() {
  *self_ = nullptr;
  settingsNode_.reset();
}

void RendererProgramCache::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleasePrograms();
    return;
  }
  if (phase != 1) return;
  // Names of the old context were dropped in phase 0; this release only
  // resets what phase 0 may have missed (a program added in between).
  ReleasePrograms();
  RecreatePrograms(defines);
}

void RendererProgramCache::SetSettingsNode(std::shared_ptr<FileSystemSqlStore> node) {
  settingsNode_ = std::move(node);
  if (settingsNode_) ReadPreloadList();
}

void RendererProgramCache::ReadPreloadList() {
  if (!settingsNode_) {
    LoadDefaultPreloadList(buildTime_);
    return;
  }
  // The callbacks capture this weak pointer and not `this`, because an answer may come after the
  // cache has gone.
  std::weak_ptr<RendererProgramCache*> weak = self_;
  settingsNode_->SubmitRead(
      kPreloadKey,
      [weak](const std::string&, const FileSystemBytes& data) {
        std::shared_ptr<RendererProgramCache*> alive = weak.lock();
        if (!alive || *alive == nullptr) return;
        RendererProgramCache& cache = **alive;
        cache.readsAnswered_ += 1;
        cache.OnPreloadListRead(data.data(), data.size(), cache.buildTime_);
      },
      // No stored list (or an unreadable one): the default list is tried.
      [weak](const std::string&, int, const std::string&) {
        std::shared_ptr<RendererProgramCache*> alive = weak.lock();
        if (!alive || *alive == nullptr) return;
        RendererProgramCache& cache = **alive;
        cache.readsAnswered_ += 1;
        cache.OnPreloadListRead(nullptr, 0, cache.buildTime_);
      });
}

// True means queued, not stored: both callbacks are empty, so a failed write is not reported.
bool RendererProgramCache::WritePreloadList(float now) {
  if (!settingsNode_) return false;
  settingsNode_->SubmitWrite(kPreloadKey, BuildPreloadRecord(buildTime_, now), [](const std::string&) {},
                             [](const std::string&, int, const std::string&) {});
  return true;
}

bool RendererProgramCache::PreloadFrameStep(float now) {
  if (!preloadRequested || !Preloading()) return false;
  return PreloadStep(defines, now);
}

bool RendererProgramCache::PreloadProgress(int32_t& index, int32_t& length) const {
  if (!preloadRequested || !Preloading()) return false;
  index = static_cast<int32_t>(PreloadCursor());
  length = static_cast<int32_t>(PreloadEntries().size());
  return true;
}

// The record is built inside WritePreloadList, so Clear must come second or the list would be
// built from an emptied cache.
void RendererProgramCache::SavePreloadList(float now) {
  WritePreloadList(now);
  Clear();
}

}  // namespace hlx
