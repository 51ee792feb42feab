/*
 * Collects the terrain, definitions, materials and textures of a ground build, then converts the
 * finished meshes into the levels a scene node reads. Poll is called again until it stops
 * answering Pending; flags and half-filled lists in the request let it resume where it stopped.
 * Each step uses what the one before left: files give definition ids, definitions give material
 * ids, and these select the textures whose slots the index maps record, so the order is fixed. One
 * flag, absentFiles, switches Poll, CreateJob and Finish together onto a shorter path that ends in
 * an empty scene.
 */
#include "world/mapsquare/MapSquareSceneRequest.h"

#include <algorithm>
#include <set>
#include <type_traits>

#include "assets/pool/AssetPools.h"
#include "core/memory/FixedPool.h"
#include "scene/mapsquare/WorldObjectPools.h"
#include "world/mapsquare/MapSquareFiles.h"
#include "world/mapsquare/TerrainFile.h"

namespace hlx {

namespace {

using MapSquareSceneRequestPool = FixedPool<MapSquareSceneRequest, kMapSquareSceneRequestSlots>;
using MapSquareSceneInputPool = FixedPool<MapSquareSceneInput, kMapSquareSceneInputSlots>;
using MapSquareSceneJobPool = FixedPool<SceneBuildJob, kSceneBuildJobSlots>;

// The job of a square whose terrain is absent: nothing to build, an empty scene.
class AbsentSquareSceneJob final : public AssetJob {
 public:
  int32_t GetKind() const override { return kAssetJobSceneBuild; }
  const AssetStatus& Run(void*) override {
    SharedRef<MapSquareSceneResult> nothing = MakeShared<MapSquareSceneResult>();
    if (!nothing) return kAssetFailed;
    nothing->code = MapSquareSceneResult::kNothing;
    result = SharedRef<AssetObject>(nothing);
    return kAssetDone;
  }
};

// Both ends are inclusive. The group id keeps x in its low seven bits, so x = 128, y = 0 would
// give 128, the group of square (0, 1).
bool MapSquareSceneInRange(int32_t x, int32_t y) {
  return x >= 0 && x <= kMapSquareMaxX && y >= 0 && y <= kMapSquareMaxY;
}

}  // namespace

// Chooses which of the six references a texture record fills; the others keep the descriptor's
// defaults. With e set, flagC, detail 12 and base 3 give {12, -1, -1, 3, 0, 0}; adding flagD with
// secondary 9 gives {12, 9, -1, 3, 3, 0}.
MapSquareTextureDescriptor MakeMapSquareTextureDescriptor(int32_t materialId, int32_t textureId,
                                                          const MapSquareTextureRecord& r, int32_t mode) {
  MapSquareTextureDescriptor d;
  if (materialId == -1) return d;
  d.textureId = textureId;
  const bool e = mode != 0 || r.overrideFlag;
  if (r.compound) {
    if (e || !r.defaultSet) d.references = r.references;
    return d;
  }
  const bool dOrF = r.flagD || r.flagF;
  // Without the mode or the record's override only flagC counts, and only for a record outside the
  // default set.
  if (!e) {
    if (!r.defaultSet && r.flagC) {
      d.references[0] = r.detail;
      d.references[3] = r.base;
    }
    return d;
  }
  if (r.flagC) {
    d.references[0] = r.detail;
    d.references[3] = r.base;
  }
  if (dOrF) {
    d.references[1] = r.secondary;
    d.references[4] = r.base;
  }
  return d;
}

// When no payload can be had, data stays empty and the first Poll answers Failed.
MapSquareSceneRequest::MapSquareSceneRequest(MapSquareMaterialContext* context, int32_t priority,
                                             const MapSquareSceneConstruction& p)
    : AssetRequest(kAssetJobSceneBuild, priority), materialContext(context) {
  SharedRef<MapSquareSceneInput> payload = MapSquareSceneInputPool::Acquire();
  if (!payload) return;
  payload->x = p.x;
  payload->y = p.y;
  payload->detail = p.detail;
  payload->area = p.area;
  payload->second = p.second;
  payload->flag = p.flag;
  data = SharedRef<AssetObject>(payload);
}

// Files that have arrived wait in pendingFiles until all are there, so in.files is either empty or
// complete and in the order of the squares. Failed has two meanings: with absentFiles set Poll
// goes on to an empty scene, without it the request fails.
const AssetStatus& MapSquareSceneRequest::FetchFiles(ArchiveSet* cache) {
  MapSquareSceneInput& in = *Payload();
  if (!in.files.empty()) return kAssetDone;
  std::vector<std::pair<int32_t, int32_t>> squares;
  if (in.area) {
    if (in.area->squares.empty()) return kAssetDone;
    squares = in.area->squares;
  } else {
    squares.emplace_back(in.x, in.y);
  }
  for (const auto& [x, y] : squares) {
    if (!MapSquareSceneInRange(x, y)) return kAssetFailed;
  }
  if (cache == nullptr || mapArchive == nullptr) return kAssetFailed;
  if (pendingFiles.size() != squares.size()) {
    pendingFiles.assign(squares.size(), {});
    pendingDone.assign(squares.size(), 0);
  }
  bool pending = false;
  for (size_t i = 0; i < squares.size(); ++i) {
    if (pendingDone[i] != 0) continue;
    const AssetStatus& status =
        RequestMapSquareFile(*cache, *mapArchive, squares[i].first, squares[i].second, kMapFileTerrain, pendingFiles[i]);
    if (IsFailed(status)) {
      absentFiles = 1;
      return kAssetFailed;
    }
    if (IsPending(status)) {
      // Going on with the loop asks for the remaining squares in the same call instead of one more
      // per poll.
      pending = true;
      continue;
    }
    pendingDone[i] = 1;
  }
  if (pending) return kAssetPending;
  in.files = std::move(pendingFiles);
  pendingFiles.clear();
  pendingDone.clear();
  return kAssetDone;
}

// Decodes only to learn which definitions are needed: each square is dropped once its ids are
// taken, and the job gets the raw bytes.
bool MapSquareSceneRequest::DecodeFiles() {
  const MapSquareSceneInput& in = *Payload();
  for (const auto& file : in.files) {
    TerrainSquare square;
    // A plane byte of 4 or more or a file cut inside a block fails the file.
    if (!DecodeTerrainFile(file.data(), file.size(), square)) return false;
    CollectTerrainDefinitionIds(square, firstIds, secondIds);
  }
  decoded = 1;
  return true;
}

// A call that meets a pending id drops the definitions it found for that kind and looks them all
// up again next time. Material ids gathered on the way stay, which does no harm because they are
// kept in sets.
bool MapSquareSceneRequest::ResolveDefinitions() {
  MapSquareSceneInput& in = *Payload();
  auto addMaterial = [&](size_t plane, int32_t materialId) {
    if (materialId == -1) return;
    if (in.area) {
      for (auto& set : materialIds) set.insert(materialId);
    } else {
      materialIds[plane].insert(materialId);
    }
  };
  // Resolves one kind's ids of every plane: the definitions found, once
  // each; false while any is still pending (a missing one counts as done).
  auto resolve = [&](const auto& idsByPlane, auto lookup, auto& found) {
    std::set<int32_t> stored;
    bool all = true;
    for (size_t p = 0; p < idsByPlane.size(); ++p) {
      for (int32_t id : idsByPlane[p]) {
        typename std::remove_reference_t<decltype(found)>::value_type d;
        int32_t material = -1;
        // Without a definition source each id counts as Failed, which passes for resolved, so the
        // stage ends at once with no definitions.
        const AssetStatus& status = tileDefinitions != nullptr ? lookup(id, d, material) : kAssetFailed;
        if (IsPending(status)) {
          all = false;
          continue;
        }
        if (!IsDone(status)) continue;
        // Has to come before the duplicate test: an id used on planes 0 and 1 is stored once, but
        // its material is needed in both planes' sets.
        addMaterial(p, material);
        if (stored.insert(id).second) found.push_back(d);
      }
    }
    return all;
  };
  // Each kind has its own flag, so one that is complete is not looked up again while the other
  // still waits.
  if (secondResolved == 0) {
    std::vector<TerrainOverlay> found;
    const auto lookup = [&](int32_t id, TerrainOverlay& d, int32_t& m) -> const AssetStatus& {
      return tileDefinitions->SecondTile(id, d, m);
    };
    if (resolve(secondIds, lookup, found)) {
      in.secondDefinitions = std::move(found);
      secondResolved = 1;
    }
  }
  if (firstResolved == 0) {
    std::vector<TerrainUnderlay> found;
    const auto lookup = [&](int32_t id, TerrainUnderlay& d, int32_t& m) -> const AssetStatus& {
      return tileDefinitions->FirstTile(id, d, m);
    };
    if (resolve(firstIds, lookup, found)) {
      in.firstDefinitions = std::move(found);
      firstResolved = 1;
    }
  }
  return secondResolved != 0 && firstResolved != 0;
}

void MapSquareSceneRequest::RequestTextures() {
  MapSquareSceneInput& in = *Payload();
  in.materials.clear();
  const int32_t count = materialContext->MaterialCount();
  // An id outside the table or an unused record gets the record at -1, so each collected id has an
  // entry in in.materials and the lookup by id further down never inserts one.
  auto record = [&](int32_t id) {
    if (id < 0 || id >= count) return materialContext->Material(-1);
    MapSquareMaterialRecord r = materialContext->Material(id);
    return r.inUse ? r : materialContext->Material(-1);
  };
  for (const auto& set : materialIds) {
    for (int32_t id : set) in.materials.emplace(id, record(id));
  }
  const int32_t textureCount = materialContext->TextureCount();
  for (size_t p = 0; p < materialIds.size(); ++p) {
    // A plane without materials keeps an empty texture reference, which BuildIndexMaps and Finish
    // test for.
    if (materialIds[p].empty()) continue;
    std::vector<MapSquareTextureDescriptor> list;
    for (int32_t id : materialIds[p]) {
      // An id out of range starts as an unused record and so falls through to the default on the
      // next line.
      MapSquareTextureRecord t = id >= 0 && id < textureCount ? materialContext->Texture(id) : MapSquareTextureRecord{};
      if (!t.inUse) t = materialContext->Texture(-1);
      list.push_back(MakeMapSquareTextureDescriptor(id, in.materials[id].textureId, t, materialContext->TextureMode()));
    }
    planeTextures[p] = materialContext->RequestTextures(list);
  }
  texturesRequested = 1;
}

// Gives the build a lookup from material id to packed texture index for each plane. The maps are
// separate because the index is looked up in that plane's own texture set. Without a material
// context in.materials is empty, so the maps exist but hold nothing.
void MapSquareSceneRequest::BuildIndexMaps() {
  MapSquareSceneInput& in = *Payload();
  for (size_t p = 0; p < materialIds.size(); ++p) {
    SharedRef<TerrainMaterialMap> map = MakeShared<TerrainMaterialMap>();
    if (!map) continue;
    for (int32_t id : materialIds[p]) {
      auto it = in.materials.find(id);
      if (it == in.materials.end() || !it->second.inUse) continue;
      MaterialMapEntry e;
      e.materialValue = planeTextures[p] && materialContext != nullptr
                            ? materialContext->LookupPackedIndex(*planeTextures[p], it->second.textureId)
                            : 0;
      e.flagByte = it->second.flagByte;
      e.cornerByte = it->second.cornerByte;
      e.value = it->second.value;
      map->emplace(id, e);
    }
    in.indexMaps[p] = map;
  }
  indexMapsBuilt = 1;
}

// Files and definitions are copied and the index maps shared, so the job can work from this object
// alone. If the allocation fails in.build stays empty, and Poll answers Failed.
void MapSquareSceneRequest::FillBuildInput() {
  MapSquareSceneInput& in = *Payload();
  SharedRef<SceneBuildInput> build = MakeShared<SceneBuildInput>();
  if (!build) return;
  build->squareX = in.x;
  build->squareY = in.y;
  if (in.area) {
    // This is the list FetchFiles walked, so sourceSquares[i] belongs to terrainFiles[i].
    build->sourceSquares = in.area->squares;
    build->layout = in.area->layout;
  }
  build->terrainFiles = in.files;
  build->overlayDefinitions = in.secondDefinitions;
  build->underlayDefinitions = in.firstDefinitions;
  build->materialMaps = in.indexMaps;
  in.build = build;
}

const AssetStatus& MapSquareSceneRequest::Poll(ArchiveSet* cacheContext, AssetDefinitionContext* definitionContext) {
  // A cancelled request's creator may be gone with the services it lent.
  if (Payload() == nullptr || IsCancelled()) return kAssetFailed;
  if (Payload()->files.empty() && absentFiles == 0) {
    const AssetStatus& status = FetchFiles(cacheContext);
    // The flag is tested beside the status because FetchFiles answers Failed for a missing file
    // too, and that case must reach the branch below.
    if (!IsDone(status) && absentFiles == 0) return status;
  }
  if (absentFiles != 0) {
    // Nothing to decode or build: the job answers the empty scene at once.
    SharedRef<SceneBuildInput> empty = MakeShared<SceneBuildInput>();
    if (!empty) return kAssetFailed;
    empty->squareX = Payload()->x;
    empty->squareY = Payload()->y;
    input = SharedRef<AssetObject>(empty);
    return kAssetDone;
  }
  if (decoded == 0 && !DecodeFiles()) return kAssetFailed;
  if (secondResolved == 0 || firstResolved == 0) {
    if (definitionContext != nullptr && !definitionContext->DefinitionsReady()) return kAssetPending;
    if (!ResolveDefinitions()) return kAssetPending;
  }
  if (texturesRequested == 0) {
    if (materialContext != nullptr) {
      // An empty table would turn every id into the default record, and this stage is not repeated
      // once done, so it waits.
      if (materialContext->MaterialCount() <= 0) return kAssetPending;
      RequestTextures();
    } else {
      texturesRequested = 1;
    }
  }
  if (indexMapsBuilt == 0) BuildIndexMaps();
  // An area without squares has nothing to build: the payload still goes
  // over, and the empty build ends the request without a result.
  FillBuildInput();
  if (!Payload()->build) return kAssetFailed;
  input = SharedRef<AssetObject>(Payload()->build);
  return kAssetDone;
}

// Must test the same flag as Finish, which relies on it to know the type of the job's result.
SharedRef<AssetJob> MapSquareSceneRequest::CreateJob() {
  if (absentFiles != 0) return SharedRef<AssetJob>(MakeShared<AbsentSquareSceneJob>());
  return SharedRef<AssetJob>(MapSquareSceneJobPool::Acquire());
}

SharedRef<AssetObject> MapSquareSceneRequest::Finish(const SharedRef<AssetObject>& finishedJobResult) {
  // The absent job's result is already a scene result; without this return the unchecked cast
  // below would treat it as a SceneBuildResult.
  if (absentFiles != 0) return finishedJobResult;
  auto* built = static_cast<SceneBuildResult*>(finishedJobResult.get());
  if (built == nullptr) return finishedJobResult;
  // The sets are attached before the conversion, because MakeMapSquareSceneResult takes the atlas
  // lease from the mesh's attachment.
  for (size_t p = 0; p < built->meshes.size(); ++p) {
    if (built->meshes[p] && planeTextures[p]) built->meshes[p]->attachment = planeTextures[p];
  }
  SharedRef<MapSquareSceneResult> scene = MakeMapSquareSceneResult(*built);
  return scene ? SharedRef<AssetObject>(scene) : finishedJobResult;
}

// Levels keep their plane number: with meshes at 0 and 2 only, slots 1 and 3 stay empty.
SharedRef<MapSquareSceneResult> MakeMapSquareSceneResult(const SceneBuildResult& built) {
  SharedRef<MapSquareSceneResult> out = MakeShared<MapSquareSceneResult>();
  if (!out) return out;
  out->code = MapSquareSceneResult::kBuilt;
  out->levels.resize(kMapSquareScenePlanes);
  auto toHeights = [](const SharedRef<TerrainIntGrid>& grid) {
    std::shared_ptr<SquareHeightGrid> g = SquareHeightGrid::Make(0);
    if (!grid) return g;
    // The build's grids are indexed [x][z] and the scene's by row first, so the cell at x = 5, z =
    // 9 goes to rows[9][5]. A larger source is cut at kSide, and cells a smaller one lacks keep
    // their initial value.
    for (size_t x = 0; x < grid->size() && x < SquareHeightGrid::kSide; ++x) {
      const auto& column = (*grid)[x];
      for (size_t z = 0; z < column.size() && z < SquareHeightGrid::kSide; ++z) g->rows[z][x] = column[z];
    }
    return g;
  };
  auto toBytes = [](const SharedRef<TerrainByteGrid>& grid) {
    std::shared_ptr<SquareByteGrid> g = SquareByteGrid::Make(0);
    if (!grid) return g;
    for (size_t x = 0; x < grid->size() && x < SquareByteGrid::kSide; ++x) {
      const auto& column = (*grid)[x];
      for (size_t z = 0; z < column.size() && z < SquareByteGrid::kSide; ++z) g->rows[z][x] = column[z];
    }
    return g;
  };
  for (size_t level = 0; level < built.meshes.size(); ++level) {
    const TerrainMesh* mesh = built.meshes[level].get();
    if (mesh == nullptr) continue;
    auto d = std::make_shared<MapSquareLevelData>();
    d->vertices.reserve(mesh->vertices.size() * 3);
    d->indices.reserve(mesh->vertices.size());
    for (const TerrainVertex& v : mesh->vertices) {
      // Positions travel as square-local units minus 16383.
      d->vertices.push_back(static_cast<float>(v.x) + 16383.0f);
      d->vertices.push_back(static_cast<float>(v.y));
      d->vertices.push_back(static_cast<float>(v.z) + 16383.0f);
      // The size is read before the push, so the indices run 0, 1, 2 and so on: each vertex is
      // used once, in mesh order.
      d->indices.push_back(static_cast<uint32_t>(d->indices.size()));
    }
    // The raw records keep the mesh's own coordinates, without the 16383 added above. Their bytes
    // follow the memory layout of TerrainVertex, so a change to that struct changes them too.
    const auto* records = reinterpret_cast<const uint8_t*>(mesh->vertices.data());
    d->vertexRecords.assign(records, records + mesh->vertices.size() * sizeof(TerrainVertex));
    // Taken only when there is one position for each vertex, so both record lists can be walked
    // with the same index; otherwise positionRecords stays empty.
    if (mesh->positions.size() == mesh->vertices.size()) {
      const auto* positions = reinterpret_cast<const uint8_t*>(mesh->positions.data());
      d->positionRecords.assign(positions, positions + mesh->positions.size() * sizeof(TerrainPosition));
    }
    if (!mesh->vertices.empty()) {
      d->bounds = Aabb({mesh->bounds.min[0], mesh->bounds.min[1], mesh->bounds.min[2]},
                       {mesh->bounds.max[0], mesh->bounds.max[1], mesh->bounds.max[2]});
    }
    for (const SceneGroupRecord& region : mesh->regions.Records()) {
      struct MapSquareGroup g;  // the type, not the group-id helper
      g.id = region.key;
      g.count = region.triangleCount;
      g.firstVertex = region.firstVertex;
      g.firstX = region.minX;
      g.lastX = region.maxX;
      g.firstZ = region.minZ;
      g.lastZ = region.maxZ;
      d->groups.push_back(g);
    }
    // Groups in ascending id order, whatever order the build met them in.
    std::sort(d->groups.begin(), d->groups.end(),
              [](const struct MapSquareGroup& a, const struct MapSquareGroup& b) { return a.id < b.id; });
    d->markerValue = mesh->firstMaterialValue;
    // The plane's texture set (Finish attached it): its atlas lease goes
    // with the level, whose material values index the lease's slots.
    if (const auto* set = dynamic_cast<const MapSquareAtlasSet*>(mesh->attachment.get())) d->atlas = set->lease;
    d->heightGrid = toHeights(mesh->cornerHeights);
    // Only level 0 carries a base grid; a mesh without surface heights uses its corner heights for
    // both grids.
    if (level == 0) d->baseGrid = toHeights(mesh->surfaceHeights ? mesh->surfaceHeights : mesh->cornerHeights);
    d->tileFlags = toBytes(mesh->tileFlags);
    d->tileGroups = toBytes(mesh->regionGrid);
    out->levels[level] = d;
  }
  return out;
}

// The caller still has to set mapArchive and tileDefinitions before the first Poll: without the
// archive FetchFiles answers Failed.
SharedRef<MapSquareSceneRequest> MakeMapSquareSceneRequest(MapSquareMaterialContext* materialContext,
                                                           int32_t priority,
                                                           const MapSquareSceneConstruction& parameters) {
  return MapSquareSceneRequestPool::Acquire(materialContext, priority, parameters);
}

}  // namespace hlx
