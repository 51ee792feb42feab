/*
 * Starts tile sounds, builds the destination markers' shared model and empties the scene's lists
 * when the game is left. The model is polled: Load is called repeatedly and moves one request
 * along until the list has its template or the build fails.
 */
#include "app/init/world/SceneObjectsWiring.h"

#include "app/init/world/EntityWiring.h"
#include "audio/SoundManager.h"

namespace hlx {

void ClientSceneObjects::PlayTileSound(int32_t id, int32_t loops, int32_t volume, int32_t category, int32_t range,
                                       int32_t x, int32_t z, int32_t level, int32_t rate, int32_t delay) {
  // The manager and listener are copied afresh for each sound, so the range test uses the current
  // position. Without a manager, `running` is false and the old listener values remain.
  sounds.manager = SoundManager::Current();
  sounds.running = sounds.manager != nullptr && sounds.manager->AudioRunning();
  if (sounds.manager != nullptr) {
    sounds.listenerX = sounds.manager->listenerPosition[0];
    sounds.listenerHeight = sounds.manager->listenerPosition[1];
    sounds.listenerZ = sounds.manager->listenerPosition[2];
    sounds.listenerLevel = sounds.manager->listenerLevel;
  }
  SceneSoundStart start;
  start.type = 0;
  start.soundId = id;
  start.loopCount = loops;
  start.volume = volume;
  start.mixerCategory = category;
  start.mode = 0;
  start.x = static_cast<float>(x);
  start.z = static_cast<float>(z);
  start.level = level;
  start.valueC = rate;
  if (sounds.StartSoundInRange(start, range, delay) != nullptr) ++tileSoundsStarted;
}

void DestinationMarkerModel::Load(DestinationMarkerList& list, AssetWorkerPool* pool, ModelFileSource* files) {
  // A new id drops the old request and handle, so a late result cannot be handed out under the new
  // id, and it clears the failure mark.
  if (list.modelId != modelId_) {
    requests_.CancelPending();
    handle_.Reset();
    modelId_ = list.modelId;
    failed_ = false;
  }
  // A missing pool or file source is no failure; the next call tries again.
  if (modelId_ < 0 || list.modelTemplate || failed_ || pool == nullptr || files == nullptr) return;
  SingleModelRequestArgs args;
  args.owner = &requests_;
  args.definitionId = modelId_;
  args.modelId = modelId_;
  args.context = &context;
  args.buildAllowed = buildAllowed;
  args.pool = pool;
  args.files = files;
  const ModelRequestStatus status = RequestSingleModel(args, handle_);
  if (status == ModelRequestStatus::Failed) failed_ = true;
  if (status == ModelRequestStatus::Done && handle_.Ready()) list.modelTemplate = handle_.model;
}

void ClientSceneObjects::Clear() {
  projectiles.Clear();
  destinationMarkers.Clear();
  hints.Clear();
  paths.Clear();
}

void TickClientSceneObjects(ClientEntities& entities, int32_t tick) {
  ClientSceneObjects& o = entities.sceneObjects;
  o.startGroups.currentCycle = tick;
  if (!entities.world->inGame && o.projectiles.Count() > 0) o.Clear();
}

}  // namespace hlx
