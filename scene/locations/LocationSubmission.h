// LocationSubmission: where roof removal and the ground-decoration setting
// take effect for the map's locations. Each render pass asks every location
// object whether (and with which hidden instances) it submits itself; a
// location above the frame's visible-level limit is left out unless the
// tiles under it are marked as always shown, and with the roof marker the
// locations standing on the marked roof region are left out instead.
//
// A single location (LocationEntity) simply does not submit. A batch of
// merged locations submits its merged model with a list of hidden
// instances: the batch keeps three hide states (its three flag maps), one
// for the frame's own view, one for passes that show every level and one
// for passes that give their own level; a flag is set or cleared only when
// the rule's answer changes, and an instance's node is told only then.
//
// Pure decisions over values the caller passes; the tile flags and the roof
// marker are read through the world's SceneOwner. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class LocationBatch;
class LocationEntity;
class RoofMask;
class SceneOwner;

// Pass flag bits of a render pass that the rules read.
struct LocationPass {
  static constexpr uint32_t kAllLevels = 1u << 0;
  static constexpr uint32_t kNearVolume = 1u << 1;
  static constexpr uint32_t kMainView = 1u << 3;
  static constexpr uint32_t kOwnLevel = 1u << 4;
  static constexpr uint32_t kShadow = 1u << 6;
  static constexpr uint32_t kPicking = 1u << 7;

  uint32_t flags = 0;
  int32_t level = 4;  // read with kOwnLevel
};

// What the frame decided for the world (the world view's level limit).
struct LocationSubmitWorld {
  int32_t visibleLevelLimit = 4;
  bool roofMode2 = false;
  bool decorationHidden = false;
  const RoofMask* roofMarker = nullptr;  // null or empty: no marker
  SceneOwner* tiles = nullptr;           // null: every tile answers -1
};

// The values of one single location the rules read.
struct LocationSubmitFacts {
  int32_t level = 0;
  int32_t roofLevel = -1;
  int32_t tileFlagLevel = 0;  // the level its tile flags are read on in marker mode
  int32_t tileX = 0, tileY = 0;
  int32_t shape = 0;
  int32_t rotation = 0;
  int32_t sizeX = 1, sizeY = 1;  // the definition's footprint, before rotation
  bool passZeroAllowed = true;
  bool passOneAllowed = true;
  bool removed = false;
};

// Tile flag bit 3: the tile's locations are never hidden by the roof rule.
inline constexpr int32_t kTileKeepsLocations = 8;

// A location on level v with roof level r under limit L is hidden when r is
// a level, r >= L, L < v, and the footprint's flags lack the keep bit.
bool RoofRuleHides(int32_t v, int32_t r, int32_t limit, int32_t footprintFlags);
// The AND of the tile flags of a footprint of width x length tiles at
// (x, y) on a level; a flag of -1 counts as 0.
int32_t FootprintTileFlags(SceneOwner* tiles, int32_t level, int32_t x, int32_t y, int32_t width, int32_t length);

LocationSubmitFacts SubmitFactsOf(LocationEntity& entity);
// The frame's decisions as the owner world answers them: its visible-level
// limit, its roof mask (present only while the mask mode is on) and the
// ground-decoration setting.
LocationSubmitWorld SubmitWorldOf(SceneOwner& owner);
// Whether a single location submits itself in a pass.
bool SubmitsLocation(const LocationSubmitFacts& facts, const LocationPass& pass, const LocationSubmitWorld& world);

struct BatchSubmission {
  bool submits = false;
  int32_t state = -1;  // 0, 1, 2: hide state A, B, C
  int32_t limit = 4;
  const void* hidden = nullptr;  // the state's flag map when anything is hidden, else null
};

// Updates the batch's hide state for the pass and answers what it submits.
BatchSubmission SubmitBatch(LocationBatch& batch, const LocationPass& pass, const LocationSubmitWorld& world);

}  // namespace hlx
