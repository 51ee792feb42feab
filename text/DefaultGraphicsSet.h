// DefaultGraphicsSet and FontHandle: the fonts and sprite sheets the client
// uses when content names none of its own (the overlay and console font,
// the default interface font, the image sheet of the markup's "img=" tags,
// the click-marker sheets), and the small handle through which interface
// code holds a font and resolves it lazily.
//
// The set is a device resource: a reset drops every loaded sheet (the slots
// keep their ids) and clears the ready flag, so the next Refresh rebuilds
// the markup image table from the slot 7 sheet. Sheets come through the
// SpriteSheetLoader (the sprite archive); fonts through the FontSource (the
// renderer's font cache). Both are the owner's and must outlive the set and
// the handles. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "render/resources/DeviceResource.h"
#include "text/Font.h"
#include "text/TextMarkup.h"

namespace hlx {

// A loaded sprite sheet: its images, each with its pixel size and texture.
struct SpriteSheet {
  std::vector<InlineImage> images;
};

class SpriteSheetLoader {
 public:
  virtual ~SpriteSheetLoader() = default;
  // The sheet of `id`; empty while it is not available.
  virtual std::shared_ptr<SpriteSheet> LoadSheet(int32_t id) = 0;
};

class FontSource {
 public:
  virtual ~FontSource() = default;
  // The font of `id`; empty while it is still loading.
  virtual std::shared_ptr<text::Font> FindFont(int32_t id) = 0;
};

class DefaultGraphicsSet final : public DeviceResource {
 public:
  static constexpr int32_t kSlotCount = 13;
  static constexpr int32_t kDefaultCount = 12;
  static constexpr int32_t kConsoleFontSlot = 1;
  static constexpr int32_t kDefaultFontSlot = 2;
  static constexpr int32_t kMarkupImageSlot = 7;
  static constexpr int32_t kMarkerSlot = 11;
  static constexpr int32_t kScriptMarkerSlot = 12;

  struct Slot {
    int32_t id = -1;
    std::shared_ptr<SpriteSheet> sheet;
  };

  explicit DefaultGraphicsSet(SpriteSheetLoader& loader);
  // The markup's image table, process-wide, goes with the set whose images it
  // holds: their textures are this client's, and a later client's set must
  // not be the one that lets them go, on a GL context of its own.
  ~DefaultGraphicsSet() override;

  // The graphics defaults 0 to 11 into slots 0 to 11, slot 12 none; ready
  // (and the markup image table rebuilt) once the slot 7 sheet is loaded.
  bool Refresh(const std::array<int32_t, kDefaultCount>& defaults);
  // The slot's sheet, loaded on first use while the set is ready.
  std::shared_ptr<SpriteSheet> Sheet(int32_t slot);
  // The click-marker sheet: slot 12, or slot 11 when slot 12 has none.
  std::shared_ptr<SpriteSheet> MarkerSheet();
  void SetScriptMarker(int32_t id) { slots_[kScriptMarkerSlot].id = id; }

  // The sprite set (a sprite file's images) of `id`, loaded on first use
  // and kept until a reset; empty while it is not available.
  std::shared_ptr<SpriteSheet> SpriteSet(int32_t id);

  // Sheets loaded with caching asked for (looked up by the reset).
  void RememberSheet(int32_t id, std::shared_ptr<SpriteSheet> sheet) { loadedSheets_[id] = std::move(sheet); }

  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  bool Ready() const { return ready_; }
  const Slot& SlotAt(int32_t slot) const { return slots_[static_cast<size_t>(slot)]; }

 private:
  void Reset();
  static void BuildImageTable(const SpriteSheet& sheet);

  SpriteSheetLoader& loader_;
  bool ready_ = false;
  std::map<int32_t, std::shared_ptr<SpriteSheet>> loadedSheets_;
  std::array<Slot, kSlotCount> slots_;
  // Sprite sets by id; emptied whole when it grows past kMaxSpriteSets.
  static constexpr size_t kMaxSpriteSets = 256;
  std::map<int32_t, std::shared_ptr<SpriteSheet>> spriteSets_;
};

class FontHandle {
 public:
  FontHandle(DefaultGraphicsSet* set, FontSource* source, int32_t fontId = -1)
      : set_(set), source_(source), fontId_(fontId) {}
  virtual ~FontHandle() = default;

  // The resolved font; empty while it is not available (callers retry on a
  // later frame). A handle of id -1 takes the set's default font id.
  std::shared_ptr<text::Font> Get();
  int32_t FontId() const { return fontId_; }

 protected:
  // The font resolved. A plain handle keeps nothing that depends on it; a
  // renderer built on a handle measures again here.
  virtual void FontChanged() {}

 private:
  DefaultGraphicsSet* set_;
  FontSource* source_;
  int32_t fontId_;
  std::shared_ptr<text::Font> font_;
};

}  // namespace hlx
