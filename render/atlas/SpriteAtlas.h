// SpriteAtlas: the 2-D sprites of the interface packed into atlas pages and
// found by a 64-bit sprite key. A missing sprite of the sprite archive is
// loaded and placed into a page with room (a new page when none has any);
// pictures made at run time get negative keys of their own (-2, -3, ...).
// Sprites that are wanted but not placed yet wait in the pending list, which
// the texture manager's per-frame update services.
//
// Sprite key bits: 0-15 the group in the sprite archive, 17 a picture made
// at run time (1536-texel pages, never loaded), 18 a caller flag, 19-20 the
// outline mode, 21-44 the shadow colour. Outline and shadow are part of the
// key only: the placed picture is the decoded one with its clamped border.
//
// Ownership: the atlas holds its pages and its pending entries; pages hold
// the entries placed in them and entries their page, a cycle the atlas
// breaks when it releases its pages (Reset and destruction). Entries come
// from a pool of kEntryPoolSlots with a heap fallback. The archive set, the
// sprite archive record and the image decoder are the owner's.
//
// Bounds: a picture larger than its page class can never be placed; it is
// refused without making a page and leaves the pending list.
//
// Threads: main thread; the entry and page pools lock their own bookkeeping.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "cache/ArchiveSet.h"
#include "core/containers/SharedRef.h"
#include "core/image/Image.h"
#include "render/atlas/AtlasPage.h"
#include "render/texfiles/TextureFile.h"

namespace hlx {

class TextureManager;

struct SpriteEntry {
  int64_t key = 0;
  SharedRef<AtlasPage> page;  // empty while unplaced
  int32_t pageId = -1;
  int32_t slot = -1;
  int32_t useCount = 0;  // how many keep lists name the key
  uint8_t placed = 0;
  uint8_t rejected = 0;  // the picture can never fit a page
};

class SpriteAtlas {
 public:
  static constexpr int32_t kEntryPoolSlots = 4096;
  static constexpr int64_t kRenderedBit = int64_t{1} << 17;
  static constexpr int32_t kSmallPageSide = 1536;
  static constexpr int32_t kLargePageSide = 4096;
  static constexpr int32_t kLowMemoryPageSide = 2048;
  static constexpr int64_t kRefreshNanoseconds = 300ll * 1000000000ll;

  SpriteAtlas() = default;
  ~SpriteAtlas();
  SpriteAtlas(const SpriteAtlas&) = delete;
  SpriteAtlas& operator=(const SpriteAtlas&) = delete;

  // Set when the renderer is built or reconfigured.
  void Configure(TextureManager* owner, ArchiveSet* archives, const ArchiveInfo* spriteArchive,
                 EncodedImageDecoder* decoder, int64_t nowNanoseconds);

  SharedRef<SpriteEntry> Find(int64_t key, const SharedRef<AtlasPage>& hintPage);
  // A picture of width x height RGBA texels (null pixels: transparent) under
  // a new negative key; empty while the atlas has no owner or when the
  // picture fits no page.
  SharedRef<SpriteEntry> Create(const uint8_t* pixels, int32_t width, int32_t height, int32_t inset,
                                const uint32_t placementRecord[4], const SharedRef<AtlasPage>& hintPage);
  void LoadSprite(const SharedRef<SpriteEntry>& entry, const SharedRef<AtlasPage>& hintPage);
  static SharedRef<SpriteEntry> NewSpriteEntry(const SharedRef<AtlasPage>& hintPage, int64_t key, int32_t slot);
  // A page with room and the rectangle in it; an empty page when the picture
  // is larger than its class allows.
  SharedRef<AtlasPage> FindPageWithRoom(int64_t key, int32_t width, int32_t height,
                                        const SharedRef<AtlasPage>& hintPage, AtlasAllocation& allocation);
  // Places a picture: finds the page, uploads the texels, fills the slot and
  // records the page in the entry. False when no page can take it.
  bool AddImageToAtlas(const SharedRef<SpriteEntry>& entry, const Image& image, int32_t inset, int32_t a,
                       int32_t b, const std::vector<uint32_t>& values, const SharedRef<AtlasPage>& hintPage);

  // Once per frame (texture manager): drops unwanted pending entries, loads the rest.
  void ServicePending();
  // Renderer reset: releases every page and puts the archive sprites back among the pending entries.
  void Reset();

  void SetKeepList(int32_t ownerId, std::vector<uint64_t> keys) { keepLists_[ownerId] = std::move(keys); }

  const std::vector<SharedRef<AtlasPage>>& Pages() const { return pages_; }
  const std::vector<SharedRef<SpriteEntry>>& Pending() const { return pending_; }
  int32_t PageCounter() const { return pageCounter_; }
  int64_t RefreshDeadline() const { return refreshDeadline_; }
  void SetWait(bool wait) { wait_ = wait ? 1 : 0; }

 private:
  int32_t KeepCount(int64_t key) const;
  static int32_t SideForClass(bool small);
  void ReleasePages();

  int64_t refreshDeadline_ = 0;
  TextureManager* owner_ = nullptr;
  ArchiveSet* archives_ = nullptr;
  const ArchiveInfo* spriteArchive_ = nullptr;
  EncodedImageDecoder* decoder_ = nullptr;
  int32_t pageCounter_ = 0;
  std::vector<SharedRef<AtlasPage>> pages_;
  std::vector<SharedRef<SpriteEntry>> pending_;
  int32_t runtimeKeyCounter_ = 1;
  std::map<int32_t, std::vector<uint64_t>> keepLists_;
  uint8_t wait_ = 1;
};

}  // namespace hlx
