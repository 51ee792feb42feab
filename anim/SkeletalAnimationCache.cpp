/*
 * Loads skeletal clips step by step as the archive delivers their files, without blocking the
 * caller. Each request finds or creates the record of its id and, if the clip isn't there yet,
 * lets Advance go as far as the available data allows. Progress stays in the record, so the next
 * attempt resumes from it.
 */
#include "anim/SkeletalAnimationCache.h"

#include "anim/FrameBase.h"
#include "core/buffer/ByteBuffer.h"

namespace hlx {

namespace {

using State = AnimationFileSource::State;

}  // namespace

std::shared_ptr<const SkeletalAnimationRecord> SkeletalAnimationCache::Record(int32_t id) const {
  if (id < 0) return nullptr;
  auto* entry = records_.Find(static_cast<uint64_t>(id));
  return entry == nullptr ? nullptr : entry->ref;
}

std::shared_ptr<const CurveClip> SkeletalAnimationCache::GetSkeletalAnimation(int32_t id, uint64_t nowMs) {
  if (id < 0 || source_ == nullptr) return nullptr;
  std::shared_ptr<SkeletalAnimationRecord> record;
  if (auto* entry = records_.Find(static_cast<uint64_t>(id))) {
    records_.Touch(*entry);
    record = entry->ref;
    if (record->clip) return record->clip;
  } else {
    record = std::make_shared<SkeletalAnimationRecord>();
    record->id = id;
    records_.Insert(static_cast<uint64_t>(id), record);
  }
  // A lastAttempt of 0 means never tried. After an attempt at 100 the next one runs at 106 at the
  // earliest, since 105 is not below 105.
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
  file.Assign(r.file.data(), r.file.size());
  // Only the base id is read here, to find out which base to wait for; the position goes back to 0
  // before the full decode.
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
  baseBuffer.Assign(baseBytes.data(), baseBytes.size());
  auto clip = std::make_shared<CurveClip>();
  file.SetPosition(0);
  // The base is decoded first because the clip is decoded against it. A failure in either marks
  // the record broken, and Advance then does nothing for it as long as it stays cached.
  if (!base || !FrameBase::Decode(*base, baseId, baseBuffer) || !CurveClip::Decode(*clip, r.id, base, file)) {
    r.broken = true;
  } else {
    r.clip = std::move(clip);
  }
  r.file.clear();
  r.file.shrink_to_fit();
}

}  // namespace hlx
