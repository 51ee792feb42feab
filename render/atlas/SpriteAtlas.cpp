/*
 * Finds sprites by key among the placed pages and the pending entries, and places new pictures
 * into pages. Find searches first, then makes an entry and tries LoadSprite at once; an entry
 * whose file has not arrived joins pending_, and ServicePending tries it again. LoadSprite and
 * Create both end in AddImageToAtlas, which gets a rectangle from FindPageWithRoom, uploads the
 * texels and ties entry and page to each other. Reset runs the path backwards: archive sprites
 * lose their page and return to pending_, so holders of an entry see it placed again later.
 */
#include "render/atlas/SpriteAtlas.h"

#include <algorithm>

#include "core/memory/FixedPool.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

using SpriteEntryPool = FixedPool<SpriteEntry, SpriteAtlas::kEntryPoolSlots>;

// The sign test matters because small negative keys have bit 17 set in two's complement: -2 would
// pass the bit test alone, yet run-time pictures from Create belong on the large pages.
bool SmallClass(int64_t key) { return key >= 0 && (key & SpriteAtlas::kRenderedBit) != 0; }

}  // namespace

SpriteAtlas::~SpriteAtlas() { ReleasePages(); }

// Pages, pending entries and the key counter stay as they are; the pointers are kept, not owned.
void SpriteAtlas::Configure(TextureManager* owner, ArchiveSet* archives, const ArchiveInfo* spriteArchive,
                            EncodedImageDecoder* decoder, int64_t nowNanoseconds) {
  owner_ = owner;
  archives_ = archives;
  spriteArchive_ = spriteArchive;
  decoder_ = decoder;
  refreshDeadline_ = nowNanoseconds + kRefreshNanoseconds;
}

// Repeats count: a key named twice in one list and once in another gives 3.
int32_t SpriteAtlas::KeepCount(int64_t key) const {
  int32_t count = 0;
  for (const auto& list : keepLists_) {
    count += static_cast<int32_t>(std::count(list.second.begin(), list.second.end(), static_cast<uint64_t>(key)));
  }
  return count;
}

SharedRef<SpriteEntry> SpriteAtlas::NewSpriteEntry(const SharedRef<AtlasPage>& hintPage, int64_t key, int32_t slot) {
  SharedRef<SpriteEntry> entry = SpriteEntryPool::Acquire();
  entry->key = key;
  entry->page = hintPage;
  entry->pageId = -1;
  // With a hint the entry counts as placed while its slot may still be -1, so code that needs a
  // real placement tests the slot as well.
  if (hintPage) {
    entry->pageId = hintPage->id;
    entry->placed = 1;
  }
  entry->slot = slot;
  entry->useCount = 0;
  return entry;
}

SharedRef<SpriteEntry> SpriteAtlas::Find(int64_t key, const SharedRef<AtlasPage>& hintPage) {
  const bool small = SmallClass(key);
  if (key != -1) {
    for (const SharedRef<AtlasPage>& page : pages_) {
      // A hint page limits the search to that page; without one, pages of the key's size class are
      // searched.
      const bool searched = hintPage ? page == hintPage : page->small == small;
      if (!searched) continue;
      const int32_t slot = page->FindKey(static_cast<uint64_t>(key));
      if (slot != -1) return page->slotReferences[static_cast<size_t>(slot)];
    }
  }
  // The hint is part of the match, so one key wanted on two different pages waits as two entries.
  for (const SharedRef<SpriteEntry>& entry : pending_) {
    if (entry->key == key && entry->page == hintPage) return entry;
  }
  // A rendered picture has no archive file to load, so a miss is answered with an empty reference
  // and nothing is queued.
  if (key >= 0 && (key & kRenderedBit) != 0) return SharedRef<SpriteEntry>();
  SharedRef<SpriteEntry> entry = NewSpriteEntry(hintPage, key, -1);
  entry->useCount += KeepCount(key);
  LoadSprite(entry, hintPage);
  if ((!entry->page || entry->slot == -1 || entry->key == -1) && entry->rejected == 0) pending_.push_back(entry);
  return entry;
}

