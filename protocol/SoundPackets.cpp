/*
 * Turns the server's sound packets into calls on the sound layer: effects, music, jingles,
 * preloading, bus volumes and the release or fading of voices. Handlers with a payload read all of
 * it and test for failure before acting, and each packet has its own field order and byte coding.
 * No handler asks for a retry: a sound that cannot start now is consumed and lost. Two things
 * outlive a packet: the record of simple effects, shared through its handler, and the update
 * callback that area music leaves on its voice.
 */
#include "protocol/SoundPackets.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ProtocolReaders.h"
#include "scene/actors/PositionalVoice.h"

namespace hlx {
namespace {

using SoundStatus = const PacketStatus&;

// Multiplies tile coordinates and radii into the units in which the listener's position is given.
constexpr int32_t kSoundTileUnits = 512;
constexpr int32_t kSoundRefreshCategory = 8;
constexpr float kSoundSimpleEffectScale = 255.0f / 65536.0f;

// The cast keeps the bit pattern, so four 0xFF bytes read as -1, the value area music tests for.
int32_t SoundReadInt32(ByteBuffer& p) { return static_cast<int32_t>(p.ReadUInt32()); }

// Least significant byte first: 01 02 00 00 gives 513. Failure is not checked here, so callers
// must test the buffer before using the result.
int32_t SoundReadLE32(ByteBuffer& p) {
  const uint32_t b0 = p.ReadUInt8(), b1 = p.ReadUInt8(), b2 = p.ReadUInt8(), b3 = p.ReadUInt8();
  return static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16) | (b3 << 24));
}

// A true answer also means that the current manager is not null.
bool SoundOutputOn() {
  SoundManager* sound = SoundManager::Current();
  return sound != nullptr && sound->AudioRunning();
}

// Effects started by the simple effect packet, by sound id: a second packet
// for an id whose effect still plays does nothing.
struct SimpleEffectRecord {
  // The manager that owns the voices below; the pointers mean nothing under another one.
  SoundManager* manager = nullptr;
  std::unordered_map<int32_t, SoundInstance*> playing;
};

// The recorded pointer may be out of date, so it is only compared with the active instances and is
// read through the active list once found there. The sound id is checked as well, since an
// instance may by then carry another sound.
bool SimpleEffectStillPlays(SoundManager& sound, SoundInstance* voice, int32_t id) {
  for (int32_t i = 0; i < sound.InstanceCount(); ++i) {
    SoundInstance* active = sound.ActiveInstance(i);
    if (active == voice) {
      // Relies on the order of the state values: from the stop request upward an effect counts as
      // ended.
      return active->state < kInstanceStopRequested && active->sound && active->sound->Id() == id;
    }
  }
  return false;
}

SoundStatus SoundEffect(ByteBuffer& p, bool withRate, int32_t bus, int32_t fixedRate) {
  const int32_t id = SoundReadInt32(p);
  const int32_t loops = p.ReadUInt8();
  const int32_t delay = p.ReadUInt16();
  const int32_t volume = p.ReadUInt8();
  // Without a rate field the payload is 8 bytes instead of 10, so reading one anyway would fail
  // the packet.
  const int32_t rate = withRate ? p.ReadUInt16() : fixedRate;
  if (p.Failed()) return PacketStatus::Failed;
  if (SoundOutputOn()) PlaySoundEffectVoice(id, loops, delay, volume, rate, bus);
  return PacketStatus::Handled;
}

SoundStatus HeldSoundEffect(ByteBuffer& p) {
  const int32_t id = SoundReadInt32(p);
  const int32_t loops = p.ReadUInt8();
  const int32_t delay = p.ReadUInt16();
  const int32_t volume = p.ReadUInt8();
  const int32_t rate = p.ReadUInt16();
  const int32_t value = p.ReadUInt16();
  if (p.Failed()) return PacketStatus::Failed;
  // The value names the voice for the release and fade-out packets.
  if (SoundOutputOn()) PlayHeldSoundVoice(id, loops, delay, volume, rate, value);
  return PacketStatus::Handled;
}

