// Owns: WorldLocationWiring (held by ClientWorld, before its world) and its location services.
// Binds: the definitions, cache and asset workers into the world's services (Install).
// Order: made with the world on the first tick that finds the asset workers.
//
// WorldLocationWiring: what the client's world update needs of the
// definitions, the cache and the asset workers to load a square's locations
// and to build its scene:
// - ClientLocationDefinitions: the location definitions (kind 6 of the
//   definition manager) as the square loaders and location blocks read them;
// - ClientGroundTiles: the ground tile definitions (kinds 1 and 4) as the
//   map-square scene requests resolve them, and through
//   ClientGroundDefinitions as the squares' ground builds take them;
// - ClientLocationEntities: the location entities' definitions, their place
//   on the built ground (the base height from the corners of the footprint),
//   their models (built on the asset workers, then, when the definition
//   names a contour type and the ground under it is not flat, fitted to the
//   contour grids sampled round it by a location model request) and the
//   animation each one plays, which its model set (LocationModelSets, over
//   the actors' sequence assets) plays on the world's ticks; a location
//   whose definition has variants shows the models of the variant the
//   player's variables select, and changes (or shows nothing) when the
//   server changes those variables;
// - ClientLocationMerges: the merged location batches of the blocks' levels;
// - WorldSceneRequests: the scene nodes' map-square scene requests;
// - MapVolumeDefinitions: the map volumes' definitions and the default
//   volume of a square that has none.
// Install puts them into the world's services; SetWorld gives the entity
// side the world whose ground it reads.
//
// Ownership: owned by ClientWorld and declared before its world, so it
// outlives the world and every request the world holds; the definition and
// cache managers are the application's and outlive it. The per-entity model
// records are kept by entity (the identity of its spot is checked, so a
// record never passes to another entity) and are bounded: past
// kMaxEntityRecords the settled ones are dropped. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/init/definitions/ClientGroundDefinitions.h"
#include "app/init/world/LocationMergeWiring.h"
#include "cache/SharedByteArray.h"
#include "scene/ground/Contour.h"
#include "scene/node/LocationModelBuild.h"
#include "world/mapsquare/LocationModelRequest.h"
#include "world/mapsquare/MapVolumeDefinitions.h"
#include "world/update/LocationEntityUpdate.h"
#include "world/update/LocationModelSets.h"
#include "world/update/World.h"
#include "world/update/WorldSceneRequests.h"

namespace hlx {

class ArchiveSet;
class DefinitionManager;
class PlayerStateReader;

inline constexpr uint32_t kLocationDefinitionSlot = 6;
inline constexpr uint32_t kGroundUnderlaySlot = 1;
inline constexpr uint32_t kGroundOverlaySlot = 4;
inline constexpr uint32_t kWorldDefinitionsReady = 4;
inline constexpr int32_t kWorldModelArchiveId = 47;

class ClientLocationDefinitions final : public LocationDefinitionSource {
 public:
  explicit ClientLocationDefinitions(DefinitionManager* definitions) : definitions_(definitions) {}
  bool Ready() const override;
  DefinitionRef<Definition> Lookup(int32_t id) override;
  void Footprint(const Definition& definition, int32_t& sizeX, int32_t& sizeY,
                 int16_t& decorationOffset) const override;
  void SlotInfo(const Definition& definition, LocationSlotInfo& info) const override;

 private:
  DefinitionManager* definitions_;
  SharedRef<LocationDefinition> missing_;  // what ids without a definition resolve to
};

class ClientGroundTiles final : public GroundTileDefinitionSource {
 public:
  explicit ClientGroundTiles(DefinitionManager* definitions) : definitions_(definitions) {}
  const AssetStatus& FirstTile(int32_t id, TerrainUnderlay& out, int32_t& materialId) override;
  const AssetStatus& SecondTile(int32_t id, TerrainOverlay& out, int32_t& materialId) override;

 private:
  DefinitionManager* definitions_;
};

// Model files from the cache's model archive (one group per model).
class ClientModelFiles final : public ModelFileSource {
 public:
  ClientModelFiles(ArchiveSet* cache, const ArchiveInfo* archive) : cache_(cache), archive_(archive) {}
  State Exists(int32_t modelId) override;
  bool Fetch(int32_t modelId, std::vector<uint8_t>& out) override;
  // Fetches the file into files[at], first moving there the list of
  // files[at..] whose room fits it most closely (kept lists of other
  // builds' files: their room then serves without the heap).
  bool FetchFitting(int32_t modelId, std::vector<std::vector<uint8_t>>& files, size_t at);

