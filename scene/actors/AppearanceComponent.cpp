/*
 * Keeps an appearance's slots and overrides and turns them into one model. GetPrimaryModel tries
 * the held handle, then the cache under the look's key, and only then composes the parts and
 * starts a build; callers repeat the call while it is Pending. Because the held handle is answered
 * first, code that changes slots, overrides, colours or body type must also drop primaryModel.
 * Part lists move between keptParts_ and composed_, so each exit from a composition has to hand
 * them back.
 */
#include "scene/actors/AppearanceComponent.h"

#include <algorithm>
#include <utility>

namespace hlx {

bool AppearanceSlotOverride::Decode(ByteBuffer& in, const BodyPartDefinitionView& part) {
  sets[0] = part.sets[0];
  sets[1] = part.sets[1];
  recolour = part.recolour;
  retexture = part.retexture;
  const uint8_t flags = in.ReadUInt8();
  if ((flags & 1) != 0) {
    for (int i = 0; i < 3; ++i) {
      // Position 0 is read whenever the bit is set; reading stops at the first later position
      // where the definition has no model in either set. With primary sets {5, -1, -1} and {-1,
      // -1, -1} one pair is read, and reading more would consume the bytes of the next field.
      if (i > 0 && part.sets[0].primary[i] == -1 && part.sets[1].primary[i] == -1) break;
      sets[0].primary[i] = in.ReadSmart32();
      sets[1].primary[i] = in.ReadSmart32();
    }
  }
  if ((flags & 2) != 0) {
    for (int i = 0; i < 2; ++i) {
      if (i > 0 && part.sets[0].secondary[i] == -1 && part.sets[1].secondary[i] == -1) break;
      sets[0].secondary[i] = in.ReadSmart32();
      sets[1].secondary[i] = in.ReadSmart32();
    }
  }
  bool ok = true;
  if ((flags & 4) != 0) {
    // Each group of four bits, lowest first, names a list entry; 15 means no entry and no colour
    // to read. 0xFF20 reads two colours, for entries 0 and 2. An index past the list still has its
    // colour read, which keeps the following fields aligned.
    const uint16_t word = in.ReadUInt16();
    for (int n = 0; n < 4; ++n) {
      const uint32_t index = (word >> (4 * n)) & 0xF;
      if (index == 15) continue;
      const uint16_t colour = in.ReadUInt16();
      if (index < recolour.size()) {
        recolour[index] = colour;
      } else {
        ok = false;
      }
    }
  }
  if ((flags & 8) != 0) {
    const uint8_t b = in.ReadUInt8();
    for (int n = 0; n < 2; ++n) {
      const uint32_t index = (b >> (4 * n)) & 0xF;
      if (index == 15) continue;
      const uint16_t texture = in.ReadUInt16();
      if (index < retexture.size()) {
        retexture[index] = texture;
      } else {
        ok = false;
      }
    }
  }
  // On false the record may be partly overwritten, so its values count only after true.
  return ok && !in.Failed();
}

bool AppearanceComponent::ApplySlotReplacement(SlotReplacement& state, int32_t slot, int32_t value,
                                               const std::vector<uint32_t>& hiddenSlots) {
  if (!InRange(slot)) return false;
  const size_t s = static_cast<size_t>(slot);
  // Only the first application saves. Applying another value while active would otherwise save the
  // replacement itself, and the restore could not get back to the slot's earlier part.
  if (state.active == 0) {
    state.active = 1;
    state.savedBodyPartId = slots[s].bodyPartId;
    state.savedOverride = overrides[s];
    for (uint32_t h : hiddenSlots) {
      if (!InRange(h)) continue;
      auto it = std::lower_bound(state.hidden.begin(), state.hidden.end(), h,
                                 [](const SlotReplacement::Saved& e, uint32_t k) { return e.slot < k; });
      if (it == state.hidden.end() || it->slot != h) it = state.hidden.insert(it, SlotReplacement::Saved{h, -1, nullptr});
      it->bodyPartId = slots[h].bodyPartId;
      it->override = overrides[h];
    }
  }
  bool changed = false;
  int32_t& current = slots[s].bodyPartId;
  if (value == kClearValue) {
    if (current != -1) {
      current = -1;
      ResetParts(s);
      changed = true;
    }
  } else if (value != current || current == -1 || overrides[s]) {
    // The same part still counts as a change when an override stood on it, because the override is
    // dropped below and is part of the look's key.
    current = value;
    ResetParts(s);
    changed = true;
  }
  overrides[s].reset();
  for (uint32_t h : hiddenSlots) {
    if (!InRange(h) || slots[h].bodyPartId == -1) continue;
    slots[h].bodyPartId = -1;
    ResetParts(h);
    changed = true;
  }
  if (changed) primaryModel.Reset();
  return changed;
}

bool AppearanceComponent::RestoreSlotReplacement(SlotReplacement& state, int32_t slot) {
  if (state.active == 0) return false;
  bool changed = false;
  if (InRange(slot)) {
    const size_t s = static_cast<size_t>(slot);
    if (state.savedBodyPartId != slots[s].bodyPartId || state.savedOverride) {
      slots[s].bodyPartId = state.savedBodyPartId;
      if (state.savedOverride) overrides[s] = state.savedOverride;
      ResetParts(s);
      changed = true;
    }
  }
  for (const SlotReplacement::Saved& e : state.hidden) {
    if (!InRange(e.slot)) continue;
    slots[e.slot].bodyPartId = e.bodyPartId;
    overrides[e.slot] = e.override;
    ResetParts(e.slot);
    changed = true;
  }
  state.active = 0;
  state.savedBodyPartId = -1;
  state.savedOverride.reset();
  if (changed) primaryModel.Reset();
  return changed;
}

void AppearanceComponent::Key(AppearanceLook& key) const {
  key.slotPairs.clear();
  for (const AppearanceSlot& slot : slots) key.slotPairs.emplace_back(slot.wornId, slot.bodyPartId);
  key.valuesA = colours1;
  key.valuesB = colours2;
  // Customise picks the model set by body type, so looks that differ only in it need separate
  // cache entries.
  key.value = static_cast<uint32_t>(bodyType);
  key.replacements.assign(overrides.begin(), overrides.end());
}

void AppearanceComponent::ShowLook(const std::vector<AppearanceSlot>& lookSlots,
                                   const std::vector<uint8_t>& lookColours1, const std::vector<uint8_t>& lookColours2,
                                   const std::vector<std::shared_ptr<const AppearanceSlotOverride>>& lookOverrides) {
  // Each slot's customisation, none past the given list's end. They compare
  // by what they hold: a record decoded again from the same bytes is the
  // same look. The same look again (every frame, mostly) changes nothing.
  const auto shown = [&](size_t i) -> const std::shared_ptr<const AppearanceSlotOverride>* {
    return i < lookOverrides.size() ? &lookOverrides[i] : nullptr;
  };
  bool sameOverrides = lookSlots.size() == overrides.size();
  for (size_t i = 0; sameOverrides && i < overrides.size(); ++i) {
    const AppearanceSlotOverride* a = overrides[i].get();
    const AppearanceSlotOverride* b = shown(i) != nullptr ? shown(i)->get() : nullptr;
    sameOverrides = a == b || (a != nullptr && b != nullptr && *a == *b);
  }
  if (lookSlots == slots && lookColours1 == colours1 && lookColours2 == colours2 && sameOverrides) return;
  slots = lookSlots;
  // Overrides end up one per slot: a shorter list leaves null entries, and surplus ones are
  // ignored.
  overrides.assign(lookSlots.size(), nullptr);
  for (size_t i = 0; i < overrides.size() && i < lookOverrides.size(); ++i) overrides[i] = lookOverrides[i];
  colours1 = lookColours1;
  colours2 = lookColours2;
  ClearModels();
}

void AppearanceComponent::ClearModels() {
  // Sized again as well as cleared, because ShowLook may have changed the slot count and a
  // composition writes this list by slot index.
  partHandlesValid.assign(slots.size(), false);
  primaryModel.Reset();
}

void AppearanceComponent::CancelBuilds() {
  if (primaryModel.request) primaryModel.request->Cancel();
  primaryCache.CancelBuilds();
}

SceneStatus AppearanceComponent::Answer(ModelHandle& out) {
  out = primaryModel;
  return primaryModel.Ready() ? SceneStatus::Done : SceneStatus::Pending;
}

SceneStatus AppearanceComponent::GetPrimaryModel(AppearanceModelSource& source, int64_t nowMs, ModelHandle& out) {
  if (primaryModel.model || primaryModel.request) {
    // Noted before Poll, which may drop the request when the build fails; a handle that is empty
    // afterwards then means a failed build.
    const bool building = static_cast<bool>(primaryModel.request);
    primaryModel.Poll();
    if (primaryModel.model || primaryModel.request) return Answer(out);
    // The held build failed; the next call builds the look again.
    if (building) {
      out.Reset();
      return SceneStatus::Failed;
    }
  }
  Key(askedLook_);
  const AppearanceLook& key = askedLook_;
  ModelHandle cached;
  if (primaryCache.Find(key, nowMs, cached)) {
    primaryModel = cached;
    primaryModel.Poll();
    if (primaryModel.model || primaryModel.request) return Answer(out);
  }
  // The look is composed in the parts the last composition left, emptied:
  // a look the cache let go of comes back when its player does.
  ComposedLook& look = composed_;
  bool ready = true;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].wornId == -1 && slots[i].bodyPartId == -1) continue;
    AppearancePartModels part = TakeKeptPart();
    part.slot = static_cast<int32_t>(i);
    const SceneStatus status = source.PartModels(i, slots[i], part);
    if (status == SceneStatus::Failed) {
      keptParts_.push_back(std::move(part));
      KeepComposedParts();
      out.Reset();
      return SceneStatus::Failed;
    }
    if (status == SceneStatus::Pending) {
      // A pending slot does not end the loop: the slots after it are still asked for in this call,
      // and nothing is built until all are ready.
      keptParts_.push_back(std::move(part));
      ready = false;
      continue;
    }
    partHandlesValid[i] = true;
    if (slots[i].wornId != -1 && i < overrides.size() && overrides[i]) Customise(part, *overrides[i]);
    if (part.modelIds.empty()) {
      keptParts_.push_back(std::move(part));
    } else {
      look.parts.push_back(std::move(part));
    }
  }
  if (!ready) {
    KeepComposedParts();
    return SceneStatus::Pending;
  }
  ModelHandle built;
  const SceneStatus started = source.BuildModel(look, built);
  // The parts are taken back straight after the call, so BuildModel must not rely on the look once
  // it has returned.
  KeepComposedParts();
  if (started != SceneStatus::Done) {
    if (started == SceneStatus::Failed) out.Reset();
    return started;
  }
  // Only a started build is cached; a failed or pending start is tried again on the next call.
  primaryCache.Store(key, built, nowMs);
  primaryModel = built;
  lastComposed = nowMs;
  primaryModel.Poll();
  return Answer(out);
}

