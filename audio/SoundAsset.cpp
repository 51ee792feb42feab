/*
 * Loads one sound from the cache and offers it as sample buffers, driven by repeated Update calls
 * after Init. A decoded sound moves from loading to decoding, where ParseChunk fills one float
 * buffer and counts consumed bytes while UpdateDecoding watches that count. A streamed sound stays
 * in loading and appends one encoded part per update. Either kind can be ready before it is
 * complete, so Update has to go on being called after IsReady first answers true. The device mutex
 * guards the borrowed slot and the mixer lock the growing part list; the two are not held together
 * here.
 */
#include "audio/SoundAsset.h"

#include <algorithm>
#include <cstring>

#include "audio/AudioDevice.h"
#include "audio/AudioLocks.h"
#include "cache/ArchiveSet.h"
#include "cache/CacheManager.h"

namespace hlx {
namespace {

constexpr uint32_t kMagic = 0x56524E41;  // "VRNA"

struct SoundHeader {
  uint32_t frames = 0;
  uint32_t rate = 0;
  uint32_t channels = 0;
  uint32_t partCount = 0;
  uint32_t headerBytes = 0;  // up to the Ogg data
};

// Reads the fixed header; false when the magic is wrong or the part table
// does not fit in the file.
bool ReadHeader(ByteBuffer& file, SoundHeader& header) {
  file.SetPosition(0);
  const uint32_t magic = file.ReadUInt32();
  file.ReadUInt32();
  header.frames = file.ReadUInt32();
  header.rate = file.ReadUInt32();
  header.channels = file.ReadUInt32();
  header.partCount = file.ReadUInt32();
  if (file.Failed() || magic != kMagic) return false;
  // The sum is taken in 64 bits, since a huge part count times 8 would wrap in 32 and slip past
  // the size check. Three parts give 24 + 3 * 8 = 48.
  const uint64_t tableEnd = SoundAsset::kHeaderBytes + uint64_t{header.partCount} * 8;
  if (tableEnd > file.Capacity()) return false;
  header.headerBytes = static_cast<uint32_t>(tableEnd);
  return true;
}

}  // namespace

const AssetStatus& CacheSoundFileSource::RequestFile(int32_t archive, int32_t group, SharedByteArray& output) {
  ArchiveInfo* info = cache_.Archive(archive);
  if (info == nullptr) return kAssetFailed;
  ArchiveSet set(cache_);
  return set.RequestFile(output, *info, group, info->EffectivePriority(), false, false);
}

SoundAsset::SoundAsset(bool streamed, DeviceHolder* deviceHolder)
    : streamed_(streamed), deviceHolder_(deviceHolder), format_(&NoFormat()) {}

SoundAsset::~SoundAsset() { ReleaseSlot(); }

void SoundAsset::Init(SoundFileSource* cache, int32_t id) {
  cache_ = cache;
  id_ = id;
  state_ = kSoundLoading;
}

// A streamed sound may start once three parts are in, while the rest still load. A decoded sound
// leaves partIndex_ at 0, so only its state counts.
bool SoundAsset::IsReady() const { return state_ == kSoundReady || (state_ == kSoundLoading && partIndex_ > 2); }

std::shared_ptr<SampleBufferList> SoundAsset::Buffers() const {
  if (!IsReady()) return std::make_shared<SampleBufferList>();
  return parts_;
}

// For a stream, the average size of the parts held is scaled to the full part count, so a sound
// cached early is booked near its final size: 3 of 10 parts with 30000 bytes give 100000.
uint32_t SoundAsset::ByteSize() const {
  if (cache_ == nullptr || parts_->empty()) return 0;
  uint64_t sum = 0;
  for (const auto& part : *parts_) sum += uint64_t{part->Capacity()} * part->Channels();
  if (streamed_ && partIndex_ != partCount_) sum = sum / parts_->size() * static_cast<uint64_t>(partCount_);
  return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

void SoundAsset::Update(float elapsedSeconds) {
  if (cache_ == nullptr) return;
  if (state_ == kSoundLoading) {
    if (streamed_) {
      UpdateStreamedLoad();
    } else {
      UpdateDecodedLoad();
    }
  } else if ((state_ == kSoundDecoding || state_ == kSoundReady) && fileLength_ != -1) {
    // fileLength_ returns to -1 when decoding ends, which keeps this from running again on a
    // finished sound.
    UpdateDecoding(elapsedSeconds);
  }
}

void SoundAsset::UpdateDecodedLoad() {
  SharedByteArray file;
  const AssetStatus& status = cache_->RequestFile(kDecodedArchive, id_, file);
  if (hlx::IsFailed(status)) {
    state_ = kSoundMissing;
    return;
  }
  // Not delivered yet: the state stays at loading, so the next update asks again.
  if (!IsDone(status) || !file) return;
  format_ = &FloatPlanar();
  bytesDecoded_.store(0);

  // The header is checked before a stream slot is borrowed, so a bad file
  // never holds one.
  SoundHeader header;
  if (!ReadHeader(*file, header) || header.channels < 1 || header.channels > SampleBuffer::kMaxChannels ||
      header.rate < 1 || header.rate > kMaxRate || header.frames > kMaxFrames || file->Capacity() > INT32_MAX) {
    state_ = kSoundBadData;
    return;
  }

  StreamSlot* slot = nullptr;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    AudioDevice* device = deviceHolder_ != nullptr ? deviceHolder_->device.get() : nullptr;
    if (device == nullptr) return;
    slot = device->AcquireStreamSlot();
    if (slot == nullptr) return;  // asked again on the next update
    // The serial lets ReleaseSlot tell this device from a later one that took its place.
    slotDevice_ = device->Serial();
    streamSlot_ = slot;
  }

  // The decoder is given only the bytes after the header, so the header is booked here; without it
  // the count could not reach fileLength_. With a 32-byte header and a 1000-byte file, 968 bytes
  // are left to decode.
  bytesDecoded_.fetch_add(static_cast<int32_t>(header.headerBytes));
  fileLength_ = static_cast<int32_t>(file->Capacity());
  auto buffer = std::make_shared<SampleBuffer>(header.frames, header.channels, header.rate, FloatPlanar());
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    parts_->clear();
    parts_->push_back(std::move(buffer));
  }
  stalledSeconds_ = 0.0f;
  lastProgress_ = -1;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    // The output captures this, so ReleaseSlot has to clear it before the asset goes. It is set
    // after the buffer is in parts_, where ParseChunk writes, and before Open, so the first chunk
    // finds its parser.
    slot->SetOutput([this](ByteBuffer& chunk) { ParseChunk(chunk); });
  }
  slot->Open(file->Data(), header.headerBytes, static_cast<int64_t>(file->Capacity()) - header.headerBytes);
  state_ = kSoundDecoding;
}