 private:
  // The file's status, its bytes copied into `out` unless null.
  const AssetStatus& Get(int32_t modelId, std::vector<uint8_t>* out);
  const AssetStatus& File(int32_t modelId, SharedByteArray& file);
  ArchiveSet* cache_;
  const ArchiveInfo* archive_;
};

// The location definition whose models and map icon a placed location of
// `base` shows: base itself without variants, else the variant the player's
// variables select (`state` null: chosen without variables; the definition
// carries no fixed index). Pending while the chosen variant loads; Done with
// `shown` empty when the choice shows nothing.
const AssetStatus& ChooseShownLocation(DefinitionManager* definitions, PlayerStateReader* state,
                                       const SharedRef<LocationDefinition>& base,
                                       SharedRef<LocationDefinition>& shown);

// What a location entity shows: its model (the fitted copy once there is
// one), the tilt of a tilted one and the animation it plays (-1: none).
// `definition` is the entity's own (its footprint and ground); `shown` the
// one whose models it shows: the same, or the variant the player's
// variables select, or none (shownId -1: the location shows nothing).
struct LocationEntityModel {
  int32_t definitionId = -1, level = 0, tileX = 0, tileY = 0;
  uint8_t type = 0, rotation = 0;
  SharedRef<LocationDefinition> definition;
  SharedRef<LocationDefinition> shown;
  int32_t shownId = -1;
  bool swapping = false;  // a variant's model is on its way to replace the one shown
  ModelHandle handle;
  SharedRef<LocationModelRequest> fitting;
  uint8_t fitted = 0;
  std::array<float, 16> tilt{};
  int32_t animationId = -1;
  bool settled = false;
  // The entity the record was made for. Records are found by the entity's
  // address, and a new entity of the same location (the same square loaded
  // again) may be made where a destroyed one stood: only the entity itself
  // may take over its record, else it would take the old one's settled
  // state and never get a model of its own.
  WeakRef<LocationEntity> entity;
};

class ClientLocationEntities final : public LocationEntityServices {
 public:
  static constexpr size_t kMaxEntityRecords = 8192;

  ClientLocationEntities(DefinitionManager* definitions, ArchiveSet* cache, const ArchiveInfo* modelArchive,
                         AssetWorkerPool* pool)
      : definitions_(definitions), files_(cache, modelArchive), pool_(pool) {}
  ~ClientLocationEntities() override;
  ClientLocationEntities(const ClientLocationEntities&) = delete;
  ClientLocationEntities& operator=(const ClientLocationEntities&) = delete;

  const AssetStatus& Definition(LocationEntity& entity, LocationEntityDefinition& out) override;
  bool GroundHeight(const LocationEntity& entity, int32_t& height) override;
  const AssetStatus& RequestModel(LocationEntity& entity) override;
  // The entity's own ground contribution on its owner world's ground map.
  bool ApplyHeightOffsets(LocationEntity& entity, int32_t mode) override { return entity.ApplyTileContribution(mode); }
  RenderModel* EntityModel(const LocationEntity& entity) override;

  // The record of an entity, or null when none was made for it.
  const LocationEntityModel* ModelOf(const LocationEntity& entity) const;
  size_t Records() const { return records_.size(); }

  // Once per game tick: every current entity whose definition has variants
  // takes the variant the player's variables select now. A new variant's
  // model replaces the one shown once it is built (the old one stays until
  // then); a variant of none takes the model away.
  void RefreshVariants();
  size_t VariantEntities() const { return variantEntities_.size(); }

  World* world = nullptr;  // the ground the entities stand on (its ground map)
  // The player's variables the variants are chosen by; none answered (or
  // no callable): the variants resolve without variables.
  std::function<PlayerStateReader*()> variables;
  int32_t variantSwaps = 0;  // variant models put in place of another
  ModelContext modelContext;
  bool buildAllowed = true;
  int32_t fittingsMade = 0;

 private:
  LocationEntityModel& RecordOf(const LocationEntity& entity);
  const AssetStatus& Fit(LocationEntity& entity, LocationEntityModel& record);
  // Hands the entity the facts of its base and shown definitions.
  static void GiveFacts(LocationEntity& entity, const LocationDefinition& base, const LocationDefinition* shown);

  DefinitionManager* definitions_;
  ClientModelFiles files_;
  AssetWorkerPool* pool_;
  std::unordered_map<const LocationEntity*, std::unique_ptr<LocationEntityModel>> records_;
  std::vector<WeakRef<LocationEntity>> variantEntities_;  // entities whose definition has variants
  std::vector<WeakRef<LocationEntity>> variantWalk_;      // RefreshVariants' copy of them
};

class WorldLocationWiring {
 public:
  // `groundMaterials` (may be null: the ground in its vertex colours) is the
  // renderer's material context the squares' scene requests read; it
  // outlives this object.
  WorldLocationWiring(DefinitionManager* definitions, ArchiveSet* cache, AssetWorkerPool* pool,
                      const ArchiveInfo* mapArchive, const ArchiveInfo* modelArchive,
                      MapSquareMaterialContext* groundMaterials);
  // The location, entity and scene services into the world's, with the
  // scene nodes standing in `sceneOwner`.
  void Install(WorldServices& services, SharedRef<SceneOwner> sceneOwner);
  void SetWorld(World* world) {
    entities.world = world;
    entityUpdate.SetWorld(world);
    merges.world = world;
  }

  ClientLocationDefinitions locations;
  ClientGroundTiles groundTiles;
  ClientGroundDefinitions groundDefinitions;  // what the squares' ground builds are given
  MapVolumeDefinitions volumeDefinitions;     // the volumes' values and the default volume
  ClientLocationEntities entities;
  LocationModelSets modelSets;  // the sequences and workers are set by the client's world
  LocationEntityUpdate entityUpdate{entities};
  WorldSceneRequests sceneRequests;
  ClientModelFiles mergeFiles;
  ClientLocationMerges merges;  // the block levels' merged batches
};

}  // namespace hlx
