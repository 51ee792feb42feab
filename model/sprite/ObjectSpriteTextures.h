// ObjectSpriteTextures: the finished object sprites by sprite key, each a
// 36 x 32 cell of one RGBA atlas page, kept in least-recently-used order.
//
// The store is the sprite cache: a key found here is answered without
// rendering. Reserve hands out the cell for a new key: a free one, else the
// least recently used cell that no caller holds any more (a component keeps
// its sprite until its key changes, so a held cell is never drawn over);
// with every cell held it answers none and the caller tries again later.
//
// The store is also where the preload list pins the sprites it rendered
// again (SpriteTexturePins): a pinned cell keeps its key until unpinned, as a
// held one does. At most kMaxPinned cells are pinned at once, so the store
// always has cells left to show new sprites in.
//
// Ownership: the store owns its page texture (made on first Reserve) and one
// reference to every cell record; callers share the records. A device
// reset or release drops the page and every cell.
//
// Main thread only; the page is made and written where GL calls run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/preload/AssetPreloadList.h"
#include "render/resources/DeviceResource.h"
#include "render/textures/GlTexture.h"

namespace hlx {

struct ObjectSpriteCell {
  uint64_t key = 0;
  GlTexture* texture = nullptr;  // the page; valid while the store keeps the cell
  int32_t x = 0, y = 0, width = 0, height = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  int32_t keep = 0;  // pins of the preload list; a kept cell is not reused
};

class ObjectSpriteTextures final : public DeviceResource, public SpriteTexturePins {
 public:
  static constexpr int32_t kPageSide = 512;
  static constexpr int32_t kCellWidth = 36;
  static constexpr int32_t kCellHeight = 32;
  static constexpr int32_t kColumns = kPageSide / kCellWidth;
  static constexpr int32_t kRows = kPageSide / kCellHeight;

  ObjectSpriteTextures();
  ~ObjectSpriteTextures() override;

  // The cell of key, made most recently used; none when absent.
  std::shared_ptr<ObjectSpriteCell> Find(uint64_t key);
  // A cell for key (its old content stays until the caller writes it);
  // none when the page cannot be made or every cell is held.
  std::shared_ptr<ObjectSpriteCell> Reserve(uint64_t key);
  size_t Count() const { return cells_.size(); }
  static constexpr int32_t kMaxPinned = kColumns * kRows / 2;
  // The key's cell, when stored and not kept yet, is kept (while fewer than
  // kMaxPinned are); Unpin lets a kept one go. Neither changes the order.
  void Pin(uint64_t key) override;
  void Unpin(uint64_t key) override;
  int32_t PinnedCount() const { return pinned_; }

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

 private:
  std::unique_ptr<GlTexture2D> page_;
  // Most recently used last.
  std::vector<std::shared_ptr<ObjectSpriteCell>> cells_;
  int32_t pinned_ = 0;  // cells with keep above 0
};

}  // namespace hlx