void SpriteAtlas::LoadSprite(const SharedRef<SpriteEntry>& entry, const SharedRef<AtlasPage>& hintPage) {
  if (archives_ == nullptr || spriteArchive_ == nullptr || entry->key < 0) return;
  SharedByteArray file;
  // The low 16 bits pick the file, so keys that differ in outline or shadow share it: 5 and 5 + (1
  // << 19) both request group 5 but are placed separately.
  const AssetStatus& status = archives_->RequestFile(file, *spriteArchive_, static_cast<int32_t>(entry->key & 0xFFFF),
                                                     kPriorityLevels[0], false, wait_ != 0);
  // Returning with the entry unchanged keeps it eligible for the pending list and a later try.
  if (!IsDone(status) || !file) return;
  file->SetPosition(0);
  Image picture;
  if (decoder_ == nullptr || !decoder_->Decode(*file, picture) || picture.IsEmpty()) {
    // A file that does not decode never will: it is not asked for again.
    entry->rejected = 1;
    return;
  }
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  Image bordered;
  Image::Convert(bordered, picture, false);
  const std::vector<uint32_t> values = {static_cast<uint32_t>(picture.marginLeft),
                                        static_cast<uint32_t>(picture.marginTop),
                                        static_cast<uint32_t>(picture.marginRight),
                                        static_cast<uint32_t>(picture.marginBottom)};
  // The bordered image decides the room taken on the page, while w and h record the size before
  // conversion. A failed placement is final for this entry.
  if (!AddImageToAtlas(entry, bordered, 1, w, h, values, hintPage)) entry->rejected = 1;
}

SharedRef<SpriteEntry> SpriteAtlas::Create(const uint8_t* pixels, int32_t width, int32_t height, int32_t inset,
                                           const uint32_t placementRecord[4], const SharedRef<AtlasPage>& hintPage) {
  if (owner_ == nullptr || width <= 0 || height <= 0) return SharedRef<SpriteEntry>();
  Image image;
  if (!image.Resize(width, height)) return SharedRef<SpriteEntry>();
  if (pixels != nullptr) std::memcpy(image.Pixels(), pixels, image.ByteSize());
  // The complement turns counter 1 into key -2 and 2 into -3, so -1 stays free to mean no key.
  const int64_t key = ~static_cast<int64_t>(runtimeKeyCounter_);
  ++runtimeKeyCounter_;
  SharedRef<SpriteEntry> entry = NewSpriteEntry(SharedRef<AtlasPage>(), key, -1);
  std::vector<uint32_t> values;
  if (placementRecord != nullptr) values.assign(placementRecord, placementRecord + 4);
  if (!AddImageToAtlas(entry, image, inset, width, height, values, hintPage)) return SharedRef<SpriteEntry>();
  return entry;
}

int32_t SpriteAtlas::SideForClass(bool small) {
  int32_t side = small ? kSmallPageSide : kLargePageSide;
  RenderDevice* device = RenderDevice::Get();
  if (device != nullptr) {
    if (!small && device->memory.videoMemoryClass == 0) side = kLowMemoryPageSide;
    // The device limit applies last and to both classes: with a limit of 1024, small and large
    // pages are both 1024 wide.
    const int32_t maxSize = device->capabilities.maxTextureSize;
    if (maxSize > 0 && side > maxSize) side = maxSize;
  }
  return side;
}

