/*
 * Runs the sounds and instances of the current manager, moving them on with each Update. GetSound
 * puts an asset in the loading list; once ready it moves to a size-limited cache, and instances
 * waiting for it claim a mixer channel, play, fade and are released. Callers and callbacks change
 * instance fields, and UpdateInstance copies them to the channel. Stopping only marks an instance;
 * UpdateInstance gives back its channel and slot, and ReleaseInstance frees its place. The device
 * sits in a holder behind the device mutex, shared with the assets, and can be replaced while the
 * manager runs.
 */
#include "audio/SoundManager.h"

#include <algorithm>

#include "audio/AudioLocks.h"
#include "core/memory/SharedSlotPool.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {
namespace {

// The read cursors of the channels bound to whole decoded sounds, each with
// its control block in one slot (a crowd starts several sounds a frame).
// The mixer thread may let the last reference go, which the pool's lock
// allows. Never destroyed: a channel may let its cursor go during exit.
using PcmSourcePool = SharedSlotPool<Mixer::kChannelCount * 2, 64>;
PcmSourcePool& PcmSources() {
  static PcmSourcePool* pool = new PcmSourcePool;
  return *pool;
}

SoundManager* currentManager = nullptr;  // main thread

// Starts a bound or voice-limited channel (mixer lock held).
void StartChannel(SoundInstance& instance) {
  MixerChannel& channel = *instance.channel;
  const int32_t state = channel.state.load();
  if (state == kChannelBound || state == kChannelVoiceLimited) {
    // A voice-limited channel keeps the loops it has left; only a freshly bound one gets the full
    // count.
    if (state == kChannelBound) channel.loopsLeft = instance.loops;
    channel.state.store(kChannelPlaying);
    // A mixer resting between slow ticks starts mixing the channel now.
    if (channel.device != nullptr && channel.device->GetMixer() != nullptr) channel.device->GetMixer()->WakeWorker();
  }
}

}  // namespace

// Without a channel this only records the request, and UpdateInstance calls it again once it has
// claimed one. An instance past the ready state ignores the call.
void SoundInstance::Play() {
  if (state > kInstanceReady) return;
  if (state == kInstanceReady && channel != nullptr) {
    {
      std::lock_guard<std::mutex> lock(MixerLock());
      StartChannel(*this);
    }
    state = kInstancePlaying;
  }
  playRequested = 1;
}

// Only marks the instance; the release step of UpdateInstance does the work. An instance that
// holds a channel and is already done stays done.
void SoundInstance::Stop() {
  if (channel != nullptr && (state == kInstanceSetUp || state == kInstanceDone)) return;
  state = kInstanceStopRequested;
}

SoundManager::SoundManager() {
  // dense_ is a permutation of the slot numbers: the first instanceCount_ entries name live
  // instances, the rest free slots. CreateInstance and ReleaseInstance keep it so, and loops over
  // instances go through it.
  for (int32_t i = 0; i < kInstanceCount; ++i) dense_[static_cast<size_t>(i)] = i;
  cacheTable_.reserve(kCacheBuckets);
  loading_.resize(kLoadingSlots);
  // The levels are shared because the bus sources made in CreateAudioDevice keep a reference, so a
  // mixer can still read them after the manager is gone.
  volumeLevels_ = std::make_shared<std::array<std::atomic<float>, 5>>();
  for (auto& level : *volumeLevels_) level.store(1.0f);
}

SoundManager::~SoundManager() {
  Reset();
  if (currentManager == this) currentManager = nullptr;
}

SoundManager* SoundManager::Current() { return currentManager; }

void SoundManager::Init(SoundFileSource* files, std::array<VolumeSource, 5> volumeSources, MusicChanged musicChanged,
                        WorkerRegistry& registry) {
  // There is one current manager at a time; the one before it gives up its device and sounds
  // first.
  if (currentManager != nullptr && currentManager != this) currentManager->Reset();
  currentManager = this;
  registry_ = &registry;
  deviceHolder_ = std::make_unique<DeviceHolder>();
  cacheBudget_ = kCacheBudget;
  cacheRemaining_ = kCacheBudget;
  soundCache_ = files;
  sceneId_ = 0;
  listenerPosition[0] = listenerPosition[1] = listenerPosition[2] = 0.0f;
  listenerLevel = 0;
  interruptingId_ = -1;
  musicChanged_ = std::move(musicChanged);
  volumeSources_ = std::move(volumeSources);
  // The levels are filled before the device is made, so its buses start with the real volumes and
  // not with 1.
  RefreshVolumes();
  CreateAudioDevice();
}

