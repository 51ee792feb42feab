#include "definitions/loaders/ArchiveLoader.h"

#include "cache/GroupUnpack.h"
#include "core/diag/DiagnosticSink.h"
#include "definitions/Definition.h"

namespace hlx {

namespace {
std::vector<uint8_t> BytesOf(const ByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Capacity());
}
}  // namespace

bool ArchiveLoader::FileOf(const ByteBuffer& group, uint32_t fileCount, uint32_t index, ByteBuffer& file) {
  if (fileCount == 1) {
    if (index != 0) return false;
    CopyBuffer(file, group);
    return true;
  }
  return UnpackedGroup::CopyFile(file, group, index);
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
  if (!cache_.IsArchiveLoaded(*archive_)) return false;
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
    if (!IsDone(status) || !bytes || !Accept(group, *bytes, fileCounts_[i])) {
      if (malformed_++ == 0) {
        DiagnosticReport("archive group", __FILE__, __LINE__, "archive %u group %u does not decode; left empty",
                         archive_->Id, group);
      }
    }
    idStates_->MarkDone(group);
    ++loaded_;
    ++progress_.stepsDone;
  }
  return finished;
}

void GroupPreloader::Size(uint32_t groupSlots) { table_.assign(groupSlots, {}); }

bool GroupPreloader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  ByteBuffer file;
  // A first file of fewer than 2 bytes is no script.
  if (!FileOf(bytes, fileCount, 0, file) || file.Capacity() < 2) return false;
  table_[group] = BytesOf(file);
  return true;
}

void FilePreloader::Size(uint32_t groupSlots) { table_.assign(groupSlots, {}); }

bool FilePreloader::Accept(uint32_t group, const ByteBuffer& bytes, uint32_t fileCount) {
  std::vector<std::vector<uint8_t>>& entry = table_[group];
  entry.assign(fileCount, {});
  bool whole = true;
  for (uint32_t i = 0; i < fileCount; ++i) {
    ByteBuffer file;
    if (FileOf(bytes, fileCount, i, file)) {
      entry[i] = BytesOf(file);
    } else {
      whole = false;
    }
  }
  return whole;
}

}  // namespace hlx