SoundStatus SimpleSoundEffect(ByteBuffer& p, SimpleEffectRecord& record) {
  const int32_t id = p.ReadUInt16();
  p.ReadUInt16();  // the effect player's second value: no use without its callback
  const int32_t volume = p.ReadUInt16();
  if (p.Failed()) return PacketStatus::Failed;
  SoundManager* sound = SoundManager::Current();
  if (sound == nullptr || !sound->AudioRunning()) return PacketStatus::Handled;
  // A new manager drops every recorded voice, as those belonged to the old one.
  if (record.manager != sound) record = {sound, {}};
  auto found = record.playing.find(id);
  if (found != record.playing.end()) {
    if (SimpleEffectStillPlays(*sound, found->second, id)) return PacketStatus::Handled;
    // The effect has ended, so its entry goes and the packet starts the sound afresh.
    record.playing.erase(found);
  }
  // Entries of ended effects leave only when their own id comes again, so the record is emptied
  // once it reaches the instance count. Emptying forgets the voices but does not stop them.
  if (record.playing.size() >= static_cast<size_t>(SoundManager::kInstanceCount)) record.playing.clear();
  // Scales a 16-bit volume to 0..255 with rounding: 32768 gives 127.5 and so 128, 65535 gives 255,
  // and 256 gives 1.
  const int32_t level = static_cast<int32_t>(std::lround(static_cast<float>(volume) * kSoundSimpleEffectScale));
  SoundInstance* voice = StartSoundVoice(*sound, kSoundKindEffect, id, 1, level, kSoundEffectBus, 256, false);
  // No voice started, so nothing is recorded and the next packet for the id may try again.
  if (voice == nullptr) return PacketStatus::Handled;
  TriggerSoundIfFree(*voice);
  record.playing[id] = voice;
  return PacketStatus::Handled;
}

// Area music follows the listener: each manager update sets its volume from
// the listener's distance to the area (volume only, no pan), while the host
// that knows the listener lives; a fade-out owns the volume.
void FollowAreaListener(SoundInstance& voice, ClientServiceHost& host, float x, float z, float nearUnits,
                        float farUnits) {
  auto positional = std::make_shared<PositionalVoice>();
  positional->positionMode = PositionalVoice::kVolumeOnly;
  // The volume the voice was started with serves as the base for the distance calculation, so it
  // must be taken before the first update changes the target.
  positional->baseVolume = voice.targetVolume;
  positional->volume = voice.targetVolume;
  positional->innerRadius = nearUnits;
  positional->outerRadius = farUnits;
  positional->position[0] = x;
  // The area's second map coordinate goes to index 2; index 1 is the height, as in the listener's
  // position below.
  positional->position[2] = z;
  // The callback shares ownership of the positional data, which thus lives as long as the callback
  // does. The host is held only through its handle, looked up again on each update, so the voice
  // can outlast the host.
  voice.onUpdate = [positional, handle = host.Handle()](SoundInstance& playing) {
    if (playing.state == kInstanceFadingOut) return;
    const std::shared_ptr<ClientServiceHost* const> owner = handle.lock();
    int32_t lx = 0, lh = 0, ly = 0, level = -1;
    // With the host gone or no listener known, the voice keeps its last target volume.
    if (!owner || *owner == nullptr || !(*owner)->SoundListener(lx, lh, ly, level)) return;
    VoiceListener listener;
    listener.position[0] = static_cast<float>(lx);
    listener.position[1] = static_cast<float>(lh);
    listener.position[2] = static_cast<float>(ly);
    PositionalVoice::UpdateLevelAndPan(positional.get(), listener);
    // A fade-in under way runs on toward the new level.
    playing.targetVolume = positional->volume;
  };
}

// Starts music tied to a place on the map, but only if the listener is known, on the same level
// and inside the radius at this moment. A listener who walks in later does not start it; one who
// is inside gets a volume that follows the distance.
SoundStatus AreaMusic(ProtocolClient& client, ByteBuffer& p) {
  const int32_t packed = SoundReadInt32(p);
  const int32_t volume = (p.ReadUInt8() - 128) & 255;
  const int32_t id = SoundReadLE32(p);
  const int32_t radius = p.ReadUInt8();
  const int32_t nearTiles = (0 - p.ReadUInt8()) & 255;
  if (p.Failed()) return PacketStatus::Failed;
  if (!SoundOutputOn()) return PacketStatus::Handled;
  // A packed value of -1 carries no place: the level stays -1, which matches any listener level,
  // and the position stays at the origin.
  int32_t level = -1;
  int64_t x = 0, y = 0;
  if (packed != -1) {
    // Level in bits 28 and 29, x in bits 14 to 27, y in bits 0 to 13. An x of 3200 becomes 1638400
    // units.
    level = (packed >> 28) & 3;
    x = static_cast<int64_t>((packed >> 14) & 0x3FFF) * kSoundTileUnits;
    y = static_cast<int64_t>(packed & 0x3FFF) * kSoundTileUnits;
  }
  int32_t lx = 0, lh = 0, ly = 0, llevel = -1;
  ClientServiceHost* host = client.gameState.services;
  if (host == nullptr || !host->SoundListener(lx, lh, ly, llevel)) return PacketStatus::Handled;
  if (level != -1 && level != llevel) return PacketStatus::Handled;
  // The area has no height of its own, so the listener's height counts in full toward the
  // distance.
  const double dx = static_cast<double>(lx - x), dh = static_cast<double>(lh), dy = static_cast<double>(ly - y);
  // The edge is outside: radius 10 reaches 5120 units, and a listener exactly that far away hears
  // nothing. Radius 0 therefore never plays.
  if (std::sqrt(dx * dx + dh * dh + dy * dy) >= static_cast<double>(radius) * kSoundTileUnits) {
    return PacketStatus::Handled;
  }
  // Area music is heard without its check against a silent bus.
  if (SoundInstance* voice = PlaySoundMusic(id, volume, false)) {
    FollowAreaListener(*voice, *host, static_cast<float>(x), static_cast<float>(y),
                       static_cast<float>(nearTiles * kSoundTileUnits), static_cast<float>(radius * kSoundTileUnits));
  }
  return PacketStatus::Handled;
}

}  // namespace

