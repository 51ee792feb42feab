/*
 * Makes, places, draws and retires the markers that show where the player is heading. A Mark
 * function fades out what is shown and then adds a marker, which takes its place from the ground
 * and its tint from its target's kind. Follow renews the fade and the position that
 * BuildRenderItem draws with, while SpriteFor works out the screen sprite from the same fade and a
 * bobbing timer. Faded markers stay in the list until RemoveFaded erases them, so several can
 * exist at once.
 */
#include "scene/markers/DestinationMarker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "scene/ground/EntityUtilities.h"
#include "scene/node/GroundAlign.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneDrawPass.h"

namespace hlx {

namespace {

// The placement with its basis scaled about its own origin; the position stays.
Matrix ScaledBasis(const Matrix& placement, float scale) {
  Matrix by;
  by.m[0] = by.m[5] = by.m[10] = scale;
  Matrix out;
  MultiplyBasis(out, by, placement);
  return out;
}

// Indexed by the target's kind, 0 to 12, with red in the highest byte and alpha in the lowest.
constexpr uint32_t kDestinationTints[13] = {0x13E8DCFF, 0xF0C800FF, 0xF0E085FF, 0xE0A65AFF, 0xF0E085FF,
                                            0xF0E085FF, 0xF0E085FF, 0xF0E085FF, 0xF0E085FF, 0xF0E085FF,
                                            0xF0E085FF, 0xF0E085FF, 0x13E8DCFF};
constexpr uint32_t kDestinationDefaultTint = 0xF0E085FF;

}  // namespace

// The marker makes its own transform node, still without a parent; the list hangs it under the
// map's root. The fade starts at 0 and reaches 1 after kFadeInMs.
DestinationMarker::DestinationMarker(SharedRef<SceneOwner> map, int32_t lvl, uint64_t now)
    : SceneNode(TransformNode::Create(2), std::move(map), kKind, lvl) {
  ownsTransform = true;
  bob.endValue = 0.5f;
  fade.key = FadeKey{now, 0.0f, now + kFadeInMs, 1.0f};
  bob.Start(now, kFirstBobMs, 0.0f);
}

// Chooses the height from the ground and the target. With ground at 500 and a target at y 0 whose
// box spans 0 to 200, the centre 100 lies below the ground, so the marker goes to the box's top at
// 200 and becomes tied. A target standing above the ground gives its own y instead; otherwise the
// ground height is used. The y passed in counts only while the ground height is unavailable.
void DestinationMarker::PlaceAt(float x, float y, float z) {
  float ground = 0.0f;
  if (!owner || owner->GetGroundHeight(ground, GetRenderLevel(), x, z) != SceneStatus::Done) {
    // Without a ground height the marker takes the raw point, without kRaise, and the model keeps
    // its former placement.
    SetPosition(Vector3{x, y, z});
    MarkMoved(transform);
    return;
  }
  float h = ground;
  if (target && target->transform != nullptr) {
    const Vector3 e = target->GetPosition();
    const Aabb& b = target->transform->localBounds;
    const float centre = (b.min.y + b.max.y) * 0.5f;
    if (e.y > h) {
      h = e.y;
      tied = true;
    } else if (centre + e.y < h) {
      h = b.max.y + e.y;
      tied = true;
    }
  }
  SetPosition(Vector3{x, h + kRaise, z});
  MarkMoved(transform);
  PlaceModel();
}

void DestinationMarker::PlaceModel() {
  if (!model) return;
  // A tied marker follows its transform as it is, with neither ground tilt nor modelScale, since
  // its height no longer comes from the ground.
  if (tied) {
    placement = TransformNode::UpdateWorldTransform(transform)->world;
    return;
  }
  modelScale = ComputeModelScale();
  const Vector3 p = GetWorldPosition(transform);
  Matrix m;
  m.m[0] = m.m[5] = m.m[10] = modelScale;
  m.m[12] = p.x;
  m.m[13] = p.y;
  m.m[14] = p.z;
  // Tilted with the ground; where the ground under a corner is still loading
  // the model stands upright. Aligning keeps only the rotation, so the
  // scale goes back onto the basis afterwards.
  WorldMap* ground = owner ? owner->GetGroundMap() : nullptr;
  if (ground != nullptr && GroundAlign::AlignMatrix(*ground, GetRenderLevel(), model->bounds, m.m, 0)) {
    m = ScaledBasis(m, modelScale);
  }
  placement = m;
}

// Measures the target's footprint in tiles of 512 units and takes the shorter side, at least 1. A
// 1024 by 1024 box gives 2; a 1536 by 512 box gives 1, raised to 1.25 because its sides differ by
// more than half. The checks above zero keep a flat box out of the division.
float DestinationMarker::ComputeModelScale() const {
  if (!target || target->transform == nullptr) return 1.0f;
  const Aabb& b = target->transform->localBounds;
  const float a = (b.max.x - b.min.x) / 512.0f;
  const float c = (b.max.z - b.min.z) / 512.0f;
  float scale = std::max(std::min(a, c), 1.0f);
  if (a > 0.0f && c > 0.0f && (a / c > 1.5f || c / a > 1.5f)) scale *= 1.25f;
  return scale;
}

std::array<float, 4> DestinationMarker::Tint() const {
  uint32_t word = kDestinationDefaultTint;
  // The range check guards the table; a marker without a target, or with a kind outside it, gets
  // the default tint.
  if (target && target->kind >= 0 && target->kind < 13) word = kDestinationTints[target->kind];
  return {static_cast<float>((word >> 24) & 0xFF) / 255.0f, static_cast<float>((word >> 16) & 0xFF) / 255.0f,
          static_cast<float>((word >> 8) & 0xFF) / 255.0f, static_cast<float>(word & 0xFF) / 255.0f};
}

// Writes into the model's draw fields, so it has to run again after the model or the target
// changes.
void DestinationMarker::ApplyTint() {
  if (!model) return;
  const std::array<float, 4> tint = Tint();
  for (size_t i = 0; i < 4; ++i) model->drawFields.tint[i] = tint[i];
}

void DestinationMarker::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  if (!IsDrawable() || (pass.flags & SceneDrawPass::kFrameView) == 0 || !model) return;
  // The fade scales the model about its own origin: it grows in and
  // shrinks away where it stands.
  item.Add(*model, ScaledBasis(placement, modelFade));
}

