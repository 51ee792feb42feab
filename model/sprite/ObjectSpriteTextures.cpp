/*
 * Places sprites in fixed cells of one atlas texture and looks them up by key. A single vector
 * serves both lookup and age: Find moves its hit to the back, while Reserve appends new cells
 * there and searches from the front for one to reuse. The page and the cells are dropped together,
 * and the next Reserve then makes a new page and starts again at slot 0.
 */
#include "model/sprite/ObjectSpriteTextures.h"

#include <algorithm>

namespace hlx {

ObjectSpriteTextures::ObjectSpriteTextures() : DeviceResource(1) {}

ObjectSpriteTextures::~ObjectSpriteTextures() { ReleaseGpuObjects(); }

void ObjectSpriteTextures::ReleaseGpuObjects() {
  cells_.clear();
  pinned_ = 0;
  page_.reset();
}

void ObjectSpriteTextures::OnDeviceReset(int32_t phase) {
  if (phase == 0) ReleaseGpuObjects();
}

std::shared_ptr<ObjectSpriteCell> ObjectSpriteTextures::Find(uint64_t key) {
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i]->key != key) continue;
    std::shared_ptr<ObjectSpriteCell> cell = cells_[i];
    cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(i));
    cells_.push_back(cell);
    return cell;
  }
  return nullptr;
}

std::shared_ptr<ObjectSpriteCell> ObjectSpriteTextures::Reserve(uint64_t key) {
  if (std::shared_ptr<ObjectSpriteCell> found = Find(key)) return found;
  if (!page_) {
    auto page = std::make_unique<GlTexture2D>();
    if (!page->CreateRgba8(kPageSide, kPageSide)) return nullptr;
    page_ = std::move(page);
  }
  int32_t slot = -1;
  if (cells_.size() < static_cast<size_t>(kColumns * kRows)) {
    // Cells are never dropped one by one, so the next free one is the count.
    slot = static_cast<int32_t>(cells_.size());
  } else {
    for (size_t i = 0; i < cells_.size(); ++i) {
      // A use count of 1 means that only this vector refers to the record, so no component can
      // still be showing the cell.
      if (cells_[i].use_count() > 1 || cells_[i]->keep > 0) continue;  // shown or pinned
      const std::shared_ptr<ObjectSpriteCell> old = cells_[i];
      // Inverts the placement below: a cell at x 36, y 32 gives 1 * 14 + 1 = slot 15, which is
      // placed at the same corner again.
      slot = (old->y / kCellHeight) * kColumns + old->x / kCellWidth;
      cells_.erase(cells_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    if (slot < 0) return nullptr;
  }
  auto cell = std::make_shared<ObjectSpriteCell>();
  cell->key = key;
  cell->texture = page_.get();
  cell->x = (slot % kColumns) * kCellWidth;
  cell->y = (slot / kColumns) * kCellHeight;
  cell->width = kCellWidth;
  cell->height = kCellHeight;
  const float side = static_cast<float>(kPageSide);
  cell->u0 = static_cast<float>(cell->x) / side;
  cell->v0 = static_cast<float>(cell->y) / side;
  cell->u1 = static_cast<float>(cell->x + kCellWidth) / side;
  cell->v1 = static_cast<float>(cell->y + kCellHeight) / side;
  cells_.push_back(cell);
  return cell;
}

void ObjectSpriteTextures::Pin(uint64_t key) {
  for (const std::shared_ptr<ObjectSpriteCell>& cell : cells_) {
    if (cell->key != key) continue;
    // Pinning a kept cell again adds nothing, so one Unpin releases it. Once 14 * 16 / 2 = 112
    // cells are pinned, a further request is dropped without notice.
    if (cell->keep <= 0 && pinned_ < kMaxPinned) {
      cell->keep = 1;
      ++pinned_;
    }
    return;
  }
}

void ObjectSpriteTextures::Unpin(uint64_t key) {
  for (const std::shared_ptr<ObjectSpriteCell>& cell : cells_) {
    if (cell->key != key) continue;
    if (cell->keep > 0 && --cell->keep == 0) --pinned_;
    return;
  }
}

}  // namespace hlx
