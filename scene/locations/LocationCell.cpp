/*
 * Carries out location changes on one block of tiles and manages the table of such blocks for a
 * map square. A change goes into ApplyLocationChangeToCell, which turns it into an animation, a
 * removal or an addition on the cell. An addition without a payload first tries to show a hidden
 * location again, and otherwise makes a new entity from a copy of the change. Lookups go through
 * the entity lists before the merged batches, where a location is a record hidden by flags in
 * three maps that have to change together. Transform nodes are unhooked from their parents before
 * the objects holding them go.
 */
#include "scene/locations/LocationCell.h"

namespace hlx {

namespace {

// The record counterpart of LocationCell::Matches without its rotation test. A record with hasNode
// 0 never matches, so changes cannot address it.
bool CellRecordMatches(const BatchedLocation& r, const SpawnedLocation& c) {
  return r.hasNode != 0 && r.level == c.level && r.x == c.x && r.y == c.y &&
         LocationLayerOf(r.shape) == c.Layer() && IsExtendedShape(r.shape) == c.Extended();
}

// The class code is tested before the static_cast because the lists hold plain Location
// references; null and other classes both answer null, which callers skip.
LocationEntity* CellAsEntity(Location* l) {
  return l != nullptr && l->classCode == Location::kEntityClass ? static_cast<LocationEntity*>(l) : nullptr;
}

// Levels and edges are inclusive on both ends, and height is ignored: p.y and the boxes' y are not
// looked at.
bool CellInBox(Location& l, const LocationBox& max, const LocationBox& min) {
  if (l.level < min.level || l.level > max.level) return false;
  const Vector3 p = SceneNode::GetWorldPosition(l.transform);
  return p.x >= min.x && p.x <= max.x && p.z >= min.z && p.z <= max.z;
}

}  // namespace

LocationCell::LocationCell(SharedRef<SceneOwner> o, int32_t tx, int32_t ty)
    : SceneNode(TransformNode::Create(TransformNode::kInlineChildren), std::move(o), 9, -1),
      firstTileX(tx),
      firstTileY(ty) {
  ownsTransform = true;
}

LocationCell::~LocationCell() {
  // Others may still hold references to these entities, so their render resources and their place
  // under this cell's node are given up here rather than left to the last reference.
  for (auto& e : addedList) {
    e->ReleaseRenderResources();
    TransformNode::Detach(e->transform);
  }
  addedList.clear();
  // The map squares' location blocks enter their own locations and merged
  // batches here too, but hang them under the world's root: those keep
  // their place when a cell goes before its block.
  const auto leave = [this](TransformNode* t) {
    if (t != nullptr && t->Parent() == transform) TransformNode::Detach(t);
  };
  for (auto& l : placementList) leave(l->transform);
  for (auto& l : groupList) leave(l->transform);
  for (auto& g : batchGroups) {
    for (auto& b : g) leave(b->transform);
  }
}

// Compares layers rather than exact shapes, so a change with shape 10 addresses a standing shape
// 11, both being objects. Shape 23 shares the wall layer with shape 0, but the extended test keeps
// the two apart.
bool LocationCell::Matches(const SpawnedLocation& c, LocationEntity& l, bool checkRotation) {
  if (l.level != c.level || l.x != c.x || l.y != c.y) return false;
  if (checkRotation && l.GetRotation() != c.placement.rotation) return false;
  if (LocationLayerOf(l.GetShape()) != c.Layer()) return false;
  return IsExtendedShape(l.GetShape()) == c.Extended();
}

// Searches the placement list, the added list, the group list and then the batches; the first
// match wins. Hidden entities are passed over. skipAdded restricts the search to what the square
// itself brought, which is how the queue compares a change with the original scene.
Location* LocationCell::FindLocation(const SpawnedLocation& c, bool skipAdded) {
  auto scan = [&](auto& list) -> Location* {
    for (auto& ref : list) {
      LocationEntity* e = CellAsEntity(ref.get());
      if (e != nullptr && e->hidden == 0 && Matches(c, *e, false)) return e;
    }
    return nullptr;
  };
  if (Location* l = scan(placementList)) return l;
  if (!skipAdded) {
    if (Location* l = scan(addedList)) return l;
  }
  if (Location* l = scan(groupList)) return l;
  for (auto& group : batchGroups) {
    for (auto& batch : group) {
      for (BatchedLocation& r : batch->records) {
        if (!CellRecordMatches(r, c)) continue;
        if (r.node) return r.node.get();
        break;  // the first matching record decides for this batch
      }
    }
  }
  return nullptr;
}

void LocationCell::EraseAdded(size_t i) {
  // This reference keeps the entity alive through the erase below, even if the list held the last
  // one.
  SharedRef<LocationEntity> e = addedList[i];
  e->ReleaseRenderResources();
  e->owner.Reset();
  if (transform != nullptr && e->transform != nullptr) TransformNode::RemoveChild(transform, e->transform);
  addedList.erase(addedList.begin() + static_cast<std::ptrdiff_t>(i));
}

// Removes at most one match and reports whether it did, so a caller wanting all of them gone
// repeats the call until it answers false. Rotation is not compared. With skipSceneBuilt, an
// entity whose model is at build stage 4 and that has no change record is left standing.
bool LocationCell::RemoveAddedLocation(const SpawnedLocation& c, const Location* except, bool skipSceneBuilt) {
  for (size_t i = 0; i < addedList.size(); ++i) {
    LocationEntity& e = *addedList[i];
    if (&e == except || !Matches(c, e, false)) continue;
    if (skipSceneBuilt && e.model.model && e.model.model->buildStage == 4 && !e.changeRecord) continue;
    EraseAdded(i);
    return true;
  }
  return false;
}

// Unlike a lookup, this needs the same rotation, and for entities the same id. A record accepts id
// -1 as any id. For a batch, all matching records are shown and the batch itself is returned, not
// the record's node; later batches are not visited.
Location* LocationCell::RestoreLocation(const SpawnedLocation& c) {
  for (auto* list : {&placementList, &groupList}) {
    for (auto& ref : *list) {
      LocationEntity* e = CellAsEntity(ref.get());
      if (e != nullptr && e->hidden != 0 && e->GetLocationId() == c.id && Matches(c, *e, true)) {
        e->Show();
        return e;
      }
    }
  }
  for (auto& group : batchGroups) {
    for (auto& batch : group) {
      bool restored = false;
      for (BatchedLocation& r : batch->records) {
        if (!CellRecordMatches(r, c) || !r.node || r.node->hidden == 0) continue;
        if (c.id != -1 && r.node->GetLocationId() != c.id) continue;
        if (r.rotation != c.placement.rotation) continue;
        // The node's hidden mark and tile contribution follow the first map alone: they are put
        // back when its clear answers nonzero, so the contribution is not added again for a record
        // whose flag was not set there.
        if (batch->maps[0].ClearFlagsA(r.key, LocationFlagMap::kHidden) != 0) {
          r.node->hidden = 0;
          r.node->AddTileContribution();
          batch->maps[0].dirty = 1;
        }
        batch->maps[1].ClearFlagsA(r.key, LocationFlagMap::kHidden);
        batch->maps[2].ClearFlagsA(r.key, LocationFlagMap::kHidden);
        restored = true;
      }
      if (restored) return batch.get();
    }
  }
  return nullptr;
}

// Hides the first visible match and stops. Id -1 stands for whichever location is there; another
// id must be equal. Rotation is ignored.
bool LocationCell::HideLocation(const SpawnedLocation& c) {
  for (auto* list : {&placementList, &groupList}) {
    for (auto& ref : *list) {
      LocationEntity* e = CellAsEntity(ref.get());
      if (e == nullptr || e->hidden != 0) continue;
      if (c.id != -1 && e->GetLocationId() != c.id) continue;
      if (!Matches(c, *e, false)) continue;
      if (e->model.model) e->model.model->ClearAnimationPlayer();
      e->hidden = 1;
      if (e->appliesTileContribution != 0 && e->currentDefinition) e->ApplyTileContribution(2);
      return true;
    }
  }
  for (auto& group : batchGroups) {
    for (auto& batch : group) {
      for (BatchedLocation& r : batch->records) {
        if (!CellRecordMatches(r, c) || !r.node || r.node->hidden != 0) continue;
        if (c.id != -1 && r.node->GetLocationId() != c.id) continue;
        // The flag goes into all three maps, since RestoreLocation and ClearBox clear it from all
        // three.
        for (LocationFlagMap& m : batch->maps) batch->SetRecordFlags(m, r, LocationFlagMap::kHidden);
        return true;
      }
    }
  }
  return false;
}

CellPlacement LocationCell::AddLocation(const SpawnedLocation& c) {
  LocationTransform placed;
  int32_t tag = -1;
  // Has to run before any removal below: the old location may be an added one that
  // RemoveAddedLocation is about to drop, and its transform and tag are inherited by the new one.
  if (Location* old = FindLocation(c, false)) {
    old->GetTransform(placed);
    if (c.Layer() == LocationLayer::kWallDecoration) tag = old->GetPlacementTag();
  }
  // A transform sent with the change wins over the inherited one.
  if (c.hasTransform != 0) placed = c.placement.transform;
  // A payload asks for a model of its own, so showing the square's original location again would
  // not satisfy such a change.
  if (!c.payload) {
    if (Location* restored = RestoreLocation(c)) {
      RemoveAddedLocation(c, nullptr, false);
      // The empty reference tells the queue that the square's own location is standing again.
      return {restored, {}};
    }
  }
  RemoveAddedLocation(c, nullptr, true);
  // The entity gets its own copy, so a later Detach of the shared change does not empty the record
  // it keeps. The id travels as a separate argument, while the copy's id is set to -1.
  SharedRef<SpawnedLocation> copy = SpawnedLocationPool::Acquire();
  if (!copy) return {};
  *copy = c;
  copy->id = -1;
  LocationShapePlacement placement = c.placement;
  placement.transform = placed;
  TransformNode* t = TransformNode::Create(TransformNode::kInlineChildren);
  if (t == nullptr) return {};
  // Masking with 63 gives the tile within the map square, and subtracting the first tile gives the
  // tile within the cell: x 3210 is tile 10 of its square, and tile 2 of a cell starting at 8.
  SharedRef<LocationEntity> e =
      LocationEntity::InitFromChange(t, owner, c.level, c.id, placement, c.x, c.y, (c.x & 63) - firstTileX,
                                     (c.y & 63) - firstTileY, copy, c.payload);
  if (!e) {
    // No entity took the node over, so it is destroyed here.
    TransformNode::Destroy(t);
    return {};
  }
  e->changed = 1;
  e->placementTag = tag;
  e->variantContext[0] = variantContext[0];
  e->variantContext[1] = variantContext[1];
  // A tile is 512 units wide and the node starts at its centre: x 3210 gives 3210 * 512 + 256 =
  // 1643776. This is a position in the world, not an offset within the cell.
  t->position[0] = static_cast<float>(c.x * 512 + 256);
  t->position[2] = static_cast<float>(c.y * 512 + 256);
  addedList.push_back(e);
  if (transform != nullptr) TransformNode::AddChild(transform, t);
  MarkMoved(t);
  e->stageTarget = 0;
  AdvanceStage();
  return {e.get(), e};
}

template <typename List>
void ShowHiddenLocationsInBox(List& list, const LocationBox& max, const LocationBox& min) {
  for (auto& ref : list) {
    LocationEntity* e = CellAsEntity(ref.get());
    if (e != nullptr && e->hidden != 0 && CellInBox(*e, max, min)) e->Show();
  }
}

// The template's body is in this source file, so other sources can link only to the list types
// instantiated here; a further type needs its own line.
template void ShowHiddenLocationsInBox(std::vector<SharedRef<Location>>&, const LocationBox&, const LocationBox&);

void LocationCell::ClearBox(const LocationBox& max, const LocationBox& min) {
  for (size_t i = 0; i < addedList.size();) {
    if (CellInBox(*addedList[i], max, min)) {
      // The index stays put because the erase moves the next entry into this slot.
      EraseAdded(i);
    } else {
      ++i;
    }
  }
  ShowHiddenLocationsInBox(groupList, max, min);
  ShowHiddenLocationsInBox(placementList, max, min);
  for (auto& group : batchGroups) {
    for (auto& batch : group) {
      // A record's position is its place under the batch's node (the merged
      // model's origin), so the box is met at the node's world position plus it.
      const Vector3 origin = batch->transform != nullptr ? SceneNode::GetWorldPosition(batch->transform) : Vector3{};
      for (BatchedLocation& r : batch->records) {
        if (r.level < min.level || r.level > max.level) continue;
        const float x = origin.x + r.position[0], z = origin.z + r.position[2];
        if (x < min.x || x > max.x || z < min.z || z > max.z) continue;
        for (LocationFlagMap& m : batch->maps) batch->ClearRecordFlags(m, r, LocationFlagMap::kHidden);
      }
    }
  }
}

SquareLocationCells::SquareLocationCells(SharedRef<SceneOwner> owner, TransformNode* squareTransform,
                                         bool smallCells)
    : smallCells_(smallCells), squareTransform_(squareTransform) {
  // 64 tiles make 8 rows of 8 small cells or 4 rows of 4 large ones. The first index follows x and
  // the second y, as GetLocationCell expects.
  const int32_t n = 64 / CellSize();
  rows_.assign(static_cast<size_t>(n), std::vector<LocationCell*>(static_cast<size_t>(n), nullptr));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      auto* cell = new LocationCell(owner, i * CellSize(), j * CellSize());
      if (squareTransform_ != nullptr && cell->transform != nullptr) {
        TransformNode::AddChild(squareTransform_, cell->transform);
      }
      rows_[static_cast<size_t>(i)][static_cast<size_t>(j)] = cell;
    }
  }
}

