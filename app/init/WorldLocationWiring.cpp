/*
 * Answers the world's questions about locations and ground tiles from the client's definitions,
 * cache and asset workers. The lookups find nothing until the definitions are ready, so a caller
 * has to ask again. ClientLocationEntities takes a location entity from its definition through a
 * model build and, for some, a fitting to the ground, to the finished copy the entity draws; one
 * record per entity holds the state between calls. These steps are polled, and Definition has to
 * succeed before RequestModel can get past pending. WorldLocationWiring owns the parts and Install
 * lends them to the world's services by address, so it has to outlive their use.
 */
#include "app/init/WorldLocationWiring.h"

#include <algorithm>

#include "cache/ArchiveSet.h"
#include "core/random/Random30.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GroundDefinitions.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/locations/LocationAnimationPick.h"

namespace hlx {

namespace {

bool WorldDefinitionsReady(const DefinitionManager* d) { return d != nullptr && d->State() == kWorldDefinitionsReady; }

// Turns a failed lookup's status into the world's answer. Only a status that is still pending
// gives pending; a null status, which means the lookup reported nothing, counts as failed, so the
// caller does not wait for it.
const AssetStatus& WorldLookupStatus(const AssetStatus* status) {
  return status != nullptr && IsPending(*status) ? kAssetPending : kAssetFailed;
}

// The footprint and contour type the ground sampling reads of a definition.
ContourFootprint FootprintOf(const LocationDefinition& d) {
  // Sizes are raised to at least one tile, so a definition with 0 by 3 is sampled as 1 by 3 and no
  // footprint is empty.
  return ContourFootprint{std::max(1, d.value14), std::max(1, d.value15), d.mode};
}

}  // namespace

LocationModelRecipe WorldRecipeOf(const LocationDefinition& d) {
  LocationModelRecipe r;
  r.shapes = d.modelTypes;
  r.models = d.modelIds;
  r.scale = {d.scaleX, d.scaleY, d.scaleZ};
  r.offset = {d.offsetX, d.offsetY, d.offsetZ};
  r.mirrored = d.flag62 ? 1 : 0;
  r.recolourFrom = d.recolourSource;
  r.recolourTo = d.recolourDestination;
  r.retextureFrom = d.retextureSource;
  r.retextureTo = d.retextureDestination;
  return r;
}

bool ClientLocationDefinitions::Ready() const { return WorldDefinitionsReady(definitions_); }

DefinitionRef<Definition> ClientLocationDefinitions::Lookup(int32_t id) {
  if (!Ready()) return DefinitionRef<Definition>();
  const AssetStatus* status = nullptr;
  DefinitionRef<Definition> found;
  if (id >= 0) found = definitions_->Lookup(kLocationDefinitionSlot, id, &status);
  if (found || (status != nullptr && IsPending(*status))) return found;
  // An id that names no definition would hold its square's placements back
  // for ever: it stands as a location without models instead.
  if (!missing_) missing_ = MakeShared<LocationDefinition>(nullptr, -1);
  return DefinitionRef<Definition>(missing_);
}

void ClientLocationDefinitions::Footprint(const Definition& definition, int32_t& sizeX, int32_t& sizeY,
                                          int16_t& decorationOffset) const {
  const auto* d = dynamic_cast<const LocationDefinition*>(&definition);
  sizeX = d != nullptr ? std::max(1, d->value14) : 1;
  sizeY = d != nullptr ? std::max(1, d->value15) : 1;
  decorationOffset = d != nullptr ? static_cast<int16_t>(d->value28) : 0;
}

// Takes the sizes from Footprint and drops its decoration offset. For a definition that is not a
// location only the sizes are written; the other fields keep what the caller put there.
void ClientLocationDefinitions::SlotInfo(const Definition& definition, LocationSlotInfo& info) const {
  int16_t offset = 0;
  Footprint(definition, info.sizeX, info.sizeY, offset);
  const auto* d = dynamic_cast<const LocationDefinition*>(&definition);
  if (d == nullptr) return;
  // An animated location moves on its own, so it is never merged into a batch.
  info.standalone = !d->weightedIds.empty();
  info.slotClass = d->value196;
  info.slotOverride = d->value197;
}

// Writes the outputs only when it answers done, so on pending or failed the caller must not read
// them. The texture goes out twice, in the underlay and as the material id.
const AssetStatus& ClientGroundTiles::FirstTile(int32_t id, TerrainUnderlay& out, int32_t& materialId) {
  if (!WorldDefinitionsReady(definitions_)) return kAssetPending;
  const AssetStatus* status = nullptr;
  auto d = definitions_->LookupAs<GroundUnderlayDefinition>(kGroundUnderlaySlot, id, &status);
  if (!d) return WorldLookupStatus(status);
  out.id = id;
  out.textureId = d->texture;
  out.textureScale = d->textureScale;
  out.optionByte = d->flag4;
  materialId = d->texture;
  return kAssetDone;
}

// Follows FirstTile's contract for the overlay slot: pending before the definitions are ready, and
// outputs written only with a done answer.
const AssetStatus& ClientGroundTiles::SecondTile(int32_t id, TerrainOverlay& out, int32_t& materialId) {
  if (!WorldDefinitionsReady(definitions_)) return kAssetPending;
  const AssetStatus* status = nullptr;
  auto d = definitions_->LookupAs<GroundOverlayDefinition>(kGroundOverlaySlot, id, &status);
  if (!d) return WorldLookupStatus(status);
  out.id = id;
  out.colour = d->colour;
  out.textureId = d->texture;
  out.textureScale = d->textureScale;
  out.overlayValue = d->option11;
  out.optionValue = d->flag10;
  materialId = d->texture;
  return kAssetDone;
}

// Replaces the whole of out with a copy of the file's bytes once the cache has it. Until then the
// cache's own status is passed on and out is left as it was.
const AssetStatus& ClientModelFiles::Get(int32_t modelId, std::vector<uint8_t>& out) {
  if (cache_ == nullptr || archive_ == nullptr) return kAssetFailed;
  if (modelId < 0) return kAssetFailed;
  SharedByteArray file;
  const AssetStatus& status = cache_->RequestGroup(file, *archive_, modelId, 0, archive_->EffectivePriority(), false);
  if (!IsDone(status)) return status;
  // A request that is done but brought no file is a failure, as there are no bytes to copy.
  if (!file) return kAssetFailed;
  out.assign(file->Data(), file->Data() + file->Capacity());
  return kAssetDone;
}

// Goes through Get, so a file that is present is copied once and dropped; the call costs as much
// as a Fetch.
ModelFileSource::State ClientModelFiles::Exists(int32_t modelId) {
  std::vector<uint8_t> bytes;
  const AssetStatus& status = Get(modelId, bytes);
  if (IsDone(status)) return State::Done;
  return IsPending(status) ? State::Pending : State::Failed;
}

// False covers both "not yet" and "never"; a caller that has to tell them apart asks Exists.
bool ClientModelFiles::Fetch(int32_t modelId, std::vector<uint8_t>& out) { return IsDone(Get(modelId, out)); }

ClientLocationEntities::~ClientLocationEntities() {
  // Requests still queued read this object's model context: they must not
  // be polled once it is gone.
  for (auto& [entity, record] : records_) {
    if (!record) continue;
    if (record->handle.request) record->handle.request->Cancel();
    if (record->fitting) record->fitting->Cancel();
  }
}

// Finds the entity's record or starts a new one. The key is the entity's address, which another
// entity may come to use, so the id, level, tile, shape and rotation are compared as well; a
// difference in any of them starts the record over.
LocationEntityModel& ClientLocationEntities::RecordOf(const LocationEntity& e) {
  auto& slot = records_[&e];
  const bool same = slot && slot->definitionId == e.id && slot->level == e.level &&
                    slot->tileX == e.x && slot->tileY == e.y && slot->type == e.placement.shape &&
                    slot->rotation == e.placement.rotation;
  if (!same) {
    // Pruning runs only when a new key has just been added, and the count already includes that
    // key.
    if (!slot && records_.size() > kMaxEntityRecords) {
      for (auto it = records_.begin(); it != records_.end();) {
        // Records that are not settled stay, since their build or fitting may be under way, and so
        // does the slot just added for this entity. The map can therefore remain above the limit
        // while much is loading.
        it = it->second && it->second->settled && it->first != &e ? records_.erase(it) : std::next(it);
      }
    }
    auto& fresh = records_[&e];
    // The whole record is replaced instead of being patched, so no model, fitting or settled mark
    // of the former occupant is carried over.
    fresh = std::make_unique<LocationEntityModel>();
    fresh->definitionId = e.id;
    fresh->level = e.level;
    fresh->tileX = e.x;
    fresh->tileY = e.y;
    fresh->type = e.placement.shape;
    fresh->rotation = e.placement.rotation;
    return *fresh;
  }
  return *slot;
}

// Looks up without inserting, so asking about an unknown entity leaves the map as it was.
const LocationEntityModel* ClientLocationEntities::ModelOf(const LocationEntity& e) const {
  auto it = records_.find(&e);
  if (it == records_.end() || !it->second || it->second->definitionId != e.id ||
      it->second->tileX != e.x || it->second->tileY != e.y || it->second->level != e.level) {
    return nullptr;
  }
  return it->second.get();
}

// Prefers the finished copy the entity draws and falls back to the record's built model; null
// while there is neither.
RenderModel* ClientLocationEntities::EntityModel(const LocationEntity& e) {
  if (e.model.model) return e.model.model.get();
  const LocationEntityModel* record = ModelOf(e);
  return record != nullptr ? record->handle.model.get() : nullptr;
}

const AssetStatus& ClientLocationEntities::Definition(LocationEntity& e, LocationEntityDefinition& out) {
  if (!WorldDefinitionsReady(definitions_)) return kAssetPending;
  if (e.id < 0) return kAssetFailed;
  const AssetStatus* status = nullptr;
  auto d = definitions_->LookupAs<LocationDefinition>(kLocationDefinitionSlot, e.id, &status);
  if (!d) return WorldLookupStatus(status);
  out.sizeX = std::max(1, d->value14);
  out.sizeY = std::max(1, d->value15);
  out.offset[0] = d->offsetX;
  out.offset[1] = d->offsetY;
  out.offset[2] = d->offsetZ;
  out.hasModel = !d->modelTypes.empty();
  // GroundHeight, Fit and RequestModel read the definition from the record, so this line is what
  // lets them go on.
  RecordOf(e).definition = d;
  // What the scene's location code reads of it: the footprint (the ground
  // contribution and the cell lookups' sizes).
  if (!e.baseDefinition || e.baseDefinition->id != e.id) {
    auto facts = MakeShared<LocationDefinitionFacts>();
    if (facts) {
      facts->id = e.id;
      facts->sizeX = out.sizeX;
      facts->sizeY = out.sizeY;
      facts->modelCount = static_cast<int32_t>(d->modelTypes.size());
      for (const LocationDefinition::WeightedId& a : d->weightedIds) facts->animations.push_back(a.id);
    }
    e.baseDefinition = facts;
    e.currentDefinition = facts;
  }
  return kAssetDone;
}

// Needs the world and an earlier successful Definition for this entity; without them it returns
// false and leaves height alone.
bool ClientLocationEntities::GroundHeight(const LocationEntity& e, int32_t& height) {
  if (world == nullptr) return false;
  const LocationEntityModel* record = ModelOf(e);
  if (record == nullptr || !record->definition) return false;
  height = AverageCornerHeight(FootprintOf(*record->definition), world->GroundMap(), e.level, e.x, e.y,
                               e.placement.rotation, false);
  return true;
}

// Starts the ground fitting on one call and collects it on a later one; r.fitting tells the two
// apart. The record must already hold its definition and its built model, which RequestModel
// checks before calling.
const AssetStatus& ClientLocationEntities::Fit(LocationEntity& e, LocationEntityModel& r) {
  if (!r.fitting) {
    if (world == nullptr) return kAssetPending;
    const ContourFootprint footprint = FootprintOf(*r.definition);
    WorldMap& map = world->GroundMap();
    // Types 1 to 3 on ground that is flat at the base height have nothing
    // to follow: the built model stands as it is.
    if (footprint.contourType >= 1 && footprint.contourType <= 3) {
      // The flatness test is kept on the entity as 1 or 0, so waiting for the pool below does not
      // repeat it.
      if (e.groundFlat == kGroundFlatUntested) {
        e.groundFlat = IsGroundFlat(footprint, e.groundHeight, map, e.level, e.x, e.y, e.placement.rotation, false)
                           ? 1
                           : 0;
      }
      if (e.groundFlat == 1) return kAssetDone;
    }
    ContourGrid ground, second;
    if (!SampleContourGrids(footprint, ground, second, map, e.level, e.x, e.y, e.placement.rotation, false)) {
      return kAssetPending;
    }
    // Room is checked before the input is made, so a full pool costs no allocation; nothing is
    // stored and the next call begins again.
    if (pool_ == nullptr || !pool_->HasRoom(kLocationModelRequestPriority)) return kAssetPending;
    SharedRef<LocationModelInput> in = MakeLocationModelInput(r.definition, r.definition, r.handle.model, e.placement.rotation,
                                                              e.groundHeight, ground, second);
    if (!in) return kAssetFailed;
    r.fitting = MakeLocationModelRequest(in);
    if (!r.fitting) return kAssetPending;
    // The pool gets a reference of its own, and r.fitting keeps another to poll the result by.
    pool_->Submit(SharedRef<AssetRequest>(r.fitting));
    ++fittingsMade;
    // A request already cancelled on return from Submit would be waited on in vain, so it is
    // dropped and a later call makes a new one.
    if (r.fitting->IsCancelled()) {
      r.fitting.Reset();
      return kAssetPending;
    }
  }
  if (r.fitting->State() != kAssetStateFinished) return kAssetPending;
  // A fitting that failed leaves the entity its unfitted model.
  if (const LocationModelResult* fitted = r.fitting->Result(); fitted != nullptr && fitted->model) {
    r.handle.model = fitted->model;
    // The handle's model no longer comes from the build request, so that request is let go.
    r.handle.request.Reset();
    r.fitted = fitted->fitted;
    r.tilt = fitted->transform;
  }
  r.fitting.Reset();
  return kAssetDone;
}

// Moves one entity as far as it can go in this call: build, fit, pick the animation, make the
// drawn copy. It is called again until it stops answering pending.
const AssetStatus& ClientLocationEntities::RequestModel(LocationEntity& e) {
  LocationEntityModel& r = RecordOf(e);
  if (r.settled) return kAssetDone;
  if (!r.definition) return kAssetPending;
  if (pool_ == nullptr) return kAssetFailed;
  const LocationModelRecipe recipe = WorldRecipeOf(*r.definition);
  // A fitting under way means the build has finished, so polling goes straight on to Fit.
  if (!r.fitting) {
    const ModelRequestStatus built = RequestLocationModel(recipe, &modelContext, buildAllowed, *pool_, files_, r.handle,
                                                          e.placement.shape, e.placement.rotation, 0, nullptr);
    if (built == ModelRequestStatus::Failed) return kAssetFailed;
    if (built == ModelRequestStatus::Pending) return kAssetPending;
  }
  // Mode 0 takes no fitting, and a location without a model has nothing to fit; both go straight
  // to the animation pick.
  if (r.handle.model && r.definition->mode != 0) {
    const AssetStatus& fit = Fit(e, r);
    if (!IsDone(fit)) return fit;
  }
  r.animationId = PickLocationAnimation(-1, r.definition.get(), r.definition.get(),
                                        [] { return NextRandom30(kLocationAnimationDrawRange); });
  e.definitionAnimation = r.animationId;
  // The built model stays at the level the merges and fittings copy from;
  // the entity draws a finished copy of its own.
  if (r.handle.model && !e.model.model) {
    SharedRef<RenderModel> drawn = MakePooledModel();
    if (!drawn) return kAssetPending;
    drawn->Copy(*r.handle.model, 1);
    drawn->FinishBuild();
    e.model.model = std::move(drawn);
  }
  // Set last, so that each earlier return leaves the record to be tried again. It also makes the
  // record eligible for pruning in RecordOf.
  r.settled = true;
  return kAssetDone;
}

// Several members are given the addresses of others, such as the merges reading the entities'
// model context, so the object has to stay where it was built. Without a definition manager the
// ground definitions get no tile source at all.
WorldLocationWiring::WorldLocationWiring(DefinitionManager* definitions, ArchiveSet* cache, AssetWorkerPool* pool,
                                         const ArchiveInfo* mapArchive, const ArchiveInfo* modelArchive,
                                         MapSquareMaterialContext* groundMaterials)
    : locations(definitions),
      groundTiles(definitions),
      groundDefinitions(definitions != nullptr ? &groundTiles : nullptr, cache, mapArchive),
      volumeDefinitions(definitions),
      entities(definitions, cache, modelArchive, pool),
      sceneRequests(pool, mapArchive, &groundTiles, groundMaterials),
      mergeFiles(cache, modelArchive),
      merges(pool, &mergeFiles, &entities.modelContext) {
  modelSets.workers = pool;
  entityUpdate.SetModelSets(&modelSets);
}

void WorldLocationWiring::Install(WorldServices& services, SharedRef<SceneOwner> sceneOwner) {
  services.locations = &locations;
  services.groundDefinitions = &groundDefinitions;
  services.defaultVolume = &volumeDefinitions;
  services.locationEntities = &entityUpdate;
  services.sceneRequests = &sceneRequests;
  services.locationMerges = &merges;
  // The merges copy the owner here before the next line moves it away; in the other order they
  // would get an empty reference.
  merges.scene = sceneOwner;
  services.sceneOwner = std::move(sceneOwner);
}

}  // namespace hlx
