/*
 * Shows up to eight hints, each a blinking icon with an optional ground arrow, for an NPC, a
 * player or a position. A request enters through Apply, which rebuilds the slot's nodes with their
 * own copies of it. TryPlace must have placed the icon before ShownAt can answer true, and Anchor
 * gives the point the icon hangs from. The arrow goes from LoadModel to UpdateForFrame, which
 * poses the model and stores its visibility for BuildRenderItem to read.
 */
#include "scene/markers/HintMarker.h"

#include "scene/node/GroundAlign.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

// The border is included: range 2 reaches 1024 units, so a squared distance of 1048576 shows and
// 1048577 does not. Widening comes before the multiplication because range 91 already gives a
// square of 2170814464, more than a signed 32-bit value holds.
bool HintIconInRange(int32_t range, int64_t distanceSquared) {
  const int64_t reach = static_cast<int64_t>(range) * 512;
  return !(reach * reach < distanceSquared);
}

bool HintArrowInRange(int32_t range, double distanceSquared) {
  if (range == -1) return true;
  const double reach = static_cast<double>(range) * 512.0;
  return !(reach * reach < distanceSquared);
}

// Position hints use a fixed cycle of 10 ticks shown and 10 hidden and ignore blinkRate. Kinds
// other than 1 and 2 stay steady.
bool HintBlinkShown(int32_t targetKind, int32_t blinkRate, uint32_t tick, uint32_t ticksPerSecond) {
  if (targetKind == 2) return tick % 20 < 10;
  if (targetKind != 1 || blinkRate == 0) return true;
  if (blinkRate < 0) return true;
  // With 50 ticks per second and a rate of 4500 the period is 50000 / 4500 = 11. Clearing its low
  // bit makes a cycle of 10, shown in phases 0 to 4 and hidden in 5 to 9. Periods 0 and 1 return
  // first, since they would leave a modulus of 0.
  const uint32_t period = (ticksPerSecond * 1000u) / static_cast<uint32_t>(blinkRate);
  if (period < 2) return true;
  return tick % (period & ~1u) < period / 2;
}

HintIcon::HintIcon(SharedRef<SceneOwner> map, const HintRequest& r, int32_t lvl)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, lvl), request(r) {
  ownsTransform = true;
  if (request.targetKind == 2) {
    SetPosition(Vector3{request.x, request.height, request.z});
    MarkMoved(transform);
  }
}

bool HintIcon::TryPlace() {
  if (hintPlaced) return true;
  if (request.targetKind == 2) {
    float ground = 0.0f;
    float y = 0.0f;
    if (owner && owner->GetGroundHeight(ground, GetRenderLevel(), static_cast<float>(static_cast<int32_t>(request.x)),
                                        static_cast<float>(static_cast<int32_t>(request.z))) == SceneStatus::Done) {
      hintPlaced = true;
      y = ground + request.height;
    }
    // Runs while the ground is unknown too: the node then waits at height 0 with hintPlaced still
    // false, so the next call asks again.
    SetPosition(Vector3{request.x, y, request.z});
    MarkMoved(transform);
  } else if (request.targetKind == 1 || request.targetKind == 10) {
    hintPlaced = true;
  }
  return false;  // never drawn in the call that places it
}

bool HintIcon::ShownAt(const Vector3& player, uint32_t tick, uint32_t ticksPerSecond) {
  if (!hintPlaced) return false;
  if (request.targetKind == 2) {
    const Vector3 p = GetWorldPosition(transform);
    const double dx = static_cast<double>(player.x) - p.x;
    const double dz = static_cast<double>(player.z) - p.z;
    if (!HintIconInRange(request.range, static_cast<int64_t>(dx * dx + dz * dz))) return false;
    return HintBlinkShown(2, 0, tick, ticksPerSecond);
  }
  if (request.targetKind == 1 || request.targetKind == 10) {
    if (transform->Parent() == nullptr) return false;
    return HintBlinkShown(request.targetKind, request.blinkRate, tick, ticksPerSecond);
  }
  return false;
}

Vector3 HintIcon::Anchor() {
  Vector3 p = GetWorldPosition(transform);
  if (request.targetKind != 1 && request.targetKind != 10) return p;
  // For these kinds the parent node is the target itself, so its height lifts the anchor. If the
  // parent maps to no scene node, the plain position is returned.
  if (SceneNode* target = FromTransform(transform->Parent())) p.y += static_cast<float>(target->GetHeight());
  return p;
}

