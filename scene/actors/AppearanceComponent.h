// AppearanceComponent: an appearance's look as body slots (worn object or
// body part), per-slot overrides decoded from the appearance block, the two
// temporary slot replacements an entity update switches on and off, and the
// model of the look.
//
// Overrides are shared records; a slot replacement saves what it replaces
// at its first application and writes it back on restore. Any change of the
// look drops the held model (ClearModels), so the next request looks the
// new look up in the component's model cache (AppearanceModelCache: the
// last four looks with their builds) and composes and builds it only when it
// is not there. Decoding reads through a bounded ByteBuffer; a short block
// fails the decode without touching the slot. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "render/resources/DeviceResource.h"
#include "scene/node/AppearanceModelCache.h"
#include "scene/node/ModelHandle.h"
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
  bool operator==(const AppearanceSlot&) const = default;
};

struct SlotReplacement {
  struct Saved {
    uint32_t slot = 0;
    int32_t bodyPartId = -1;
    std::shared_ptr<const AppearanceSlotOverride> override;
  };
  uint8_t active = 0;
  int32_t savedBodyPartId = -1;
  std::shared_ptr<const AppearanceSlotOverride> savedOverride;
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

// A composed look: the part of every slot that shows model files, in slot
// order.
struct ComposedLook {
  std::vector<AppearancePartModels> parts;
};

// What the component's model is made from and built with; the model
// services implement it.
class AppearanceModelSource {
 public:
  virtual ~AppearanceModelSource() = default;
  // The slot's part: Done with its files and replacements (none: the slot
  // shows nothing), Pending while its definition is not there, Failed when
  // it can never be had.
  virtual SceneStatus PartModels(size_t slot, const AppearanceSlot& look, AppearancePartModels& part) = 0;
  // Starts the build of a composed look into `out` (its model and the
  // request building it): Done once started (or built at once), Pending
  // when it cannot start yet, Failed when a file can never be had.
  virtual SceneStatus BuildModel(const ComposedLook& look, ModelHandle& out) = 0;
};

// A component is one of the render device's resources from its
// construction on (when a device exists): the device's reset walk drops its
// models in phase 0, and its release walk at shutdown drops them too.
class AppearanceComponent final : public DeviceResource {
 public:
  static constexpr int32_t kClearValue = 0xffff;
  // Its models are composed from the shared model buffers' models.
  static constexpr int32_t kDeviceCategory = 1;

  explicit AppearanceComponent(int32_t slotCount)
      : DeviceResource(kDeviceCategory),
        slots(static_cast<size_t>(slotCount > 0 ? slotCount : 0)),
        overrides(slots.size()),
        partHandlesValid(slots.size(), false) {}

  // The model of the current look: the one held while it is current; else
  // the handle its model cache keeps for the look; else, once every slot's
  // part is ready, a new build of the composed parts, remembered in the
  // cache. Done when `out` holds a model that may be drawn, Pending while it
  // is built (or its parts wait), Failed when a part can never be had or the
  // held build failed (a later call builds it again).
  SceneStatus GetPrimaryModel(AppearanceModelSource& source, int64_t nowMs, ModelHandle& out);

  // The key of the current look (slots, colour choices, body type and
  // overrides), written over `key` whole, in the room it has.
  void Key(AppearanceLook& key) const;
  // Shows a look given whole, with the customisations of its worn items
  // (per slot, null or missing for none); a look other than the current one
  // drops the models (ClearModels), while the cache keeps the looks built
  // before.
  void ShowLook(const std::vector<AppearanceSlot>& lookSlots, const std::vector<uint8_t>& lookColours1,
                const std::vector<uint8_t>& lookColours2,
                const std::vector<std::shared_ptr<const AppearanceSlotOverride>>& lookOverrides = {});
  // Drops every model and build the appearance holds (the slots' and the
  // composed one); the model cache keeps its looks.
  void ClearModels();
  // Cancels every build still running: the held one and the cache's.
  void CancelBuilds();

  // The device lost its objects: every built part, the composed model and
  // the cached looks go (rebuilt on later frames); the reset form does so
  // only for phase 0.
  void ReleaseDeviceObjects();
  void ReleaseGpuObjects() override { ReleaseDeviceObjects(); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseDeviceObjects();
  }

  bool ApplySlotReplacement(SlotReplacement& state, int32_t slot, int32_t value, const std::vector<uint32_t>& hiddenSlots);
  bool RestoreSlotReplacement(SlotReplacement& state, int32_t slot);

  std::vector<AppearanceSlot> slots;
  std::vector<std::shared_ptr<const AppearanceSlotOverride>> overrides;
  std::vector<bool> partHandlesValid;  // the slot's built part models are current
  std::vector<uint8_t> colours1 = std::vector<uint8_t>(10, 0);
  std::vector<uint8_t> colours2 = std::vector<uint8_t>(10, 0);
  int32_t bodyType = 0;
  int64_t lastComposed = 0;
  AppearanceModelCache primaryCache;
  ModelHandle primaryModel;  // the composed model of the current look
  SlotReplacement replacementA;
  SlotReplacement replacementB;

 private:
  bool InRange(int64_t slot) const { return slot >= 0 && slot < static_cast<int64_t>(slots.size()); }
  void ResetParts(size_t slot) { partHandlesValid[slot] = false; }
  // A worn item's customisation stands over what its definition gives the
  // slot's part: the models of the body type's set and the replacement
  // colours and textures.
  void Customise(AppearancePartModels& part, const AppearanceSlotOverride& customisation) const;
  // A finished look from the held handle: Done when it may be drawn.
  SceneStatus Answer(ModelHandle& out);

  // A part for the next composition: one the last left, emptied, else a new one.
  AppearancePartModels TakeKeptPart();
  // The composed look's parts go back to the kept ones, the list emptied.
  void KeepComposedParts();

  // The key of the last look asked for, kept for its room: a player that
  // comes into view asks for its look again.
  AppearanceLook askedLook_;
  // The composition's lists, kept for their room: the cache keeps fewer
  // looks than a crowd shows, so a look it let go of is composed again
  // when its player comes back. Between compositions every part is in
  // keptParts_ and composed_ is empty.
  ComposedLook composed_;
  std::vector<AppearancePartModels> keptParts_;
};

}  // namespace hlx
