/*
 * Turns definitions, cached model files and worker jobs into what the world asks for while it
 * loads squares and builds locations. Calls here don't block: a result that isn't there yet is
 * answered as pending or empty, and the caller asks again later. For a location entity, Definition
 * must come first, because it fills the record that GroundHeight, RequestModel and RefreshVariants
 * read. RequestModel then takes the entity through build, ground fit and a copy of its own, and
 * marks the record settled. RefreshVariants sends an entity through the same steps again when the
 * player's variables select another variant.
 */
#include "app/init/world/WorldLocationWiring.h"

#include <algorithm>

#include "app/init/world/PlayerVariantValues.h"

#include "cache/ArchiveSet.h"
#include "core/random/Random30.h"
#include "definitions/DefinitionManager.h"
#include "definitions/types/GroundDefinitions.h"
#include "model/jobs/ModelBuildRequest.h"
#include "scene/locations/LocationAnimationPick.h"

namespace hlx {

namespace {

bool WorldDefinitionsReady(const DefinitionManager* d) { return d != nullptr && d->State() == kWorldDefinitionsReady; }

// Used after a lookup gave no definition. A null status counts as failed, so the caller stops
// waiting unless the manager explicitly says the definition is still pending.
const AssetStatus& WorldLookupStatus(const AssetStatus* status) {
  return status != nullptr && IsPending(*status) ? kAssetPending : kAssetFailed;
}

// The footprint and contour type the ground sampling reads of a definition.
ContourFootprint FootprintOf(const LocationDefinition& d) {
  // Sizes below 1 are raised to 1, so the ground sampling has at least one tile to work on: a
  // stored 0 by 3 becomes 1 by 3.
  return ContourFootprint{std::max(1, d.value14), std::max(1, d.value15), d.mode};
}

}  // namespace

// The recipe holds what depends on the definition alone. The placement's shape and rotation are
// passed beside it in RequestModel, so entities of one definition start from equal recipes.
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

// An empty result means "ask again": the manager isn't ready or the definition is pending.
// Otherwise the caller gets either the definition or the shared placeholder.
DefinitionRef<Definition> ClientLocationDefinitions::Lookup(int32_t id) {
  if (!Ready()) return DefinitionRef<Definition>();
  const AssetStatus* status = nullptr;
  DefinitionRef<Definition> found;
  // A negative id skips the lookup and leaves status null, so it falls through to the placeholder
  // below instead of looking like a pending load.
  if (id >= 0) found = definitions_->Lookup(kLocationDefinitionSlot, id, &status);
  if (found || (status != nullptr && IsPending(*status))) return found;
  // An id that names no definition would hold its square's placements back
  // for ever: it stands as a location without models instead.
  if (!missing_) missing_ = MakeShared<LocationDefinition>(nullptr, -1);
  // One placeholder with id -1 is made on first need and then shared by all such ids, so it must
  // not be changed for the sake of one of them.
  return DefinitionRef<Definition>(missing_);
}

// A definition that is not a location gets the neutral answer of 1 by 1 with no decoration offset,
// so the outputs are set in either case.
void ClientLocationDefinitions::Footprint(const Definition& definition, int32_t& sizeX, int32_t& sizeY,
                                          int16_t& decorationOffset) const {
  const auto* d = dynamic_cast<const LocationDefinition*>(&definition);
  sizeX = d != nullptr ? std::max(1, d->value14) : 1;
  sizeY = d != nullptr ? std::max(1, d->value15) : 1;
  decorationOffset = d != nullptr ? static_cast<int16_t>(d->value28) : 0;
}

// The sizes are written for any definition, but the other fields keep the caller's values when the
// cast fails. The decoration offset is computed too and dropped here.
void ClientLocationDefinitions::SlotInfo(const Definition& definition, LocationSlotInfo& info) const {
  int16_t offset = 0;
  Footprint(definition, info.sizeX, info.sizeY, offset);
  const auto* d = dynamic_cast<const LocationDefinition*>(&definition);
  if (d == nullptr) return;
  // An animated location moves on its own, and one with variants changes its
  // model when the player's variables change: neither is merged into a batch.
  info.standalone = !d->weightedIds.empty() || !d->transformList.empty();
  info.slotClass = d->value196;
  info.slotOverride = d->value197;
}

// The outputs are written only on Done; on pending or failed they keep what the caller had in
// them. The texture goes out twice, in the tile and as the material id.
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

// Follows the same steps as FirstTile against the overlay slot, with a colour in addition. Here
// too the outputs stay untouched unless the result is Done.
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

// Done from here guarantees a non-null file, which Get and FetchFitting rely on when they read its
// bytes without another check. A negative id or a missing cache or archive fails at once, with no
// request made.
const AssetStatus& ClientModelFiles::File(int32_t modelId, SharedByteArray& file) {
  if (cache_ == nullptr || archive_ == nullptr) return kAssetFailed;
  if (modelId < 0) return kAssetFailed;
  const AssetStatus& status = cache_->RequestGroup(file, *archive_, modelId, 0, archive_->EffectivePriority(), false);
  if (!IsDone(status)) return status;
  // A request can be done and still have delivered no file; that is turned into a failure to keep
  // the guarantee for the callers.
  return file ? kAssetDone : kAssetFailed;
}

const AssetStatus& ClientModelFiles::Get(int32_t modelId, std::vector<uint8_t>* out) {
  SharedByteArray file;
  const AssetStatus& status = File(modelId, file);
  if (IsDone(status) && out != nullptr) out->assign(file->Data(), file->Data() + file->Capacity());
  return status;
}

// Entries before `at` are left alone, so a caller can fill the list in order. False covers
// pending, failed and an index past the end alike, and in those cases nothing has been moved.
bool ClientModelFiles::FetchFitting(int32_t modelId, std::vector<std::vector<uint8_t>>& files, size_t at) {
  if (at >= files.size()) return false;
  SharedByteArray file;
  if (!IsDone(File(modelId, file))) return false;
  const size_t size = file->Capacity();
  size_t best = at;
  for (size_t i = at; i < files.size(); ++i) {
    const size_t room = files[i].capacity();
    const size_t bestRoom = files[best].capacity();
    // Picks the smallest room that still holds the file. For a file of 100 bytes and rooms 40, 500
    // and 120, the 40 is too small, 500 is taken first, then 120 replaces it as the closer fit.
    // When no list is large enough, best stays at `at` and the assign below has to grow that one.
    if (room >= size && (bestRoom < size || room < bestRoom)) best = i;
  }
  // Swapping exchanges the storage of the two lists without copying bytes, and the displaced list
  // stays available for a later file.
  if (best != at) files[at].swap(files[best]);
  files[at].assign(file->Data(), file->Data() + size);
  return true;
}

ModelFileSource::State ClientModelFiles::Exists(int32_t modelId) {
  // Asked only whether the file is there: its bytes are not copied.
  const AssetStatus& status = Get(modelId, nullptr);
  if (IsDone(status)) return State::Done;
  return IsPending(status) ? State::Pending : State::Failed;
}

// Pending and failed both come back as false; Exists is the call that tells them apart.
bool ClientModelFiles::Fetch(int32_t modelId, std::vector<uint8_t>& out) { return IsDone(Get(modelId, &out)); }

ClientLocationEntities::~ClientLocationEntities() {
  // Requests still queued read this object's model context: they must not
  // be polled once it is gone.
  for (auto& [entity, record] : records_) {
    if (!record) continue;
    if (record->handle.request) record->handle.request->Cancel();
    if (record->fitting) record->fitting->Cancel();
  }
}

// Finds the record by address, then checks that it belongs to this very entity with the same id,
// spot, shape and rotation. Any difference replaces it with a blank record, which has no
// definition until Definition runs again.
LocationEntityModel& ClientLocationEntities::RecordOf(const LocationEntity& e) {
  auto& slot = records_[&e];
  const bool same = slot && slot->entity.Lock() == e.SharedThis() && slot->definitionId == e.id &&
                    slot->level == e.level && slot->tileX == e.x && slot->tileY == e.y &&
                    slot->type == e.placement.shape && slot->rotation == e.placement.rotation;
  if (!same) {
    // The lookup above has already put an empty slot in the map, so the count includes it: the
    // clean-up starts with the 8193rd entry. It runs for new entities, not when a stale record is
    // replaced.
    if (!slot && records_.size() > kMaxEntityRecords) {
      for (auto it = records_.begin(); it != records_.end();) {
        // Unsettled records stay because their build or fitting may still be on its way, so the
        // map can grow past the bound. The new entity's slot is still null and is therefore kept.
        // A settled entity has its drawn model in itself and doesn't lose it with the record.
        it = it->second && it->second->settled && it->first != &e ? records_.erase(it) : std::next(it);
      }
    }
    auto& fresh = records_[&e];
    fresh = std::make_unique<LocationEntityModel>();
    fresh->definitionId = e.id;
    fresh->level = e.level;
    fresh->tileX = e.x;
    fresh->tileY = e.y;
    fresh->type = e.placement.shape;
    fresh->rotation = e.placement.rotation;
    fresh->entity = WeakRef<LocationEntity>(e.SharedThis());
    return *fresh;
  }
  return *slot;
}

// Unlike RecordOf this makes nothing, so it can be called for an entity that has no record. The
// pointer is good only until RecordOf replaces or drops that record, so don't keep it across
// calls.
const LocationEntityModel* ClientLocationEntities::ModelOf(const LocationEntity& e) const {
  auto it = records_.find(&e);
  if (it == records_.end() || !it->second || it->second->entity.Lock() != e.SharedThis() ||
      it->second->definitionId != e.id ||
      it->second->tileX != e.x || it->second->tileY != e.y || it->second->level != e.level) {
    return nullptr;
  }
  return it->second.get();
}

// The entity's own finished copy comes first. Before that exists, the record's built or fitted
// model is given, and null when there is neither.
RenderModel* ClientLocationEntities::EntityModel(const LocationEntity& e) {
  if (e.model.model) return e.model.model.get();
  const LocationEntityModel* record = ModelOf(e);
  return record != nullptr ? record->handle.model.get() : nullptr;
}

const AssetStatus& ChooseShownLocation(DefinitionManager* definitions, PlayerStateReader* state,
                                       const SharedRef<LocationDefinition>& base,
                                       SharedRef<LocationDefinition>& shown) {
  // Cleared first so that each early Done below means "shows nothing" unless shown was set on the
  // way.
  shown.Reset();
  if (!base) return kAssetDone;
  if (base->transformList.empty()) {
    shown = base;
    return kAssetDone;
  }
  PlayerVariantValues values(state);
  VariantChoice choice;
  if (ResolveLocationVariant(base->transformVarBitId, base->transformVariableId, base->transformList, -1,
                             state != nullptr ? &values : nullptr, choice) == SceneStatus::Failed ||
      choice.kind == VariantChoice::Kind::None) {
    return kAssetDone;  // the choice shows nothing
  }
  // A choice that names the base itself reuses the reference at hand: with base id 100, a choice
  // of 100 needs no lookup, while 101 goes to the manager and may be pending.
  if (choice.kind == VariantChoice::Kind::Self || choice.id == base->Id()) {
    shown = base;
    return kAssetDone;
  }
  if (definitions == nullptr) return kAssetDone;
  const AssetStatus* status = nullptr;
  shown = definitions->LookupAs<LocationDefinition>(kLocationDefinitionSlot, choice.id, &status);
  if (!shown && status != nullptr && IsPending(*status)) return kAssetPending;
  return kAssetDone;  // an id that names no definition shows nothing
}

// Facts are rebuilt only when the id they were made for has changed, so repeated calls keep the
// same objects.
void ClientLocationEntities::GiveFacts(LocationEntity& e, const LocationDefinition& base,
                                       const LocationDefinition* shown) {
  // What the scene's location code reads of them: the footprint (the ground
  // contribution and the cell lookups' sizes) stays the entity's own.
  const auto make = [&](const LocationDefinition& d) {
    auto facts = MakeShared<LocationDefinitionFacts>();
    if (facts) {
      facts->id = d.Id();
      facts->sizeX = std::max(1, base.value14);
      facts->sizeY = std::max(1, base.value15);
      facts->modelCount = static_cast<int32_t>(d.modelTypes.size());
      facts->animations = d.weightedIds;
      // What its outline follows: whether it offers any of its own options
      // (the sixth text is the built-in "Examine") and its interaction type.
      facts->optionsEmpty = std::all_of(d.optionTexts.begin(), d.optionTexts.begin() + 5,
                                        [](const String& text) { return text.View().empty(); })
                                ? 1
                                : 0;
      facts->interactionType = d.value202;
    }
    return facts;
  };
  if (!e.baseDefinition || e.baseDefinition->id != e.id) e.baseDefinition = make(base);
  const int32_t shownId = shown != nullptr ? shown->Id() : -1;
  if (shown == nullptr || shownId == e.id) {
    // When nothing is shown, the current facts still point at the base ones, so the entity keeps a
    // usable footprint. The variant id of -1 set below is what marks that case.
    e.currentDefinition = e.baseDefinition;
  } else if (!e.currentDefinition || e.currentDefinition->id != shownId) {
    e.currentDefinition = make(*shown);
  }
  e.variantId = shownId;
}

// Both pending exits come before the record or the output is touched, so asking again is harmless.
// Size and offset come from the entity's own definition, while hasModel follows the variant shown.
const AssetStatus& ClientLocationEntities::Definition(LocationEntity& e, LocationEntityDefinition& out) {
  if (!WorldDefinitionsReady(definitions_)) return kAssetPending;
  if (e.id < 0) return kAssetFailed;
  const AssetStatus* status = nullptr;
  auto d = definitions_->LookupAs<LocationDefinition>(kLocationDefinitionSlot, e.id, &status);
  if (!d) return WorldLookupStatus(status);
  SharedRef<LocationDefinition> shown;
  if (IsPending(ChooseShownLocation(definitions_, variables ? variables() : nullptr, d, shown))) return kAssetPending;
  out.sizeX = std::max(1, d->value14);
  out.sizeY = std::max(1, d->value15);
  out.offset[0] = d->offsetX;
  out.offset[1] = d->offsetY;
  out.offset[2] = d->offsetZ;
  out.hasModel = shown && !shown->modelTypes.empty();
  LocationEntityModel& r = RecordOf(e);
  const int32_t shownId = shown ? shown->Id() : -1;
  // A record with no shown definition has either just been made or was showing nothing, so there
  // is no model work to cancel. Clearing the handle makes RequestModel build from the new
  // definition.
  if (r.shown && r.shownId != shownId) {
    // The variables changed while the entity was built: the model on its way is another's.
    if (r.handle.request) r.handle.request->Cancel();
    if (r.fitting) r.fitting->Cancel();
    r.handle = ModelHandle{};
    r.fitting.Reset();
  }
  r.definition = d;
  r.shown = shown;
  r.shownId = shownId;
  GiveFacts(e, *d, shown.get());
  if (!d->transformList.empty()) {
    // Looked at again every tick: the server may change the variables.
    const bool known = std::any_of(variantEntities_.begin(), variantEntities_.end(),
                                   [&](const WeakRef<LocationEntity>& w) { return w.Lock().get() == &e; });
    // The scan above keeps each entity in the list once, however often its definition is asked
    // for; a second entry would make RefreshVariants handle it twice a tick.
    if (!known) variantEntities_.push_back(WeakRef<LocationEntity>(e.SharedThis()));
  }
  return kAssetDone;
}

// Does two things per entity: it starts a swap when the chosen id differs, then carries on any
// swap in progress. A model that takes several ticks is polled here until it is ready.
void ClientLocationEntities::RefreshVariants() {
  std::erase_if(variantEntities_, [](const WeakRef<LocationEntity>& w) { return !w.Lock(); });
  // A copy to walk (a model request may list more entities), kept for its storage.
  variantWalk_.assign(variantEntities_.begin(), variantEntities_.end());
  for (const WeakRef<LocationEntity>& weak : variantWalk_) {
    // The strong reference keeps the entity alive for the whole pass, since the list itself holds
    // it only weakly.
    SharedRef<LocationEntity> held = weak.Lock();
    if (!held) continue;
    LocationEntity& e = *held;
    auto found = records_.find(&e);
    if (found == records_.end() || !found->second || found->second->definitionId != e.id) continue;
    LocationEntityModel& r = *found->second;
    // An entity the world update is still building takes its variant there.
    if (!r.definition || e.levelBuilt != e.levelWanted) continue;
    SharedRef<LocationDefinition> shown;
    if (IsPending(ChooseShownLocation(definitions_, variables ? variables() : nullptr, r.definition, shown))) {
      continue;  // the old one stays meanwhile
    }
    const int32_t shownId = shown ? shown->Id() : -1;
    // With -1 standing for "nothing shown", changes to and from an empty variant are caught by the
    // same comparison. An unchanged id leaves a build in progress undisturbed.
    if (shownId != r.shownId) {
      if (r.handle.request) r.handle.request->Cancel();
      if (r.fitting) r.fitting->Cancel();
      r.handle = ModelHandle{};
      r.fitting.Reset();
      r.fitted = 0;
      // RequestModel returns Done at once for a settled record, so without this the new variant
      // would never be built. The swapping flag then lets it replace a model the entity already
      // has.
      r.settled = false;
      r.shown = shown;
      r.shownId = shownId;
      r.swapping = true;
      GiveFacts(e, *r.definition, shown.get());
    }
    if (!r.swapping) continue;
    // A variant without models needs no build: the old model goes at once, and the record is
    // settled until the variables select something else.
    if (!r.shown || r.shown->modelTypes.empty()) {
      e.model = ModelHandle{};
      r.swapping = false;
      r.settled = true;
      ++variantSwaps;
      continue;
    }
    const AssetStatus& status = RequestModel(e);
    if (IsPending(status)) continue;
    r.swapping = false;
    ++variantSwaps;
    // After a failure the entity shows nothing rather than the former variant, and settling the
    // record stops it from being tried again each tick.
    if (IsFailed(status)) {
      e.model = ModelHandle{};
      r.settled = true;
      continue;
    }
    LocationEntityUpdate::FadeArrivedModel(e, e.model.model.get(), false, 0);
    // The new variant may differ in size, so the node takes its bounds before the subtree is
    // marked. Empty bounds are skipped and the node keeps its former ones.
    if (e.transform != nullptr && e.model.model && !e.model.model->bounds.IsEmpty()) {
      TransformNode::SetLocalBounds(e.transform, e.model.model->bounds);
      SceneNode::MarkSubtreeDirty(e.transform, SceneNode::kMoved);
    }
  }
  // Drops the weak references but keeps the vector's storage for the next tick.
  variantWalk_.clear();
}

// False means the world, the record or its definition isn't there yet, and height is left
// unchanged. The footprint is that of the entity's own definition, so a change of variant doesn't
// shift its base height.
bool ClientLocationEntities::GroundHeight(const LocationEntity& e, int32_t& height) {
  if (world == nullptr) return false;
  const LocationEntityModel* record = ModelOf(e);
  if (record == nullptr || !record->definition) return false;
  height = AverageCornerHeight(FootprintOf(*record->definition), world->GroundMap(), e.level, e.x, e.y,
                               e.placement.rotation, false);
  return true;
}

// Called again until it stops answering pending. The first successful pass samples the ground and
// submits one request; while r.fitting is set, later calls skip that and just check whether it has
// finished.
const AssetStatus& ClientLocationEntities::Fit(LocationEntity& e, LocationEntityModel& r) {
  if (!r.fitting) {
    if (world == nullptr) return kAssetPending;
    const ContourFootprint footprint = FootprintOf(*r.shown);
    WorldMap& map = world->GroundMap();
    // Types 1 to 3 on ground that is flat at the base height have nothing
    // to follow: the built model stands as it is.
    if (footprint.contourType >= 1 && footprint.contourType <= 3) {
      // The flatness test runs once per entity and its answer is kept there, so later polls and
      // later variants reuse it.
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
    // A full pool is not a failure. Nothing has been stored in the record at this point, so the
    // next call samples the grids afresh and tries again.
    if (pool_ == nullptr || !pool_->HasRoom(kLocationModelRequestPriority)) return kAssetPending;
    SharedRef<LocationModelInput> in = MakeLocationModelInput(r.shown, r.shown, r.handle.model, e.placement.rotation,
                                                              e.groundHeight, ground, second);
    if (!in) return kAssetFailed;
    r.fitting = MakeLocationModelRequest(in);
    if (!r.fitting) return kAssetPending;
    pool_->Submit(SharedRef<AssetRequest>(r.fitting));
    ++fittingsMade;
    // The request may come back from Submit already cancelled. It is dropped here, since a kept
    // one would block the branch that submits a new one.
    if (r.fitting->IsCancelled()) {
      r.fitting.Reset();
      return kAssetPending;
    }
  }
  if (r.fitting->State() != kAssetStateFinished) return kAssetPending;
  // A fitting that failed leaves the entity its unfitted model.
  if (const LocationModelResult* fitted = r.fitting->Result(); fitted != nullptr && fitted->model) {
    // The fitted model takes the built one's place in the handle, so the copy RequestModel makes
    // for drawing is of the fitted shape.
    r.handle.model = fitted->model;
    r.handle.request.Reset();
    r.fitted = fitted->fitted;
    r.tilt = fitted->transform;
  }
  r.fitting.Reset();
  return kAssetDone;
}

// Each call goes as far as it can and returns pending at the first stage that isn't ready.
// Definition must have run for the entity, or the answer stays pending.
const AssetStatus& ClientLocationEntities::RequestModel(LocationEntity& e) {
  LocationEntityModel& r = RecordOf(e);
  if (r.settled) return kAssetDone;
  if (!r.definition) return kAssetPending;
  if (!r.shown) return kAssetFailed;  // the variant chosen shows nothing
  if (pool_ == nullptr) return kAssetFailed;
  const LocationModelRecipe recipe = WorldRecipeOf(*r.shown);
  // A fitting on its way means the build is already done, so the build step is passed over while
  // waiting for it.
  if (!r.fitting) {
    const ModelRequestStatus built = RequestLocationModel(recipe, &modelContext, buildAllowed, *pool_, files_, r.handle,
                                                          e.placement.shape, e.placement.rotation, 0, nullptr);
    if (built == ModelRequestStatus::Failed) return kAssetFailed;
    if (built == ModelRequestStatus::Pending) return kAssetPending;
  }
  // Mode 0 names no contour type, so such a location keeps its model as built.
  if (r.handle.model && r.shown->mode != 0) {
    const AssetStatus& fit = Fit(e, r);
    if (!IsDone(fit)) return fit;
  }
  // Picked after the build and fit have finished, so the polls that wait for them draw no random
  // numbers.
  r.animationId = PickLocationAnimation(-1, r.shown.get(), r.definition.get(),
                                        [] { return NextRandom30(kLocationAnimationDrawRange); });
  e.definitionAnimation = r.animationId;
  // The built model stays at the level the merges and fittings copy from;
  // the entity draws a finished copy of its own (in place of the one shown
  // when a variant replaces it).
  if (r.handle.model && (!e.model.model || r.swapping)) {
    SharedRef<RenderModel> drawn = MakePooledModel();
    // The record is still unsettled here, so running out of pooled models just means another
    // attempt at the next call.
    if (!drawn) return kAssetPending;
    drawn->Copy(*r.handle.model, 1);
    drawn->FinishBuild();
    e.model.model = std::move(drawn);
  }
  // Reached without a model too, when the build ended with none: the entity then counts as done
  // and isn't asked for again.
  r.settled = true;
  return kAssetDone;
}

// Several members are given addresses of others, so the declaration order matters: groundTiles
// must precede groundDefinitions and sceneRequests, and entities and mergeFiles must precede
// merges. The object must also stay where it was made, as a copy or move would leave those
// pointers on the old one.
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

// The services receive pointers to this object's members, so it has to outlive their use. Until
// SetWorld is called as well, GroundHeight answers false and a new fitting stays pending.
void WorldLocationWiring::Install(WorldServices& services, SharedRef<SceneOwner> sceneOwner) {
  services.locations = &locations;
  services.groundDefinitions = &groundDefinitions;
  services.defaultVolume = &volumeDefinitions;
  services.locationEntities = &entityUpdate;
  services.sceneRequests = &sceneRequests;
  services.locationMerges = &merges;
  // Copied here before the next move empties the parameter; in the other order the merges would be
  // left without a scene.
  merges.scene = sceneOwner;
  services.sceneOwner = std::move(sceneOwner);
}

}  // namespace hlx
