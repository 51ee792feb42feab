/*
 * Loads frame groups step by step, without blocking, as callers keep asking for them.
 * GetFrameGroup finds or creates the record, limits how often it is tried, and hands it to
 * Advance. Advance goes through listing ids, waiting for files, copying them, waiting for bases
 * and decoding; progress is kept in the record, so a later call resumes where the last one
 * stopped.
 */
#include "anim/FrameGroupCache.h"

#include <map>

#include "anim/FrameBase.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

using State = AnimationFileSource::State;

// The base group a frame file names at bytes 1-2; -1 for a file too short.
int32_t BaseIdOf(const std::vector<uint8_t>& file) {
  if (file.size() < 3) return -1;
  return (static_cast<int32_t>(file[1]) << 8) | file[2];
}

}  // namespace

std::shared_ptr<FrameGroupRecord> FrameGroupCache::Find(int32_t groupId) {
  auto* entry = records_.Find(static_cast<uint64_t>(groupId));
  if (entry == nullptr) return nullptr;
  records_.Touch(*entry);  // most recently used
  return entry->ref;
}

std::shared_ptr<const FrameGroupRecord> FrameGroupCache::GetFrameGroup(int32_t groupId, uint64_t nowMs) {
  if (groupId < 0 || source_ == nullptr) return nullptr;
  std::shared_ptr<FrameGroupRecord> record = Find(groupId);
  if (record && record->loaded) return record;
  if (!record) {
    record = std::make_shared<FrameGroupRecord>();
    record->groupId = groupId;
    records_.Insert(static_cast<uint64_t>(groupId), record);
  }
  // A lastAttempt of 0 marks a record not tried yet, so it starts at once. The comparison is
  // strict: after a try at 1000 the next one runs at 1006.
  if (!(record->lastAttempt + kRetryMs < nowMs || record->lastAttempt == 0)) return nullptr;
  record->lastAttempt = nowMs;
  return Advance(*record) ? record : nullptr;
}

bool FrameGroupCache::Advance(FrameGroupRecord& r) {
  const int32_t frameArchive = AnimationFileSource::kFrameArchive;
  const int32_t baseArchive = AnimationFileSource::kBaseArchive;
  if (!r.fetched) {
    if (!r.idsListed) {
      if (source_->ArchiveReady(frameArchive) != State::Done) return false;
      source_->GroupFileIds(frameArchive, r.groupId, r.fileIds);
      // Checked before anything is sized, since largestFileId later sets the length of frames.
      for (uint32_t id : r.fileIds)
        if (id > kMaxFileId) return false;
      r.files.assign(r.fileIds.size(), {});
      r.idsListed = true;
    }
    bool all = true;
    // HasFile stands left of the && so that it runs for every file; the other way round, one
    // pending file would keep the rest from being requested.
    for (uint32_t id : r.fileIds) all = source_->HasFile(frameArchive, r.groupId, id) == State::Done && all;
    if (!all) return false;
    for (size_t i = 0; i < r.fileIds.size(); ++i) {
      if (!source_->FetchFile(frameArchive, r.groupId, r.fileIds[i], r.files[i])) return false;
      if (r.fileIds[i] > r.largestFileId) r.largestFileId = r.fileIds[i];
    }
    r.fetched = 1;
  }
  bool all = true;
  for (const std::vector<uint8_t>& file : r.files) {
    const int32_t baseId = BaseIdOf(file);
    if (baseId >= 0) all = source_->GroupExists(baseArchive, baseId) == State::Done && all;
  }
  if (!all) return false;
  // Indexed by file id, not by position: ids 0 and 3 give four entries, with 1 and 2 left null.
  if (r.frames.empty()) r.frames.resize(static_cast<size_t>(r.largestFileId) + 1);
  std::map<int32_t, std::shared_ptr<const FrameBase>> bases;
  for (size_t i = 0; i < r.files.size(); ++i) {
    const int32_t baseId = BaseIdOf(r.files[i]);
    if (baseId < 0) continue;
    auto found = bases.find(baseId);
    if (found == bases.end()) {
      std::shared_ptr<FrameBase> base;
      std::vector<uint8_t> bytes;
      if (source_->FetchFile(baseArchive, baseId, 0, bytes)) {
        base = NewFrameBase();
        ByteBuffer buffer;
        buffer.Assign(bytes.data(), bytes.size());
        if (base && !FrameBase::Decode(*base, baseId, buffer)) base.reset();
      }
      // A base that failed is stored as null too, so other files naming it do not fetch and decode
      // it again.
      found = bases.emplace(baseId, std::move(base)).first;
    }
    if (!found->second) continue;
    auto frame = std::make_shared<AnimationFrame>();
    ByteBuffer buffer;
    buffer.Assign(r.files[i].data(), r.files[i].size());
    if (AnimationFrame::Decode(*frame, found->second, buffer)) r.frames[r.fileIds[i]] = std::move(frame);
  }
  // The raw bytes have served their purpose; shrinking returns their memory while the record stays
  // cached.
  r.fileIds.clear();
  r.fileIds.shrink_to_fit();
  r.files.clear();
  r.files.shrink_to_fit();
  r.loaded = 1;
  return true;
}

}  // namespace hlx