void SoundManager::RefreshVolumes() {
  for (size_t i = 0; i < volumeSources_.size(); ++i) {
    // A source that is not set leaves its level as it was. Relaxed order is enough, since each
    // level is read by itself and guards no other data.
    if (volumeSources_[i]) (*volumeLevels_)[i].store(volumeSources_[i](), std::memory_order_relaxed);
  }
}

// Empties the holder under the mutex and hands the device to the caller, so that stopping and
// destroying it happen outside the lock.
std::shared_ptr<AudioDevice> SoundManager::TakeDevice() {
  std::shared_ptr<AudioDevice> device;
  if (deviceHolder_ == nullptr) return device;
  std::lock_guard<std::mutex> lock(DeviceMutex());
  device = std::move(deviceHolder_->device);
  deviceHolder_->device.reset();
  return device;
}

// Channels belong to the device's mixer: instances that hold one end with it.
void SoundManager::DetachChannels() {
  for (int32_t i = 0; i < instanceCount_; ++i) {
    SoundInstance& instance = *instances_[static_cast<size_t>(dense_[static_cast<size_t>(i)])];
    if (instance.channel != nullptr) {
      instance.channel = nullptr;
      instance.state = kInstanceDone;
    }
  }
}

void SoundManager::CreateAudioDevice() {
  if (deviceHolder_ == nullptr || registry_ == nullptr) return;
  const AudioConfig config;
  auto device = std::make_shared<SdlAudioDevice>(*registry_, config);
  // Instances drop their channel pointers while the old mixer still exists; after the swap those
  // pointers would dangle. Assets need no such step, as ReleaseSlot compares device serials.
  DetachChannels();
  std::shared_ptr<AudioDevice> previous;
  {
    std::lock_guard<std::mutex> lock(DeviceMutex());
    previous = std::move(deviceHolder_->device);
    deviceHolder_->device = device;
  }
  previous.reset();  // outside the device mutex: its mixer's worker may be waiting on it

  bool running = device->Open(deviceHolder_.get(), config);
  if (running) {
    std::array<VolumeSource, 5> busSources;
    for (size_t i = 0; i < busSources.size(); ++i) {
      std::shared_ptr<std::array<std::atomic<float>, 5>> levels = volumeLevels_;
      // The bus reads a stored level instead of calling the volume source, which therefore runs
      // only inside RefreshVolumes on the manager's side.
      busSources[i] = [levels, i] { return (*levels)[i].load(std::memory_order_relaxed); };
    }
    running = device->GetMixer() != nullptr && device->GetMixer()->CreateDefaultBuses(busSources);
  }
  // A device that failed to open stays in the holder, stopped. Update makes a new one only if it
  // reports kDeviceLost, so a failed open is not by itself repeated every frame.
  if (!running) device->Stop();
  audioRunning_ = running ? 1 : 0;
}

// The device is stopped before channels are detached, and instances go before the holder because
// they keep sounds alive whose destructors still look at it. A second call finds nothing left to
// release.
void SoundManager::Reset() {
  if (std::shared_ptr<AudioDevice> device = TakeDevice()) {
    device->Stop();
    DetachChannels();
    device.reset();
  }
  volumeSources_ = {};
  musicChanged_ = nullptr;
  // Assets give back what they hold of the device before the holder goes.
  for (auto& sound : loading_) sound.reset();
  cacheTable_.clear();
  lru_.clear();
  cacheRemaining_ = cacheBudget_;
  while (instanceCount_ > 0) {
    // Taking the last live entry each time leaves dense_ a valid permutation without any swap.
    const int32_t slot = dense_[static_cast<size_t>(instanceCount_ - 1)];
    instances_[static_cast<size_t>(slot)].reset();
    --instanceCount_;
  }
  musicInstance_ = nullptr;
  interruptingInstance_ = nullptr;
  interruptingId_ = -1;
  deviceHolder_.reset();
  audioRunning_ = 0;
}

