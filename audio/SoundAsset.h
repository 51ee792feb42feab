// SoundAsset: one sound as the sound manager knows it, and the source of its
// files.
//
// An asset fetches its file from the cache and either decodes the whole
// sound into one float buffer (a decoded sound, archive 14) or collects its
// encoded parts for the mixer to decode while it plays (a streamed sound,
// archive 40). The sound file (integers big-endian):
//   0  "VRNA"   4 unread   8 frames   12 sample rate   16 channels
//   20 part count n   24 n x {unread 32 bits, part group id}   24 + 8n Ogg data
// A decoded sound borrows a stream slot of the output device while it
// decodes and gives it back when the decoder has accounted for the whole
// file, when decoding stalls for kDecodeTimeoutSeconds of updates, or when
// the asset is destroyed.
//
// Bounds: a file must hold its header and part table; channels must be 1 or
// 2, the rate 1 to 192000 Hz and the frame count at most kMaxFrames, or the
// asset fails with state 3 (bad data) before anything is allocated.
//
// Ownership: held by shared pointer (cache, loading list, instances). The
// device holder and the file source belong to the sound manager and outlive
// the asset. Threads: Update and the chunk parser run on the main thread;
// the mixer reads the buffers. Part lists grow under the mixer lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/Mixer.h"
#include "audio/SampleBuffer.h"
#include "cache/CacheTokens.h"
#include "cache/SharedByteArray.h"

namespace hlx {

class CacheManager;
class StreamSlot;
struct DeviceHolder;

// Where sound files come from: file 0 of a group of an archive.
class SoundFileSource {
 public:
  virtual ~SoundFileSource() = default;
  virtual const AssetStatus& RequestFile(int32_t archive, int32_t group, SharedByteArray& output) = 0;
};

// The cache manager as a sound file source. An archive the manager has not
// declared can never deliver: its requests fail.
class CacheSoundFileSource final : public SoundFileSource {
 public:
  explicit CacheSoundFileSource(CacheManager& cache) : cache_(cache) {}
  const AssetStatus& RequestFile(int32_t archive, int32_t group, SharedByteArray& output) override;

 private:
  CacheManager& cache_;
};

enum SoundAssetState : int32_t {
  kSoundLoading = 0,
  kSoundDecoding = 1,
  kSoundMissing = 2,
  kSoundBadData = 3,
  kSoundReady = 4,
};

class SoundAsset {
 public:
  static constexpr int32_t kDecodedArchive = 14;
  static constexpr int32_t kStreamedArchive = 40;
  static constexpr uint32_t kHeaderBytes = 24;
  static constexpr uint32_t kPlayableFrames = 0x3800;  // a decoded sound may play from here on
  static constexpr uint32_t kMaxFrames = 1u << 24;
  static constexpr uint32_t kMaxRate = 192000;
  static constexpr uint32_t kMaxParts = 65536;
  static constexpr float kDecodeTimeoutSeconds = 10.0f;

  SoundAsset(bool streamed, DeviceHolder* deviceHolder);
  virtual ~SoundAsset();
  SoundAsset(const SoundAsset&) = delete;
  SoundAsset& operator=(const SoundAsset&) = delete;

  virtual void Init(SoundFileSource* cache, int32_t id);
  virtual void Update(float elapsedSeconds);
  virtual bool IsReady() const;
  virtual bool IsFailed() const { return state_ == kSoundMissing || state_ == kSoundBadData; }
  virtual std::shared_ptr<SampleBufferList> Buffers() const;
  virtual uint32_t ByteSize() const;
  virtual const SampleFormat& Format() const { return *format_; }
  virtual int32_t Id() const { return id_; }
  virtual uint64_t Key() const { return KeyOf(id_, streamed_); }
  // The sound manager's cache key: the id taken as unsigned, doubled, plus 1
  // for a streamed sound. 64 bits give every id of either kind its own key.
  static uint64_t KeyOf(int32_t id, bool streamed) {
    return uint64_t{static_cast<uint32_t>(id)} * 2 + (streamed ? 1 : 0);
  }

  int32_t State() const { return state_; }
  bool Streamed() const { return streamed_; }
  bool HoldsStreamSlot() const { return streamSlot_ != nullptr; }
  int32_t BytesDecoded() const { return bytesDecoded_.load(); }

  // The decoded sound's chunk parser (the stream slot's output).
  void ParseChunk(ByteBuffer& chunk);

 private:
  void UpdateDecodedLoad();
  void UpdateStreamedLoad();
  void UpdateDecoding(float elapsedSeconds);
  void ReleaseSlot();

  bool streamed_;
  DeviceHolder* deviceHolder_;
  int32_t state_ = kSoundLoading;
  std::shared_ptr<SampleBufferList> parts_ = std::make_shared<SampleBufferList>();
  const SampleFormat* format_;
  SoundFileSource* cache_ = nullptr;
  int32_t id_ = 0;
  int32_t fileLength_ = -1;
  int32_t dataStart_ = 0;
  StreamSlot* streamSlot_ = nullptr;
  uint64_t slotDevice_ = 0;  // serial of the device the slot belongs to
  std::atomic<int32_t> bytesDecoded_{0};
  int32_t partCount_ = 0;
  int32_t partIndex_ = 0;
  std::shared_ptr<std::vector<int32_t>> partIds_ = std::make_shared<std::vector<int32_t>>();
  uint8_t partsDone_ = 0;
  float stalledSeconds_ = 0.0f;  // updates without decoding progress
  int32_t lastProgress_ = -1;
};

}  // namespace hlx
