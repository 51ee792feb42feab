/*
 * Keeps the sheets of the numbered default slots and of sprite sets by id, loading them on demand,
 * and resolves fonts for handles. Refresh comes first: it fills the slot ids, publishes the markup
 * image table and raises the ready flag, without which Sheet returns just what is already loaded.
 * Reset drops the sheets but leaves the slot ids, so another Refresh brings the set back.
 */
#include "text/DefaultGraphicsSet.h"

namespace hlx {

DefaultGraphicsSet::DefaultGraphicsSet(SpriteSheetLoader& loader) : DeviceResource(1), loader_(loader) {}

DefaultGraphicsSet::~DefaultGraphicsSet() {
  const std::shared_ptr<SpriteSheet>& sheet = slots_[kMarkupImageSlot].sheet;
  std::vector<InlineImage>& table = InlineImageList();
  // The table is emptied only while its size and each handle still match this set's sheet.
  if (!sheet || sheet->images.empty() || table.size() != sheet->images.size()) return;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].handle != sheet->images[i].handle) return;  // another set's table since
  }
  std::vector<InlineImage>().swap(table);
}

void DefaultGraphicsSet::BuildImageTable(const SpriteSheet& sheet) {
  // The copies carry the sheet's own handles, which is how the destructor recognises its table.
  std::vector<InlineImage> table(sheet.images.begin(), sheet.images.end());
  InlineImageList().swap(table);
}

bool DefaultGraphicsSet::Refresh(const std::array<int32_t, kDefaultCount>& defaults) {
  for (int32_t i = 0; i < kDefaultCount; ++i) slots_[static_cast<size_t>(i)].id = defaults[static_cast<size_t>(i)];
  // A script marker set earlier is lost here, and MarkerSheet falls back to slot 11 until a new
  // one is set.
  slots_[kScriptMarkerSlot].id = -1;
  Slot& images = slots_[kMarkupImageSlot];
  if (!images.sheet && images.id != -1) images.sheet = loader_.LoadSheet(images.id);
  if (!images.sheet) return false;
  BuildImageTable(*images.sheet);
  ready_ = true;
  return true;
}

std::shared_ptr<SpriteSheet> DefaultGraphicsSet::Sheet(int32_t slot) {
  if (slot < 0 || slot >= kSlotCount) return nullptr;
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.sheet) return s.sheet;
  if (!ready_ || s.id == -1) return nullptr;
  s.sheet = loader_.LoadSheet(s.id);
  return s.sheet;
}

std::shared_ptr<SpriteSheet> DefaultGraphicsSet::MarkerSheet() {
  return Sheet(slots_[kScriptMarkerSlot].id == -1 ? kMarkerSlot : kScriptMarkerSlot);
}

std::shared_ptr<SpriteSheet> DefaultGraphicsSet::SpriteSet(int32_t id) {
  if (id < 0) return nullptr;
  auto found = spriteSets_.find(id);
  if (found != spriteSets_.end()) return found->second;
  std::shared_ptr<SpriteSheet> sheet = loader_.LoadSheet(id);
  if (!sheet) return nullptr;  // asked again on a later use
  // Clearing drops the map's references; whoever still holds a sheet keeps it alive.
  if (spriteSets_.size() >= kMaxSpriteSets) spriteSets_.clear();
  spriteSets_[id] = sheet;
  return sheet;
}

void DefaultGraphicsSet::Reset() {
  auto found = loadedSheets_.find(slots_[kMarkupImageSlot].id);
  if (found != loadedSheets_.end() && found->second) {
    std::vector<InlineImage> zeroed(found->second->images.size());
    InlineImageList().swap(zeroed);
  }
  for (Slot& slot : slots_) {
    if (!slot.sheet) continue;
    for (InlineImage& image : slot.sheet->images) {
      // The record goes first, through the handle, so other holders of the same handle lose the
      // texture too.
      if (image.handle) image.handle->record.reset();
      image.handle.reset();
    }
    slot.sheet.reset();
  }
  // The sets' textures went with the device; their holders keep the images
  // without textures, and the sets load again on their next use.
  for (auto& [id, sheet] : spriteSets_) {
    for (InlineImage& image : sheet->images) {
      if (image.handle) image.handle->record.reset();
    }
  }
  spriteSets_.clear();
}

void DefaultGraphicsSet::ReleaseGpuObjects() {
  Reset();
  ready_ = false;
}

void DefaultGraphicsSet::OnDeviceReset(int32_t) {
  Reset();
  ready_ = false;
}

std::shared_ptr<text::Font> FontHandle::Get() {
  if (font_) return font_;
  if (fontId_ == -1) {
    const int32_t id = set_ != nullptr ? set_->SlotAt(DefaultGraphicsSet::kDefaultFontSlot).id : -1;
    // The id is taken over once one exists; a later change of the slot does not reach this handle.
    if (id == -1) return nullptr;
    fontId_ = id;
  }
  if (source_ == nullptr) return nullptr;
  std::shared_ptr<text::Font> font = source_->FindFont(fontId_);
  if (font) {
    font_ = std::move(font);
    // Runs after font_ is set, so an override may already call Get.
    FontChanged();
  }
  return font_;
}

}  // namespace hlx
