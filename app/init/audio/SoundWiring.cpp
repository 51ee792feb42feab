/*
 * Builds the sound manager with its file source and volume callbacks, and gives the game tick and
 * the music setting their ways to reach it. Both views keep a reference to the application's slot
 * and look the manager up on each call, so an empty slot yields -1 or no action rather than a
 * stale pointer. MakeClientSound fills a local object and moves it into the slot last;
 * ResetClientSound empties the slot again.
 */
#include "app/init/audio/SoundWiring.h"

#include <array>
#include <cstdio>

#include "app/init/audio/ActorSoundWiring.h"
#include "app/parts/CacheUpdate.h"
#include "app/parts/RunOptions.h"
#include "app/parts/Settings.h"
#include "app/init/ClientInit.h"
#include "audio/AudioDevice.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "cache/CacheManager.h"
#include "core/diag/Log.h"
#include "core/threads/WorkerRegistry.h"
#include "ops/SoundOperations.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

// The cache manager may be made anew by a later boot: each request goes to the current one.
class ClientSoundFiles final : public SoundFileSource {
 public:
  explicit ClientSoundFiles(const ClientCacheUpdate& cache) : cache_(cache) {}
  const AssetStatus& RequestFile(int32_t archive, int32_t group, SharedByteArray& output) override {
    if (!cache_.cacheManager) return kAssetPending;
    CacheSoundFileSource files(*cache_.cacheManager);
    return files.RequestFile(archive, group, output);
  }

 private:
  const ClientCacheUpdate& cache_;
};

}  // namespace

int32_t ClientTickSound::CurrentMusicTrack() const {
  SoundManager* sound = Manager();
  return sound != nullptr ? CurrentSoundMusicId(*sound) : -1;
}

void ClientTickSound::PlayLoginMusic(int32_t track) {
  if (Manager() != nullptr) PlaySoundMusic(track, 255);
}

void ClientTickSound::SweepSoundCache() {
  if (SoundManager* sound = Manager()) sound->SweepCache();
}

void ClientTickSound::OnFocusGained() {
  SoundManager* sound = Manager();
  if (sound != nullptr && sound->Device() != nullptr) sound->Device()->Resume();
}

// Null in two cases: the slot is empty, or it holds a ClientSound whose manager is not set.
SoundManager* ClientTickSound::Manager() const { return sound_ ? sound_->manager.get() : nullptr; }

SoundManager* ClientSettingsMusic::Manager() const { return sound_ ? sound_->manager.get() : nullptr; }

bool ClientSettingsMusic::IsPlaying() const { return PlayingTrack() != -1; }

int ClientSettingsMusic::PlayingTrack() const {
  SoundManager* sound = Manager();
  return sound != nullptr ? CurrentSoundMusicId(*sound) : -1;
}

void ClientSettingsMusic::Stop() {
  // The player turned the music off: no music-end listener picks a next track.
  if (SoundManager* sound = Manager()) StopSoundMusic(*sound, false);
}

void ClientSettingsMusic::Start(int track) {
  // The setting's new volume may not be read by the bus yet: the track must
  // not be refused as silent.
  if (Manager() != nullptr) PlaySoundMusic(track, 255, false);
}

ClientSound::ClientSound(const std::unique_ptr<ClientSound>& slot) : music(slot) {}
ClientSound::~ClientSound() = default;

void MakeClientSound(const ClientSoundParts& parts, CacheManager&) {
  if (parts.sound && parts.sound->manager) return;
  // The constructor gets the slot, not the new object: the music's lookups go through it and find
  // nothing until the move below.
  auto sound = std::make_unique<ClientSound>(parts.sound);
  sound->files = std::make_unique<ClientSoundFiles>(parts.cache);
  sound->manager = std::make_unique<SoundManager>();
  // The order matters: entry i becomes volume source i handed to Init.
  static constexpr GraphicsSettingId kVolumes[5] = {
      GraphicsSettingId::VolumeMainEffects, GraphicsSettingId::VolumeMainMusic, GraphicsSettingId::VolumeLoginMusic,
      GraphicsSettingId::VolumeBackgroundEffects, GraphicsSettingId::VolumeSpeech};
  std::array<VolumeSource, 5> volumes;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const GraphicsSettingId id = kVolumes[i];
    const ClientSettings* settings = &parts.settings;
    // Pointer and id are captured by value, since the callable outlives this loop pass; the
    // settings object is looked up at each call. At the 1/680 scale a setting of 170 gives 0.25,
    // and no settings give 0.
    volumes[i] = [settings, id] {
      return settings->graphicsSettings
                 ? static_cast<float>(settings->graphicsSettings->Value(id)) * SoundManager::kVolumeScale
                 : 0.0f;
    };
  }
  // Init gets a bare pointer to the files. ClientSound declares files before manager, so the
  // manager is destroyed first and its source outlasts it.
  sound->manager->Init(sound->files.get(), volumes, nullptr, WorkerRegistry::Get());
  if (sound->manager->AudioRunning()) {
    Log(LogLevel::kDebug, log_tag::kClient, "sound manager: audio running");
  } else {
    Log(LogLevel::kWarning, log_tag::kSound, "no sound output device was found; the client runs without sound");
  }
  parts.sound = std::move(sound);
  // An existing view is kept: it reads through the slot, so it finds the new manager without being
  // made again.
  if (!parts.subsystems.sound) parts.subsystems.sound = std::make_unique<ClientTickSound>(parts.sound);
}

void UpdateClientSound(const std::unique_ptr<ClientSound>& sound, const std::unique_ptr<ClientMembers>& members,
                       float seconds) {
  if (!sound || !sound->manager) return;
  sound->manager->Update(seconds);
  if (members && members->entities) MoveSoundListener(*members->entities, *sound->manager);
}

void ResetClientSound(std::unique_ptr<ClientSound>& sound) {
  if (!sound) return;
  // Reset runs while the slot still holds the sound; after the next step both views find null.
  if (sound->manager) sound->manager->Reset();
  sound.reset();
}

void WireSoundOperations(ScriptOpcodeTable& table) { RegisterSoundOperations(table); }

}  // namespace hlx
