/*
 * Answers animation file queries from the cache manager, turning its asset statuses into the three
 * states of AnimationFileSource. Each call looks its archive up afresh. With no cache or no
 * archive info the state queries answer Pending rather than Failed, the id list comes back empty
 * and a fetch returns false.
 */
#include "app/init/models/CacheAnimationFiles.h"

#include "cache/ArchiveInfo.h"
#include "cache/ArchiveSet.h"
#include "cache/CacheManager.h"
#include "cache/ReferenceTable.h"

namespace hlx {

namespace {

AnimationFileSource::State FromStatus(const AssetStatus& status) {
  if (IsDone(status)) return AnimationFileSource::State::Done;
  if (IsPending(status)) return AnimationFileSource::State::Pending;
  return AnimationFileSource::State::Failed;
}

}  // namespace

AnimationFileSource::State CacheAnimationFiles::ArchiveReady(int32_t archive) {
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(archive) : nullptr;
  if (info == nullptr) return State::Pending;
  return FromStatus(cache_->IsArchiveReady(*info));
}

void CacheAnimationFiles::GroupFileIds(int32_t archive, int32_t group, std::vector<uint32_t>& ids) {
  // Cleared before the early return, so a reused list never keeps the ids of an earlier group.
  ids.clear();
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(archive) : nullptr;
  if (info == nullptr || group < 0) return;
  cache_->VisitCurrentTable(*info, [&](const ReferenceTable& table) {
    const uint32_t g = static_cast<uint32_t>(group);
    table.ListFileIds(ids, g);
    // A group that exists but lists no ids gets consecutive ones from its file count: a count of 3
    // gives 0, 1, 2. A group the table does not hold leaves the list empty.
    if (!ids.empty() || !table.GroupExists(g)) return;
    const uint32_t count = table.GroupFileCount(group);
    for (uint32_t id = 0; id < count; ++id) ids.push_back(id);
  });
}

AnimationFileSource::State CacheAnimationFiles::HasFile(int32_t archive, int32_t group, uint32_t file) {
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(archive) : nullptr;
  if (info == nullptr) return State::Pending;
  return FromStatus(cache_->HasFile(*info, group, file, info->EffectivePriority(), false));
}

AnimationFileSource::State CacheAnimationFiles::GroupExists(int32_t archive, int32_t group) {
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(archive) : nullptr;
  if (info == nullptr) return State::Pending;
  ArchiveSet set(*cache_);
  return FromStatus(set.FileExists(*info, group, info->EffectivePriority(), false));
}

bool CacheAnimationFiles::FetchFile(int32_t archive, int32_t group, uint32_t file, std::vector<uint8_t>& out) {
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(archive) : nullptr;
  if (info == nullptr) return false;
  SharedByteArray bytes;
  // Pending and failed requests both give false and leave out untouched; HasFile tells the two
  // apart.
  if (!IsDone(cache_->RequestFile(bytes, *info, group, file, info->EffectivePriority(), false, false, false)) || !bytes)
    return false;
  out.assign(bytes->Data(), bytes->Data() + bytes->Capacity());
  return true;
}

}  // namespace hlx