// Only the area music handler uses the client, through a bare pointer, so the client must outlive
// that handler.
void RegisterSoundPackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(53, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    return SoundEffect(p, true, kSoundEffectBus, 0);
  });
  set.SetHandler(127, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    return SoundEffect(p, true, kSoundEffectBus, 0);
  });
  set.SetHandler(2, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    // Carries no rate on the wire, so 255 is passed in its place, and the voice goes to the second
    // effect bus.
    return SoundEffect(p, false, kSoundSecondEffectBus, 255);
  });
  set.SetHandler(131, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus { return HeldSoundEffect(p); });
  // Shared ownership keeps the record alive after registration returns, for as long as the handler
  // exists.
  auto simple = std::make_shared<SimpleEffectRecord>();
  set.SetHandler(134, [simple](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    return SimpleSoundEffect(p, *simple);
  });
  set.SetHandler(105, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    // Undoes the byte's offset of 128, wrapping: 0 gives 128, 127 gives 255 and 200 gives 72.
    const int32_t volume = (p.ReadUInt8() - 128) & 255;
    const int32_t id = static_cast<int32_t>(ReadUInt32MixedAlt(p));
    if (p.Failed()) return PacketStatus::Failed;
    PlaySoundMusic(id, volume, true);
    return PacketStatus::Handled;
  });
  set.SetHandler(10, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    // Undoes a negated byte: 1 gives 255, 251 gives 5 and 0 stays 0.
    const int32_t volume = (0 - p.ReadUInt8()) & 255;
    const int32_t id = SoundReadLE32(p);
    if (p.Failed()) return PacketStatus::Failed;
    PlaySoundJingle(id, volume);
    return PacketStatus::Handled;
  });
  set.SetHandler(76, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus { return AreaMusic(*c, p); });
  set.SetHandler(172, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    const int32_t id = SoundReadLE32(p);
    if (p.Failed()) return PacketStatus::Failed;
    // A negative id is consumed without a lookup. The output check comes first because it
    // guarantees the manager used right after it.
    if (id >= 0 && SoundOutputOn()) SoundManager::Current()->GetSound(id, false);
    return PacketStatus::Handled;
  });
  set.SetHandler(167, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    const int32_t group = SoundReadInt32(p);
    if (p.Failed()) return PacketStatus::Failed;
    // Needs only a manager, not running output, so a group can be requested while audio is off.
    if (SoundManager* sound = SoundManager::Current()) sound->RequestSoundGroup(SoundAsset::kDecodedArchive, group);
    return PacketStatus::Handled;
  });
  set.SetHandler(128, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    const int32_t group = p.ReadUInt16();
    const int32_t level = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    SetSoundBusVolume(group, level);
    return PacketStatus::Handled;
  });
  set.SetHandler(159, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    const int32_t id = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    // The id is matched against the value that the held effect packet gave its voice; the fade-out
    // packet below uses the same one.
    ReleaseSoundTag(id);
    return PacketStatus::Handled;
  });
  set.SetHandler(160, [](ByteBuffer& p, int32_t, IsaacRandom*) -> SoundStatus {
    const int32_t id = p.ReadUInt16();
    if (p.Failed()) return PacketStatus::Failed;
    FadeOutSoundTag(id);
    return PacketStatus::Handled;
  });
  set.SetHandler(3, [](ByteBuffer&, int32_t, IsaacRandom*) -> SoundStatus {
    if (SoundManager* sound = SoundManager::Current()) sound->FadeOutCategory(kSoundRefreshCategory);
    return PacketStatus::Handled;
  });
  set.SetHandler(175, [](ByteBuffer&, int32_t, IsaacRandom*) -> SoundStatus {
    if (SoundManager* sound = SoundManager::Current()) StopSoundMusic(*sound, true);
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
