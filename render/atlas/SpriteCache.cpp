/*
 * Turns sprite files into sets of frames, each frame with its texels and, given an atlas, a
 * picture placed through SpriteAtlas::Create. Get loads and decodes, sharing sets through the id
 * table when asked; Resolve goes round the table and keeps the set in the caller's reference. A
 * device release or reset empties the registered references, and Resolve loads nothing more until
 * SetEnabled(true).
 */
#include "render/atlas/SpriteCache.h"

namespace hlx {

SpriteCache::SpriteCache(SpriteAtlas* atlas, ArchiveSet* archives, const ArchiveInfo* spriteArchive,
                         SpriteFileDecoder* decoder)
    : DeviceResource(1), atlas_(atlas), archives_(archives), spriteArchive_(spriteArchive), decoder_(decoder) {
  // The list holds addresses inside this object, so the fixed references are dropped with the
  // callers' own on a device release.
  for (SpriteRef& ref : fixed_) registered_.push_back(&ref);
}

SpriteCache::~SpriteCache() = default;

SharedRef<SpriteFrames> SpriteCache::Lookup(int32_t id) {
  auto it = idTable_.Find(id);
  return it == idTable_.end() ? SharedRef<SpriteFrames>() : it->value;
}

SharedRef<SpriteFrames> SpriteCache::Get(int32_t id, bool useTable) {
  if (useTable) {
    SharedRef<SpriteFrames> held = Lookup(id);
    if (held) return held;
  }
  if (id == -1 || archives_ == nullptr || spriteArchive_ == nullptr || decoder_ == nullptr) {
    return SharedRef<SpriteFrames>();
  }
  SharedByteArray file;
  if (!IsDone(archives_->RequestFile(file, *spriteArchive_, id, kPriorityLevels[0], false, false)) || !file) {
    return SharedRef<SpriteFrames>();
  }
  file->SetPosition(0);
  std::vector<SpriteFileFrame> decoded;
  SharedRef<SpriteFrames> frames = MakeShared<SpriteFrames>();
  if (!decoder_->Decode(*file, decoded)) {
    // Remembered as a set without frames: the file will not decode next time either.
    if (!useTable) return SharedRef<SpriteFrames>();
    Store(id, frames);
    return frames;
  }
  frames->frames.resize(decoded.size());
  for (size_t i = 0; i < decoded.size(); ++i) {
    SpriteFileFrame& source = decoded[i];
    SpriteFrameTexture& entry = frames->frames[i];
    entry.width = source.width;
    entry.height = source.height;
    for (int k = 0; k < 4; ++k) entry.header[k] = source.header[k];
    // Size and header are already set, so a skipped frame keeps its index in the set.
    if (source.width <= 0 || source.height <= 0) continue;
    // A frame whose pixels do not cover its size keeps no texels and no texture.
    if (source.pixels.size() < static_cast<uint64_t>(source.width) * static_cast<uint64_t>(source.height)) continue;
    if (atlas_ != nullptr) {
      entry.texture = atlas_->Create(reinterpret_cast<const uint8_t*>(source.pixels.data()), source.width,
                                     source.height, 0, source.header, SharedRef<AtlasPage>());
    }
    // Moved only after Create has copied the texels into its own image.
    entry.pixels = std::move(source.pixels);
  }
  if (useTable) Store(id, frames);
  return frames;
}

void SpriteCache::Store(int32_t id, const SharedRef<SpriteFrames>& frames) {
  // Replacing an id already present never empties the table; a new id at 2048 sets leaves just
  // itself.
  if (idTable_.Size() >= kMaxTableSprites && idTable_.Find(id) == idTable_.end()) idTable_.Clear();
  idTable_.FindOrInsert(id).node->value = frames;
}

SharedRef<SpriteFrames> SpriteCache::Resolve(SpriteRef& ref) {
  if (ref.frames) return ref.frames;
  if (!enabled_) return SharedRef<SpriteFrames>();
  // An empty result is not remembered, so the next call tries the load again.
  ref.frames = Get(ref.id, false);
  return ref.frames;
}

void SpriteCache::DropRegisteredFrames() {
  for (SpriteRef* ref : registered_) {
    if (!ref->frames) continue;
    // The textures are cleared inside the shared set, so other holders of it lose them too but
    // keep sizes and texels.
    for (SpriteFrameTexture& frame : ref->frames->frames) frame.texture.Reset();
    ref->frames.Reset();
  }
  enabled_ = false;
}

}  // namespace hlx
