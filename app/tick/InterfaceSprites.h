// InterfaceSprites: the sprite archive's images as the client's 2-D drawing
// finds them (interface sprites, the minimap's element symbols, overlay and
// loading-box sprites, head icons and the markup's sprite tags), all through
// one keyed GPU-object cache over one sprite cache.
//
// Find answers at once from the keyed cache; a sprite whose object is not
// there yet, or not uploaded, is remembered and answers Pending. Service
// (once per frame, before anything draws) decodes what was asked for once
// its file is local (into the sprite cache's table), builds its object in
// the keyed cache and uploads its frames, so the next frame finds it Ready.
// LoadSheet does that itself when the file is local (the sprite sets are
// asked for outside the frame's drawing too). A file that does not decode,
// or holds no image, answers Failed from then on.
//
// The keyed cache keeps at most KeyedGpuObjectCache::kBudget objects, least
// recently used out. As the drawer, this holds every object it handed out
// during a frame until the Service after the next frame that does not ask
// for it: an eviction in the middle of a frame never takes a texture that
// frame's batches still draw, and a screen of more sprites than the budget
// keeps drawing the ones it shows every frame. Images kept longer hold their
// texture themselves (the sheets' records, a SpriteImage's record).
//
// Ownership: owns the archive set wrapper, the sprite cache and the keyed
// cache; the cache manager and the archive record are the owner's. A
// SpriteImage pointer Find gives stays valid until a Service that follows a
// frame without the sprite, or, for a sprite with component uses (AddUse),
// for the client's lifetime.
// Main thread only (GL uploads).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>

#include "cache/ArchiveSet.h"
#include "render/atlas/SpriteCache.h"
#include "render/texman/KeyedGpuObjectCache.h"
#include "text/DefaultGraphicsSet.h"
#include "text/SpriteFile.h"

namespace hlx {

class CacheManager;

enum class SpriteImageStatus : uint8_t { Ready, Pending, Failed };

// The first image of a sprite: one texture whose single sub-image is the
// whole of it, and its margins (negative ones count as none) as trims.
struct SpriteImage {
  std::shared_ptr<TextureRecord> record;
  int32_t trims[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

class InterfaceSprites final : public SpriteSheetLoader {
 public:
  // Ids asked for and still waiting; past this many the waiting list is
  // dropped (what is still wanted is asked for again).
  static constexpr size_t kMaxWaiting = 2048;

  InterfaceSprites() = default;
  ~InterfaceSprites() override;
  InterfaceSprites(const InterfaceSprites&) = delete;
  InterfaceSprites& operator=(const InterfaceSprites&) = delete;

  // Makes the caches over the archive the first time one is given.
  void SetArchive(CacheManager* cache, const ArchiveInfo* sprites);
  void Service();

  // The first image of sprite `id`.
  SpriteImageStatus Find(int32_t id, const SpriteImage*& image);
  // Every image of sprite file `id`; empty while it is not ready.
  std::shared_ptr<SpriteSheet> LoadSheet(int32_t id) override;

  // One more use of sprite `id` by a component (the scripts' texture
  // references): counted only when the sprite is loaded (drawn, or its
  // object in the keyed cache); a sprite with uses stays held while no
  // frame draws it.
  void AddUse(int32_t id);
  int32_t UseCount(int32_t id) const;

  KeyedGpuObjectCache* Objects() { return objects_.get(); }
  SpriteCache* Source() { return source_.get(); }
  size_t Waiting() const { return waiting_.size(); }

 private:
  // The uploaded object of `id` (held by the drawer), or why there is none;
  // loadNow: decoded and uploaded in this call when the file is local.
  SpriteImageStatus Object(int32_t id, KeyedGpuObjectCache::ObjectRef& object, bool loadNow);
  // Decodes sprite `id` into the sprite cache, builds its object and
  // uploads it; false while the file is not local.
  bool Load(int32_t id);

  struct Held {
    KeyedGpuObjectCache::ObjectRef object;
    SpriteImage image;
    bool used = false;  // asked for since the last Service
  };

  std::unique_ptr<ArchiveSet> archives_;
  SpriteFormatDecoder decoder_;
  std::unique_ptr<SpriteCache> source_;
  std::unique_ptr<KeyedGpuObjectCache> objects_;
  std::set<int32_t> waiting_;
  std::unordered_map<int32_t, Held> held_;  // the drawer's holds, by id
  std::unordered_map<int32_t, int32_t> uses_;  // components' uses, by id
};

}  // namespace hlx
