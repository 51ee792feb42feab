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
  return ok && !in.Failed();
}

bool AppearanceComponent::ApplySlotReplacement(SlotReplacement& state, int32_t slot, int32_t value,
                                               const std::vector<uint32_t>& hiddenSlots) {
  if (!InRange(slot)) return false;
  const size_t s = static_cast<size_t>(slot);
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
  if (changed) {
    composedValid = false;
    composed.reset();
  }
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
  if (changed) {
    composedValid = false;
    composed.reset();
  }
  return changed;
}

namespace {

// Two lists of overrides are equal when every slot has none in both or
// overrides with equal contents, whichever objects hold them: looks decoded
// separately hold their own override objects.
bool SameOverrides(const std::vector<std::shared_ptr<AppearanceSlotOverride>>& a,
                   const std::vector<std::shared_ptr<AppearanceSlotOverride>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !(*a[i] == *b[i])) return false;
  }
  return true;
}

}  // namespace

bool AppearanceComponent::Matches(const CompositionCacheEntry& e) const {
  if (e.stamp == -1 || e.bodyType != bodyType || e.slots.size() != slots.size() || e.colours1 != colours1 ||
      e.colours2 != colours2 || !SameOverrides(e.overrides, overrides)) {
    return false;
  }
  for (size_t i = 0; i < slots.size(); ++i) {
    if (e.slots[i].wornId != slots[i].wornId || e.slots[i].bodyPartId != slots[i].bodyPartId) return false;
  }
  return true;
}

SceneStatus AppearanceComponent::GetPrimaryModel(AppearancePartSource& parts, int64_t nowMs,
                                                 std::shared_ptr<ComposedLook>& out) {
  if (composed) {
    out = composed;
    return SceneStatus::Done;
  }
  for (CompositionCacheEntry& e : cache) {
    if (!Matches(e)) continue;
    e.stamp = nowMs;
    if (e.look) {
      composed = e.look;
      out = composed;
      return SceneStatus::Done;
    }
    break;
  }
  auto look = std::make_shared<ComposedLook>();
  bool ready = true;
  for (size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].wornId == -1 && slots[i].bodyPartId == -1) continue;
    int32_t key = -1;
    AppearancePartModels part;
    part.slot = static_cast<int32_t>(i);
    const SceneStatus status = parts.PartModels(i, slots[i], key, part);
    if (status == SceneStatus::Failed) return SceneStatus::Failed;
    if (status == SceneStatus::Pending) {
      ready = false;
      continue;
    }
    partHandlesValid[i] = true;
    if (key != -1) look->partModels.push_back(key);
    if (!part.modelIds.empty()) look->parts.push_back(std::move(part));
  }
  if (!ready) return SceneStatus::Pending;
  composed = look;
  composedValid = true;
  lastComposed = nowMs;
  // Store: a matching entry only gets the new stamp; else the oldest goes.
  CompositionCacheEntry* target = nullptr;
  for (CompositionCacheEntry& e : cache) {
    if (Matches(e)) {
      e.stamp = nowMs;
      out = composed;
      return SceneStatus::Done;
    }
    if (target == nullptr || e.stamp < target->stamp) target = &e;
  }
  *target = CompositionCacheEntry{nowMs, bodyType, slots, overrides, colours1, colours2, composed};
  out = composed;
  return SceneStatus::Done;
}

void AppearanceComponent::ReleaseDeviceObjects() {
  for (size_t slot = 0; slot < partHandlesValid.size(); ++slot) ResetParts(slot);
  composed.reset();
  composedValid = false;
  for (CompositionCacheEntry& entry : cache) entry = CompositionCacheEntry{};
}

}  // namespace hlx
