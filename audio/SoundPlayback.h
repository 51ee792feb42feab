// SoundPlayback: how the game starts its sounds on the sound manager -- sound
// effects (now, after a delay, or held under a tag until released), the
// background music with its cross-fade, jingles that pause the music, and the
// volume of a mixer bus. The script operations and the server's sound
// packets share these, so a sound started either way behaves the same.
//
// Everything acts on the process-wide manager (SoundManager::Current()); with
// none, or with the output off, nothing starts. The music id last started
// here is kept with the manager and voice it was started on, valid while the
// manager still plays that voice. The music's pause flag is written under the
// mixer lock the mix pass reads it under. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class SoundInstance;
class SoundManager;

// The kinds of voice.
inline constexpr int32_t kSoundKindEffect = 8;
inline constexpr int32_t kSoundKindHeld = 9;
inline constexpr int32_t kSoundKindMusic = 10;
inline constexpr int32_t kSoundKindJingle = 11;
// The mixer buses the game plays on.
inline constexpr int32_t kSoundEffectBus = 6;
inline constexpr int32_t kSoundMusicBus = 7;
inline constexpr int32_t kSoundSecondEffectBus = 8;
inline constexpr float kSoundVoiceFadeOut = 0.15f;

// The id of the music started here and still playing, -1 none.
int32_t CurrentSoundMusicId(SoundManager& sound);
// The id of music refused while its bus was silent (-1 none).
int32_t PendingSoundMusicId();

// A new voice: kind, id, loops, volume 0..255 (above 255 is full volume,
// below 0 silent), bus, rate (256 normal; below 1 becomes 256) and whether a
// silent bus refuses it. Null when it cannot start (no id, same jingle,
// silent bus, no free voice).
SoundInstance* StartSoundVoice(SoundManager& sound, int32_t kind, int32_t id, int32_t loops, int32_t volume,
                               int32_t bus, int32_t rate, bool skipSilent);
// Starts the voice now unless it waits for a delay or a release.
void TriggerSoundIfFree(SoundInstance& voice);
// Fades the music out; the music-end listener hears it when notify is set.
void StopSoundMusic(SoundManager& sound, bool notify);
// Pauses or resumes the music for a jingle.
void PauseSoundMusic(SoundManager& sound, bool pause);

// Background music: the same id changes nothing; a new one cross-fades from
// the old; a refused one (or a negative id) fades the old out. With
// skipSilent a silent music bus refuses it (and remembers it as pending).
// Answers the new music voice (null when none started).
SoundInstance* PlaySoundMusic(int32_t id, int32_t volume, bool skipSilent = true);
// A jingle pauses the music while it plays; the same id changes nothing;
// volume 0 only stops the current one.
void PlaySoundJingle(int32_t id, int32_t volume);
// A sound effect: a delay other than 0 waits that many updates.
void PlaySoundEffectVoice(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate, int32_t bus);
// A held effect under a tag (-1: not kept): waits for ReleaseSoundTag.
SoundInstance* PlayHeldSoundVoice(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate,
                                  int32_t tag);
// Lets the voices held under the tag start (those without a delay at once).
void ReleaseSoundTag(int32_t tag);
// Fades the tag's playing voices out (0.15 s), stops the others, and takes
// the tag from all of them.
void FadeOutSoundTag(int32_t tag);
// A bus's volume from a 16-bit level (65536 = full), limited to 0..1; an
// unknown bus sets the master bus.
void SetSoundBusVolume(int32_t bus, int32_t level);

}  // namespace hlx