// First fit over the qualifying pages. When a hint page is full, the picture goes to a new page,
// not to another existing one.
SharedRef<AtlasPage> SpriteAtlas::FindPageWithRoom(int64_t key, int32_t width, int32_t height,
                                                   const SharedRef<AtlasPage>& hintPage, AtlasAllocation& allocation) {
  const bool small = SmallClass(key);
  const auto pageKey = static_cast<uint64_t>(key);
  for (const SharedRef<AtlasPage>& page : pages_) {
    const bool qualifies = hintPage ? page == hintPage : page->small == small;
    if (!qualifies) continue;
    allocation = page->Allocate(pageKey, width, height);
    if (allocation.ok) return page;
  }
  // A picture no page of its class can hold would make a new page on every try.
  const int32_t side = SideForClass(small);
  // Checked before a page is made: a 1600 x 100 picture of the small class is refused at side
  // 1536.
  if (width > side || height > side) return SharedRef<AtlasPage>();
  SharedRef<AtlasPage> page = AtlasPage::Make(owner_, side, pageCounter_++, small);
  page->CreateTexture();
  pages_.push_back(page);
  allocation = page->Allocate(pageKey, width, height);
  return allocation.ok ? page : SharedRef<AtlasPage>();
}

bool SpriteAtlas::AddImageToAtlas(const SharedRef<SpriteEntry>& entry, const Image& image, int32_t inset, int32_t a,
                                  int32_t b, const std::vector<uint32_t>& values,
                                  const SharedRef<AtlasPage>& hintPage) {
  AtlasAllocation allocation;
  SharedRef<AtlasPage> page = FindPageWithRoom(entry->key, image.Width(), image.Height(), hintPage, allocation);
  // The entry is first written below this point, so a failure leaves it as it was.
  if (!page) return false;
  page->Upload(allocation.rect, image.Pixels());
  page->StoreSlot(allocation.serial, allocation.rect, allocation.slot, values, inset, a, b);
  entry->page = page;
  entry->slot = allocation.slot;
  entry->pageId = page->id;
  entry->placed = 1;
  page->slotReferences[static_cast<size_t>(allocation.slot)] = entry;
  return true;
}

void SpriteAtlas::ServicePending() {
  for (size_t i = 0; i < pending_.size();) {
    SharedRef<SpriteEntry> entry = pending_[i];
    // With no other holder and no keep list naming the key when Find made the entry, nobody would
    // see the result of loading it.
    bool drop = entry.UseCount() == 2 && entry->useCount <= 0;  // the list and this local copy
    if (!drop) {
      // A copy, because placing the sprite assigns entry->page while the hint is passed by
      // reference.
      const SharedRef<AtlasPage> hint = entry->page;
      LoadSprite(entry, hint);
      drop = (entry->page && entry->slot != -1 && entry->key != -1) || entry->rejected != 0;
    }
    if (drop) {
      // The next entry moves into index i, so i does not advance.
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void SpriteAtlas::ReleasePages() {
  // Must precede the clear: page and entry refer to each other, and dropping pages_ alone would
  // leave both alive.
  for (SharedRef<AtlasPage>& page : pages_) page->ReleaseSlotReferences();
  pages_.clear();
}

void SpriteAtlas::Reset() {
  // Archive sprites go back to pending, grouped by their picture's area.
  std::vector<std::pair<int64_t, SharedRef<SpriteEntry>>> again;
  for (const SharedRef<AtlasPage>& page : pages_) {
    for (size_t slot = 0; slot < page->slotReferences.size(); ++slot) {
      const SharedRef<SpriteEntry>& entry = page->slotReferences[slot];
      // Run-time and rendered pictures cannot be loaded again from the archive, so they are not
      // queued.
      if (!entry || entry->key < 0 || (entry->key & kRenderedBit) != 0) continue;
      const AtlasRect& rect = page->slots[slot].rect;
      again.emplace_back(int64_t{rect.width} * rect.height, entry);
    }
  }
  // The entries in `again` are already held by reference here, so they survive losing their slots.
  ReleasePages();
  pageCounter_ = 0;
  // Smallest area first, 32 x 32 (1024) before 64 x 64 (4096); equal areas keep their page and
  // slot order.
  std::stable_sort(again.begin(), again.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (auto& item : again) {
    SpriteEntry& entry = *item.second;
    // Clearing the page also clears the hint ServicePending passes on, so the sprite may land on
    // any page of its class.
    entry.page.Reset();
    entry.pageId = -1;
    entry.slot = -1;
    entry.placed = 0;
    pending_.push_back(item.second);
  }
}

}  // namespace hlx
