#include "scene/ground/MultiModelNode.h"
#include "scene/node/SceneDrawPass.h"

#include <algorithm>

#include "model/mesh/MeshRenderable.h"
#include "scene/node/RoofMask.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

MultiModelNode::MultiModelNode(SharedRef<SceneOwner> o, int32_t lvl, int32_t tx, int32_t ty, ItemWorthLookup* defs)
    : SceneNode(TransformNode::Create(TransformNode::kInlineChildren), std::move(o), kNodeKind, lvl),
      definitions(defs),
      tileX(tx),
      tileY(ty) {
  ownsTransform = true;
  entries.reserve(64);
  drawnEntries.reserve(4);
  if (transform != nullptr) {
    transform->position[0] = static_cast<float>(tx * 512 + 256);
    transform->position[2] = static_cast<float>(ty * 512 + 256);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() & ~0x80u));
  }
}

MultiModelNode::~MultiModelNode() = default;

bool MultiModelNode::ItemGoesBefore(const MultiModelEntry& a, const MultiModelEntry& b) {
  bool sa = false, sb = false;
  int32_t va = 0, vb = 0;
  const bool ha = definitions != nullptr && definitions->Lookup(a.definitionId, sa, va);
  const bool hb = definitions != nullptr && definitions->Lookup(b.definitionId, sb, vb);
  if (!ha) return hb;
  if (!hb) return false;
  // 32-bit wrapping arithmetic, as the server's values are meant.
  auto worth = [](bool stackable, int32_t value, int32_t count) {
    if (!stackable) return value;
    return static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(count) + 1u));
  };
  return worth(sb, vb, b.count) < worth(sa, va, a.count);
}

void MultiModelNode::AddItem(int32_t id, int32_t count) {
  MultiModelEntry e;
  e.definitionId = id;
  e.count = count;
  entries.push_back(e);
  entriesChanged = 0;
  SortEntries();
}

bool MultiModelNode::RemoveItem(int32_t id) {
  auto it = std::find_if(entries.begin(), entries.end(), [&](const MultiModelEntry& e) { return e.definitionId == id; });
  if (it == entries.end()) return false;
  entries.erase(it);
  RebuildModels();
  return true;
}

void MultiModelNode::SortEntries() {
  std::sort(entries.begin(), entries.end(),
            [this](const MultiModelEntry& a, const MultiModelEntry& b) { return ItemGoesBefore(a, b); });
  bool stackable = false;
  int32_t value = 0;
  if (!entries.empty() && definitions != nullptr && definitions->Lookup(entries.back().definitionId, stackable, value)) {
    entriesChanged = 1;
  }
  RebuildModels();
}

void MultiModelNode::RebuildModels() {
  if (!owner) return;
  drawnEntries.clear();
  bool haveFirst = false, haveSecond = false;
  int32_t first = 0, second = 0;
  const MultiModelEntry* candidate = nullptr;
  for (const MultiModelEntry& e : entries) {
    if (!haveFirst) {
      drawnEntries.push_back(e);
      first = e.definitionId;
      haveFirst = true;
    } else if (!haveSecond) {
      if (e.definitionId != first) {
        drawnEntries.push_back(e);
        second = e.definitionId;
        haveSecond = true;
      }
    } else if (e.definitionId != first && e.definitionId != second) {
      candidate = &e;
    }
  }
  if (candidate != nullptr) drawnEntries.push_back(*candidate);
  groundHeight = -1.0f;
}

void MultiModelNode::ClearModels() { drawnEntries.clear(); }

bool MultiModelNode::IsDrawable() {
  if (placed == 0 || transform == nullptr || transform->position[1] == -1.0f) return false;
  return std::any_of(drawnEntries.begin(), drawnEntries.end(), [](const MultiModelEntry& e) { return bool(e.model); });
}