// Looks in the cache, then among the loading sounds, so that one sound is not fetched twice at
// once. The key keeps the two kinds apart: id 7 is 14 when decoded and 15 when streamed.
std::shared_ptr<SoundAsset> SoundManager::GetSound(int32_t id, bool streamed) {
  const uint64_t key = SoundAsset::KeyOf(id, streamed);
  auto cached = cacheTable_.find(key);
  if (cached != cacheTable_.end()) {
    // Splicing to the tail keeps the iterator in cacheTable_ valid and lru_ sorted by last use,
    // which SweepCache relies on.
    lru_.splice(lru_.end(), lru_, cached->second);
    cached->second->lastUse = useCounter_;
    if (cached->second->sound) return cached->second->sound;
  }
  for (const auto& sound : loading_) {
    if (sound && sound->Key() == key) return sound;
  }
  auto sound = std::make_shared<SoundAsset>(streamed, deviceHolder_.get());
  sound->Init(soundCache_, id);
  // A slot emptied by UpdateLoading is used again; the list grows only when none is free.
  auto empty = std::find(loading_.begin(), loading_.end(), nullptr);
  if (empty != loading_.end()) {
    *empty = sound;
  } else {
    loading_.push_back(sound);
  }
  return sound;
}

// Returns null when all slots are in use. The manager owns the instance, so the pointer holds only
// until ReleaseInstance or Reset.
SoundInstance* SoundManager::CreateInstance() {
  if (instanceCount_ >= kInstanceCount) return nullptr;
  const int32_t slot = dense_[static_cast<size_t>(instanceCount_)];
  ++instanceCount_;
  return &instances_[static_cast<size_t>(slot)].emplace(this);
}

void SoundManager::SetInterruptingSound(int32_t id, SoundInstance* instance) {
  interruptingId_ = id;
  interruptingInstance_ = instance;
  musicInterrupted_ = instance != nullptr;
}

float SoundManager::GetBusGain(int32_t busId) {
  AudioDevice* device = Device();
  // With no mixer the gain is 0, so music released at that time counts as inaudible in
  // UpdateInstance.
  if (device == nullptr || device->GetMixer() == nullptr) return 0.0f;
  return device->GetMixer()->BusGain(busId);
}

// Starts from the present volume, so cutting into another fade makes no jump. The fade advances
// only in the playing step, which needs a channel; callers stop an instance without one directly.
void SoundManager::StartFadeOut(SoundInstance& instance, float seconds) {
  instance.fadeFrom = instance.volume;
  instance.targetVolume = 0.0f;
  instance.fadeDuration = seconds;
  instance.fadeLeft = seconds;
  instance.state = kInstanceFadingOut;
}

// Fades out each instance whose category is the key or has it among its ancestors. With category 5
// under 2 and 2 under 1, key 1 matches: 5 differs, parent 2 differs, and its parent 1 is the key.
// An empty table ends the call even if a default category is set.
void SoundManager::FadeOutCategory(int32_t key) {
  if (instanceCount_ == 0 || categories.empty()) return;
  for (int32_t i = 0; i < instanceCount_; ++i) {
    SoundInstance& instance = *instances_[static_cast<size_t>(dense_[static_cast<size_t>(i)])];
    const SoundCategory* category = nullptr;
    for (const SoundCategory& c : categories) {
      if (c.id == instance.category) {
        category = &c;
        break;
      }
    }
    if (category == nullptr) category = defaultCategory ? &*defaultCategory : nullptr;
    if (category == nullptr) continue;
    // The parent chain is walked at most once per table entry, so a table
    // whose parents form a loop still ends.
    bool matches = category->id == key;
    int32_t parent = category->parent;
    for (size_t steps = 0; !matches && parent != -1 && steps < categories.size(); ++steps) {
      if (parent == key) {
        matches = true;
        break;
      }
      const SoundCategory* next = nullptr;
      for (const SoundCategory& c : categories) {
        if (c.id == parent) next = &c;
      }
      parent = next != nullptr ? next->parent : -1;
    }
    if (!matches) continue;
    if (instance.channel != nullptr) {
      if (instance.state == kInstanceSetUp || instance.state == kInstanceFadingOut || instance.state == kInstanceDone) {
        continue;
      }
      StartFadeOut(instance, 0.15f);
    } else {
      // Without a channel there is nothing to hear, so the instance skips the fade.
      instance.state = kInstanceStopRequested;
    }
  }
}