// Detaching the cells still uses the square's transform, which is not owned and so must outlive
// this table.
SquareLocationCells::~SquareLocationCells() { ClearCells(); }

void SquareLocationCells::SetSquareBounds(int32_t squareX, int32_t squareY) {
  constexpr float kTile = 512.0f;
  constexpr float kHeightReach = 1.0e7f;
  const float side = static_cast<float>(CellSize()) * kTile;
  for (auto& row : rows_) {
    for (LocationCell* cell : row) {
      if (cell == nullptr || cell->transform == nullptr) continue;
      // Square 50 with a cell starting at tile 16 gives 50 * 64 * 512 + 16 * 512 = 1646592; a
      // small cell ends 4096 units further on.
      const float x0 = static_cast<float>(squareX) * 64.0f * kTile + static_cast<float>(cell->firstTileX) * kTile;
      const float z0 = static_cast<float>(squareY) * 64.0f * kTile + static_cast<float>(cell->firstTileY) * kTile;
      TransformNode::SetLocalBounds(cell->transform, Aabb({x0, -kHeightReach, z0}, {x0 + side, kHeightReach, z0 + side}));
    }
  }
}

LocationCell** SquareLocationCells::GetLocationCell(int32_t tx, int32_t ty) {
  static LocationCell* emptySlot = nullptr;
  // Callers get a writable pointer, so whatever was stored in the shared slot is wiped on each
  // call.
  emptySlot = nullptr;
  const int32_t n = CellSize();
  // Negative tiles are refused before the division, which rounds towards zero and would put tile
  // -1 into the first cell.
  if (rows_.empty() || tx < 0 || ty < 0) return &emptySlot;
  const size_t i = static_cast<size_t>(tx / n), j = static_cast<size_t>(ty / n);
  if (i >= rows_.size() || j >= rows_[i].size()) return &emptySlot;
  return &rows_[i][j];
}

