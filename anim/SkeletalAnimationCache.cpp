#include "anim/SkeletalAnimationCache.h"

#include <cstring>

#include "anim/FrameBase.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

using State = AnimationFileSource::State;

void Fill(ByteBuffer& buffer, const std::vector<uint8_t>& bytes) {
  buffer.Resize(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.Data(), bytes.data(), bytes.size());
  buffer.SetPosition(0);
}

}  // namespace

std::shared_ptr<const SkeletalAnimationRecord> SkeletalAnimationCache::Record(int32_t id) const {
  auto found = index_.find(id);
  return found == index_.end() ? nullptr : found->second->second;
}

std::shared_ptr<const CurveClip> SkeletalAnimationCache::GetSkeletalAnimation(int32_t id, uint64_t nowMs) {
  if (id < 0 || source_ == nullptr) return nullptr;
  std::shared_ptr<SkeletalAnimationRecord> record;
  auto found = index_.find(id);
  if (found != index_.end()) {
    order_.splice(order_.end(), order_, found->second);
    record = found->second->second;
    if (record->clip) return record->clip;
  } else {
    record = std::make_shared<SkeletalAnimationRecord>();
    record->id = id;
    while (order_.size() >= kCapacity) {
      index_.erase(order_.front().first);
      order_.pop_front();
    }
    order_.emplace_back(id, record);
    index_[id] = std::prev(order_.end());
  }
  if (!(record->lastAttempt + kRetryMs < nowMs || record->lastAttempt == 0)) return nullptr;
  record->lastAttempt = nowMs;
  Advance(*record);
  return record->clip;
}

void SkeletalAnimationCache::Advance(SkeletalAnimationRecord& r) {
  if (r.broken) return;
  const int32_t skeletal = AnimationFileSource::kSkeletalArchive;
  const int32_t baseArchive = AnimationFileSource::kBaseArchive;
  if (!r.fileFetched) {
    if (source_->GroupExists(skeletal, r.id) != State::Done) return;
    if (!source_->FetchFile(skeletal, r.id, 0, r.file)) return;
    r.fileFetched = true;
  }
  ByteBuffer file;
  Fill(file, r.file);
  file.SetPosition(1);
  const uint16_t baseId = file.ReadUInt16();
  if (file.Failed()) {
    r.broken = true;
    r.file.clear();
    return;
  }
  if (source_->GroupExists(baseArchive, baseId) != State::Done) return;
  std::vector<uint8_t> baseBytes;
  if (!source_->FetchFile(baseArchive, baseId, 0, baseBytes)) return;
  std::shared_ptr<FrameBase> base = NewFrameBase();
  ByteBuffer baseBuffer;
  Fill(baseBuffer, baseBytes);
  auto clip = std::make_shared<CurveClip>();
  file.SetPosition(0);
  if (!base || !FrameBase::Decode(*base, baseId, baseBuffer) || !CurveClip::Decode(*clip, r.id, base, file)) {
    r.broken = true;
  } else {
    r.clip = std::move(clip);
  }
  r.file.clear();
  r.file.shrink_to_fit();
}

}  // namespace hlx
