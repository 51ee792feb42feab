#include "app/tick/InterfaceSprites.h"

#include <algorithm>
#include <iterator>

#include "cache/CacheManager.h"

namespace hlx {

InterfaceSprites::~InterfaceSprites() {
  // The objects go before the frames they were built from.
  held_.clear();
  objects_.reset();
  source_.reset();
}

void InterfaceSprites::SetArchive(CacheManager* cache, const ArchiveInfo* sprites) {
  if (objects_ || cache == nullptr || sprites == nullptr) return;
  archives_ = std::make_unique<ArchiveSet>(*cache);
  source_ = std::make_unique<SpriteCache>(nullptr, archives_.get(), sprites, &decoder_);
  objects_ = std::make_unique<KeyedGpuObjectCache>(this, archives_.get(), sprites, source_.get());
}

SpriteImageStatus InterfaceSprites::Object(int32_t id, KeyedGpuObjectCache::ObjectRef& object, bool loadNow) {
  if (id < 0) return SpriteImageStatus::Failed;
  auto held = held_.find(id);
  if (held != held_.end()) {
    // Drawn last frame: the hold keeps it even when the cache let it go; a
    // device reset took its textures, so it is looked up afresh.
    if (held->second.object->Uploaded()) {
      // Still in the cache: the use moves it to the front there too.
      if (objects_ && objects_->Contains(KeyedGpuObjectCache::Key(id, nullptr))) {
        objects_->Get(id, SharedRef<SpriteVariant>());
      }
      held->second.used = true;
      object = held->second.object;
      return SpriteImageStatus::Ready;
    }
    held_.erase(held);
  }
  if (!objects_) return SpriteImageStatus::Pending;
  if (loadNow) Load(id);
  const KeyedGpuObjectCache::ObjectRef& found = objects_->Get(id, SharedRef<SpriteVariant>());
  if (found && found->Empty()) return SpriteImageStatus::Failed;
  if (!found || !found->Uploaded()) {
    if (waiting_.size() >= kMaxWaiting) waiting_.clear();
    waiting_.insert(id);
    return SpriteImageStatus::Pending;
  }
  object = found;
  Held& entry = held_[id];
  entry.object = found;
  entry.used = true;
  return SpriteImageStatus::Ready;
}

SpriteImageStatus InterfaceSprites::Find(int32_t id, const SpriteImage*& image) {
  image = nullptr;
  KeyedGpuObjectCache::ObjectRef object;
  const SpriteImageStatus status = Object(id, object, false);
  if (status != SpriteImageStatus::Ready) return status;
  Held& held = held_[id];
  if (!held.image.record || held.image.record->texture != object->texture) {
    auto record = std::make_shared<TextureRecord>();
    record->texture = object->texture;
    record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, object->width, object->height, 0});
    held.image.record = std::move(record);
    const uint32_t* header = object->frames->frames[0].header;
    // An image placed partly outside its frame has no transparent border
    // there: a negative margin counts as none.
    for (int i = 0; i < 4; ++i) held.image.trims[i] = std::max(0, static_cast<int32_t>(header[i]));
  }
  image = &held.image;
  return SpriteImageStatus::Ready;
}

std::shared_ptr<SpriteSheet> InterfaceSprites::LoadSheet(int32_t id) {
  KeyedGpuObjectCache::ObjectRef object;
  if (Object(id, object, true) != SpriteImageStatus::Ready) return nullptr;
  auto sheet = std::make_shared<SpriteSheet>();
  const std::vector<SpriteFrameTexture>& frames = object->frames->frames;
  for (size_t i = 0; i < frames.size(); ++i) {
    InlineImage entry;
    entry.width = frames[i].width;
    entry.height = frames[i].height;
    entry.handle = std::make_shared<TextureFrame>();
    if (i < object->textures.size() && object->textures[i]) {
      // The record holds the texture: the sheet outlives the object's place in the cache.
      auto record = std::make_shared<TextureRecord>();
      record->texture = object->textures[i];
      record->subImages.push_back(SubImage{0.0f, 0.0f, 1.0f, 1.0f, entry.width, entry.height, 0});
      entry.handle->record = std::move(record);
    }
    sheet->images.push_back(std::move(entry));
  }
  return sheet;
}

void InterfaceSprites::AddUse(int32_t id) {
  if (id < 0) return;
  const bool loaded =
      held_.count(id) != 0 || (objects_ && objects_->Contains(KeyedGpuObjectCache::Key(id, nullptr)));
  if (!loaded) return;
  ++uses_[id];
  // The hold keeps the object through the keyed cache's evictions.
  KeyedGpuObjectCache::ObjectRef object;
  Object(id, object, false);
}

int32_t InterfaceSprites::UseCount(int32_t id) const {
  auto found = uses_.find(id);
  return found != uses_.end() ? found->second : 0;
}

void InterfaceSprites::Service() {
  // Last frame's batches are drawn: what it did not draw may go now, unless
  // a component uses it.
  for (auto it = held_.begin(); it != held_.end();) {
    if (!it->second.used && uses_.count(it->first) == 0) {
      it = held_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
  if (!objects_) return;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // A file still on its way keeps the id waiting.
    it = Load(*it) ? waiting_.erase(it) : std::next(it);
  }
}

bool InterfaceSprites::Load(int32_t id) {
  // Decoded into the table once the file is local.
  if (!source_->Get(id, true)) return false;
  const KeyedGpuObjectCache::ObjectRef& object = objects_->Get(id, SharedRef<SpriteVariant>());
  if (object && !object->Empty()) object->Upload();
  return true;
}

}  // namespace hlx
