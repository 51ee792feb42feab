/*
 * Keeps one movement sound running per player, replacing the voice when ChooseMovementSound gives
 * another id.
 */
#include "scene/actors/Actor.h"

namespace hlx {

namespace {

// The voice kind (and stop key) of a player's movement sounds.
constexpr int32_t kPlayerMovementSoundKind = 13;

}  // namespace

void PlayerActor::StopMovementSounds() { StopSound(kPlayerMovementSoundKind); }

bool PlayerActor::UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const PlayerSoundDefinition* definition) {
  if (!UpdateSoundPositions(soundSystemExists, listenerLevel)) return false;
  if (soundEnabled == 0 || definition == nullptr) return true;
  const int32_t sound = ChooseMovementSound(*definition);
  // Checked before stopping, so an unchanged sound plays on instead of restarting each update.
  if (FindVoice(sound) != nullptr) return true;
  StopSound(kPlayerMovementSoundKind);
  // A negative id is silence: the old voice is already stopped and nothing follows.
  if (sound < 0) return true;
  PlaySound(sound, soundFirstValue, soundSecondValue < 1 ? 4 : 0, 0, soundRange * 512, GetEmitterPosition(), 0, 0,
            kPlayerMovementSoundKind, level, 256);
  return true;
}

}  // namespace hlx