void DestinationMarker::Follow(const SharedRef<SceneOwner>& currentMap, uint64_t now) {
  // Moves to the current map only once the transform has lost its parent; a marker still attached
  // keeps its owner.
  if (transform->Parent() == nullptr && currentMap && currentMap.get() != owner.get()) {
    owner = currentMap;
    if (TransformNode* root = owner->RootTransform()) TransformNode::AddChild(root, transform);
  }
  modelFade = std::clamp(fade.key.ValueAt(now), 0.0f, 1.0f);
  if (!model) return;  // a marker without a model stays where it was made
  modelScale = ComputeModelScale();
  if (target && target->transform != nullptr) {
    Vector3 p = GetWorldPosition(target->transform);
    // Kind 3 is shifted by 256 units on both axes, half a tile.
    if (target->kind == 3) {
      p.x += 256.0f;
      p.z += 256.0f;
    }
    // This also renews the model's placement, as PlaceAt ends in PlaceModel once the ground height
    // is known.
    PlaceAt(p.x, p.y, p.z);
  }
}

Vector3 DestinationMarker::SpriteAnchor() {
  Vector3 p = GetWorldPosition(transform);
  p.y += kSpriteRaise;
  return p;
}

DestinationMarker::SpriteQuad DestinationMarker::SpriteFor(uint64_t now, float ndcX, float ndcY, int32_t vx,
                                                           int32_t vy, int32_t vw, int32_t vh, int32_t spriteWidth,
                                                           int32_t spriteHeight) {
  SpriteQuad q;
  // Leaves before the bob is read, so an off-screen sprite does not restart its timer.
  if (ndcX < -1.0f || ndcX > 1.0f || ndcY < -1.0f || ndcY > 1.0f) return q;
  const float b = bob.Smooth(now);
  // Reaching either end starts the way back to the other. The value read above is kept, so this
  // call still draws the end position.
  if (b >= 1.0f) {
    bob.Start(now, kBobMs, 0.0f);
  } else if (b <= 0.0f) {
    bob.Start(now, kBobMs, 1.0f);
  }
  const float a = fade.key.ValueAt(now);
  // The bob drives size and lift together: at 1 a 40 pixel sprite is drawn at 40 and raised 8
  // pixels, at 0 it is drawn at 36 and not raised.
  const float s = 0.100000024f * b + 0.9f;
  q.width = static_cast<int32_t>(static_cast<float>(spriteWidth) * s);
  q.height = static_cast<int32_t>(static_cast<float>(spriteHeight) * s);
  // Maps -1 to 1 onto the viewport and centres the sprite there: ndcX 0 in an 800 wide viewport at
  // 0 puts a 40 wide sprite at 380. For the top, ndcY -1 is the viewport's upper edge.
  q.left = static_cast<int32_t>((ndcX + 1.0f) * static_cast<float>(vw) * 0.5f + static_cast<float>(vx) -
                                static_cast<float>(q.width) / 2.0f);
  q.top = static_cast<int32_t>(static_cast<float>(vh) * 0.5f * (ndcY + 1.0f) - 8.0f * b + static_cast<float>(vy) -
                               static_cast<float>(q.height) / 2.0f);
  // White with the fade as alpha in the low byte; a fade of 0.5 gives 127.
  q.colour = 0xFFFFFF00u | static_cast<uint32_t>(std::clamp(a, 0.0f, 1.0f) * 255.0f);
  q.visible = true;
  return q;
}

