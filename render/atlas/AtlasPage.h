// AtlasPage: one square RGBA8 page of the sprite atlas, in which every
// picture occupies a rectangle. The page packs rectangles into its list of
// free rectangles (an exact fit first, else the best short-side fit, then a
// split along the shorter leftover side), records each picture in a slot
// (rectangle, texture coordinates shrunk by the inset, the picture's values)
// and keeps the sprite entries that use its slots.
//
// Ownership: pages are held by shared reference (the sprite atlas and the
// entries placed in them); they come from a pool of kPagePoolSlots with a
// heap fallback. A page holds its entries and an entry its page, so the atlas
// breaks that cycle with ReleaseSlotReferences when it lets a page go.
// The page owns its texture (created by CreateTexture, released with it).
//
// Bounds: Allocate fails, changing nothing, for a key already present, an
// empty free list or a rectangle that fits nowhere. Freed pictures are not
// merged back into the free list.
//
// Threads: main thread; the pool's slot bookkeeping has its own mutex.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "render/textures/GlTexture.h"

namespace hlx {

struct SpriteEntry;

struct AtlasRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const AtlasRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

struct AtlasSlot {
  int32_t inset = 0;
  std::vector<uint32_t> values;  // copied from the picture
  uint64_t serial = 0;
  AtlasRect rect;
  float u0 = 0.0f;
  float v0 = 0.0f;
  float du = 0.0f;
  float dv = 0.0f;
  int32_t a = 0;
  int32_t b = 0;
};

struct AtlasAllocation {
  bool ok = false;
  int32_t slot = -1;
  uint64_t serial = 0;
  AtlasRect rect;
};

class AtlasPage {
 public:
  static constexpr int32_t kSlotGrowth = 256;
  static constexpr int32_t kPagePoolSlots = 64;
  static constexpr int32_t kSmallPageLimit = 600000;
  static constexpr int32_t kLargePageLimit = 15000;
  static constexpr uint64_t kNoKey = ~uint64_t{0};  // key -1

  // A page of size x size with one free rectangle and 256 empty slots.
  AtlasPage(void* owner, int32_t size, int32_t id, bool small);
  ~AtlasPage();
  AtlasPage(const AtlasPage&) = delete;
  AtlasPage& operator=(const AtlasPage&) = delete;

  // From the page pool, or the heap when the pool is full.
  static SharedRef<AtlasPage> Make(void* owner, int32_t size, int32_t id, bool small);

  AtlasAllocation Allocate(uint64_t key, int32_t width, int32_t height);
  void ResizeSlots(int32_t count);
  void StoreSlot(uint64_t serial, const AtlasRect& rect, int32_t slot, const std::vector<uint32_t>& values,
                 int32_t inset, int32_t a, int32_t b);
  // The slot of a key, -1 when the page holds no picture under it.
  int32_t FindKey(uint64_t key) const;

  // The page texture: size x size RGBA8, one level. False when GL refused it.
  bool CreateTexture();
  // Uploads RGBA pixels (rows top to bottom) into the rectangle.
  void Upload(const AtlasRect& rect, const uint8_t* pixels);
  // Drops every slot's entry reference (the atlas lets the page go).
  void ReleaseSlotReferences();

  void* owner;
  int32_t size;
  int32_t freeArea;
  int32_t marker = -1;
  std::vector<AtlasRect> freeRects;
  std::map<uint64_t, AtlasRect> allocations;  // serial -> rectangle
  uint64_t serialCounter = 0;
  SharedRef<GlTexture2D> texture;
  int32_t id;
  std::vector<AtlasSlot> slots;
  std::vector<SharedRef<SpriteEntry>> slotReferences;  // parallel to slots
  struct KeySlot {
    uint64_t key;
    int32_t slot;
  };
  std::vector<KeySlot> keys;
  std::vector<uint32_t> freeSlots;  // stack; the top is handed out first
  int32_t textureSize;              // divides texel positions into texture coordinates
  bool small;
  int32_t limit;
};

}  // namespace hlx