// Ends the current track at once or with a fade and forgets it. The returned instance still
// belongs to the manager and lives on until UpdateInstance releases it.
SoundInstance* SoundManager::StopCurrentTrack(bool notify, float fadeSeconds) {
  SoundInstance* track = currentTrack;
  if (track != nullptr) {
    track->endReason = 12;
    if (track->channel != nullptr) {
      if (track->state == kInstanceFadingOut) {
        // A track already fading keeps its own fade, unless an immediate stop is asked for.
        if (fadeSeconds <= 0.0f) track->state = kInstanceStopRequested;
      } else if (track->state != kInstanceSetUp && track->state != kInstanceDone) {
        if (fadeSeconds > 0.0f) {
          StartFadeOut(*track, fadeSeconds);
        } else {
          track->state = kInstanceStopRequested;
        }
      }
    } else {
      track->state = kInstanceStopRequested;
    }
    // The callback runs before currentTrackId is cleared, because it is given that id.
    if (notify && trackEnded && track->category != 3) trackEnded(currentTrackId);
  }
  currentTrack = nullptr;
  currentTrackId = -1;
  return track;
}

void SoundManager::StopMusic(bool audible, bool fade) {
  SoundInstance* music = musicInstance_;
  // Cleared before anything else, so the instance no longer counts as the music while it fades or
  // waits for release.
  musicInstance_ = nullptr;
  if (music != nullptr) {
    // No longer the music: its release, after a fade that may outlast the
    // start of the next track, must not stop that track too.
    music->category = kCategoryDefault;
    const float seconds = fade ? kMusicFadeOutSeconds : 0.0f;
    if (music == currentTrack) {
      StopCurrentTrack(false, seconds);
    } else if (fade && music->channel != nullptr && music->state == kInstancePlaying) {
      StartFadeOut(*music, seconds);
    } else if (music->state < kInstanceStopRequested) {
      music->Stop();
    }
  }
  // The callback depends on the flag alone and runs even when there was no music instance, as when
  // UpdateInstance has already cleared it.
  if (audible && musicChanged_) musicChanged_();
}

// Makes the music the current track as well, so StopMusic goes through StopCurrentTrack for it. A
// null instance clears both and sets the id to -1.
void SoundManager::SetCurrentMusic(SoundInstance* instance, int32_t id) {
  musicInstance_ = instance;
  currentTrack = instance;
  currentTrackId = instance != nullptr ? id : -1;
}

// The file is asked for and then dropped; no asset is made and nothing is decoded.
void SoundManager::RequestSoundGroup(int32_t archive, int32_t group) {
  if (soundCache_ == nullptr || group < 0) return;
  SharedByteArray ignored;
  soundCache_->RequestFile(archive, group, ignored);
}

// The order lets a sound that becomes ready in this call be claimed by its instances in the same
// call. Cached sounds are updated too, since a stream enters the cache after three parts and
// collects the others there.
void SoundManager::Update(float elapsedSeconds) {
  RefreshVolumes();
  // 1. A lost device is made anew.
  AudioDevice* device = Device();
  if (audioRunning_ == 0 && device != nullptr && device->State() == kDeviceLost) CreateAudioDevice();
  // 2. Cached decoded sounds keep decoding after they became ready.
  for (CacheEntry& entry : lru_) entry.sound->Update(elapsedSeconds);
  // 3. Loading sounds.
  UpdateLoading(elapsedSeconds);
  // 4. Instances; one released at i is replaced by the last, so i is examined again.
  int32_t i = 0;
  while (i < instanceCount_) {
    SoundInstance& instance = *instances_[static_cast<size_t>(dense_[static_cast<size_t>(i)])];
    if (UpdateInstance(instance, elapsedSeconds)) {
      ReleaseInstance(i);
    } else {
      ++i;
    }
  }
}

