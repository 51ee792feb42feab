#include "scene/actors/Actor.h"
#include "scene/actors/EmitterSound.h"

namespace hlx {

namespace {

// The voice kind (and stop key) of a player's movement sounds.
constexpr int32_t kPlayerMovementSoundKind = 13;

}  // namespace

bool PlayerActor::UpdateSounds(bool soundSystemExists, int32_t listenerLevel, const PlayerSoundDefinition* definition,
                               SoundManager* sounds, const VoiceListener* listener) {
  if (!UpdateSoundPositions(soundSystemExists, listenerLevel)) return false;
  if (soundEnabled == 0 || definition == nullptr) return true;
  const int32_t sound = ChooseMovementSound(*definition);
  if (FindVoice(sound) != nullptr) return true;
  StopSound(kPlayerMovementSoundKind);
  if (sound < 0) return true;
  const Vector3 at = GetEmitterPosition();
  EmitterSoundRequest request;
  request.soundId = sound;
  request.volume = soundFirstValue;
  request.mode = soundSecondValue < 1 ? 4 : 0;
  request.range = soundRange * 512;
  request.position[0] = at.x;
  request.position[1] = at.y;
  request.position[2] = at.z;
  request.kind = kPlayerMovementSoundKind;
  request.key = kPlayerMovementSoundKind;
  request.level = level;
  request.pitch = 256;
  PlayEmitterSound(*this, sounds, request, listener);
  return true;
}

}  // namespace hlx
