// HintIcon, HintArrowModel and HintSlots: the server's pointers at an NPC, a
// player or a world position: a blinking icon over the target and an arrow
// at the local player's feet that turns toward it.
//
// Eight slots each hold at most one icon and one arrow; a new request for a
// slot deletes what was there. The slots own their nodes; each node owns its
// transform node, which hangs under the target's node (NPC or player icons),
// the map root (position icons) or the local player's node (arrows).
// An arrow's model is the model file its request names, built through the
// asset workers into the slots' shared table (one build per model id); the
// arrow is drawn with the world frame's scene nodes once built.
// Visibility rules are computed here in 64-bit arithmetic (a range above 90
// tiles no longer overflows, and a blink rate giving a period under two
// ticks shows the icon steadily). Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneNode.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

struct HintRequest {
  int32_t slot = -1;  // -1: nothing pending
  int32_t targetKind = 0;  // 1 NPC, 10 player, 2 position
  int32_t icon = 0;
  int32_t arrowModelId = -1;
  int32_t targetIndex = -1;
  int32_t blinkRate = 0;
  int32_t level = -1;
  float x = 0.0f, height = 0.0f, z = 0.0f;
  int32_t range = -1;
};

// Whether a position hint's icon (range >= 0) is shown to a player at
// squared distance d2 (integer world units).
bool HintIconInRange(int32_t range, int64_t distanceSquared);
// Whether the arrow of a position hint shows (-1: no limit).
bool HintArrowInRange(int32_t range, double distanceSquared);
// Whether a blinking icon is shown at this tick.
bool HintBlinkShown(int32_t targetKind, int32_t blinkRate, uint32_t tick, uint32_t ticksPerSecond);

class HintIcon : public SceneNode {
 public:
  static constexpr int32_t kKind = 13;
  HintIcon(SharedRef<SceneOwner> map, const HintRequest& request, int32_t level);

  // The first draw call: takes the position; true once placed (nothing is
  // drawn in the call that places it).
  bool TryPlace();
  // Whether the icon shows this frame: placed, target kind known, player in
  // range (position hints) and the blink phase.
  bool ShownAt(const Vector3& localPlayer, uint32_t tick, uint32_t ticksPerSecond);
  // The world point the icon hangs from: its node, raised over the head of
  // the NPC or player it points at.
  Vector3 Anchor();
  bool IsDrawable() override { return transform != nullptr && transform->Parent() != nullptr; }

  HintRequest request;
  bool hintPlaced = false;
};

class HintArrowModel : public SceneNode {
 public:
  static constexpr int32_t kKind = 18;
  static constexpr double kNearTargetSquared = 360000.0;  // 600 units
  HintArrowModel(SharedRef<SceneOwner> map, const HintRequest& request, int32_t level);

  // Asks for the arrow's model: the file of the models archive its arrow
  // model id names, built with the services of `services` (table, context,
  // build switch, workers and files; the ids are the arrow's). The built
  // model becomes the arrow's; until then each call asks again, except for
  // a model the archive lacks, which is not asked for again.
  void LoadModel(const SingleModelRequestArgs& services);
  bool HasModel() const { return static_cast<bool>(model); }
  // Whether the arrow shows with the player at p and the target (NPC or
  // player hints; null when gone) at its world position.
  bool ShownAt(const Vector3& player, const SceneNode* target);
  // The frame's step (main thread): with a model, the arrow's world
  // transform laid on the ground goes into the model, which is listed for
  // the animation step, and whether the arrow shows this frame is taken
  // (target: the hinted NPC's or player's node, null when gone).
  void UpdateForFrame(const SceneNode* target, AnimatedModelList* animated);
  // Files the model at the node's world transform in the world's views,
  // while the frame's step found the arrow shown; the flagged and
  // definition-only passes draw no arrow.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  bool IsDrawable() override { return HasModel(); }
  void ReleaseRenderResources() override;

  HintRequest request;
  SharedRef<RenderModel> model;  // empty until built
  ModelHandle handle;
  bool modelMissing = false;  // the archive has no such model
  bool shown = false;         // the frame's step found the arrow shown
  uint32_t itemsFiled = 0;    // views that filed the arrow's model
};

class HintSlots {
 public:
  static constexpr int32_t kSlots = 8;
  // Arrow models kept built, by model id.
  static constexpr uint32_t kBuiltArrowModels = 8;

  HintSlots() = default;
  ~HintSlots();
  HintSlots(const HintSlots&) = delete;
  HintSlots& operator=(const HintSlots&) = delete;

  // Replaces the slot's icon and arrow; the icon hangs under parent (the
  // target's node or the map root), the arrow under the local player's node.
  // Requests for a slot outside 0..7 are dropped.
  bool Apply(HintRequest& request, const SharedRef<SceneOwner>& map, TransformNode* iconParent,
             TransformNode* playerNode, int32_t localPlayerLevel);
  void Clear();
  // The slots that hold an icon.
  int32_t OccupiedIcons() const;

  // The arrows' builds and built models, and the materials they are built
  // with (before the arrows, which hold requests of the table).
  DefinitionModelRequests arrowModels{kBuiltArrowModels};
  ModelContext modelContext;
  bool buildAllowed = true;
  std::array<std::unique_ptr<HintIcon>, kSlots> icons;
  std::array<std::unique_ptr<HintArrowModel>, kSlots> arrows;
};

}  // namespace hlx
