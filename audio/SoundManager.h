// SoundManager and SoundInstance: the audio subsystem's face to the client.
//
// There is one manager, reachable through Current(). It owns the output
// device (through its DeviceHolder), keeps sound assets that finished
// loading in a byte-budgeted least-recently-used cache, and runs up to 64
// SoundInstances: the sounds the game asked to play. Once per frame Update
// advances loading sounds, moves finished ones into the cache and drives
// every instance through its states: claim a mixer channel when the sound
// is ready, copy volume, pan and gain into it every frame, fade, and release
// the channel when the instance ends.
//
// Callers (scene, packets, script operations) create an instance with
// CreateInstance, fill its fields, set its state to 2 (waiting for its
// sound) and call Play; Stop ends it. An instance pointer stays valid until
// the update that releases it (states 6 and 7).
//
// Volumes: the five volume sources ("VolumeMainEffects", "VolumeMainMusic",
// "VolumeLoginMusic", "VolumeBackgroundEffects", "VolumeSpeech") are read on
// the main thread every update; the mixer's buses read the mirrored values,
// so the mixer thread never touches the settings objects.
//
// Ownership: the client owns the manager; Reset (at shutdown, or when a new
// manager replaces it) tears down the device, the cache and the instances.
// Threads: everything here runs on the main thread; channels are claimed,
// bound and released under the mixer lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "audio/AudioDevice.h"
#include "audio/Mixer.h"
#include "audio/SoundAsset.h"

namespace hlx {

class SoundManager;
class WorkerRegistry;

enum SoundInstanceState : int32_t {
  kInstanceIdle = 0,
  kInstanceSetUp = 1,
  kInstanceWaiting = 2,
  kInstanceReady = 3,
  kInstancePlaying = 4,
  kInstanceFadingOut = 5,
  kInstanceStopRequested = 6,
  kInstanceDone = 7,
};

class SoundInstance {
 public:
  explicit SoundInstance(SoundManager* owner) : owner(owner) {}
  virtual ~SoundInstance() = default;

  void Play();
  void Stop();

  SoundManager* owner;
  uint8_t playRequested = 0;
  int32_t state = kInstanceIdle;
  std::shared_ptr<SoundAsset> sound;
  MixerChannel* channel = nullptr;
  int32_t loops = 0;  // negative: for ever
  float volume = 1.0f;
  float fadeFrom = 1.0f;
  float targetVolume = 1.0f;
  float fadeDuration = 0.0f;
  float fadeLeft = 0.0f;
  float gain = 1.0f;
  float pan = 0.0f;
  int32_t sceneId = -1;  // -1: any scene
  std::function<void(SoundInstance&)> onUpdate;
  // What onUpdate reads, kept alive with the instance and let go when the
  // manager releases it (a callable that holds only a pointer to it needs
  // no heap block of its own).
  std::shared_ptr<void> updateState;
  int32_t busId = 0;
  int32_t delay = 0;  // updates to wait before starting
  uint8_t hold = 0;   // while set the delay does not count down
  int32_t category = kCategoryDefault;
  uint8_t paused = 0;
  uint32_t pitch = 256;
  int32_t tag = -1;  // scripts release or stop sounds held under a tag; -1 none
  int32_t endReason = 0;
};

// A sound category and the category it belongs to (-1: none).
struct SoundCategory {
  int32_t id = kCategoryDefault;
  int32_t parent = -1;
};

class SoundManager {
 public:
  static constexpr int32_t kInstanceCount = 64;
  static constexpr int64_t kCacheBudget = 41943040;
  static constexpr size_t kLoadingSlots = 20;
  static constexpr size_t kCacheBuckets = 129;
  static constexpr float kVolumeScale = 1.0f / 680.0f;
  // The settings the five volume sources read, in bus order 1 to 5.
  static constexpr const char* kVolumeSettings[5] = {"VolumeMainEffects", "VolumeMainMusic", "VolumeLoginMusic",
                                                     "VolumeBackgroundEffects", "VolumeSpeech"};

  using MusicChanged = std::function<void()>;

  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  static SoundManager* Current();

  // Makes this the process-wide manager (resetting a previous one), keeps
  // the file source and the volume sources and creates the output device.
  void Init(SoundFileSource* files, std::array<VolumeSource, 5> volumeSources, MusicChanged musicChanged,
            WorkerRegistry& registry);

  std::shared_ptr<SoundAsset> GetSound(int32_t id, bool streamed);
  // Asks the sound files for a group of an archive ahead of its use (the
  // cache fetches it when missing); the answer is not kept.
  void RequestSoundGroup(int32_t archive, int32_t group);
  void Update(float elapsedSeconds);
  void CreateAudioDevice();
  void Reset();