// Each call is one step of age. With the counter going from 10 to 11 and a limit of 3, an entry
// last used at 8 goes, while one used at 9 ends the loop, as those behind it are no older.
void SoundManager::SweepCache(uint32_t ageLimit) {
  ++useCounter_;
  for (auto it = lru_.begin(); it != lru_.end() && useCounter_ - it->lastUse >= ageLimit;) {
    // More than one reference means something besides the cache still uses the sound; it is passed
    // over, whatever its age.
    if (it->sound.use_count() > 1) {
      ++it;
      continue;
    }
    if (cacheBudget_ != 0) cacheRemaining_ += it->size;
    cacheTable_.erase(it->key);
    it = lru_.erase(it);
  }
}

void SoundManager::UpdateLoading(float elapsedSeconds) {
  for (auto& slot : loading_) {
    if (!slot) continue;
    // This extra reference keeps the asset alive after the slot is reset.
    std::shared_ptr<SoundAsset> sound = slot;
    sound->Update(elapsedSeconds);
    if (sound->IsReady()) {
      const uint64_t key = sound->Key();
      const uint32_t size = sound->ByteSize();
      auto existing = cacheTable_.find(key);
      // An older entry under the same key is taken out and its size refunded, so the key is not
      // booked twice.
      if (existing != cacheTable_.end()) {
        if (cacheBudget_ != 0) cacheRemaining_ += existing->second->size;
        lru_.erase(existing->second);
        cacheTable_.erase(existing);
      }
      if (cacheBudget_ != 0) {
        // With 100 left and a new sound of 250, the balance is -150; evicting 80 and then 120
        // brings it to 50. The new sound is not in the list yet, so it is kept even if it exceeds
        // the whole budget and the balance stays negative.
        cacheRemaining_ -= size;
        // Evict the oldest until the budget holds; an empty list has nothing left to give.
        while (cacheRemaining_ < 0 && !lru_.empty()) {
          CacheEntry& oldest = lru_.front();
          cacheRemaining_ += oldest.size;
          cacheTable_.erase(oldest.key);
          lru_.pop_front();
        }
      }
      // The size is stored with the entry so that eviction refunds what was charged, even if a
      // stream has grown since.
      lru_.push_back(CacheEntry{key, sound, size, useCounter_});
      cacheTable_[key] = std::prev(lru_.end());
      slot.reset();
    } else if (sound->IsFailed()) {
      // Instances of a failed sound would wait forever, so they are stopped. The failure is not
      // remembered: a later GetSound loads the sound afresh.
      for (int32_t i = 0; i < instanceCount_; ++i) {
        SoundInstance& instance = *instances_[static_cast<size_t>(dense_[static_cast<size_t>(i)])];
        if (instance.sound && instance.sound->Key() == sound->Key()) instance.Stop();
      }
      slot.reset();
    }
  }
}

// Returns with the state unchanged when there is no mixer or no data, so a ready instance tries
// again on the next update.
void SoundManager::ClaimChannel(SoundInstance& instance) {
  AudioDevice* device = Device();
  Mixer* mixer = device != nullptr ? device->GetMixer() : nullptr;
  if (mixer == nullptr || instance.sound == nullptr) return;
  std::shared_ptr<SampleBufferList> list = instance.sound->Buffers();
  if (list->empty()) return;
  MixerChannel* claimed = nullptr;
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    for (int32_t c = 0; c < Mixer::kChannelCount; ++c) {
      MixerChannel& channel = mixer->Channel(c);
      // The search and the claim share one hold of the mixer lock, so the channel cannot change
      // hands between them.
      if (channel.state.load() != kChannelFree) continue;
      claimed = &channel;
      channel.loudness = 0.0f;
      channel.state.store(kChannelClaimed);
      channel.bus = mixer->FindBus(instance.busId);
      channel.masterBus = mixer->MasterBus();
      break;
    }
    if (claimed == nullptr) {
      // No free channel: the instance ends now; nothing is queued.
      instance.state = kInstanceDone;
      return;
    }
    const SampleFormat& format = instance.sound->Format();
    claimed->parts = list;
    claimed->format = &format;
    claimed->state.store(kChannelBound);
    // A decoded sound gets a read cursor of its own over the shared buffer, so several instances
    // can play it at different positions.
    if (!format.encoded) claimed->source = PcmSources().MakeShared<PcmSource>((*list)[0]);
  }
  instance.channel = claimed;
  // The callback runs between the two locked sections because it may call Play, which takes the
  // mixer lock itself. It also runs before the copy below, so its changes reach the channel before
  // playback.
  if (instance.onUpdate) instance.onUpdate(instance);
  {
    std::lock_guard<std::mutex> lock(MixerLock());
    claimed->gain.store(instance.gain);
    claimed->loops = instance.loops;
    claimed->volume.store(instance.volume);
    claimed->pan.store(instance.pan);
    claimed->busId = instance.busId;
    claimed->category = instance.category;
    if (claimed->Streamed()) {
      claimed->channelBuffer->SetPitch(instance.pitch);
    } else if (claimed->source) {
      claimed->source->SetPitch(instance.pitch);
    }
    if (instance.paused != 0 && claimed->state.load() == kChannelPlaying) claimed->paused.store(1);
  }
}

