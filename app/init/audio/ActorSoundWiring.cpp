#include "app/init/audio/ActorSoundWiring.h"

#include "app/init/world/EntityWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "audio/SoundManager.h"
#include "scene/actors/Actor.h"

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

bool PlayerSoundDefinitionOf(ClientEntities& entities, PlayerActor& player, PlayerSoundDefinition& out) {
  const int32_t id = player.GetRenderDefinitionId();
  const MovementAnimationSet* set = id >= 0 && entities.movementSets ? entities.movementSets(id) : nullptr;
  if (set == nullptr) return false;
  // The set's normal sequences pick moving set A's sound, its fast ones set B's.
  const std::array<int32_t, 12> sequences = NpcSoundSequences(*set);
  for (size_t i = 0; i < 6; ++i) {
    out.movementA[i] = sequences[i];
    out.movementB[i] = sequences[6 + i];
  }
  return true;
}

void UpdateActorSounds(ClientEntities& entities) {
  SoundManager* sounds = SoundManager::Current();
  const int32_t listenerLevel = sounds != nullptr ? sounds->listenerLevel : 0;
  // Walked by reference: the table's callable then holds it without a heap block.
  const auto eachPlayer = [&](const SharedRef<PlayerActor>& player, int32_t) {
    const PlayerLook& look = player->updates.look;
    player->soundEnabled = look.hasSounds ? 1 : 0;
    player->standingSound = look.soundIds[0];
    player->movingSoundB = look.soundIds[1];
    player->movingSoundA = look.soundIds[2];
    player->otherSound = look.soundIds[3];
    player->soundRange = look.soundByte;
    // Without its render definition (not loaded, or none) a player's voices
    // still follow it, but no movement sound is chosen.
    PlayerSoundDefinition definition;
    const bool known = PlayerSoundDefinitionOf(entities, *player, definition);
    player->UpdateSounds(sounds != nullptr, listenerLevel, known ? &definition : nullptr);
  };
  entities.players.ForEach(std::cref(eachPlayer));
  if (entities.npcDefinitions) {
    // Walked by reference: the table's callable then holds it without a heap block.
    const auto eachNpc = [&](const SharedRef<NpcActor>& npc) {
      entities.npcDefinitions->UpdateFrame(*npc, sounds != nullptr, listenerLevel);
    };
    entities.npcs.ForEach(std::cref(eachNpc));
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
  return local >= 0 && static_cast<uint32_t>(local) == entityKey;
}

bool ClientNodeSounds::SelectedEntity(uint32_t entityKey) { return IsLocalPlayer(entityKey); }

bool ClientNodeSounds::ExemptEntity(uint32_t entityKey) { return IsLocalPlayer(entityKey); }

bool ClientNodeSounds::IsAudible(SceneNode& node) {
  if (node.kind != static_cast<int32_t>(Actor::kNpcClass)) return true;
  return static_cast<NpcActor&>(node).IsDefinitionReady();
}

void ClientNodeSounds::PlaySound(SceneNode& node, const SceneSoundStart& start, int32_t group, int32_t category) {
  // The play count and the rate pass through the start unchanged.
  node.PlaySound(start.soundId, start.volume, start.mode, start.valueA, start.valueB, Vector3{start.x, 0.0f, start.z},
                 start.type, group, category, start.level, start.valueC);
}

FrameSoundCallback ActorFrameSounds(Actor& actor) {
  Actor* at = &actor;  // the animator holding the callable belongs to the actor
  return [at](int32_t& soundId, int32_t& plays, int32_t& frameByte, int32_t&, int32_t& rangeTiles, int32_t& rate) {
    PlaySoundAtNode(*at, soundId, plays, frameByte, -1, rangeTiles, rate);
  };
}

}  // namespace hlx
