/*
 * Supplies font glyph sheets as textures that arrive later than the request. Find creates an empty
 * entry, Service fills entries that have no record, and ReleaseGpuObjects empties them again, so
 * the missing record is what drives both first loading and reloading. The frame object stays the
 * same throughout, so holders see a new texture through it and its changed flag.
 */
#include "text/SpriteGlyphSource.h"

#include <vector>

#include "cache/CacheManager.h"
#include "render/textures/GlTexture.h"
#include "text/SpriteFile.h"

namespace hlx {

std::shared_ptr<TextureRecord> MakeImageTextureRecord(const Image& image) {
  if (image.IsEmpty() || image.Width() <= 0 || image.Height() <= 0) return nullptr;
  auto texture = std::make_shared<GlTexture2D>();
  TextureDesc desc;
  desc.width = image.Width();
  desc.height = image.Height();
  desc.format = 7;  // RGBA8
  desc.levels = 1;
  const uint64_t bytes = uint64_t(image.Width()) * uint64_t(image.Height()) * 4;
  MipLevelData level{image.Pixels(), bytes, 0};
  if (!texture->AllocateLevels(desc, &level, bytes)) return nullptr;
  auto record = std::make_shared<TextureRecord>();
  record->texture = std::move(texture);
  // The one sub-image covers the full texture, from 0 to 1 on both axes.
  record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, image.Width(), image.Height(), 0});
  return record;
}

namespace {

// The images of sprite file `id`, false while it is not local or when it
// does not decode.
bool LoadSpriteImages(CacheManager* cache, const ArchiveInfo* sprites, int32_t id, std::vector<Image>& images,
                      bool& failed) {
  // A false result has two meanings: with failed false the file is not available yet and may be
  // tried again, with failed true it did not decode.
  failed = false;
  if (cache == nullptr || sprites == nullptr) return false;
  SharedByteArray file;
  if (!IsDone(cache->RequestFile(file, *sprites, id, 0, kPriorityLevels[1], true, false, false)) || !file) {
    return false;
  }
  ByteBuffer buffer;
  buffer.Resize(file->Capacity());
  buffer.SetPosition(0);
  buffer.WriteBytes(file->Data(), file->Capacity());
  buffer.SetPosition(0);
  if (!DecodeSpriteFile(images, buffer)) {
    failed = true;
    return false;
  }
  return true;
}

}  // namespace

std::shared_ptr<TextureFrame> SpriteGlyphSource::Find(int32_t fontId) {
  // Indexing adds the entry when the id is new, and that entry is what makes Service request the
  // sheet. Later calls return the same frame.
  Entry& entry = entries_[fontId];
  if (!entry.frame) entry.frame = std::make_shared<TextureFrame>();
  return entry.frame;
}

bool SpriteGlyphSource::Failed(int32_t fontId) const {
  auto it = entries_.find(fontId);
  return it != entries_.end() && it->second.failed;
}

void SpriteGlyphSource::ReleaseGpuObjects() {
  for (auto& [id, entry] : entries_) {
    if (!entry.frame || !entry.frame->record) continue;
    // The texture is released explicitly because others may still share the record, so dropping
    // this reference need not destroy it.
    if (entry.frame->record->texture) entry.frame->record->texture->Release();
    entry.frame->record.reset();
    entry.frame->changed = true;
  }
}

void SpriteGlyphSource::OnDeviceReset(int32_t phase) {
  // The sheets come back through Service, which finds them without texture.
  if (phase == 0) ReleaseGpuObjects();
}

void SpriteGlyphSource::Service() {
  if (!Registered()) Register();
  if (cache_ == nullptr || sprites_ == nullptr) return;
  for (auto& [id, entry] : entries_) {
    if (entry.failed || !entry.frame || entry.frame->record) continue;
    std::vector<Image> images;
    bool failed = false;
    if (!LoadSpriteImages(cache_, sprites_, id, images, failed)) {
      // An entry whose file is still pending keeps failed false and is tried again at the next
      // Service.
      entry.failed = failed;
      continue;
    }
    std::shared_ptr<TextureRecord> record;
    if (!images.empty()) record = MakeImageTextureRecord(images[0]);
    if (!record) {
      // A file without images, an empty first image or a refused upload also ends the attempts for
      // this id.
      entry.failed = true;
      continue;
    }
    entry.frame->record = std::move(record);
    entry.frame->changed = true;
  }
}

}  // namespace hlx
