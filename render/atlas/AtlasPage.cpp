/*
 * Cuts a square page into rectangles and ties each one to a serial, a key and a slot. Allocate
 * only reserves the space and a slot number; StoreSlot then fills that slot's record and Upload
 * writes the pixels, both from a rectangle passed in. Upload has no effect until CreateTexture has
 * succeeded.
 */
#include "render/atlas/AtlasPage.h"

#include "core/memory/FixedPool.h"
#include "render/atlas/SpriteAtlas.h"

namespace hlx {

using AtlasPagePool = FixedPool<AtlasPage, AtlasPage::kPagePoolSlots>;

AtlasPage::AtlasPage(void* pageOwner, int32_t pageSize, int32_t pageId, bool smallPage)
    : owner(pageOwner),
      size(pageSize),
      freeArea(pageSize * pageSize),
      id(pageId),
      textureSize(pageSize),
      small(smallPage),
      limit(smallPage ? kSmallPageLimit : kLargePageLimit) {
  freeRects.push_back(AtlasRect{0, 0, pageSize, pageSize});
  ResizeSlots(kSlotGrowth);
  // Pushed in descending order so that slot 0 ends on top of the stack and is handed out first.
  for (int32_t i = kSlotGrowth - 1; i >= 0; --i) freeSlots.push_back(static_cast<uint32_t>(i));
}

AtlasPage::~AtlasPage() = default;

SharedRef<AtlasPage> AtlasPage::Make(void* pageOwner, int32_t pageSize, int32_t pageId, bool smallPage) {
  return AtlasPagePool::Acquire(pageOwner, pageSize, pageId, smallPage);
}

int32_t AtlasPage::FindKey(uint64_t key) const {
  for (const KeySlot& record : keys) {
    if (record.key == key && record.slot != -1) return record.slot;
  }
  return -1;
}

AtlasAllocation AtlasPage::Allocate(uint64_t key, int32_t w, int32_t h) {
  AtlasAllocation result;
  // kNoKey skips the duplicate test, so several pictures may be placed under it.
  if (key != kNoKey && FindKey(key) != -1) return result;
  if (freeRects.empty() || w <= 0 || h <= 0) return result;
  // An exact fit wins at once; else the best short-side fit, the first on a tie.
  size_t chosen = freeRects.size();
  int32_t best = 0;
  for (size_t i = 0; i < freeRects.size(); ++i) {
    const AtlasRect& r = freeRects[i];
    // Score alone can't tell an exact fit: for a 64x64 request a 64x128 rectangle also scores 0,
    // and would win if it came first.
    if (r.width == w && r.height == h) {
      chosen = i;
      break;
    }
    if (r.width < w || r.height < h) continue;
    const int32_t shortSide = r.width - w < r.height - h ? r.width - w : r.height - h;
    if (chosen == freeRects.size() || shortSide < best) {
      chosen = i;
      best = shortSide;
    }
  }
  if (chosen == freeRects.size()) return result;
  const AtlasRect r = freeRects[chosen];
  freeRects.erase(freeRects.begin() + static_cast<std::ptrdiff_t>(chosen));
  const int32_t dw = r.width - w;
  const int32_t dh = r.height - h;
  // The larger leftover side gets the full-length strip. Placing 100x60 in a free 256x256 leaves
  // dw 156 and dh 196, so the right strip is 156x60 and the bottom one 256x196; the pieces never
  // overlap.
  if (dw >= 1) freeRects.push_back(AtlasRect{r.x + w, r.y, dw, dh > dw ? h : r.height});
  if (dh >= 1) freeRects.push_back(AtlasRect{r.x, r.y + h, dh > dw ? r.width : w, dh});
  result.serial = ++serialCounter;
  result.rect = AtlasRect{r.x, r.y, w, h};
  allocations[result.serial] = result.rect;
  freeArea -= w * h;
  // Each success takes one slot and adds one key, so once the stack is empty keys.size() is the
  // number of slots so far. The first growth starts at 256 and adds slots 256 to 511, with 256 on
  // top.
  if (freeSlots.empty()) {
    const auto first = static_cast<int32_t>(keys.size());
    ResizeSlots(first + kSlotGrowth);
    for (int32_t i = first + kSlotGrowth - 1; i >= first; --i) freeSlots.push_back(static_cast<uint32_t>(i));
  }
  result.slot = static_cast<int32_t>(freeSlots.back());
  freeSlots.pop_back();
  keys.push_back(KeySlot{key, result.slot});
  result.ok = true;
  return result;
}

// Both vectors must change together, since one index addresses a slot and its reference.
void AtlasPage::ResizeSlots(int32_t count) {
  slots.resize(static_cast<size_t>(count));
  slotReferences.resize(static_cast<size_t>(count));
}

// A slot out of range, such as the -1 of a failed allocation, is ignored. The inset comes off both
// sides: on a 256 page, x 64, width 32 and inset 2 give u0 = 66/256 and du = 28/256.
void AtlasPage::StoreSlot(uint64_t serial, const AtlasRect& rect, int32_t slot, const std::vector<uint32_t>& values,
                          int32_t inset, int32_t a, int32_t b) {
  if (slot < 0 || static_cast<size_t>(slot) >= slots.size()) return;
  AtlasSlot& record = slots[static_cast<size_t>(slot)];
  const float s = static_cast<float>(textureSize);
  record.inset = inset;
  record.values = values;
  record.serial = serial;
  record.rect = rect;
  record.u0 = static_cast<float>(rect.x + inset) / s;
  record.v0 = static_cast<float>(rect.y + inset) / s;
  record.du = static_cast<float>(rect.x + rect.width - inset) / s - record.u0;
  record.dv = static_cast<float>(rect.y + rect.height - inset) / s - record.v0;
  record.a = a;
  record.b = b;
}

bool AtlasPage::CreateTexture() {
  texture = MakeShared<GlTexture2D>();
  return texture && texture->CreateRgba8(size, size);
}

void AtlasPage::Upload(const AtlasRect& rect, const uint8_t* pixels) {
  if (!texture || texture->name == 0 || pixels == nullptr) return;
  texture->UpdateRegion(0, rect.x, rect.y, rect.width, rect.height, 7, pixels);
}

// Empties the references but keeps the vector's length, so it stays parallel to slots.
void AtlasPage::ReleaseSlotReferences() {
  for (SharedRef<SpriteEntry>& ref : slotReferences) ref.Reset();
}

}  // namespace hlx
