// Animation attachment, the per-frame animation update and bone centres.
#include "model/RenderModel.h"

namespace hlx {

namespace {

// State 0 gives 1, state 1 gives 2 and other states give 0, so the two bits are never set
// together.
uint64_t VariantBits(uint8_t state) {
  if (state == 0) return 1;
  if (state == 1) return 2;
  return 0;
}

// Notes whether a mesh or billboard geometry has bone groups, and the
// largest group id among them.
template <class Geometry>
void NoteBoneGroups(const Geometry& g, bool& any, uint32_t& largest) {
  // The same test guards AddToBoneCentres, so `largest` covers every id that the later pass uses
  // as an index.
  if (g.nextGroupSlot <= 1) return;
  any = true;
  for (const SlotMapEntry& e : g.groupMap) largest = std::max<uint32_t>(largest, e.id);
}

// Adds each grouped vertex of a mesh or billboard geometry to its bone
// group's centre: `point(v, x, y, z)` answers vertex v (below `count`).
template <class Geometry, class Point>
void AddToBoneCentres(const Geometry& g, size_t count, Point&& point, std::vector<BoneCentre>& centres) {
  if (g.nextGroupSlot <= 1) return;
  for (const SlotMapEntry& e : g.groupMap) {
    const MeshGroup* group = FindGroup(g.groups, e.slot);
    if (group == nullptr || group->vertices.empty()) continue;
    // The index is unchecked: `centres` must already reach past the largest group id, as
    // ComputeBoneCentres arranges.
    BoneCentre& c = centres[e.id];
    for (uint16_t v : group->vertices) {
      if (v >= count) continue;
      float x, y, z;
      point(v, x, y, z);
      c.x += x;
      c.y += y;
      c.z += z;
      // Geometries that share an id add to one entry, so the centre is a mean over all their
      // vertices: three from a mesh and one from a billboard are divided by 4.
      ++c.weight;
    }
  }
}

}  // namespace

void RenderModel::SetAnimationPlayer(ModelAnimationPlayer* player) {
  if (player == nullptr) return;  // detaching is ClearAnimationPlayer's job
  const uint64_t bits = VariantBits(player->state);
  for (MeshHandle& mesh : meshes) {
    // A mesh without bone groups is passed over only when the player is inactive and in state 2.
    const bool takes = mesh->geometry->nextGroupSlot > 1 || player->active != 0 || player->state != 2;
    uint64_t& key = mesh->state.stateKey[1];
    uint64_t& copy = mesh->state.slots[1].key[1];
    // Both bits are cleared before the new ones go in, or a change from 1 to 2 would leave 3. Slot
    // 1 holds the copy of this key that BuildRenderStates makes for the reflection pass, so the
    // two words change together.
    key &= ~uint64_t{3};
    copy &= ~uint64_t{3};
    if (takes) {
      // Replacing one player with another leaves `ready` as it was.
      if (mesh->player == nullptr) player->ready = 1;
      mesh->player = player;
      key |= bits;
      copy |= bits;
    }
  }
  for (BillboardHandle& b : billboards) {
    if (b->geometry->nextGroupSlot > 1) {
      if (b->player == nullptr) player->ready = 1;
      b->player = player;
    }
    b->state.stateKey[1] = (b->state.stateKey[1] & ~uint64_t{3}) | bits;
  }
}

void RenderModel::ClearAnimationPlayer() {
  for (MeshHandle& mesh : meshes) mesh->player = nullptr;
  for (BillboardHandle& b : billboards) b->player = nullptr;
}

void RenderModel::SetFadeImmediately(float value) {
  // Setting `current` alone would not last, since UpdateAnimation recomputes it from the other
  // fields.
  animated.endValue = value;
  animated.endTime = 0;
  animated.current = value;
  drawFields.fade = value;
}

void RenderModel::StartFade(uint64_t now, uint64_t length, float from, float to) {
  animated.startTime = now;
  animated.startValue = from;
  animated.endTime = now + length;
  animated.endValue = to;
  // Evaluated at once so that the drawn fade matches the new range before the next
  // UpdateAnimation.
  animated.current = animated.ValueAt(now);
  drawFields.fade = animated.current;
}

void RenderModel::UpdateAnimation(int32_t tick, uint64_t now) {
  animated.current = animated.ValueAt(now);
  drawFields.fade = animated.current;
  auto step = [&](auto& renderable) {
    // A renderable without a player returns before its tick is noted, so a player attached later
    // in the same tick still gets its step.
    if (tick == renderable.lastTick || renderable.player == nullptr) return;
    renderable.lastTick = tick;
    renderable.lastTickCopy = tick;
    ModelAnimationPlayer* player = renderable.player;
    // One player may serve many renderables; once it stands at this tick it is not updated again.
    if (tick != player->requestedTick) {
      // The bone centres come from the owning model when one is set, but the matrix is this
      // model's own.
      const RenderModel* owner = renderable.owner != nullptr ? renderable.owner : this;
      player->Update(tick, owner->boneCentres.data(), owner->boneCentres.size(), matrices[0].m);
    }
  };
  for (MeshHandle& mesh : meshes) {
    // Done even when the step returns early, and before the player is updated.
    mesh->SizePose();
    step(*mesh);
  }
  for (BillboardHandle& b : billboards) {
    b->SizePose();
    step(*b);
  }
}

void RenderModel::ComputeBoneCentres() {
  bool any = false;
  uint32_t largest = 0;
  for (MeshHandle& mesh : meshes) NoteBoneGroups(*mesh->geometry, any, largest);
  for (BillboardHandle& b : billboards) NoteBoneGroups(*b->geometry, any, largest);
  if (!any) return;
  // Ids index the list directly, so a largest id of 7 needs 8 entries, with gaps for unused ids.
  std::vector<BoneCentre> centres(largest + 1);
  for (MeshHandle& mesh : meshes) {
    const ModelMesh& g = *mesh->geometry;
    AddToBoneCentres(g, g.positions.size(), [&g](uint16_t v, float& x, float& y, float& z) {
      x = g.positions[v].x;
      y = g.positions[v].y;
      z = g.positions[v].z;
    }, centres);
  }
  for (BillboardHandle& b : billboards) {
    const BillboardMesh& g = *b->geometry;
    AddToBoneCentres(g, g.vertices.size(), [&g](uint16_t v, float& x, float& y, float& z) {
      x = g.vertices[v].centre[0];
      y = g.vertices[v].centre[1];
      z = g.vertices[v].centre[2];
    }, centres);
  }
  for (BoneCentre& c : centres) {
    // Ids that gathered no vertex are skipped, which also avoids a division by zero.
    if (c.weight <= 0) continue;
    const float inverse = 1.0f / static_cast<float>(c.weight);
    c.x *= inverse;
    c.y *= inverse;
    c.z *= inverse;
  }
  boneCentres = std::move(centres);
}

}  // namespace hlx
