#include "app/init/audio/SoundWiring.h"

#include <array>
#include <cstdio>

#include "app/ClientApplication.h"
#include "app/init/audio/ActorSoundWiring.h"
#include "app/init/ClientInit.h"
#include "audio/AudioDevice.h"
#include "audio/SoundManager.h"
#include "audio/SoundPlayback.h"
#include "cache/CacheManager.h"
#include "core/threads/WorkerRegistry.h"
#include "ops/SoundOperations.h"
#include "settings/GraphicsSettings.h"

namespace hlx {

namespace {

// The cache manager may be made anew by a later boot: each request goes to the current one.
class ClientSoundFiles final : public SoundFileSource {
 public:
  explicit ClientSoundFiles(ClientApplication& app) : app_(app) {}
  const AssetStatus& RequestFile(int32_t archive, int32_t group, SharedByteArray& output) override {
    if (!app_.cacheUpdate.cacheManager) return kAssetPending;
    CacheSoundFileSource files(*app_.cacheUpdate.cacheManager);
    return files.RequestFile(archive, group, output);
  }

 private:
  ClientApplication& app_;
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

SoundManager* ClientTickSound::Manager() const { return app_.sound ? app_.sound->manager.get() : nullptr; }

SoundManager* ClientSettingsMusic::Manager() const { return app_.sound ? app_.sound->manager.get() : nullptr; }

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

ClientSound::ClientSound(ClientApplication& app) : music(app) {}
ClientSound::~ClientSound() = default;

void MakeClientSound(ClientApplication& app, CacheManager&) {
  if (app.sound && app.sound->manager) return;
  auto sound = std::make_unique<ClientSound>(app);
  sound->files = std::make_unique<ClientSoundFiles>(app);
  sound->manager = std::make_unique<SoundManager>();
  static constexpr GraphicsSettingId kVolumes[5] = {
      GraphicsSettingId::VolumeMainEffects, GraphicsSettingId::VolumeMainMusic, GraphicsSettingId::VolumeLoginMusic,
      GraphicsSettingId::VolumeBackgroundEffects, GraphicsSettingId::VolumeSpeech};
  std::array<VolumeSource, 5> volumes;
  for (size_t i = 0; i < volumes.size(); ++i) {
    const GraphicsSettingId id = kVolumes[i];
    ClientApplication* owner = &app;
    volumes[i] = [owner, id] {
      return owner->clientSettings.graphicsSettings ? static_cast<float>(owner->clientSettings.graphicsSettings->Value(id)) * SoundManager::kVolumeScale
                                     : 0.0f;
    };
  }
  sound->manager->Init(sound->files.get(), volumes, nullptr, WorkerRegistry::Get());
  if (sound->manager->AudioRunning()) {
    app.PrintDebug("sound manager: audio running");
  } else {
    std::printf("hlxclient: no sound output device was found; the client runs without sound\n");
  }
  app.sound = std::move(sound);
  if (!app.subsystems.sound) app.subsystems.sound = std::make_unique<ClientTickSound>(app);
}

void UpdateClientSound(ClientApplication& app, float seconds) {
  if (!app.sound || !app.sound->manager) return;
  app.sound->manager->Update(seconds);
  if (app.clientMembers && app.clientMembers->entities) {
    MoveSoundListener(*app.clientMembers->entities, *app.sound->manager);
  }
}

void ResetClientSound(ClientApplication& app) {
  if (!app.sound) return;
  if (app.sound->manager) app.sound->manager->Reset();
  app.sound.reset();
}

void WireSoundOperations(ScriptOpcodeTable& table) { RegisterSoundOperations(table); }

}  // namespace hlx
