/*
 * Decides what each render pass leaves out because of roofs or the ground-decoration setting. For
 * a single location, SubmitFactsOf and SubmitWorldOf gather the values and SubmitsLocation answers
 * yes or no without changing anything. For a batch, SubmitBatch picks one of the batch's flag
 * maps, brings its flags in line with the pass and returns that map if anything is flagged. Both
 * paths share the roof rule, the footprint flags and the marker tests.
 */
#include "scene/locations/LocationSubmission.h"

#include <algorithm>

#include "scene/locations/LocationBatch.h"
#include "scene/node/RoofMask.h"
#include "scene/node/SceneOwner.h"

namespace hlx {

namespace {

constexpr uint8_t kSubmitRoofFlag = 2;
constexpr uint8_t kSubmitDecorationFlag = 4;
constexpr int32_t kSubmitAllLevels = 4;
constexpr int32_t kSubmitGroundShape = 22;

bool SubmitIsLargeObjectShape(int32_t shape) { return shape == 10 || shape == 11; }

bool SubmitMarkerActive(const LocationSubmitWorld& world) {
  return world.roofMarker != nullptr && world.roofMarker->markedCount > 0 && world.tiles != nullptr;
}

bool SubmitTileMarked(const LocationSubmitWorld& world, int32_t level, int32_t x, int32_t y) {
  return world.roofMarker != nullptr && world.tiles != nullptr &&
         world.roofMarker->IsTileMarked(*world.tiles, level, x, y);
}

// Any tile of a width x length footprint in the marker.
bool SubmitFootprintMarked(const LocationSubmitWorld& world, int32_t level, int32_t x, int32_t y, int32_t width,
                           int32_t length) {
  for (int32_t dx = 0; dx < width; ++dx) {
    for (int32_t dy = 0; dy < length; ++dy) {
      if (SubmitTileMarked(world, level, x + dx, y + dy)) return true;
    }
  }
  return false;
}

}  // namespace

// A location on level 2 with roof level 1 is hidden under limit 1, unless its footprint flags
// contain 8. Under limit 2 it shows, since both comparisons fail.
bool RoofRuleHides(int32_t v, int32_t r, int32_t limit, int32_t footprintFlags) {
  return r != -1 && r >= limit && limit < v && (footprintFlags & kTileKeepsLocations) == 0;
}

int32_t FootprintTileFlags(SceneOwner* tiles, int32_t level, int32_t x, int32_t y, int32_t width, int32_t length) {
  // Starts with all bits set, which leaves the first AND unchanged. At least one tile is read even
  // for a zero size; otherwise this -1 would be returned and look like a set keep bit. Tiles with
  // flags 8 and 0 give 0, so a single tile without the bit removes the protection.
  int32_t all = -1;
  for (int32_t dx = 0; dx < std::max(width, 1); ++dx) {
    for (int32_t dy = 0; dy < std::max(length, 1); ++dy) {
      const int32_t f = tiles != nullptr ? tiles->GetTileFlags(level, x + dx, y + dy) : -1;
      all &= f == -1 ? 0 : f;
    }
  }
  return all;
}

// The removed and pass-allowed facts keep their defaults here, and without a current definition
// the footprint stays 1 x 1.
LocationSubmitFacts SubmitFactsOf(LocationEntity& entity) {
  LocationSubmitFacts f;
  f.level = entity.level;
  f.roofLevel = entity.roofLevel;
  f.tileFlagLevel = entity.level;
  f.tileX = entity.x;
  f.tileY = entity.y;
  f.shape = entity.placement.shape;
  f.rotation = entity.placement.rotation;
  if (entity.currentDefinition) {
    f.sizeX = entity.currentDefinition->sizeX;
    f.sizeY = entity.currentDefinition->sizeY;
  }
  return f;
}

LocationSubmitWorld SubmitWorldOf(SceneOwner& owner) {
  LocationSubmitWorld w;
  w.visibleLevelLimit = owner.VisibleLevel();
  w.roofMarker = owner.GetRoofMask();
  w.roofMode2 = w.roofMarker != nullptr;
  w.decorationHidden = owner.GroundDecorationHidden();
  w.tiles = &owner;
  return w;
}

// The pass-specific refusals come first. A pass without kMainView then submits the location with
// no roof test at all; the marker and level rules below apply to the main view only.
bool SubmitsLocation(const LocationSubmitFacts& f, const LocationPass& pass, const LocationSubmitWorld& world) {
  if ((pass.flags & LocationPass::kNearVolume) != 0) {
    if (f.removed || f.shape == kSubmitGroundShape || !f.passOneAllowed) return false;
  }
  if ((pass.flags & LocationPass::kAllLevels) != 0) {
    if (!f.passZeroAllowed || f.shape == kSubmitGroundShape) return false;
  }
  if ((pass.flags & LocationPass::kMainView) == 0) return true;
  // Rotations 1 and 3 turn the footprint a quarter.
  const bool turned = (f.rotation & 1) != 0;
  const int32_t a = turned ? f.sizeY : f.sizeX;
  const int32_t b = turned ? f.sizeX : f.sizeY;
  // An active marker replaces the level limit: each path in this block returns.
  if (SubmitMarkerActive(world) && world.roofMode2) {
    if (f.level != -1 && SubmitTileMarked(world, f.level, f.tileX, f.tileY)) {
      // A location on a marked tile shows only if that tile has the keep bit. The -1 test matters
      // because -1 would contain that bit too.
      const int32_t flags = world.tiles->GetTileFlags(f.tileFlagLevel, f.tileX, f.tileY);
      return flags != -1 && (flags & kTileKeepsLocations) != 0;
    }
    // Shapes 10 and 11 that cover several tiles are hidden as soon as one of them is marked, even
    // when their own tile is not. Other shapes are judged by their own tile alone.
    if (f.level != -1 && SubmitIsLargeObjectShape(f.shape) && a * b > 1 &&
        SubmitFootprintMarked(world, f.level, f.tileX, f.tileY, a, b)) {
      return false;
    }
    return true;
  }
  // The pass's own level wins over the wide limit of 4. With limit 4 the roof rule cannot hide
  // anything on levels 0 to 4, because it needs a location level above the limit.
  int32_t limit = world.visibleLevelLimit;
  if ((pass.flags & LocationPass::kOwnLevel) != 0) {
    limit = pass.level;
  } else if ((pass.flags & (LocationPass::kAllLevels | LocationPass::kNearVolume)) != 0) {
    limit = kSubmitAllLevels;
  }
  return !RoofRuleHides(f.level, f.roofLevel, limit,
                        FootprintTileFlags(world.tiles, f.level, f.tileX, f.tileY, a, b));
}

namespace {

// Sets or clears the roof flag of one instance; true on a change.
bool SubmitSetRoofHidden(LocationBatch& batch, LocationFlagMap& map, BatchedLocation& r, bool hide, bool tellNode) {
  // A key with no entry in the map counts as not hidden.
  const KeyedFlagEntry* e = map.Find(r.key);
  const bool was = e != nullptr && (e->flagsA & kSubmitRoofFlag) != 0;
  if (was == hide) return false;
  if (hide) {
    map.SetFlagsA(r.key, kSubmitRoofFlag);
  } else {
    map.ClearFlagsA(r.key, kSubmitRoofFlag);
  }
  // A node has one roofHidden byte but its batch has several maps, so passes that are neither main
  // view nor picking leave the byte alone.
  if (tellNode && r.node) r.node->roofHidden = hide ? 1 : 0;
  (void)batch;
  return true;
}

}  // namespace

BatchSubmission SubmitBatch(LocationBatch& batch, const LocationPass& pass, const LocationSubmitWorld& world) {
  BatchSubmission out;
  const uint32_t f = pass.flags;
  // These early returns happen before a map is chosen, so a refused pass leaves the hide states
  // untouched.
  if ((f & LocationPass::kAllLevels) != 0 && (batch.passZeroAllowed == 0 || batch.stage > 2)) return out;
  if ((f & LocationPass::kNearVolume) != 0 && (batch.removed != 0 || batch.passOneAllowed == 0)) return out;

  const bool ownLevel = (f & LocationPass::kOwnLevel) != 0;
  const bool wide = (f & LocationPass::kAllLevels) != 0 || (f & (LocationPass::kNearVolume | LocationPass::kShadow)) != 0;
  const bool marks = (f & (LocationPass::kMainView | LocationPass::kPicking)) != 0;
  // Main view or picking alone uses state 0, and an own-level pass uses state 2. An all-levels,
  // near-volume or shadow bit selects state 1 even together with kOwnLevel, though the limit is
  // then still the pass's level. A pass with none of these bits submits nothing.
  int32_t state = 0;
  if (!ownLevel) {
    state = wide ? 1 : 0;
    if (state == 0 && !marks) return out;
  } else {
    state = wide ? 1 : 2;
  }
  out.state = state;
  LocationFlagMap& map = batch.maps[state];
  int32_t limit = kSubmitAllLevels;
  if (ownLevel) {
    limit = pass.level;
  } else if (state == 0) {
    limit = world.visibleLevelLimit;
  }
  out.limit = limit;

  if (marks && world.roofMode2) {
    // Marker mode: the roof region the camera looks through is left out.
    if (SubmitMarkerActive(world) || map.hiddenAny != 0) {
      bool any = false;
      for (BatchedLocation& r : batch.records) {
        const bool large = SubmitIsLargeObjectShape(r.shape) && r.width * r.length > 1;
        bool hide = false;
        if (r.level != -1 && SubmitMarkerActive(world)) {
          hide = large ? SubmitFootprintMarked(world, r.level, r.x, r.y, r.width, r.length)
                       : SubmitTileMarked(world, r.level, r.x, r.y);
        }
        if (SubmitSetRoofHidden(batch, map, r, hide, true)) map.changed = 1;
        any = any || hide;
      }
      map.hiddenAny = any ? 1 : 0;
    }
  } else if (limit != kSubmitAllLevels || map.hiddenAny != 0) {
    for (BatchedLocation& r : batch.records) {
      const bool large = SubmitIsLargeObjectShape(r.shape);
      const int32_t w = large ? r.width : 1;
      const int32_t l = large ? r.length : 1;
      const bool hide = r.roofLevel != -1 &&
                        RoofRuleHides(r.level, r.roofLevel, limit, FootprintTileFlags(world.tiles, r.level, r.x, r.y, w, l));
      if (SubmitSetRoofHidden(batch, map, r, hide, marks)) map.changed = 1;
      // Under a lower limit hiddenAny is set but not reset, so it can stay 1 after the last
      // instance shows again. It is reset once a pass with limit 4 has gone through the records.
      if (hide) map.hiddenAny = 1;
    }
    if (limit == kSubmitAllLevels) map.hiddenAny = 0;
  }

  const bool decoration = state != 0 || ownLevel || world.decorationHidden;
  // The map remembers the last answer, so the records are walked only when it flips. Outside state
  // 0 decorations are hidden whatever the setting says.
  if ((map.decorationHidden != 0) != decoration) {
    for (BatchedLocation& r : batch.records) {
      if (r.groundDecoration == 0) continue;
      if (decoration) {
        map.SetFlagsA(r.key, kSubmitDecorationFlag);
      } else {
        map.ClearFlagsA(r.key, kSubmitDecorationFlag);
      }
    }
    map.decorationHidden = decoration ? 1 : 0;
  }

  // Other flags in the entries also make the map count, even when neither roofs nor decorations
  // hide anything.
  bool listed = map.hiddenAny != 0 || map.decorationHidden != 0;
  for (const KeyedFlagEntry& e : map.Entries()) {
    if (listed) break;
    listed = e.flagsB != 0 || (e.flagsA & LocationFlagMap::kHidden) != 0;
  }
  // Points at the batch's own map, not a copy, so a later call that uses the same state changes
  // what the receiver sees.
  out.hidden = listed ? &map : nullptr;
  out.submits = true;
  return out;
}

}  // namespace hlx
