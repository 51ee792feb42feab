#include "app/init/ActorSoundWiring.h"

#include "app/init/EntityWiring.h"
#include "app/init/NpcDefinitionWiring.h"
#include "audio/SoundManager.h"

namespace hlx {

void MoveSoundListener(ClientEntities& entities, SoundManager& sounds) {
  entities.players.ForEach([&](const SharedRef<PlayerActor>& player, int32_t) {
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

}  // namespace hlx
