// ActorUpdateState: what the server's entity update blocks last told an
// actor (NPC or player): its five spot-effect slots, its animation set,
// overhead text, model customisations, variables,
// override slots and, for players, the decoded appearance record.
//
// Owned by value by its Actor; plain data that the update decoders write in
// one go after a block has been read whole, and that the model builder and
// the interface read. Sizes are bounded by the decoders (lists of at most 255
// entries, five effect slots, eight override slots, six slot pairs).
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scene/misc/SharedSceneValues.h"

namespace hlx {

struct AppearanceSlotOverride;

struct ActorSpotEffect {
  int32_t id = -1;  // -1: the slot is empty
  int32_t delay = 0;
  int32_t height = 0;  // vertical offset in world units
  float rotation = 0.0f;
  bool flag = false;
  int32_t tick = 0;
  int32_t generation = 0;
  int32_t restarts = 0;  // restarted in place by the same id
};

struct ActorAnimationSet {
  std::vector<int32_t> ids;  // empty or exactly four (-1 = none in a slot)
  uint32_t priority = 0;
  int32_t delay = 0;
  int32_t tick = 0;
  int32_t generation = 0;
  int32_t restarts = 0;  // times the same set restarted (replay mode 1)
  int32_t rewinds = 0;   // times the same set rewound (replay mode 2)
  int32_t queuedSteps = 0;
  int32_t changes = 0;   // one more for every set, clear or restart applied
};

struct ActorMark {
  int32_t kind = -1;
  int32_t amount = 0;
  int32_t secondKind = -1;
  int32_t secondAmount = -1;
  int32_t delay = 0;
  int32_t tick = 0;
};

struct ActorBar {
  int32_t id = 0;
  int32_t start = 0;  // tick
  int32_t first = 0;
  int32_t second = 0;
  int32_t duration = 0;
};

struct ActorModelCustomisation {
  int32_t kind = 0;
  int32_t serial = 0;
  std::vector<int32_t> models;
  std::vector<uint32_t> modelValues;                // kind 1
  std::vector<std::array<float, 3>> positions;      // kind 1
  std::vector<std::array<float, 3>> secondTriples;  // kind 1
  std::vector<std::vector<int16_t>> listsA;         // kind 1
  std::vector<std::vector<int16_t>> listsB;         // kind 1
  std::vector<uint16_t> recolours;
  std::vector<uint16_t> retextures;
};

struct ActorVariable {
  int32_t type = 0;  // 0 int, 1 long, 2 text, 3 coordinate
  int64_t integer = 0;
  std::string text;
  uint8_t coordByte = 0;
  float coord[3] = {0, 0, 0};
};

// A player's decoded appearance record.
struct PlayerLook {
  static constexpr int32_t kMaxSlots = 32;
  uint8_t flags = 0;
  int32_t titleId = -1;
  int32_t valueV = 0;
  std::vector<int32_t> kitIds;   // per body slot, -1 absent
  std::vector<int32_t> itemIds;  // per body slot, -1 absent
  // Per body slot: the worn item's customisation as its definition read it
  // (null when none).
  std::vector<std::shared_ptr<const AppearanceSlotOverride>> itemCustomisations;
  int32_t npcId = -1;            // appear as this NPC, -1 none
  int32_t modelValue = 0;
  uint8_t colours[2][10] = {};
  int32_t animationSetId = -1;
  std::string nameFormat;  // empty without a title
  int32_t valueP = 0, valueQ = 0, valueR = 0, valueS = -1;
  int32_t soundIds[4] = {-1, -1, -1, -1};
  int32_t soundByte = 0;
  bool hasSounds = false;
};

struct ActorUpdateState {
  int32_t updateStamp = 0;  // the NPC update counter of the last packet that listed it
  std::array<ActorSpotEffect, 5> spotEffects{};
  ActorAnimationSet animation;
  std::string overheadText;
  int32_t sayCount = 0;
  std::shared_ptr<ActorModelCustomisation> customisations[2];
  std::map<int32_t, ActorVariable> variables;
  std::string displayName;  // set by the server; empty: the definition's
  int32_t animationSetOverride = -1;
  int32_t valueV1 = -1;
  int32_t valueV2 = 0;
  bool flagF1 = false;
  int32_t slotPairA[6] = {0, 0, 0, 0, 0, 0};
  int32_t slotPairB[6] = {0, 0, 0, 0, 0, 0};
  int32_t facePoint[3] = {-1, 0, -1};
  bool hasFacePoint = false;
  float facingAngle = 0.0f;
  bool hasFacingAngle = false;
  // The NPC's head-icon override record while hasOverride: sprite indexes
  // (first) and sprite-set ids (second), -1 = no override; its changed flag
  // is the merge-pending flag the model code sets. overrideFromNothing: the
  // record was made without a definition to start from.
  bool hasOverride = false;
  bool overrideFromNothing = false;
  HeadIconOverride headIconOverride;
  int32_t modelRefreshes = 0;
  // Players.
  PlayerLook look;
  std::vector<uint8_t> appearanceBytes;
  int32_t valueA = 0, valueB = 0, valueC = 0, valueD = 0;
  int32_t pairs[8][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
};

}  // namespace hlx