DestinationMarker* DestinationMarkerList::Add(const SharedRef<SceneOwner>& map, const DestinationTarget& t,
                                              const SharedRef<SceneNode>& entity, int32_t spriteMode, uint64_t now) {
  const bool hasSprite = spriteId >= 0;
  const bool hasTemplate = modelId >= 0;
  if (!map || (!hasSprite && !hasTemplate)) return nullptr;
  auto marker = std::make_unique<DestinationMarker>(map, t.level, now);
  if (TransformNode* root = map->RootTransform()) TransformNode::AddChild(root, marker->transform);
  // The marker has neither target nor model yet, so this sets only the transform from the bare
  // ground.
  marker->PlaceAt(t.x, t.y, t.z);
  marker->showSprite = spriteMode == -1 && hasSprite;
  // A template that has not reached build stage 4 leaves the marker without a model, and nothing
  // here adds one later.
  if (hasTemplate && modelTemplate && modelTemplate->buildStage == 4) {
    // The marker's own copy, finished with geometry of its own the way the
    // world's located models are (the template itself is never drawn, so
    // nothing of it is on the GPU to share); its tint and placement are its
    // own.
    marker->model = MakePooledModel();
    marker->model->Copy(*modelTemplate, 1);
    marker->model->FinishBuild();
    marker->ApplyTint();
    marker->PlaceModel();
  }
  // The target comes after placing, so tint and scale are worked out again for it. The position
  // moves to the target in Follow, and only for a marker with a model.
  if (entity && entity.get() != marker->target.get()) {
    marker->tied = false;
    marker->target = entity;
    marker->ApplyTint();
    marker->modelScale = marker->ComputeModelScale();
  }
  markers.push_back(std::move(marker));
  // The list owns the marker. The pointer survives growth of the vector, which holds pointers, but
  // not the marker's removal by RemoveFaded.
  return markers.back().get();
}

// Covers the markers in the list at this moment, so callers run it before Add to spare the new
// one.
void DestinationMarkerList::FadeOutAll(uint64_t now) {
  FadeList shown;
  for (auto& m : markers) shown.Add(&m->fade);
  shown.FadeOutAll(now);
}

void DestinationMarkerList::RemoveFaded(uint64_t now) {
  markers.erase(std::remove_if(markers.begin(), markers.end(),
                               [now](const std::unique_ptr<DestinationMarker>& m) {
                                 // The value alone is not enough: a marker just made also stands
                                 // at 0, so it must be fading out as well.
                                 return m->fade.fadingOut != 0 && m->fade.key.ValueAt(now) == 0.0f;
                               }),
                markers.end());
}

void MarkDestinationTile(DestinationMarkerList& list, DestinationRecord& record, const SharedRef<SceneOwner>& map,
                         int32_t x, int32_t z, int32_t level, uint64_t now) {
  // The record is written even when markers are disabled.
  record.x = x;
  record.z = z;
  record.fromMinimap = false;
  if (!list.enabled) return;
  list.FadeOutAll(now);
  list.Add(map, DestinationTarget{level, static_cast<float>(x), 0.0f, static_cast<float>(z)}, SharedRef<SceneNode>(),
           -1, now);
}

void MarkDestinationEntity(DestinationMarkerList& list, DestinationRecord& record, const SharedRef<SceneOwner>& map,
                           const SharedRef<SceneNode>& entity, int32_t level, int32_t spriteMode, uint64_t now) {
  // Without an entity nothing changes: the record keeps its values and shown markers stay.
  if (!entity) return;
  const Vector3 p = SceneNode::GetWorldPosition(entity->transform);
  record.x = static_cast<int32_t>(p.x);
  record.z = static_cast<int32_t>(p.z);
  record.fromMinimap = false;
  if (!list.enabled) return;
  list.FadeOutAll(now);
  list.Add(map, DestinationTarget{level, p.x, 0.0f, p.z}, entity, spriteMode, now);
}

