// ViewportMapCache: the GPU textures of the viewport maps drawn recently,
// kept by the view's viewport-map feature block. A draw that shows a
// viewport map touches its entry; a missing entry is made from the texture
// manager's texture of that id, and an id whose texture is not there yet
// gets no entry, so the next draw asks again. The view drops entries unused
// for ten seconds once per frame.
//
// Ownership: the cache shares its textures with the texture manager (the
// reference keeps a texture alive after the manager's cache let it go); the
// manager is borrowed and set by whoever owns it (null: no texture is ever
// found). Times are steady-clock milliseconds. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class GlTexture;
class TextureManager;

class ViewportMapCache {
 public:
  static constexpr int64_t kIdleMs = 10000;

  struct Entry {
    int32_t id = -1;
    SharedRef<GlTexture> texture;
    int64_t lastUseMs = 0;
  };

  // Appends the entry of an id when the texture manager has its texture.
  void Add(int32_t id, int64_t nowMs);
  // A draw showed viewport map `id` (0 or more): the first entry of that id
  // is marked used at nowMs, or one is added.
  void Touch(int32_t id, int64_t nowMs);
  // Entries whose last use is more than kIdleMs before nowMs go.
  void DropIdle(int64_t nowMs);
  // The texture of an id; null without an entry.
  GlTexture* Find(int32_t id) const;

  TextureManager* textures = nullptr;  // borrowed
  uint32_t textureFlags = 0;
  std::vector<Entry> entries;
};

// The steady clock in milliseconds.
int64_t SteadyMilliseconds();

}  // namespace hlx
