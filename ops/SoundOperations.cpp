/*
 * Turns script operations into calls on the sound layer. Handlers with operands pop them last
 * pushed first and pass them on, and RandomPlaybackRate is the one that also pushes a result. The
 * effect handlers meet in ScriptPlaySoundEffect, while held sounds take their own call with a tag
 * that the release and stop handlers name later. AddSoundChannel works on the mixer directly,
 * reached through SoundMixer. RegisterSoundOperations binds the handlers to their opcodes.
 */
#include "ops/SoundOperations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "audio/AudioLocks.h"
#include "audio/Mixer.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {

// The exponent runs linearly with r from (800 - down) / 100 to just under (800 + up) / 100; zero
// bounds give 2^8 = 256. With up = down = 100, r = 0 gives 2^7 = 128, r = 2^30 gives 256 and the
// largest r about 512.
int32_t RandomSoundRate(int32_t up, int32_t down, int32_t r) {
  if (down > 700 || up > 700) return 256;
  // up is widened to double before the addition, so two large negative bounds cannot overflow an
  // int32_t sum.
  const float e = static_cast<float>(
      ((static_cast<double>(up) + down) * (1.0 / 2147483648.0) * r + 800.0 - down) * 0.01);
  // The added 0.5 makes the truncating cast below round to nearest.
  const float rate = std::pow(2.0f, e) + 0.5f;
  // Very negative bounds give rates no voice can take: kept inside 32 bits.
  if (!(rate < 2147483647.0f)) return INT32_MAX;
  // The float constant above rounds to 2^31, so a rate that gets here fits in int32_t; an infinite
  // one has already returned.
  return static_cast<int32_t>(rate);
}

namespace {

ScriptStatus PlayMusic(ScriptContext&, ScriptState& state) {
  PlaySoundMusic(state.PopInt(), 255);
  return ScriptStatus::Continue;
}

ScriptStatus PlayMusicAtVolume(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  const int32_t volume = state.PopInt();
  const int32_t id = state.PopInt();
  PlaySoundMusic(id, volume);
  return ScriptStatus::Continue;
}

ScriptStatus StopMusic(ScriptContext&, ScriptState&) {
  // The manager is dereferenced for the call, so a null one has to be ruled out first.
  if (SoundManager* sound = SoundManager::Current()) StopSoundMusic(*sound, true);
  return ScriptStatus::Continue;
}

ScriptStatus PlayJingle(ScriptContext&, ScriptState& state) {
  state.PopInt();  // not used
  PlaySoundJingle(state.PopInt(), 255);
  return ScriptStatus::Continue;
}

// Here the unused operand sits between the volume and the id, not on top as in PlayJingle, so the
// three pops cannot be reordered.
ScriptStatus PlayJingleAtVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  state.PopInt();  // not used
  const int32_t id = state.PopInt();
  PlaySoundJingle(id, volume);
  return ScriptStatus::Continue;
}

// Common end of the effect handlers, which differ only in the operands they read and the values
// they fill in.
void ScriptPlaySoundEffect(int32_t id, int32_t loops, int32_t delay, int32_t volume, int32_t rate, int32_t bus) {
  PlaySoundEffectVoice(id, loops, delay, volume, rate, bus);
}

ScriptStatus PlaySoundEffectAtRate(ScriptContext&, ScriptState& state) {
  const int32_t rate = state.PopInt();
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, volume, rate, kSoundEffectBus);
  return ScriptStatus::Continue;
}

// The bus is a template argument because a handler's signature has no place for it; each bus named
// at registration yields its own function for the table.
template <int32_t kBus>
ScriptStatus PlaySoundEffectAtVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, volume, 255, kBus);
  return ScriptStatus::Continue;
}

ScriptStatus PlaySoundEffectDefault(ScriptContext&, ScriptState& state) {
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  ScriptPlaySoundEffect(id, loops, delay, 255, 255, kSoundEffectBus);
  return ScriptStatus::Continue;
}

// The tag is on top of the stack. It is the handle for the sound later on: ReleaseTaggedSounds and
// StopTaggedSounds take the tag, not the id.
ScriptStatus PlayHeldSound(ScriptContext&, ScriptState& state) {
  const int32_t tag = state.PopInt();
  const int32_t rate = state.PopInt();
  const int32_t volume = state.PopInt();
  const int32_t delay = state.PopInt();
  const int32_t loops = state.PopInt();
  const int32_t id = state.PopInt();
  PlayHeldSoundVoice(id, loops, delay, volume, rate, tag);
  return ScriptStatus::Continue;
}

