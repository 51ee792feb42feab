/*
 * Connects actors and scene nodes to the client's sound manager. It puts the listener on the local
 * player, copies the sound ids of each player's look onto the actor before updating its sounds,
 * and answers the questions asked when a node plays a sound. The listener has to move first in a
 * frame, because UpdateActorSounds reads the level stored with it. Without a current sound manager
 * the updates still run, with listener level 0.
 */
#include "app/init/ActorSoundWiring.h"

#include "app/init/EntityWiring.h"
#include "app/init/NpcDefinitionWiring.h"
#include "audio/SoundManager.h"
#include "scene/actors/Actor.h"

namespace hlx {

void MoveSoundListener(ClientEntities& entities, SoundManager& sounds) {
  entities.players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
    // With no local player in the list the listener stays where it was.
    if (!player->isLocal) return;
    // Sounds lie at height 0, and so does the listener.
    const Vector3 at = player->GetEmitterPosition();
    sounds.listenerPosition[0] = at.x;
    sounds.listenerPosition[1] = 0.0f;
    sounds.listenerPosition[2] = at.z;
    sounds.listenerLevel = player->level;
  });
}

void UpdateActorSounds(ClientEntities& entities) {
  SoundManager* sounds = SoundManager::Current();
  const int32_t listenerLevel = sounds != nullptr ? sounds->listenerLevel : 0;
  entities.players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
    const PlayerLook& look = player->updates.look;
    player->soundEnabled = look.hasSounds ? 1 : 0;
    player->standingSound = look.soundIds[0];
    // Entry 1 feeds set B and entry 2 set A; the order is not alphabetical.
    player->movingSoundB = look.soundIds[1];
    player->movingSoundA = look.soundIds[2];
    player->otherSound = look.soundIds[3];
    player->soundRange = look.soundByte;
    player->UpdateSounds(sounds != nullptr, listenerLevel, &entities.playerSoundDefinition);
  });
  if (entities.npcDefinitions) {
    entities.npcs.ForEach([&](const SharedRef<NpcActor>& npc) {
      entities.npcDefinitions->UpdateFrame(*npc, sounds != nullptr, listenerLevel);
    });
  }
}

int32_t ClientNodeSounds::ListenerLevel() {
  SoundManager* sounds = SoundManager::Current();
  return sounds != nullptr ? sounds->listenerLevel : 0;
}

float ClientNodeSounds::CategoryVolume(int32_t mixerCategory) {
  SoundManager* sounds = SoundManager::Current();
  return sounds != nullptr ? sounds->GetBusGain(mixerCategory) : 0.0f;
}

bool ClientNodeSounds::IsLocalPlayer(uint32_t entityKey) const {
  const int64_t local = localPlayerKey_ ? localPlayerKey_() : -1;
  // The sign is tested before the cast, because -1 would become 4294967295 and could match a real
  // key.
  return local >= 0 && static_cast<uint32_t>(local) == entityKey;
}

bool ClientNodeSounds::SelectedEntity(uint32_t entityKey) { return IsLocalPlayer(entityKey); }

bool ClientNodeSounds::ExemptEntity(uint32_t entityKey) { return IsLocalPlayer(entityKey); }

bool ClientNodeSounds::IsAudible(SceneNode& node) {
  if (node.kind != static_cast<int32_t>(Actor::kNpcClass)) return true;
  const auto& npc = static_cast<NpcActor&>(node);
  // An NPC that names a definition stays silent until it has it; one with id -1 has nothing to
  // wait for.
  return npc.definitionId == -1 || npc.hasDefinition;
}

// Height is passed as 0 to match the listener, so the two never differ in height.
void ClientNodeSounds::PlaySound(SceneNode& node, const SceneSoundStart& start, int32_t group, int32_t category) {
  // The play count and the rate pass through the start unchanged.
  node.PlaySound(start.soundId, start.volume, start.mode, start.valueA, start.valueB, Vector3{start.x, 0.0f, start.z},
                 start.type, group, category, start.level, start.valueC);
}

FrameSoundCallback ActorFrameSounds(Actor& actor) {
  Actor* at = &actor;  // the animator holding the callable belongs to the actor
  // The actor is captured without a reference, so a copy of the callable must not outlive it. The
  // unnamed fourth argument is dropped and -1 is passed in its place.
  return [at](int32_t& soundId, int32_t& plays, int32_t& frameByte, int32_t&, int32_t& rangeTiles, int32_t& rate) {
    PlaySoundAtNode(*at, soundId, plays, frameByte, -1, rangeTiles, rate);
  };
}

}  // namespace hlx