namespace {

constexpr float kTileScale = 0.001953125f;  // 512 world units a tile
constexpr float kDestinationHeightSlack = 1049.0f;
constexpr int32_t kNpcClass = 3;
// The destination class each target kind code stands for.
constexpr int32_t kDestinationClassOfKind[13] = {1, 3, 4, 2, 0, 0, 0, 0, 1, 1, 0, 0, 1};

// Truncates toward zero: 1300 is in tile 2, and both -100 and 100 are in tile 0.
int32_t TileOf(float v) { return static_cast<int32_t>(v * kTileScale); }

bool WithinTiles(int32_t ax, int32_t az, int32_t bx, int32_t bz, int32_t reach) {
  // The reach is exclusive: 1 demands the same tile, 3 allows up to two tiles of difference on
  // each axis.
  return std::abs(ax - bx) < reach && std::abs(az - bz) < reach;
}

// Whether the live marker m already marks the destination whose place is q
// (tile qx, qz on level qLevel) and whose ground point's tile is (gx, gz).
bool MarksDestination(DestinationMarker& m, const ServerDestination& d, int32_t qLevel, int32_t qx, int32_t qz,
                      int32_t gx, int32_t gz) {
  const Vector3 at = m.GetPosition();
  const int32_t mx = TileOf(at.x), mz = TileOf(at.z);
  const int32_t code = m.target ? m.target->kind : -1;
  // Without a usable kind the marker can only stand for plain ground, so any targeted destination
  // is refused.
  if (code < 0 || code > 12) {
    if (d.targetClass != 0) return false;
    return WithinTiles(mx, mz, gx, gz, code < 0 ? 1 : 3);
  }
  if (d.targetClass != kDestinationClassOfKind[code]) return false;
  bool match = false;
  if (d.targetClass == kNpcClass) {
    // Only the low 16 bits identify an NPC; its position is not compared, since it may walk.
    match = (m.target->GetIndex() & 0xFFFF) == (d.targetId & 0xFFFF);
  } else if (code == 0 || code == 12) {
    // Kinds 0 and 12 compare the target's own tile and level exactly; the remaining kinds use the
    // marker's tile with some reach.
    const Vector3 t = m.target->GetPosition();
    match = m.target->level == qLevel && TileOf(t.x) == qx && TileOf(t.z) == qz;
  } else {
    match = WithinTiles(mx, mz, qx, qz, 3);
  }
  if (match && d.targetClass != 0 && d.targetClass != kNpcClass) match = m.level == d.targetLevel;
  return match;
}

}  // namespace

void MarkServerDestination(DestinationMarkerList& list, const SharedRef<SceneOwner>& map, int32_t level,
                           const ServerDestination& d, uint64_t now) {
  // 2. No destination: the shown markers go.
  if (d.x == -1 || d.z == -1) {
    list.FadeOutAll(now);
    return;
  }
  // 3. The ground point of the destination, at its tile's centre.
  const DestinationTarget g{level, static_cast<float>(d.x + 256), 0.0f, static_cast<float>(d.z + 256)};
  // 4.
  if (!list.enabled) return;
  // 5. The place the target stands on, or the ground point.
  const bool targeted = d.targetClass != 0;
  // For an untargeted destination the compared place is the ground point itself.
  const int32_t qLevel = targeted ? d.targetLevel : g.level;
  const int32_t qx = TileOf(targeted ? d.targetX : g.x), qz = TileOf(targeted ? d.targetZ : g.z);
  const int32_t gx = TileOf(g.x), gz = TileOf(g.z);
  // 6. A live marker that already marks it.
  DestinationMarker* found = nullptr;
  for (const std::unique_ptr<DestinationMarker>& m : list.markers) {
    // A marker on its way out does not count, so returning to its destination makes a new one.
    if (m->fade.fadingOut != 0) continue;
    if (MarksDestination(*m, d, qLevel, qx, qz, gx, gz)) {
      found = m.get();
      break;
    }
  }
  if (found == nullptr) {
    // 8.
    list.FadeOutAll(now);
    list.Add(map, g, SharedRef<SceneNode>(), -1, now);
    return;
  }
  // 7. The same NPC, or the same place with the marker still on its ground, stays.
  if (d.targetClass == kNpcClass) return;
  float ground = -1.0f;
  // A failed query counts as height -1, whatever the call left in the variable.
  if (!map || map->GetGroundHeight(ground, found->level, g.x, g.z) != SceneStatus::Done) ground = -1.0f;
  // A marker at y 900 over ground at 0 stays; at 1100 it is replaced.
  if (std::fabs(ground - found->GetPosition().y) <= kDestinationHeightSlack) return;
  // Target and colour are taken from the old marker before its replacement is made.
  const SharedRef<SceneNode> attachment = found->target;
  std::array<float, 4> colour = found->Tint();
  if (found->model) {
    for (size_t i = 0; i < 4; ++i) colour[i] = found->model->drawFields.tint[i];
  }
  list.FadeOutAll(now);
  DestinationMarker* placed = list.Add(map, g, SharedRef<SceneNode>(), -1, now);
  if (placed == nullptr) return;
  if (attachment) {
    // Set directly instead of through Add, which would clear tied and tint by the target's kind.
    placed->target = attachment;
    placed->tied = true;
  }
  // A colour with alpha 0 is not carried over; the new model then keeps the tint Add gave it.
  if (colour[3] != 0.0f && placed->model) {
    for (size_t i = 0; i < 4; ++i) placed->model->drawFields.tint[i] = colour[i];
  }
}

}  // namespace hlx