  // A pool record in state 0 owned by this manager; null when all 64 are in use.
  SoundInstance* CreateInstance();
  // Stops the current music; when it was audible the music-change callback runs.
  // Ends the music: with `fade` it fades out over kMusicFadeOutSeconds (as
  // the current track, when it is one), else it stops now; `audible` tells
  // the music-changed listener. The instance leaves the music category, so
  // its release leaves the music that follows it alone.
  void StopMusic(bool audible, bool fade);
  static constexpr float kMusicFadeOutSeconds = 1.2f;
  void SetMusicInstance(SoundInstance* instance) { musicInstance_ = instance; }
  // The music now playing becomes the current track as well (id -1 none).
  void SetCurrentMusic(SoundInstance* instance, int32_t id);
  void SetInterruptingSound(int32_t id, SoundInstance* instance);
  // Fades out (0.15 s) every playing sound of category `key` or of a
  // category below it; one that is not playing is asked to stop. Sounds
  // already fading, and those in states 1 and 7, are left alone.
  void FadeOutCategory(int32_t key);
  // Ends the current track with a fade of `fadeSeconds` (0 or less: stop
  // now); with `notify`, the track-end callback hears the track's id.
  // Answers the former current track (or null).
  SoundInstance* StopCurrentTrack(bool notify, float fadeSeconds);
  static void StartFadeOut(SoundInstance& instance, float seconds);

  // The category table (its default stands for unlisted ids), the current
  // track with its id (-1: none) and the track-end callback.
  std::vector<SoundCategory> categories;
  std::optional<SoundCategory> defaultCategory;
  SoundInstance* currentTrack = nullptr;
  int32_t currentTrackId = -1;
  std::function<void(int32_t)> trackEnded;

  // The effective gain of a bus; 0 without a device, mixer or bus.
  float GetBusGain(int32_t busId);
  void SetSceneId(int32_t sceneId) { sceneId_ = sceneId; }

  // Where the game is heard from (world units) and the level the listener
  // stands on; the client moves them with the local player every frame.
  // Sounds started at scene objects are heard from here (Init: 0, 0, 0 on
  // level 0).
  float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
  int32_t listenerLevel = 0;

  void SetCacheBudget(int64_t bytes) { cacheBudget_ = bytes; cacheRemaining_ = bytes; }
  // The game tick's age sweep: the use counter advances by one; then, oldest
  // first, every cached sound unused for `ageLimit` counts or more that
  // nothing else holds leaves the cache (one still held stays). Stops at the
  // first younger entry.
  static constexpr uint32_t kCacheAgeLimit = 9000;
  void SweepCache(uint32_t ageLimit = kCacheAgeLimit);
  // The sweeps so far: the age of a cached sound is counted in them.
  uint32_t UseCounter() const { return useCounter_; }

  int64_t CacheRemaining() const { return cacheRemaining_; }
  size_t CachedCount() const { return lru_.size(); }
  bool IsCached(uint64_t key) const { return cacheTable_.count(key) != 0; }
  int32_t InstanceCount() const { return instanceCount_; }
  // The i-th live instance, 0 <= i < InstanceCount(); valid until the next update.
  SoundInstance* ActiveInstance(int32_t i) {
    if (i < 0 || i >= instanceCount_) return nullptr;
    return &*instances_[static_cast<size_t>(dense_[static_cast<size_t>(i)])];
  }
  SoundInstance* MusicInstance() const { return musicInstance_; }
  SoundInstance* InterruptingInstance() const { return interruptingInstance_; }
  int32_t InterruptingId() const { return interruptingId_; }
  bool AudioRunning() const { return audioRunning_ != 0; }
  AudioDevice* Device() { return deviceHolder_ ? deviceHolder_->device.get() : nullptr; }
  DeviceHolder* Holder() { return deviceHolder_.get(); }

 private:
  struct CacheEntry {
    uint64_t key;
    std::shared_ptr<SoundAsset> sound;
    uint32_t size;
    uint32_t lastUse = 0;  // the use counter at the entry's last use
  };

  void RefreshVolumes();
  void UpdateLoading(float elapsedSeconds);
  // Drives one instance; answers whether it was released (removed from the pool).
  bool UpdateInstance(SoundInstance& instance, float elapsedSeconds);
  void ClaimChannel(SoundInstance& instance);
  void ReleaseInstance(int32_t densePosition);
  void DetachChannels();
  std::shared_ptr<AudioDevice> TakeDevice();

  std::unique_ptr<DeviceHolder> deviceHolder_;
  WorkerRegistry* registry_ = nullptr;
  std::array<std::optional<SoundInstance>, kInstanceCount> instances_;
  std::array<int32_t, kInstanceCount> dense_{};
  int32_t instanceCount_ = 0;
  int64_t cacheBudget_ = kCacheBudget;  // 0 switches eviction off
  int64_t cacheRemaining_ = kCacheBudget;
  std::list<CacheEntry> lru_;  // least recently used first
  uint32_t useCounter_ = 0;    // advanced by every age sweep
  std::unordered_map<uint64_t, std::list<CacheEntry>::iterator> cacheTable_;
  std::vector<std::shared_ptr<SoundAsset>> loading_;
  SoundFileSource* soundCache_ = nullptr;
  int32_t sceneId_ = 0;
  SoundInstance* musicInstance_ = nullptr;
  int32_t interruptingId_ = -1;
  SoundInstance* interruptingInstance_ = nullptr;
  bool musicInterrupted_ = false;
  MusicChanged musicChanged_;
  int32_t audioRunning_ = 0;
  std::array<VolumeSource, 5> volumeSources_;
  std::shared_ptr<std::array<std::atomic<float>, 5>> volumeLevels_;  // read by the mixer's buses
};

}  // namespace hlx
