/*
 * Loads, fades, lights and draws the static scene of one map square. UpdateLoad submits a request
 * and polls it on later calls; a built result goes through Rebuild, which fills meshes and grids,
 * and FinishRebuild, which starts the fade. UpdateFrame then advances fade and lighting, and Draw
 * picks building groups through ChooseGroups. The meshes point at the node's own fade and matrix,
 * so they must not outlive it. UpdateLoad leaves `stage` alone: its caller moves the stage when
 * the answer is true.
 */
#include "scene/mapsquare/MapSquareSceneNode.h"

#include <algorithm>
#include <cstdlib>

#include "scene/node/AmbientTransition.h"
#include "scene/node/NodeGroup.h"
#include "scene/node/RoofMask.h"

namespace hlx {

namespace {

// Added to the height below for each level that has no data of its own.
constexpr int32_t kSquareDerivedLift = 960;

// True for the current square and its eight neighbours.
bool SquareNear(int32_t x, int32_t y, const MapSquareFrameView& v) {
  return std::abs(x - v.currentSquareX) <= 1 && std::abs(y - v.currentSquareY) <= 1;
}

}  // namespace

MapSquareSceneNode::MapSquareSceneNode(TransformNode* t, SharedRef<SceneOwner> o, int32_t sx, int32_t sy,
                                       uint8_t flag)
    : SceneNode(t, std::move(o), kNodeKind, -1), squareX(sx), squareY(sy), requestFlag(flag) {
  // Only capacity is set aside: the vectors stay empty until Rebuild, and HasLevelMeshes relies on
  // that.
  levelMeshes.reserve(kLevels);
  heightGrids.reserve(kLevels);
  tileFlagGrids.reserve(kLevels);
  tileGroupGrids.reserve(kLevels);
}

MapSquareSceneNode::~MapSquareSceneNode() {
  // Reset alone would just drop this node's reference, so the request is cancelled first.
  if (request) request->Cancel();
  request.Reset();
}

// A square in view scores at least 65536 + 8 - 2 = 65542, above the 65540 that one out of view can
// reach, so distance only ranks squares within each group.
int32_t MapSquareSceneNode::Priority(bool inFrustum, int32_t distanceClass, bool raisingStage) {
  int32_t p = 65536;
  if (inFrustum) p += 8;
  if (distanceClass <= 1) {
    p += 4;
  } else if (distanceClass <= 3) {
    p += 2;
  }
  if (raisingStage) p -= 2;
  return p;
}

// Tests the vector, not its entries: a built square whose levels all lack geometry still counts,
// and Draw can then submit its surface.
bool MapSquareSceneNode::HasLevelMeshes() const { return !levelMeshes.empty() && suppressed == 0; }

void MapSquareSceneNode::ReleaseRenderResources() {
  // An empty vector makes IsDrawable false, which stops Draw altogether, the surface included.
  levelMeshes.clear();
  heightGrids.clear();
  level0Base.reset();
  tileFlagGrids.clear();
}

void MapSquareSceneNode::RequestRebuild() {
  // A request under way may have read the settings before the change.
  CancelLoad();
  // This value is also above 2, so UpdateFrame and Draw treat the square as a far one until the
  // stage is set again.
  stage = kStageRebuild;
}

void MapSquareSceneNode::CancelLoad() {
  if (request) request->Cancel();
  request.Reset();
}

void MapSquareSceneNode::FinishRebuild(uint64_t nowMs) {
  request.Reset();
  // The fade runs from -1 up to 0, and UpdateFrame advances it only while it is negative.
  fade = -1.0f;
  fading = 1;
  fadeStart = nowMs;
}

namespace {

// The square's bounds are the union of its level meshes'; with none the
// transform node has no bounds rather than those of a released scene.
void UpdateSquareBounds(MapSquareSceneNode& node) {
  NodeGroup group;
  group.transform = node.transform;
  for (const auto& mesh : node.levelMeshes) {
    group.members.push_back(mesh && !mesh->bounds.IsEmpty() ? &mesh->bounds : nullptr);
  }
  node.bounds = NodeGroup::UpdateBounds(group);
}

}  // namespace

void MapSquareSceneNode::ShowNothing() {
  ReleaseRenderResources();
  UpdateSquareBounds(*this);
}

// Each call does one step: poll the request, take in its result, or submit a new one. After a
// failed or cancelled request the node holds none, so the next call tries again.
bool MapSquareSceneNode::UpdateLoad(MapSquareSceneRequester& requester, int32_t distanceClass, bool inFrustum,
                                    bool definitionsReady, uint64_t nowMs) {
  auto updateBounds = [this] { UpdateSquareBounds(*this); };
  if (request) {
    if (request->State() != kAssetStateFinished) {
      if (request->IsCancelled()) request.Reset();
      return false;
    }
    if (request->IsCancelled()) {
      request.Reset();
      return false;
    }
    // Keeps the result alive for the raw pointer below, even once the request is let go of.
    SharedRef<AssetObject> held = request->result;
    auto* result = dynamic_cast<MapSquareSceneResult*>(held.get());
    // A missing result or one of another type becomes -1 and is handled as a failed build.
    const int32_t code = result != nullptr ? result->code : -1;
    if (code == MapSquareSceneResult::kNothing) {
      request.Reset();
      ShowNothing();
      return true;
    }
    if (code != MapSquareSceneResult::kBuilt) {
      request.Reset();
      return false;
    }
    // Tested after the other codes, so an empty or failed build does not wait for definitions.
    if (!definitionsReady) return false;  // keep the finished request until the scene definition is there
    const bool anyLevel =
        std::any_of(result->levels.begin(), result->levels.end(), [](const auto& d) { return d != nullptr; });
    // Set before Rebuild, which reads it when it derives heights.
    if (!anyLevel) emptySquare = 1;
    // An empty result leaves no stale meshes behind either.
    ReleaseRenderResources();
    Rebuild(*result);
    FinishRebuild(nowMs);
    // If the target moved while the request ran, the built scene is kept but the answer is false,
    // and the next call submits for the new target.
    if (requestedStage == stageTarget) {
      updateBounds();
      return true;
    }
    return false;
  }
  const int32_t priority = Priority(inFrustum, distanceClass, stageTarget > stage);
  if (!requester.HasRoom(priority)) return false;
  MapSquareSceneParameters p;
  p.squareX = squareX;
  p.squareY = squareY;
  p.stageTarget = stageTarget;
  p.requestFlag = requestFlag;
  p.sourceA = sourceA;
  p.sourceB = sourceB;
  request = requester.Submit(p, priority);
  // Remembered because stageTarget may change before the result arrives.
  requestedStage = stageTarget;
  ++requestsMade;
  if (request && request->IsCancelled()) request.Reset();
  return false;
}

// Moves the vertex data and swaps the tile groups out of the result, so a result can be used only
// once.
void MapSquareSceneNode::Rebuild(MapSquareSceneResult& result) {
  levelMeshes.resize(kLevels);
  heightGrids.resize(kLevels);
  tileFlagGrids.resize(kLevels);
  tileGroupGrids.resize(kLevels);
  // Levels must go upwards, since a level without data takes its heights from the one below. With
  // a base height of 100 and data for level 0 only, levels 1 to 3 get 1060, 2020 and 2980.
  for (int32_t level = 0; level < kLevels; ++level) {
    const size_t l = static_cast<size_t>(level);
    MapSquareLevelData* d = l < result.levels.size() ? result.levels[l].get() : nullptr;
    if (d != nullptr) {
      levelMeshes[l].reset();
      // A level without vertices has no mesh but still gets its grids.
      if (!d->vertices.empty()) {
        auto mesh = std::make_unique<MapSquareLevelMesh>();
        mesh->level = level;
        mesh->bounds = d->bounds;
        mesh->groups = std::move(d->groups);
        mesh->vertices = std::move(d->vertices);
        mesh->indices = std::move(d->indices);
        mesh->vertexRecords = std::move(d->vertexRecords);
        mesh->positionRecords = std::move(d->positionRecords);
        mesh->triangleCount = static_cast<int32_t>(mesh->vertices.size() / 3);
        mesh->markerValue = d->markerValue;
        mesh->atlas = d->atlas;
        mesh->worldMatrix = worldMatrix;
        // All levels share the node's fade, so one write in UpdateFrame reaches every mesh.
        mesh->fade = &fade;
        mesh->indexCounts[0] = static_cast<int32_t>(mesh->indices.size());
        // Together 0x11f; Draw submits the mesh only when the view flags share a bit with it.
        mesh->passFlags = 0xa | 0x4 | 0x100 | 0x1 | 0x10;
        levelMeshes[l] = std::move(mesh);
      }
      heightGrids[l] = d->heightGrid;
      if (level == 0) {
        level0Base = d->baseGrid;
        level0Extra = d->extra;
      }
      tileFlagGrids[l] = d->tileFlags;
      std::swap(tileGroupGrids[l], d->tileGroups);
      continue;
    }
    levelMeshes[l].reset();
    tileFlagGrids[l].reset();
    if (level == 0) {
      heightGrids[0].reset();
      level0Base.reset();
      continue;
    }
    // Without a grid below there is nothing to derive from, and the gap carries on upwards.
    if (!heightGrids[l - 1]) {
      heightGrids[l].reset();
      continue;
    }
    // Level 1 builds on the base grid of level 0, not on its height grid.
    const SquareHeightGrid* source = level == 1 ? level0Base.get() : heightGrids[l - 1].get();
    auto grid = heightGrids[l] ? heightGrids[l] : SquareHeightGrid::Make(0);
    for (auto& row : grid->rows) row.resize(SquareHeightGrid::kSide, 0);
    // Only the 64 x 64 tiles are derived; the border of a new grid stays 0.
    for (int32_t r = 1; r <= 64; ++r) {
      for (int32_t c = 1; c <= 64; ++c) {
        // Stands when the source has no value for the tile.
        int32_t v = kSquareDerivedLift - 1;
        if (emptySquare != 0) {
          v = kSquareDerivedLift;
        } else if (source != nullptr && static_cast<size_t>(r) < source->rows.size() &&
                   static_cast<size_t>(c) < source->rows[static_cast<size_t>(r)].size()) {
          v = source->rows[static_cast<size_t>(r)][static_cast<size_t>(c)] + kSquareDerivedLift;
        }
        grid->rows[static_cast<size_t>(r)][static_cast<size_t>(c)] = v;
      }
    }
    heightGrids[l] = grid;
  }
  // A result without a surface leaves the earlier one in place.
  if (result.surface) surface = result.surface;
}

void MapSquareSceneNode::UpdateFrame(uint64_t nowMs, const float matrix[16], const MapSquareFrameView& view) {
  if (fading != 0 && fade < 0.0f) {
    // The factor is 1/300 per millisecond: after 150 ms e is 0.5 and the fade -0.5.
    const float e = static_cast<float>(nowMs - fadeStart) * 0.0033333334f;
    fade = e - 1.0f;
    if (e >= 1.0f) {
      fading = 0;
      fade = 0.0f;
    }
  }
  // Copying the node's matrix onto itself is not allowed for std::copy, hence the pointer test.
  if (matrix != worldMatrix) std::copy(matrix, matrix + 16, worldMatrix);
  if (levelMeshes.empty() || view.ambient == nullptr) return;
  AmbientLighting block{};
  AmbientTransition::Sample(*view.ambient, nowMs, block);
  const bool near = stage <= 2 && SquareNear(squareX, squareY, view);
  if (!near) {
    if (levelMeshes[0]) levelMeshes[0]->ambient = block;
    return;
  }
  if (view.playerLevel < 0) return;
  // Player level 1 gives 2, so levels 0 and 1 are lit. The negative case has to return before this
  // cast to an unsigned type.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::min(view.playerLevel + 1, 4)), levelMeshes.size());
  for (size_t i = 0; i < n; ++i) {
    if (levelMeshes[i]) levelMeshes[i]->ambient = block;
  }
}

// Lists the groups of level i to show. Without roof hiding a group is hidden by its level alone;
// with it, by a marked tile that belongs to the group.
bool MapSquareSceneNode::ChooseGroups(MapSquareLevelMesh& mesh, int32_t i, int32_t levelLimit,
                                      std::vector<int32_t>& list, const MapSquareFrameView& view) {
  const RoofMask* mask = view.roofMask;
  bool anyHidden = false;
  for (const MapSquareGroup& g : mesh.groups) {
    if (g.id == 0) {
      list.push_back(0);
      continue;
    }
    // Empty groups are passed over without counting as hidden, so they cannot cause the whole
    // level to be skipped.
    if (g.id < 0 || g.count <= 0) continue;
    const int32_t x0 = squareX * 64 + g.firstX, x1 = squareX * 64 + g.lastX;
    const int32_t z0 = squareY * 64 + g.firstZ, z1 = squareY * 64 + g.lastZ;
    int32_t effective = i;
    if (view.tiles != nullptr) {
      const int32_t f = view.tiles->GetTileFlags(1, x0, z0);
      // Bit 2 at the group's first tile counts the group one level lower: on level 2 it is judged
      // as level 1 and stays visible under a limit of 1. The -1 test comes first because -1 has
      // that bit set too.
      if (f != -1 && (f & 2) != 0) effective = i - 1;
    }
    bool hidden = false;
    if (!view.roofHiding || mask == nullptr) {
      hidden = effective > levelLimit;
    } else {
      const DirtyRect& rect = mask->dirtyRects[i];
      // The rectangle's far edges are exclusive, while the group's last tiles are inclusive.
      const bool overlaps = rect.width > 0 && rect.height > 0 && x0 < rect.x + rect.width && x1 >= rect.x &&
                            z0 < rect.z + rect.height && z1 >= rect.z;
      if (overlaps && mask->generation != 0 && mask->markedCount > 0 && view.tiles != nullptr) {
        for (int32_t x = x0; x <= x1 && !hidden; ++x) {
          for (int32_t z = z0; z <= z1 && !hidden; ++z) {
            // The mark is looked up at the effective level, but the group grid below at the mesh's
            // own level i.
            if (!mask->IsTileMarked(*view.tiles, effective, x, z)) continue;
            const SquareByteGrid* groups = view.tileGroupsOf != nullptr
                                               ? view.tileGroupsOf(view.tileGroupsContext, x >> 6, z >> 6, i)
                                               : nullptr;
            if (groups == nullptr) continue;
            // The grid's rows run along z (SquareGrid).
            const size_t gx = static_cast<size_t>((x & 63) + 1), gz = static_cast<size_t>((z & 63) + 1);
            if (gz < groups->rows.size() && gx < groups->rows[gz].size() && groups->rows[gz][gx] == g.id) {
              hidden = true;
            }
          }
        }
      }
    }
    if (hidden) {
      anyHidden = true;
    } else {
      list.push_back(g.id);
    }
  }
  // A level where nothing was hidden passes even with an empty list.
  if (anyHidden && list.empty()) return false;  // every group hidden: the level is not drawn
  if (!list.empty() && list.front() != 0) list.push_back(0);
  return true;
}

void MapSquareSceneNode::Draw(uint32_t viewFlags, int32_t fixedSetting, const MapSquareFrameView& view,
                              MapSquareDrawSink& sink) {
  if (!IsDrawable()) return;
  // Only the squares round the player hide the levels above the player's:
  // a square further away (or drawn coarser) shows all its levels, as a
  // building seen from afar keeps its upper floors and roof.
  int32_t levelLimit = kLevels - 1;
  if (stage < 3 && SquareNear(squareX, squareY, view)) levelLimit = view.playerLevel;
  bool fixed = false, hiding = false, alternative = false;
  int32_t fixedLimit = 0;
  // Bit 0x10 wins over 0x1, and either one turns off hiding and the alternative list.
  if ((viewFlags & 0x10u) != 0) {
    fixed = true;
    fixedLimit = fixedSetting;
  } else if ((viewFlags & 0x1u) != 0) {
    fixed = true;
  } else {
    hiding = (viewFlags & (0x2u | 0x8u)) != 0;
    alternative = (viewFlags & (0x4u | 0x100u)) != 0;
  }
  for (int32_t i = 0; i < kLevels && static_cast<size_t>(i) < levelMeshes.size(); ++i) {
    MapSquareLevelMesh* mesh = levelMeshes[static_cast<size_t>(i)].get();
    if (mesh == nullptr) continue;
    std::vector<int32_t>& list = alternative ? mesh->alternativeList : mesh->mainList;
    bool skip = false;
    if (hiding) {
      mesh->useAlternative = alternative ? 1 : 0;
      list.clear();
      if (i == 0) {
        // With roof hiding on and no tile marked, ChooseGroups is not run and the list stays
        // empty.
        list.push_back(0);
      } else if (!(view.roofHiding && view.roofMask != nullptr && view.roofMask->markedCount <= 0)) {
        skip = !ChooseGroups(*mesh, i, levelLimit, list, view);
      }
    } else if (fixed) {
      list.clear();
      // With a fixed setting of 1, levels 2 and 3 list only group 0, while levels 0 and 1 keep an
      // empty list.
      if ((viewFlags & 0x10u) != 0 && i > 0 && fixedLimit < i) list.push_back(0);
    }
    if (skip) continue;
    if ((mesh->indexCounts[0] != 0 || mesh->indexCounts[1] != 0) && (mesh->passFlags & viewFlags) != 0) {
      sink.DrawLevelMesh(*mesh);
    }
  }
  // Drawn once after the meshes, even if every level was skipped.
  if (surface) sink.DrawSurface(surface.get());
}

}  // namespace hlx