bool MultiModelNode::CollectPick(PickFrame& frame) {
  if (!IsDrawable()) return false;
  // The node's bounds as they stand (empty before the first pick step gave it some).
  Aabb capsule;
  if ((transform->Flags() & TransformNode::kHasBounds) != 0) capsule = TransformNode::GetWorldBounds(transform);
  Aabb models;
  // Only placed entries are drawn; an entry not placed yet (its matrix still
  // zero, as after the pile's items change) would shrink the union to the
  // world's origin, and a node whose bounds lie there is never seen again.
  for (const MultiModelEntry& e : drawnEntries) {
    if (!e.model || !e.Placed()) continue;
    Aabb box = e.model->bounds;
    if (box.IsEmpty()) continue;
    Matrix placement;
    std::copy(e.placement, e.placement + 16, placement.m);
    box.Transform(placement);
    models.Merge(box);
  }
  if (models.IsEmpty()) return false;
  if (capsule.IsEmpty()) capsule = models;
  const bool offered = hlx::CollectPick(*this, frame, capsule, models, SharedRef<SceneNode>(SharedThis()));
  // The union, relative to the node, is its bounds from now on.
  const Vector3 at = GetWorldPosition(transform);
  Aabb local(models.min - at, models.max - at);
  TransformNode::SetLocalBounds(transform, local);
  return offered;
}

void MultiModelNode::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  LevelVisibility view;
  if (owner) {
    view.roofMask = owner->GetRoofMask();
    view.roofHiding = view.roofMask != nullptr;
    view.visibleLevel = owner->VisibleLevel();
  }
  for (const MultiModelEntry* entry : EntriesToDraw(pass.flags, view)) {
    Matrix world;
    std::copy(entry->placement, entry->placement + 16, world.m);
    item.Add(*entry->model, world);
  }
}

bool MultiModelNode::EntryHidden(const MultiModelEntry& e, const LevelVisibility& view) {
  if (view.roofHiding) {
    const RoofMask* mask = view.roofMask;
    if (mask == nullptr || mask->markedCount <= 0 || mask->generation == 0 || level == -1 || !owner) return false;
    const int32_t tx = static_cast<int32_t>(e.placement[12] / 512.0f);
    const int32_t tz = static_cast<int32_t>(e.placement[14] / 512.0f);
    return mask->IsTileMarked(*owner, level, tx, tz);
  }
  return roofLevel != -1 && view.visibleLevel < level && roofLevel >= view.visibleLevel;
}

std::vector<const MultiModelEntry*> MultiModelNode::EntriesToDraw(uint32_t passFlags, const LevelVisibility& view) {
  std::vector<const MultiModelEntry*> out;
  if (!IsDrawable() || (passFlags & 3u) != 0) return out;
  for (auto it = drawnEntries.rbegin(); it != drawnEntries.rend(); ++it) {
    if (!it->model || !it->Placed() || EntryHidden(*it, view)) continue;
    out.push_back(&*it);
  }
  return out;
}

void MultiModelNode::SetModelFlag(bool on) {
  for (MultiModelEntry& e : drawnEntries) {
    if (e.model) e.model->SetMeshMark(on);
  }
}

bool MultiModelNode::HasModelFlag() const {
  for (const MultiModelEntry& e : drawnEntries) {
    if (!e.model) continue;
    for (const MeshHandle& mesh : e.model->meshes) {
      if ((mesh->drawMode & 8u) != 0) return true;
    }
  }
  return false;
}

void MultiModelNode::UpdateHighlight(int32_t frame, bool force, float value, int32_t styleMode, int32_t viewState) {
  if (!(styleMode == 2 || (styleMode == 1 && viewState == 1))) return;
  if (force || frame == lastHighlightCycle + 1) lastHighlightCycle = frame;
  if (value >= 0.0f) highlightIntensity = value;
}

void MultiModelNode::ReleaseRenderResources() {
  entries.clear();
  drawnEntries.clear();
  if (transform != nullptr) TransformNode::Detach(transform);
  owner.Reset();
  groundHeight = -1.0f;
  placed = 0;
}

}  // namespace hlx
