// SpriteCache: sprite files of the sprite archive decoded once and kept,
// frame by frame with their texels and margins. Get looks a sprite id up in
// the id table (and can store what it loaded there); Resolve caches the
// frames in a SpriteRef itself. With an atlas each frame is also a picture
// of the sprite atlas (made with its Create), so drawing code finds it like
// any sprite; the keyed GPU-object cache uploads the texels of its own.
//
// A file that does not decode is kept in the table as a set without frames
// (callers draw nothing), so it is not decoded again every time it is asked
// for. The table keeps at most kMaxTableSprites sets: past that it is
// emptied before the next set goes in (holders keep theirs).
//
// Sprite files are decoded by the SpriteFileDecoder the layer that knows the
// sprite format registers; without one nothing loads (Get answers empty).
//
// Ownership: the cache holds the id table's frames and its fixed references;
// registered references are the callers' and must outlive the cache or be
// unregistered. The atlas, archive set and decoder are the owner's. As a
// device resource (category 1) a release or reset drops the frames of every
// registered reference and disables Resolve until the frame pass enables it.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/ArchiveSet.h"
#include "core/containers/HashTable.h"
#include "core/containers/SharedRef.h"
#include "render/atlas/SpriteAtlas.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

// One frame of a decoded sprite file.
struct SpriteFileFrame {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t header[4] = {0, 0, 0, 0};  // the frame's image header, handed to the picture
  std::vector<uint32_t> pixels;       // width x height RGBA texels
};

class SpriteFileDecoder {
 public:
  virtual ~SpriteFileDecoder() = default;
  // False for a file that does not decode.
  virtual bool Decode(ByteBuffer& file, std::vector<SpriteFileFrame>& frames) = 0;
};

struct SpriteFrameTexture {
  int32_t width = 0;
  int32_t height = 0;
  SharedRef<SpriteEntry> texture;  // empty for a frame of zero width or height, or without an atlas
  std::vector<uint32_t> pixels;    // width x height RGBA texels; empty when they do not cover the size
  uint32_t header[4] = {0, 0, 0, 0};  // as decoded (the sprite format: margins left, top, right, bottom)
};

struct SpriteFrames {
  std::vector<SpriteFrameTexture> frames;
};

struct SpriteRef {
  int32_t id = -1;
  SharedRef<SpriteFrames> frames;
};

class SpriteCache : public DeviceResource {
 public:
  static constexpr int32_t kFixedReferences = 13;
  static constexpr uint64_t kMaxTableSprites = 2048;

  // atlas: null makes no atlas pictures.
  SpriteCache(SpriteAtlas* atlas, ArchiveSet* archives, const ArchiveInfo* spriteArchive, SpriteFileDecoder* decoder);
  ~SpriteCache() override;

  // The frames of sprite `id`: from the table, or decoded now when the file
  // is local (stored in the table with useTable). Empty while the file is
  // not local; a set without frames for a file that does not decode.
  SharedRef<SpriteFrames> Get(int32_t id, bool useTable);
  SharedRef<SpriteFrames> Resolve(SpriteRef& ref);
  // The frames the id table holds for an id (empty when none), without loading.
  SharedRef<SpriteFrames> Lookup(int32_t id);

  void Register(SpriteRef& ref) { registered_.push_back(&ref); }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  SpriteRef& Fixed(int32_t index) { return fixed_[index]; }

  void ReleaseGpuObjects() override { DropRegisteredFrames(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) DropRegisteredFrames();
  }

 private:
  void DropRegisteredFrames();
  void Store(int32_t id, const SharedRef<SpriteFrames>& frames);

  SpriteAtlas* atlas_;
  ArchiveSet* archives_;
  const ArchiveInfo* spriteArchive_;
  SpriteFileDecoder* decoder_;
  bool enabled_ = false;
  std::vector<SpriteRef*> registered_;
  HashTable<int32_t, SharedRef<SpriteFrames>, IntegerKeyHash, HeapHashAlloc> idTable_;
  SpriteRef fixed_[kFixedReferences];
};

}  // namespace hlx