// Pointers handed out by GetLocationCell are invalid after this. A second call finds no rows and
// does nothing, so the destructor can follow an explicit clear.
void SquareLocationCells::ClearCells() {
  for (auto& row : rows_) {
    for (LocationCell*& cell : row) {
      if (cell == nullptr) continue;
      cell->ReleaseRenderResources();
      if (squareTransform_ != nullptr && cell->transform != nullptr) {
        TransformNode::RemoveChild(squareTransform_, cell->transform);
      }
      delete cell;
      cell = nullptr;
    }
  }
  rows_.clear();
}

CellPlacement ApplyLocationChangeToCell(const SharedRef<SpawnedLocation>& ref, LocationCell& cell) {
  const SpawnedLocation& c = *ref;
  if (c.action == SpawnedLocation::kAnimate) {
    Location* l = cell.FindLocation(c, false);
    if (l == nullptr) return {};
    if (l->CanAnimate()) {
      l->PlayAnimation(c.animation, c.animationA, c.animationB, c.animationC);
      return {};
    }
    // The location found cannot animate, so a full entity with the same id takes its place and
    // plays the animation. The id comes from the location because the change's own id need not
    // name it.
    SpawnedLocation copy = c;
    copy.id = l->GetLocationId();
    if (Location* n = cell.AddLocation(copy).location) {
      n->PlayAnimation(copy.animation, copy.animationA, c.animationB, c.animationC);
    }
    return {};
  }
  if (c.action < 2 || c.action > 4) return {};
  // The id decides between removing and adding, whichever of the actions 2 to 4 was sent.
  if (c.id == -1) {
    // The first call drops an added location that is not yet built, the second one of either kind.
    // The square's own location is hidden only when the second call finds nothing.
    cell.RemoveAddedLocation(c, nullptr, true);
    if (!cell.RemoveAddedLocation(c, nullptr, false)) cell.HideLocation(c);
    return {};
  }
  return cell.AddLocation(c);
}

}  // namespace hlx