AppearancePartModels AppearanceComponent::TakeKeptPart() {
  if (keptParts_.empty()) return AppearancePartModels{};
  AppearancePartModels part = std::move(keptParts_.back());
  keptParts_.pop_back();
  // Clearing keeps the lists' room. A field added to the part must be reset here too, or it
  // carries over from another slot.
  part.slot = -1;
  part.modelIds.clear();
  part.recolourFrom.clear();
  part.recolourTo.clear();
  part.retextureFrom.clear();
  part.retextureTo.clear();
  return part;
}

void AppearanceComponent::KeepComposedParts() {
  for (AppearancePartModels& part : composed_.parts) keptParts_.push_back(std::move(part));
  composed_.parts.clear();
}

void AppearanceComponent::Customise(AppearancePartModels& part, const AppearanceSlotOverride& customisation) const {
  // The alternate body type shows the second set; the worn models run up to
  // the first absent one.
  const BodyPartModelSet& set = customisation.sets[bodyType == 1 ? 1 : 0];
  part.modelIds.clear();
  for (int32_t id : set.primary) {
    if (id == -1) break;
    part.modelIds.push_back(id);
  }
  // Only the To lists are replaced; the From lists stay as PartModels filled them.
  part.recolourTo = customisation.recolour;
  part.retextureTo = customisation.retexture;
}

void AppearanceComponent::ReleaseDeviceObjects() {
  for (size_t slot = 0; slot < partHandlesValid.size(); ++slot) ResetParts(slot);
  primaryModel.Reset();
  // Unlike ClearModels this empties the cache, since its handles would bring back models of the
  // lost device. Slots and overrides stay, so the next GetPrimaryModel can compose the look again.
  primaryCache.Clear();
}

}  // namespace hlx
