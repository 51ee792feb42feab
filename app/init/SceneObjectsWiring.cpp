/*
 * Starts tile sounds and does the per-tick upkeep of the client's scene objects. The tick stores
 * the listener's place in the same sounds object through which PlayTileSound starts its sounds.
 */
#include "app/init/SceneObjectsWiring.h"

#include "app/init/EntityWiring.h"
#include "audio/SoundManager.h"

namespace hlx {

void ClientSceneObjects::PlayTileSound(int32_t id, int32_t loops, int32_t volume, int32_t category, int32_t range,
                                       int32_t x, int32_t z, int32_t level, int32_t rate, int32_t delay) {
  // The manager is fetched anew for each sound; without one, running becomes false.
  sounds.manager = SoundManager::Current();
  sounds.running = sounds.manager != nullptr && sounds.manager->AudioRunning();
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
  // A null result means nothing was started, and the counter leaves it out.
  if (sounds.StartSoundInRange(start, range, delay) != nullptr) ++tileSoundsStarted;
}

void ClientSceneObjects::Clear() {
  projectiles.Clear();
  destinationMarkers.Clear();
  hints.Clear();
  paths.Clear();
  valueGrids.Clear();
}

void TickClientSceneObjects(ClientEntities& entities, int32_t tick, int32_t localPlayerIndex, uint64_t nowMs) {
  ClientSceneObjects& o = entities.sceneObjects;
  o.startGroups.currentCycle = tick;
  // With a negative index or no such player, the listener keeps its last position and level.
  if (localPlayerIndex >= 0) {
    const SharedRef<PlayerActor>& player = entities.players.Find(localPlayerIndex);
    if (player) {
      const Vector3 p = player->GetPosition();
      o.sounds.listenerX = p.x;
      o.sounds.listenerZ = p.z;
      o.sounds.listenerLevel = player->level;
    }
  }
  if (!entities.world->inGame) {
    if (o.projectiles.Count() > 0) o.Clear();
    return;
  }
  // The bob follows the time in milliseconds, not the tick number, and is not advanced outside the
  // game.
  o.paths.SetBob(nowMs);
}

}  // namespace hlx
