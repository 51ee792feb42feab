/*
 * Keeps textures in a flat list searched from the front: Touch refreshes an entry or falls through
 * to Add, and DropIdle prunes by age. Find leaves the time alone, so lookups do not keep an entry.
 */
#include "lighting/blocks/ViewportMapCache.h"

#include <algorithm>
#include <chrono>

#include "render/texman/TextureManager.h"

namespace hlx {

int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         1000000;
}

// Does not look for an existing entry; calling it directly for a held id appends a duplicate.
void ViewportMapCache::Add(int32_t id, int64_t nowMs) {
  if (textures == nullptr || id < 0) return;
  const TextureManager::TextureRef& texture =
      textures->GetHALTexture(kTexture2D, static_cast<uint32_t>(id), textureFlags, 1, false);
  if (!texture) return;
  entries.push_back(Entry{id, texture, nowMs});
}

void ViewportMapCache::Touch(int32_t id, int64_t nowMs) {
  if (id < 0) return;
  for (Entry& entry : entries) {
    if (entry.id == id) {
      entry.lastUseMs = nowMs;
      return;
    }
  }
  Add(id, nowMs);
}

void ViewportMapCache::DropIdle(int64_t nowMs) {
  // An entry exactly 10000 ms old stays, one of 10001 goes.
  std::erase_if(entries, [nowMs](const Entry& entry) { return nowMs - entry.lastUseMs > kIdleMs; });
}

GlTexture* ViewportMapCache::Find(int32_t id) const {
  for (const Entry& entry : entries) {
    if (entry.id == id) return entry.texture.get();
  }
  return nullptr;
}

}  // namespace hlx