// Takes in at most one part per update. The first file, under the sound's own id, carries the
// header, the table and part 0, so entry 0 of the table is stored but not requested.
void SoundAsset::UpdateStreamedLoad() {
  if (partsDone_ != 0) return;
  if (partIndex_ > 0 && static_cast<size_t>(partIndex_) >= partIds_->size()) {
    partsDone_ = 1;
    state_ = kSoundBadData;
    return;
  }
  const int32_t group = partIndex_ == 0 ? id_ : (*partIds_)[static_cast<size_t>(partIndex_)];
  SharedByteArray file;
  const AssetStatus& status = cache_->RequestFile(kStreamedArchive, group, file);
  if (hlx::IsFailed(status)) {
    state_ = kSoundMissing;
    return;
  }
  if (!IsDone(status) || !file) return;
  format_ = &EncodedBytes();
  if (partIndex_ == 0) {
    SoundHeader header;
    if (!ReadHeader(*file, header) || header.partCount < 1 || header.partCount > kMaxParts) {
      partIndex_ = 0;
      partsDone_ = 1;
      state_ = kSoundBadData;
      return;
    }
    partCount_ = static_cast<int32_t>(header.partCount);
    partIds_->clear();
    file->SetPosition(kHeaderBytes);
    for (uint32_t i = 0; i < header.partCount; ++i) {
      file->ReadUInt32();
      partIds_->push_back(static_cast<int32_t>(file->ReadUInt32()));
    }
    dataStart_ = static_cast<int32_t>(header.headerBytes);
  }
  partIndex_ += 1;
  const uint64_t length = file->Capacity() > static_cast<uint64_t>(dataStart_) ? file->Capacity() - dataStart_ : 0;
  auto part = std::make_shared<SampleBuffer>(static_cast<uint32_t>(std::min<uint64_t>(length, INT32_MAX)), 1, 0,
                                             EncodedBytes());
  if (part->Capacity() > 0) std::memcpy(part->MutablePlane(0).data.data(), file->Data() + dataStart_, part->Capacity());
  // The part is filled and sealed before it joins the list, so the mixer does not meet a
  // half-copied one.
  part->Seal();
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    parts_->push_back(std::move(part));
  }
  // Only the first file has a header and table before its data; later ones are copied from byte 0.
  dataStart_ = 0;
  if (partIndex_ >= partCount_) {
    state_ = kSoundReady;
    partIndex_ = 0;
    partsDone_ = 1;
  }
}