ScriptStatus ReleaseTaggedSounds(ScriptContext&, ScriptState& state) {
  ReleaseSoundTag(state.PopInt());
  return ScriptStatus::Continue;
}

ScriptStatus StopTaggedSounds(ScriptContext&, ScriptState& state) {
  FadeOutSoundTag(state.PopInt());
  return ScriptStatus::Continue;
}

ScriptStatus RandomPlaybackRate(ScriptContext&, ScriptState& state) {
  const int32_t up = state.PopInt();
  const int32_t down = state.PopInt();
  // The bounds are tested before the call, so with one above 700 no random number is drawn and the
  // std::rand sequence does not advance.
  state.PushInt(down > 700 || up > 700 ? 256 : RandomSoundRate(up, down, std::rand()));
  return ScriptStatus::Continue;
}

// Gives null as soon as the manager, its device or the mixer is absent, so a caller needs a single
// check.
Mixer* SoundMixer() {
  SoundManager* sound = SoundManager::Current();
  AudioDevice* device = sound != nullptr ? sound->Device() : nullptr;
  return device != nullptr ? device->GetMixer() : nullptr;
}

// Maps the script scale to a gain, 65536 being full: 32768 gives 0.5, a negative volume gives 0
// and 100000 is held at 1.
float SoundChannelLevel(int32_t volume) { return std::clamp(static_cast<float>(volume) / 65536.0f, 0.0f, 1.0f); }

ScriptStatus SetSoundChannelVolume(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t channel = state.PopInt();
  SetSoundBusVolume(channel, volume);
  return ScriptStatus::Continue;
}

ScriptStatus AddSoundChannel(ScriptContext&, ScriptState& state) {
  const int32_t volume = state.PopInt();
  const int32_t parent = state.PopInt();
  const int32_t id = state.PopInt();
  Mixer* mixer = SoundMixer();
  // An existing bus is left as it is, gain included, so adding the same id twice keeps the first
  // volume. The operands are already popped, which keeps the stack balanced on this early return.
  if (mixer == nullptr || mixer->FindBus(id) != nullptr) return ScriptStatus::Continue;
  // An unknown parent falls back to bus 0.
  const int32_t under = mixer->FindBus(parent) != nullptr ? parent : 0;
  const int32_t rate = mixer->MasterBus() != nullptr ? mixer->MasterBus()->sampleRate : 0;
  mixer->AddBus(id, rate, under, VolumeSource(), 1.0f);
  // Looked up afresh and checked before the gain is set, so an add that yielded no bus is passed
  // over.
  if (std::shared_ptr<MixBus> bus = mixer->FindBus(id)) bus->gain.store(SoundChannelLevel(volume));
  return ScriptStatus::Continue;
}

}  // namespace

// The two Copy opcodes share a handler with their plain counterparts, so a change to that handler
// alters both.
void RegisterSoundOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::PlayMusic, PlayMusic);
  table.Register(ScriptOp::PlayMusicAtVolume, PlayMusicAtVolume);
  table.Register(ScriptOp::StopMusic, StopMusic);
  table.Register(ScriptOp::PlayJingle, PlayJingle);
  table.Register(ScriptOp::PlayJingleAtVolume, PlayJingleAtVolume);
  table.Register(ScriptOp::PlaySoundEffectAtRate, PlaySoundEffectAtRate);
  table.Register(ScriptOp::PlaySoundEffectAtRateCopy, PlaySoundEffectAtRate);
  table.Register(ScriptOp::PlaySoundEffectAtVolume, PlaySoundEffectAtVolume<kSoundEffectBus>);
  table.Register(ScriptOp::PlaySoundEffectAtVolumeCopy, PlaySoundEffectAtVolume<kSoundEffectBus>);
  table.Register(ScriptOp::PlaySoundEffectDefault, PlaySoundEffectDefault);
  table.Register(ScriptOp::PlaySoundEffectOnChannel8, PlaySoundEffectAtVolume<8>);
  table.Register(ScriptOp::PlayHeldSound, PlayHeldSound);
  table.Register(ScriptOp::ReleaseTaggedSounds, ReleaseTaggedSounds);
  table.Register(ScriptOp::StopTaggedSounds, StopTaggedSounds);
  table.Register(ScriptOp::RandomPlaybackRate, RandomPlaybackRate);
  table.Register(ScriptOp::SetSoundChannelVolume, SetSoundChannelVolume);
  table.Register(ScriptOp::AddSoundChannel, AddSoundChannel);
}

}  // namespace hlx