// Returns true when the caller should release the instance. The steps are laid out in order so
// that one call can carry an instance from waiting through claiming to playing; kScene means that
// only the scene check is left.
bool SoundManager::UpdateInstance(SoundInstance& instance, float elapsed) {
  if (instance.state < kInstanceWaiting) return false;
  enum class Step { kWait, kClaim, kPlaying, kRelease, kScene };
  auto stepFor = [](int32_t state) {
    switch (state) {
      case kInstanceWaiting: return Step::kWait;
      case kInstanceReady: return Step::kClaim;
      case kInstancePlaying:
      case kInstanceFadingOut: return Step::kPlaying;
      case kInstanceStopRequested:
      case kInstanceDone: return Step::kRelease;
      default: return Step::kScene;
    }
  };
  Step step = stepFor(instance.state);

  // 1. Start delay.
  if (instance.delay > 0 && instance.hold == 0) {
    // The delay counts updates, not seconds, and stands still while hold is set. A delay of 1 runs
    // out in this very call.
    instance.delay -= 1;
    if (instance.delay == 0) {
      if (instance.state == kInstanceReady && instance.channel == nullptr) {
        instance.playRequested = 1;
        step = Step::kClaim;
      } else if (instance.state == kInstanceReady) {
        {
          std::lock_guard<std::mutex> lock(MixerLock());
          StartChannel(instance);
        }
        instance.state = kInstancePlaying;
        instance.playRequested = 1;
        step = Step::kPlaying;
      } else if (instance.state < kInstanceReady) {
        instance.playRequested = 1;
      }
    }
  }

  // 2. Waiting for the sound.
  if (step == Step::kWait) {
    step = Step::kScene;
    if (instance.sound && instance.sound->IsReady()) {
      // Without a device the instance still becomes ready and claims its channel in a later
      // update.
      instance.state = kInstanceReady;
      if (Device() != nullptr) step = Step::kClaim;
    }
  }

  // 3. Claim and bind a channel.
  if (step == Step::kClaim) {
    step = Step::kScene;
    if (Device() != nullptr && instance.channel == nullptr) {
      ClaimChannel(instance);
      // Without a play request the channel stays bound but silent, ready for a later Play.
      if (instance.state != kInstanceDone && instance.channel != nullptr && instance.playRequested != 0 &&
          instance.delay < 1 && instance.hold == 0) {
        instance.Play();
      }
      // The state is read again because claiming may have moved it to playing, or to done when no
      // channel was free; either is handled in this same call.
      step = stepFor(instance.state);
      if (step == Step::kClaim || step == Step::kWait) step = Step::kScene;
    }
  }

  // 4. Playing.
  if (step == Step::kPlaying) {
    step = Step::kScene;
    if (instance.channel != nullptr) {
      MixerChannel& channel = *instance.channel;
      const int32_t channelState = channel.state.load();
      // A channel the mixer has finished or voice-limited ends its instance; it is not resumed
      // from here.
      if (channelState == kChannelVoiceLimited || channelState == kChannelFinished) {
        instance.state = kInstanceDone;
        step = Step::kRelease;
      } else {
        if (instance.onUpdate) instance.onUpdate(instance);
        channel.gain.store(instance.gain);
        if (instance.targetVolume != instance.volume) {
          if (instance.fadeLeft <= 0.0f) {
            instance.fadeLeft = 0.0f;
            instance.volume = instance.targetVolume;
          } else {
            instance.fadeLeft -= elapsed;
            if (instance.fadeLeft < 0.0f) instance.fadeLeft = 0.0f;
            // Linear between fadeFrom and the target: from 0.8 to 0 over 2 seconds with 1.5 left
            // gives -0.8 / 2 * 0.5 + 0.8 = 0.6. Rounding may miss the target at the last step; the
            // next update then sets it exactly.
            instance.volume = instance.fadeDuration > 0.0f
                                  ? (instance.targetVolume - instance.fadeFrom) / instance.fadeDuration *
                                            (instance.fadeDuration - instance.fadeLeft) +
                                        instance.fadeFrom
                                  : instance.targetVolume;
          }
        }
        channel.pan.store(instance.pan);
        channel.volume.store(instance.volume);
        if (instance.state == kInstanceFadingOut && instance.volume <= 0.0f) instance.Stop();
        // Also catches a stop made by onUpdate above, so the channel is given up in the same call.
        if (instance.state == kInstanceStopRequested || instance.state == kInstanceDone) step = Step::kRelease;
      }
    }
  }

  // 5. Release.
  if (step == Step::kRelease && instance.owner == this) {
    if (instance.category == kCategoryMusic) {
      const bool audible = instance.volume * instance.gain * GetBusGain(instance.busId) > 0.0f;
      // Cleared first so that StopMusic does not treat the instance being released as music to
      // stop; for it, only the callback remains.
      if (musicInstance_ == &instance) musicInstance_ = nullptr;
      StopMusic(audible, false);
    } else if (instance.category == kCategoryMusicInterrupt && instance.sound &&
               instance.sound->Id() == interruptingId_) {
      musicInterrupted_ = false;
      if (interruptingInstance_ != nullptr && interruptingInstance_ != &instance) interruptingInstance_->Stop();
      interruptingInstance_ = nullptr;
      interruptingId_ = -1;
      if (musicInstance_ != nullptr) {
        // The flag is cleared even when the music has no channel to resume, so the instance does
        // not stay marked as paused.
        musicInstance_->paused = 0;
        if (musicInstance_->channel != nullptr && musicInstance_->state == kInstancePlaying) {
          musicInstance_->channel->paused.store(0);
        }
      }
    }
    if (instance.channel != nullptr) {
      MixerChannel& channel = *instance.channel;
      StreamSlot* slot = nullptr;
      {
        std::lock_guard<std::mutex> lock(MixerLock());
        // The slot is detached from the channel under the lock and given back after it, with its
        // output cleared before another user can get it.
        slot = channel.streamSlot;
        channel.streamSlot = nullptr;
        Mixer::ClearChannel(channel);
      }
      if (slot != nullptr) {
        slot->SetOutput({});
        if (channel.device != nullptr) channel.device->ReleaseStreamSlot(slot);
      }
      instance.channel = nullptr;
    }
    return true;
  }

  // 6. Scene check.
  if (instance.state >= kInstanceWaiting && instance.sceneId != -1 && instance.sceneId != sceneId_) instance.Stop();
  // A stop from the scene check is carried out on the next update, as the release step lies above
  // it. Instances with sceneId -1 belong to no scene and are left alone.
  return false;
}

// The pointers kept elsewhere in the manager are cleared before the instance is destroyed, so none
// is left pointing at a reused slot.
void SoundManager::ReleaseInstance(int32_t densePosition) {
  const int32_t slot = dense_[static_cast<size_t>(densePosition)];
  SoundInstance* instance = &*instances_[static_cast<size_t>(slot)];
  if (musicInstance_ == instance) musicInstance_ = nullptr;
  if (interruptingInstance_ == instance) interruptingInstance_ = nullptr;
  if (currentTrack == instance) {
    currentTrack = nullptr;
    currentTrackId = -1;
  }
  instances_[static_cast<size_t>(slot)].reset();
  --instanceCount_;
  // The freed slot trades places with the last live one, which keeps the live entries together.
  // Releasing position 0 of {4, 7, 2} gives {2, 7, 4} with a count of 2, and the next
  // CreateInstance takes slot 4.
  std::swap(dense_[static_cast<size_t>(densePosition)], dense_[static_cast<size_t>(instanceCount_)]);
}

}  // namespace hlx