HintArrowModel::HintArrowModel(SharedRef<SceneOwner> map, const HintRequest& r, int32_t lvl)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, lvl), request(r) {
  ownsTransform = true;
}

// The two tests run opposite ways: a position hint hides the arrow beyond its range, an NPC or
// player hint hides it near the target. At offsets 360 and 480 the squares sum to exactly 360000
// and the arrow still shows.
bool HintArrowModel::ShownAt(const Vector3& p, const SceneNode* target) {
  if (request.targetKind == 2) {
    const double dx = static_cast<double>(p.x) - request.x;
    const double dz = static_cast<double>(p.z) - request.z;
    return HintArrowInRange(request.range, dx * dx + dz * dz);
  }
  if (request.targetKind != 1 && request.targetKind != 10) return false;
  if (target == nullptr || target->transform == nullptr) return false;
  const Vector3 t = GetWorldPosition(target->transform);
  const double dx = static_cast<double>(p.x) - t.x;
  const double dz = static_cast<double>(p.z) - t.z;
  return !(dx * dx + dz * dz < kNearTargetSquared);
}

void HintArrowModel::LoadModel(const SingleModelRequestArgs& services) {
  LoadModelFile(services, request.arrowModelId, handle, model, modelMissing);
}

void HintArrowModel::UpdateForFrame(const SceneNode* target, AnimatedModelList* animated) {
  // Cleared first so that the early return below leaves the arrow hidden instead of keeping the
  // previous frame's answer.
  shown = false;
  if (!model || transform == nullptr || transform->Parent() == nullptr) return;
  Matrix placed = TransformNode::UpdateWorldTransform(transform)->world;
  // Where the ground under the model is still loading it stands as the
  // player's node does.
  if (WorldMap* ground = owner ? owner->GetGroundMap() : nullptr) {
    GroundAlign::AlignMatrix(*ground, GetRenderLevel(), model->bounds, placed.m, 0);
  }
  model->SetTransform(placed);
  if (animated != nullptr) animated->Add(model);
  // The arrow hangs under the local player's node, so its own world position serves as the
  // player's in the distance test.
  shown = ShownAt(GetWorldPosition(transform), target);
}

void HintArrowModel::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (!shown || !model || transform == nullptr || (pass.flags & (1u | SceneDrawPass::kDefinitionPassesOnly)) != 0) {
    return;
  }
  if (item.Add(*model, transform->world) != nullptr) ++itemsFiled;
}

void HintArrowModel::ReleaseRenderResources() {
  shown = false;
  model = SharedRef<RenderModel>();
  handle.Reset();
  if (transform != nullptr) TransformNode::Detach(transform);
}

bool HintSlots::Apply(HintRequest& request, const SharedRef<SceneOwner>& map, TransformNode* iconParent,
                      TransformNode* playerNode, int32_t localPlayerLevel) {
  const int32_t slot = request.slot;
  // The request is consumed before its slot is checked, so one with a bad slot is not tried again.
  request.slot = -1;
  if (slot < 0 || slot >= kSlots) return false;
  const int32_t level = request.level == -1 ? localPlayerLevel : request.level;
  icons[static_cast<size_t>(slot)].reset();
  // The old arrow goes even when the new request names no arrow model, so it cannot outlive the
  // hint it belonged to.
  arrows[static_cast<size_t>(slot)].reset();
  auto icon = std::make_unique<HintIcon>(map, request, level);
  if (iconParent != nullptr) TransformNode::AddChild(iconParent, icon->transform);
  icons[static_cast<size_t>(slot)] = std::move(icon);
  if (request.arrowModelId != -1) {
    auto arrow = std::make_unique<HintArrowModel>(map, request, level);
    if (playerNode != nullptr) TransformNode::AddChild(playerNode, arrow->transform);
    arrows[static_cast<size_t>(slot)] = std::move(arrow);
  }
  return true;
}

// Members are destroyed in reverse order of declaration, modelContext ahead of arrowModels, so
// leaving the cancelling to the table's own destructor would be too late.
HintSlots::~HintSlots() {
  Clear();
  // Builds still on the workers read the context: they stop before it goes.
  arrowModels.CancelPending();
}

void HintSlots::Clear() {
  for (auto& i : icons) i.reset();
  for (auto& a : arrows) a.reset();
}

int32_t HintSlots::OccupiedIcons() const {
  int32_t occupied = 0;
  for (const auto& icon : icons) occupied += icon ? 1 : 0;
  return occupied;
}

}  // namespace hlx
