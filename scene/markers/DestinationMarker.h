// DestinationMarker and DestinationMarkerList: the marker shown where the
// player ordered a walk: a sprite that fades in over 100 ms, bobs 8 pixels
// and fades out over 200 ms when a newer destination replaces it, optionally
// tied to the clicked entity (then raised to its height and following it).
//
// The list owns its markers (creation order) and removes, at each tick, the
// fading markers whose fade reached 0. A marker owns its transform node,
// which hangs under the map's root node; the entity it follows is held by a
// shared reference. A marker made while the list's model template is built
// shows its own copy of it (sharing the geometry), tinted by the kind of the
// clicked entity, laid on the ground (or on the entity) and scaled by the
// fade, so it grows in and shrinks away. Times are the frame clock in
// milliseconds. Threads: main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Matrix.h"
#include "model/RenderModel.h"
#include "scene/markers/Tween.h"
#include "scene/node/SceneNode.h"
#include "text/FadeList.h"

namespace hlx {

class DestinationMarkerList;

class DestinationMarker : public SceneNode {
 public:
  static constexpr int32_t kKind = 13;
  static constexpr uint64_t kFadeInMs = 100;
  static constexpr uint64_t kFadeOutMs = FadeList::kFadeOutMilliseconds;
  static constexpr uint64_t kFirstBobMs = 375;
  static constexpr uint64_t kBobMs = 750;
  static constexpr float kRaise = 25.0f;
  static constexpr float kSpriteRaise = 300.0f;

  DestinationMarker(SharedRef<SceneOwner> map, int32_t level, uint64_t now);

  // Places the marker at p, on the ground (or on the target entity) when the
  // ground there is known; at p.y as given otherwise.
  void PlaceAt(float x, float y, float z);
  // Scale of the marker's model from the target's footprint in tiles.
  float ComputeModelScale() const;
  // RGBA tint of the marker's model from the target's node kind.
  std::array<float, 4> Tint() const;
  // Writes Tint() into the model's draw fields.
  void ApplyTint();
  // The frame's step: re-hangs the node under the current map, follows the
  // target entity and takes the fade the model is drawn with at `now`.
  void Follow(const SharedRef<SceneOwner>& currentMap, uint64_t now);
  // Files the model, scaled by the fade, in the frame's own view.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  bool HasModel() const { return static_cast<bool>(model); }

  // The world point the sprite hangs over: well above the marker, so the
  // sprite floats clear of whatever stands on the destination.
  Vector3 SpriteAnchor();

  struct SpriteQuad {
    bool visible = false;
    int32_t left = 0, top = 0, width = 0, height = 0;
    uint32_t colour = 0;  // 0xFFFFFFAA: white with the fade as alpha
  };
  // The sprite of this frame for a projected anchor (ndc x right, y down),
  // the viewport and the sprite's size; restarts the bob's legs.
  SpriteQuad SpriteFor(uint64_t now, float ndcX, float ndcY, int32_t vx, int32_t vy, int32_t vw, int32_t vh,
                       int32_t spriteWidth, int32_t spriteHeight);

  bool IsDrawable() override { return transform != nullptr && transform->Parent() != nullptr; }

  FadingElement fade;  // fading in, or (fadingOut set) out
  Tween bob;
  SharedRef<SceneNode> target;
  bool showSprite = false;
  SharedRef<RenderModel> model;  // the marker's own copy of the list's template
  Matrix placement;              // where the model stands, before the fade's scale
  float modelFade = 0.0f;        // the fade of the frame being drawn
  float modelScale = 1.0f;
  bool tied = false;

 private:
  friend class DestinationMarkerList;
  // The model's placement from the node's position: on the ground, tilted
  // with it and scaled by the target's footprint; the node's world
  // transform when tied to the entity.
  void PlaceModel();
};

struct DestinationTarget {
  int32_t level = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// The client's destination (read by the minimap and the walk code).
struct DestinationRecord {
  int32_t x = 0, z = 0;
  bool fromMinimap = false;
};

class DestinationMarkerList {
 public:
  // Makes a marker unless there is no map or nothing to show; spriteMode -1
  // asks for the list's sprite.
  DestinationMarker* Add(const SharedRef<SceneOwner>& map, const DestinationTarget& target,
                         const SharedRef<SceneNode>& entity, int32_t spriteMode, uint64_t now);
  void FadeOutAll(uint64_t now);
  // The tick's removal of markers that faded out.
  void RemoveFaded(uint64_t now);
  void Clear() { markers.clear(); }

  bool enabled = true;
  int32_t spriteId = -1;
  int32_t modelId = -1;
  // The model of modelId once built (null before): markers made from then
  // on show a copy of it.
  SharedRef<RenderModel> modelTemplate;
  std::vector<std::unique_ptr<DestinationMarker>> markers;
};

// A destination the server set for the local player's walk: the point
// (world units; -1 on either axis: none), the class of what it targets (0: a
// plain ground position; 3: an NPC by its id) with the target's id, and the
// target's level and position (world units).
struct ServerDestination {
  int32_t x = -1, z = -1;
  int32_t targetClass = 0;
  int32_t targetId = 0;
  int32_t targetLevel = 0;
  float targetX = 0.0f, targetZ = 0.0f;
};

// The markers follow a server's destination on the local player's level: a
// live marker that already marks it stays (the same NPC, or the same place
// with its height still on the ground); otherwise the shown markers fade and
// one is placed at the destination's tile, keeping the entity and colour of
// the marker it replaces. A destination of -1 only fades them.
void MarkServerDestination(DestinationMarkerList& list, const SharedRef<SceneOwner>& map, int32_t level,
                           const ServerDestination& destination, uint64_t now);

// The walk operations: write the destination, fade the shown markers, mark.
void MarkDestinationTile(DestinationMarkerList& list, DestinationRecord& record, const SharedRef<SceneOwner>& map,
                         int32_t x, int32_t z, int32_t level, uint64_t now);
void MarkDestinationEntity(DestinationMarkerList& list, DestinationRecord& record, const SharedRef<SceneOwner>& map,
                           const SharedRef<SceneNode>& entity, int32_t level, int32_t spriteMode, uint64_t now);

}  // namespace hlx