// Passing kPlayableFrames makes the sound ready early; a shorter one becomes ready only at the
// end. Decoding ends when the byte count reaches the file length or has stood still too long.
void SoundAsset::UpdateDecoding(float elapsedSeconds) {
  SampleBuffer& buffer = *(*parts_)[0];
  if (state_ == kSoundDecoding && buffer.Readable(0) > kPlayableFrames) state_ = kSoundReady;
  const int32_t decoded = bytesDecoded_.load();
  if (decoded < fileLength_) {
    // Any change in the count restarts the stall clock, so slow but steady decoding is not cut
    // off.
    if (decoded != lastProgress_) {
      lastProgress_ = decoded;
      stalledSeconds_ = 0.0f;
      return;
    }
    stalledSeconds_ += elapsedSeconds;
    if (stalledSeconds_ < kDecodeTimeoutSeconds) return;
    // The decoder will never account for the rest: give the slot back. A
    // sound that already plays keeps what it has; one that never became
    // playable fails.
    if (state_ == kSoundDecoding) {
      ReleaseSlot();
      fileLength_ = -1;
      state_ = kSoundBadData;
      return;
    }
  }
  ReleaseSlot();
  const uint32_t readable = buffer.Readable(0);
  if (readable < buffer.Frames()) buffer.AdvanceWrite(buffer.Frames() - readable);  // the rest plays as silence
  state_ = kSoundReady;
  fileLength_ = -1;
}

// Does nothing when no slot is held, so the destructor can call it after decoding has returned the
// slot. It takes the device mutex itself and must not be called with that mutex held.
void SoundAsset::ReleaseSlot() {
  if (streamSlot_ == nullptr) return;
  std::lock_guard<std::mutex> lock(DeviceMutex());
  AudioDevice* device = deviceHolder_ != nullptr ? deviceHolder_->device.get() : nullptr;
  // A slot of a device that is gone went away with it.
  if (device != nullptr && device->Serial() == slotDevice_) {
    // The output goes first, so chunks of the slot's next user do not reach this asset.
    streamSlot_->SetOutput({});
    device->ReleaseStreamSlot(streamSlot_);
  }
  streamSlot_ = nullptr;
}

void SoundAsset::ParseChunk(ByteBuffer& chunk) {
  const uint8_t code = chunk.ReadUInt8();
  if (code == kChunkConsumed) {
    const uint32_t consumed = chunk.ReadUInt32();
    if (!chunk.Failed()) bytesDecoded_.fetch_add(static_cast<int32_t>(consumed));
    return;
  }
  if (code != kChunkDecoded) return;
  const uint32_t consumed = chunk.ReadUInt32();
  uint32_t frames = chunk.ReadUInt32();
  const uint32_t channels = chunk.ReadUInt8();
  chunk.ReadUInt32();  // the rate: the header's counts
  chunk.SetPosition(kChunkHeaderBytes);
  if (chunk.Failed()) return;
  // Consumed bytes count even when the samples are turned away below; otherwise the total would
  // stay short of the file length and decoding could end only by timeout.
  bytesDecoded_.fetch_add(static_cast<int32_t>(consumed));
  if (parts_->empty() || channels == 0 || uint64_t{frames} * channels * 4 > chunk.Remaining()) return;
  SampleBuffer& buffer = *(*parts_)[0];
  if (buffer.Sealed()) return;
  frames = std::min(frames, buffer.FreeFrames(0));  // frames beyond the header's count are dropped
  const uint8_t* samples = chunk.Data() + kChunkHeaderBytes;
  const uint32_t bufferFrames = buffer.Frames();
  for (uint32_t c = 0; c < buffer.Channels(); ++c) {
    // A mono chunk feeds both planes of a stereo buffer; from a stereo chunk a mono buffer takes
    // the first channel.
    const uint32_t from = std::min(c, channels - 1);
    uint8_t* to = buffer.MutablePlane(c).data.data();
    const uint32_t start = buffer.WriteOffset(c);
    for (uint32_t k = 0; k < frames; ++k) {
      // Positions wrap at the buffer's end: with start 6 in an 8-frame buffer, k = 3 lands at 9 %
      // 8 = 1.
      const uint64_t at = (uint64_t{start} + k) % bufferFrames;
      std::memcpy(to + at * 4, samples + (uint64_t{k} * channels + from) * 4, 4);
    }
  }
  // The write position moves after the planes are filled, so a reader is not offered frames still
  // being copied.
  buffer.AdvanceWrite(frames);
}

}  // namespace hlx
