// Owns: the ClientSound (held by the application).
// Binds: the sound operations to the sound manager; the cache and the graphics settings' volumes to the manager.
// Order: the operations are wired in the client init's script operations stage; the manager is made at the
// boot's sound stage, after the client init; the shutdown resets it.
//
// SoundWiring: the client's sound manager, from the boot to shutdown.
//
// The boot's sound stage makes the manager once (a later boot keeps it): its
// sound files come from the application's current cache manager (none: the
// request waits) and its five bus volumes from the
// graphics settings ("VolumeMainEffects", "VolumeMainMusic",
// "VolumeLoginMusic", "VolumeBackgroundEffects", "VolumeSpeech", each
// times 1/680), read on the main thread through the application, so a
// settings object made anew by a later boot is the one read. The frame pass
// runs the sound update once per drawn frame; shutdown resets the manager.
// The decoded chunks reach their parsers through the worker registry's
// main-thread messages, which the game tick delivers.
//
// The application owns the ClientSound; everything here runs on the main thread.
#pragma once

#include <memory>

#include "app/tick/TickSubsystems.h"
#include "settings/SettingCallbacks.h"

namespace hlx {

class CacheManager;
class SoundFileSource;
class SoundManager;
struct ClientCacheUpdate;
struct ClientMembers;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSound;

// The music player as the music volume setting sees it: turning the volume
// to 0 remembers the playing track and stops it; turning it up again starts
// the remembered track. It plays through the application's current sound
// manager, so it does nothing while there is none.
class ClientSettingsMusic final : public SettingsMusic {
 public:
  explicit ClientSettingsMusic(const std::unique_ptr<ClientSound>& sound) : sound_(sound) {}
  bool IsPlaying() const override;
  int PlayingTrack() const override;
  void Stop() override;
  int RememberedTrack() const override { return remembered_; }
  void SetRememberedTrack(int track) override { remembered_ = track; }
  bool CanStart() const override { return Manager() != nullptr; }
  void Start(int track) override;

 private:
  SoundManager* Manager() const;
  const std::unique_ptr<ClientSound>& sound_;
  int remembered_ = -1;
};

struct ClientSound {
  // The slot the application keeps this sound in, which the music reads the current manager from.
  explicit ClientSound(const std::unique_ptr<ClientSound>& slot);
  ~ClientSound();
  std::unique_ptr<SoundFileSource> files;
  std::unique_ptr<SoundManager> manager;
  ClientSettingsMusic music;
};

// The game tick's view of the application's current sound manager: the
// login screens' music (it comes in over the current one, or the current one
// fades out when the new one cannot start or the track is none), the
// cache's age sweep and the focus coming back (a paused output resumes).
// Every step does nothing while there is no manager (before the boot made
// it, after shutdown). Made with the manager; the application owns it.
class ClientTickSound final : public TickSound {
 public:
  explicit ClientTickSound(const std::unique_ptr<ClientSound>& sound) : sound_(sound) {}
  int32_t CurrentMusicTrack() const override;
  void PlayLoginMusic(int32_t track) override;
  void SweepSoundCache() override;
  void OnFocusGained() override;

 private:
  SoundManager* Manager() const;
  const std::unique_ptr<ClientSound>& sound_;
};

// What the client's sound is made from: the application's parts and slots,
// which outlive it. The sound is made into the application's slot, the
// tick's view of it into the tick's; its files come from the current cache
// manager, its volumes from the settings.
struct ClientSoundParts {
  std::unique_ptr<ClientSound>& sound;
  TickSubsystems& subsystems;
  const ClientCacheUpdate& cache;
  const ClientSettings& settings;
  const ClientRunOptions& runOptions;  // the developer line when audio runs
};

// Makes the sound manager (once) and with it the output device.
void MakeClientSound(const ClientSoundParts& parts, CacheManager& cache);
// The per-frame sound step: the manager's update, then its listener moves
// to the local player (the client members' entities, while there are any).
void UpdateClientSound(const std::unique_ptr<ClientSound>& sound, const std::unique_ptr<ClientMembers>& members,
                       float seconds);
// Shutdown: the device, its threads, the cache and the instances go.
void ResetClientSound(std::unique_ptr<ClientSound>& sound);
// The sound, music and jingle script operations; they reach the current
// sound manager, so they do nothing before the boot made it or after shutdown.
class ScriptOpcodeTable;
void WireSoundOperations(ScriptOpcodeTable& table);

}  // namespace hlx
