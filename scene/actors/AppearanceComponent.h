// AppearanceComponent: a player's look as body slots (worn object or body
// part), per-slot overrides decoded from the appearance block, and the two
// temporary slot replacements an entity update switches on and off.
//
// Shared by the player actor (and, for a build, by itself). Overrides are
// shared records; a slot replacement saves what it replaces at its first
// application and writes it back on restore. Any change drops the composed
// models so the next request composes anew; the last four composed looks are
// kept, and a look matches one when its slots, colours, body type and
// overrides (by their contents, not by object) are equal. Decoding reads
// through a bounded ByteBuffer; a short block fails the decode without
// touching the slot. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

struct BodyPartModelSet {
  int32_t primary[3] = {-1, -1, -1};
  int32_t secondary[2] = {-1, -1};
  uint32_t buildValues[3] = {0, 0, 0};
  bool operator==(const BodyPartModelSet&) const = default;
};

// What a body-part definition gives the override to start from.
struct BodyPartDefinitionView {
  BodyPartModelSet sets[2];
  std::vector<uint16_t> recolour;
  std::vector<uint16_t> retexture;
};

struct AppearanceSlotOverride {
  BodyPartModelSet sets[2];
  std::vector<uint16_t> recolour;
  std::vector<uint16_t> retexture;

  // Reads one override (flags byte and its data) after the body part's own
  // values; false when the block is short or names a list entry out of range.
  bool Decode(ByteBuffer& in, const BodyPartDefinitionView& part);
  bool operator==(const AppearanceSlotOverride&) const = default;
};

struct AppearanceSlot {
  int32_t wornId = -1;
  int32_t bodyPartId = -1;
};

struct SlotReplacement {
  struct Saved {
    uint32_t slot = 0;
    int32_t bodyPartId = -1;
    std::shared_ptr<AppearanceSlotOverride> override;
  };
  uint8_t active = 0;
  int32_t savedBodyPartId = -1;
  std::shared_ptr<AppearanceSlotOverride> savedOverride;
  std::vector<Saved> hidden;  // sorted by slot
};

// One slot's share of a composed look: the model files the slot shows and
// the replacements its definition gives them.
struct AppearancePartModels {
  int32_t slot = -1;
  std::vector<int32_t> modelIds;
  std::vector<uint16_t> recolourFrom, recolourTo;
  std::vector<uint16_t> retextureFrom, retextureTo;
};

// A composed look: the part models of every slot that shows one, in slot
// order -- their keys, and what each is built from when the source says.
struct ComposedLook {
  std::vector<int32_t> partModels;
  std::vector<AppearancePartModels> parts;
};

// Builds (or finds) the part model of one slot; the model services implement it.
class AppearancePartSource {
 public:
  virtual ~AppearancePartSource() = default;
  // Done with the slot's model key (-1 = nothing to draw), Pending or Failed.
  virtual SceneStatus PartModel(size_t slot, const AppearanceSlot& look, int32_t& modelKey) = 0;
  // The same with the part's files and replacements (a part without model
  // files shows nothing); by default only the key is known.
  virtual SceneStatus PartModels(size_t slot, const AppearanceSlot& look, int32_t& modelKey,
                                 AppearancePartModels& part) {
    return PartModel(slot, look, modelKey);
  }
};

struct CompositionCacheEntry {
  int64_t stamp = -1;
  int32_t bodyType = 0;
  std::vector<AppearanceSlot> slots;
  std::vector<std::shared_ptr<AppearanceSlotOverride>> overrides;
  std::vector<uint8_t> colours1;
  std::vector<uint8_t> colours2;
  std::shared_ptr<ComposedLook> look;
};

class AppearanceComponent {
 public:
  static constexpr int32_t kCacheEntries = 4;

  // The composed look: from the composed model, then the last four looks,
  // else composed anew once every slot's part is ready. One failed part
  // fails the whole composition.
  SceneStatus GetPrimaryModel(AppearancePartSource& parts, int64_t nowMs, std::shared_ptr<ComposedLook>& out);

  static constexpr int32_t kClearValue = 0xffff;

  explicit AppearanceComponent(int32_t slotCount)
      : slots(static_cast<size_t>(slotCount > 0 ? slotCount : 0)), overrides(slots.size()),
        partHandlesValid(slots.size(), false) {}

  // The device lost its objects: every built part and the composed look go
  // (rebuilt on later frames); the reset form does so only for phase 0.
  void ReleaseDeviceObjects();
  void OnDeviceReset(int32_t phase) {
    if (phase == 0) ReleaseDeviceObjects();
  }

  bool ApplySlotReplacement(SlotReplacement& state, int32_t slot, int32_t value, const std::vector<uint32_t>& hiddenSlots);
  bool RestoreSlotReplacement(SlotReplacement& state, int32_t slot);

  std::vector<AppearanceSlot> slots;
  std::vector<std::shared_ptr<AppearanceSlotOverride>> overrides;
  std::vector<bool> partHandlesValid;  // the slot's built part models are current
  bool composedValid = false;          // the composed primary and secondary models are current
  std::shared_ptr<ComposedLook> composed;
  std::vector<uint8_t> colours1 = std::vector<uint8_t>(10, 0);
  std::vector<uint8_t> colours2 = std::vector<uint8_t>(10, 0);
  int32_t bodyType = 0;
  int64_t lastComposed = 0;
  CompositionCacheEntry cache[kCacheEntries];
  SlotReplacement replacementA;
  SlotReplacement replacementB;

 private:
  bool InRange(int64_t slot) const { return slot >= 0 && slot < static_cast<int64_t>(slots.size()); }
  void ResetParts(size_t slot) { partHandlesValid[slot] = false; }
  bool Matches(const CompositionCacheEntry& e) const;
};

}  // namespace hlx
