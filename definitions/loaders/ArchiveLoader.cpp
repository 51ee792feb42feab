#include "definitions/loaders/ArchiveLoader.h"

#include <cstdint>

#include "cache/GroupUnpack.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/Definition.h"

namespace hlx {

bool ArchiveLoader::FileOf(const ByteBuffer& group, uint32_t fileCount, uint32_t index, ByteBuffer& file) {
  if (fileCount == 1) {
    if (index != 0) return false;
    CopyBuffer(file, group);
    return true;
  }
  return UnpackedGroup::CopyFile(file, group, index);
}

bool ArchiveLoader::FileSpan(const ByteBuffer& group, uint32_t fileCount, uint32_t index, uint32_t& start,
                             uint32_t& end) {
  if (fileCount == 1) {
    // The payload of a one-file group is the file; offsets are 32-bit.
    if (index != 0 || group.Capacity() > UINT32_MAX) return false;
    start = 0;
    end = static_cast<uint32_t>(group.Capacity());
    return true;
  }
  return UnpackedGroup::FileBounds(group, index, start, end);
}

bool ArchiveLoader::FirstReadiness() {
  if (ready_) return true;
  if (!IsDone(cache_.IsArchiveReady(*archive_))) return false;
  uint32_t slots = 0;
  cache_.VisitCurrentTable(*archive_, [&](const ReferenceTable& table) {
    slots = table.Versions.empty() ? 0 : table.MaxGroupId + 1;
    for (uint32_t group : table.GroupIds) {
      if (!table.GroupExists(group)) continue;
      listed_.push_back(group);
      fileCounts_.push_back(table.GroupFileCount(static_cast<int32_t>(group)));
    }
  });
  Size(slots);
  idStates_ = std::make_unique<IdStateMap>(slots);
  for (uint32_t group : listed_) idStates_->MarkCheckNow(group);
  progress_.stepsTotal += listed_.size();
  if (progress_.waiting > 0) --progress_.waiting;
  ready_ = true;
  return true;
}

bool ArchiveLoader::Step() {
  if (!FirstReadiness()) return false;
  if (!cache_.IsArchiveLoaded(*archive_)) {
    // The store hands the archive over in parts while it reads the rest:
    // each part is taken as it comes, so that this thread's work on the
    // groups overlaps the store's reading instead of following it.
    TakeDelivered();
    return false;
  }
  idStates_->WakeOnAnswers(cache_.AnswersArrived());
  bool finished = true;
  for (size_t i = 0; i < listed_.size(); ++i) {
    const uint32_t group = listed_[i];
    if (!idStates_->TestAndDecrement(group)) {
      if (!idStates_->IsDone(group)) finished = false;
      continue;
    }
    SharedByteArray bytes;
    const AssetStatus& status = cache_.RequestGroupBytes(bytes, *archive_, group, kPriorityLevels[0]);
    if (IsPending(status)) {
      idStates_->MarkWaiting(group);
      finished = false;
      continue;
    }
    Finish(i, IsDone(status) ? bytes : SharedByteArray());
  }
  return finished;
}

void ArchiveLoader::TakeDelivered() {
  const uint64_t answers = cache_.AnswersArrived();
  if (answers == deliveredSeen_) return;  // nothing new since the last look
  deliveredSeen_ = answers;
  for (size_t i = 0; i < listed_.size(); ++i) {
    const uint32_t group = listed_[i];
    if (idStates_->IsDone(group)) continue;
    SharedByteArray bytes;
    if (cache_.TakeDecodedGroup(bytes, *archive_, group)) Finish(i, bytes);
  }
}

void ArchiveLoader::Finish(size_t position, const SharedByteArray& bytes) {
  const uint32_t group = listed_[position];
  if (!bytes || !Accept(group, *bytes, fileCounts_[position])) {
    if (malformed_++ == 0) {
      DiagnosticReport("archive group", __FILE__, __LINE__, "archive %u group %u does not decode; left empty",
                       archive_->Id, group);
    }
  }
  idStates_->MarkDone(group);
  ++loaded_;
  ++progress_.stepsDone;
}

void GroupPreloader::Size(uint32_t groupSlots) { table_.assign(groupSlots, {}); }

bool GroupPreloader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  uint32_t start = 0;
  uint32_t end = 0;
  // A first file of fewer than 2 bytes is no script.
  if (!FileSpan(bytes, fileCount, 0, start, end) || end - start < 2) return false;
  table_[group].assign(bytes.Data() + start, bytes.Data() + end);
  return true;
}

void FilePreloader::Size(uint32_t groupSlots) { table_.assign(groupSlots, {}); }

bool FilePreloader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  std::vector<std::vector<uint8_t>>& entry = table_[group];
  entry.assign(fileCount, {});
  bool whole = true;
  // Each file is copied once, from the group's bytes straight into its
  // entry: a table of interfaces runs to megabytes, and a copy through a
  // buffer of its own doubled the main thread's work while it loads.
  for (uint32_t i = 0; i < fileCount; ++i) {
    uint32_t start = 0;
    uint32_t end = 0;
    if (FileSpan(bytes, fileCount, i, start, end)) {
      entry[i].assign(bytes.Data() + start, bytes.Data() + end);
    } else {
      whole = false;
    }
  }
  return whole;
}

}  // namespace hlx
