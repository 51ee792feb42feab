// PointSetMarker, PointSetChild and PointSetMarkerSlots: a path the server
// lays on the ground, its tile model drawn bobbing on every tile (each tile
// draws a pooled copy of the marker's built model that shares its geometry,
// filed at the tile's own node).
//
// Eight slots own their markers. A marker owns its points (inline room for
// 128) and, through pooled shared references (a FixedPool of 128, then the
// heap), one tile node per point; tiles hang under the marker's node, which
// stays at (0, 0, 0) under the map root, and read their point and the
// slots' shared bob offset, so all tiles of all paths move in step. Heights
// are asked of the map every frame until known; tiles are spawned once the
// tile model is built (LoadModel: the models archive's file of the marker's
// model id, asked for again each tick until built; a file the archive lacks
// is not asked for again until the id changes), and every tile files that
// model at its node in the frame's view. A marker holds at most kMaxPoints
// points: the server's waypoints can ask for millions of tile steps, and the
// steps past the bound are dropped. The client's frame steps the markers and
// their tiles (UpdateForFrame). Threads: main thread only (the tile pool has
// its own lock).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"
#include "model/jobs/DefinitionModelRequests.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/node/ModelHandle.h"
#include "scene/node/SceneNode.h"
#include "scene/node/SingleModelRequest.h"

namespace hlx {

struct PathWaypoint {
  int32_t tileX = 0, tileZ = 0;
};

// Tile steps from the first waypoint toward each next one, one tile in x
// and one in z per step (diagonal first); the first tile is not included.
// At most `limit` steps are answered.
std::vector<PathWaypoint> ExpandPathTiles(const std::vector<PathWaypoint>& waypoints, size_t limit);

class PointSetChild;

struct PointSetPoint {
  float x = 0.0f, y = -1.0f, z = 0.0f;
  SharedRef<PointSetChild> tile;
};

// Tiles in their fixed pool before the heap takes over.
inline constexpr int32_t kPathTileSlots = 128;

class PointSetChild : public SceneNode {
 public:
  static constexpr int32_t kKind = 17;
  PointSetChild(SharedRef<SceneOwner> map, int32_t level, const PointSetPoint* point, const float* bobOffset);
  void Update() override;
  // The tile's model at its node, in the frame's view only (flagged and
  // definition-only passes draw no tile), once the model is built.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  bool IsDrawable() override { return static_cast<bool>(model); }

  SharedRef<RenderModel> model;  // the tile's own copy of the marker's model
  uint32_t itemsFiled = 0;       // views that filed the tile's model
  const PointSetPoint* point;
  const float* bobOffset;
};

class PointSetMarker : public SceneNode {
 public:
  static constexpr int32_t kKind = 14;
  static constexpr size_t kInlinePoints = 128;
  static constexpr size_t kMaxPoints = 16384;
  PointSetMarker(SharedRef<SceneOwner> map, int32_t level, const float* bobOffset);
  ~PointSetMarker() override;

  // Empties the points (tiles released) and fills them from the waypoints
  // (at most kMaxPoints); heights are asked at once.
  void SetPath(const std::vector<PathWaypoint>& waypoints);
  // Heights until resolved, then the tiles once the model is built.
  void Update() override;
  bool IsDrawable() override { return heightsResolved; }
  void ReleaseRenderResources() override;
  // Asks for the tile model with the services of `services` (table,
  // context, build switch, workers and files; the ids are the marker's).
  void LoadModel(const SingleModelRequestArgs& services);
  bool HasModel() const { return static_cast<bool>(model); }
  // A new model id: the old model and its request go.
  void SetModelId(int32_t id);

  int32_t modelId = -1;
  SharedRef<RenderModel> model;  // empty until built
  ModelHandle handle;
  bool modelMissing = false;  // the archive has no such model
  const float* bobOffset;
  std::vector<PointSetPoint> points;
  bool heightsResolved = false;
  bool tilesSpawned = false;

 private:
  void ResolveHeights();
  void ReleaseTiles();
};

class PointSetMarkerSlots {
 public:
  static constexpr int32_t kSlots = 8;

  PointSetMarkerSlots() = default;
  ~PointSetMarkerSlots();
  PointSetMarkerSlots(const PointSetMarkerSlots&) = delete;
  PointSetMarkerSlots& operator=(const PointSetMarkerSlots&) = delete;

  // The path packet: refills the slot's marker (while its node still hangs
  // in a map) or creates one at `level` under the map's root. A slot
  // outside 0..7 is refused.
  bool Apply(int32_t slot, int32_t modelId, const std::vector<PathWaypoint>& waypoints,
             const SharedRef<SceneOwner>& map, int32_t level);
  // The path packet's removal: the slot's marker lets go of its model and
  // node and goes (an empty slot, or one outside 0..7, stays as it is).
  void Remove(int32_t slot);
  // The frame's step: heights still missing are asked again, tiles are
  // spawned once the model is built, and every tile follows its point and
  // the shared bob.
  void UpdateForFrame();
  // The tick's step: markers without their model ask for it (see
  // PointSetMarker::LoadModel; the slots' table and context are filled in).
  void LoadModels(SingleModelRequestArgs services);
  // The scene pass's shared bob: 25 * sin((t mod 360000000) / 360).
  void SetBob(uint64_t nowMs);
  void Clear();

  // The tile models' builds and built models, and the materials they are
  // built with (before the markers, which hold requests of the table).
  DefinitionModelRequests models{kSlots};
  ModelContext modelContext;
  float bobOffset = 0.0f;
  std::array<std::unique_ptr<PointSetMarker>, kSlots> markers;
};

}  // namespace hlx
