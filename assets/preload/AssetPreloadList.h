// AssetPreloadList: the most-recently-used list of object-sprite keys the
// client rendered in earlier runs, remembered as one binary record under the
// key "PreloadList" of the "ObjCache" store, and rendered again after
// start-up a bounded number per frame so the first screens show their icons.
//
// Record: format byte 3, version byte 4, a big-endian 16-bit count n, then
// n keys of 8 bytes, little-endian, oldest first. OnRecordLoaded appends what
// a record holds to the keys already there; a record of another format or
// version, or one shorter than its count announces, is ignored whole. The
// list never holds more than kInlineCapacity keys.
//
// States: preloading (finished clear: PreloadStep renders the listed keys
// through a SpritePreloader) and recording (finished set: Record keeps the
// keys of new renders, SaveDue asks for the periodic save). Restart and a
// device reset with flag 0 return to preloading from the first key. Texture
// pins go through SpriteTexturePins (the texture manager's keep counts).
// The list owns its keys; main thread only (the store node's read handler is
// posted to the main thread before it calls OnRecordLoaded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

// The keep counts of object-sprite textures.
class SpriteTexturePins {
 public:
  virtual ~SpriteTexturePins() = default;
  // Keep count 0 or less: add 1.
  virtual void Pin(uint64_t key) = 0;
  // Keep count above 0: subtract 1.
  virtual void Unpin(uint64_t key) = 0;
};

// The off-screen sprite component of the preload pass.
class SpritePreloader {
 public:
  enum class Fetch { NoObject, Ready, NotReady };
  virtual ~SpritePreloader() = default;
  // Gives the component the key's fields and asks for its texture; NoObject
  // when the object definition does not exist (or nothing can tell).
  virtual Fetch Render(uint64_t key) = 0;
};

class AssetPreloadList {
 public:
  static constexpr const char* kRecordKey = "PreloadList";
  static constexpr const char* kStoreName = "ObjCache";
  static constexpr uint8_t kFormat = 3;
  static constexpr uint8_t kVersion = 4;
  static constexpr size_t kInlineCapacity = 1536;
  static constexpr uint32_t kKeysPerFrame = 100;
  static constexpr uint64_t kSaveIntervalMs = 30000;
  static constexpr int32_t kStatusPriority = 16;
  static constexpr int kLanguageCount = 7;

  AssetPreloadList() { entries.reserve(kInlineCapacity); }

  // False when the value was ignored.
  bool OnRecordLoaded(const uint8_t* value, uint64_t length);
  // The record to write for the current keys, into bytes (emptied first;
  // its room is kept).
  void SaveRecord(std::vector<uint8_t>& bytes) const;

  // A sprite component rendered a new object-sprite texture.
  void Record(uint64_t key, SpriteTexturePins& pins);
  void Restart();
  void OnDeviceReset(int32_t flag);

  // One frame of the preload pass (at most kKeysPerFrame keys handled).
  void PreloadStep(SpritePreloader& preloader, SpriteTexturePins& pins);
  // The periodic save check: true when a save is wanted now (dirty, and more
  // than kSaveIntervalMs since the last check that saved or looked).
  bool SaveDue(uint64_t nowMs);

  // The progress prefix of a display language (0 to 6; empty for others).
  static const char* ProgressPrefix(int language);
  // "%s%u%%" of the prefix and the percent.
  std::string ProgressText(int language) const;

  bool Finished() const { return finished_; }
  bool Dirty() const { return dirty_; }
  int32_t Percent() const { return percent_; }
  uint64_t NextIndex() const { return nextIndex_; }

  std::vector<uint64_t> entries;

 private:
  bool finished_ = false;
  uint64_t nextIndex_ = 0;
  int32_t percent_ = 0;
  uint64_t lastSave_ = 0;
  bool dirty_ = false;
};

}  // namespace hlx
