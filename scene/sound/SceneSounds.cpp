/*
 * Starts sounds along two paths. SceneSoundStarter checks a request, gets the sound data and an
 * instance from its manager, fills the instance from the voice record and, for an undelayed ranged
 * start, also lets it begin. Node sounds go from PlaySoundAtNode through the bound host to
 * PlayNodeSound, which settles mode, volume and mixer category and hands the finished start to
 * that host. The host is one global pointer that is not owned, so it must outlive its binding.
 */
#include "scene/sound/SceneSounds.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundManager.h"
#include "scene/node/SceneNode.h"

namespace hlx {

namespace {

constexpr int32_t kSceneSoundMusic = 10;
constexpr int32_t kSceneSoundJingle = 11;
constexpr int32_t kSceneSoundUnpositioned = 4;

}  // namespace

bool ListenerHears(int32_t level, int32_t mode, float x, float z, int32_t range, const float listener[3],
                   int32_t listenerLevel) {
  if (level != listenerLevel && level != -1) return false;
  if (mode == kSceneSoundUnpositioned) return true;
  const float dx = x - listener[0];
  const float dz = z - listener[2];
  // With dx 400, dz 0 and listener height 300 the distance is 500: a range of 500 refuses the
  // sound, 501 lets it through.
  const float distance = std::sqrt(dx * dx + dz * dz + listener[1] * listener[1]);
  return !(distance >= static_cast<float>(range));
}

SceneSoundVoice MakeSceneSoundVoice(const SceneSoundStart& s) {
  SceneSoundVoice v;
  // Three plays become 2 repeats after the first; zero and negative counts pass unchanged.
  v.loopCount = s.loopCount > 0 ? s.loopCount - 1 : s.loopCount;
  // The factor is about 1/255, so 255 lands at 1 and the cap absorbs any rounding above it.
  const float volume = std::min(static_cast<float>(s.volume) * 0.003921569f, 1.0f);
  v.volume = volume > 0.0f ? volume : 0.0f;
  v.x = s.x;
  v.z = s.z;
  v.level = s.level;
  v.mixerCategory = s.mixerCategory;
  v.mode = s.mode;
  v.kind = s.type;
  v.valueA = s.valueA;
  v.valueB = s.valueB;
  v.valueC = s.valueC < 1 ? 256 : s.valueC;
  v.positional = s.mode >= 0 && s.mode <= 2;
  return v;
}

SoundInstance* SceneSoundStarter::StartSound(const SceneSoundStart& s) {
  if (s.type == kSceneSoundJingle && s.soundId == currentJingle) return nullptr;
  // This runs before the manager test, so a silenced music id is held back even when there is no
  // manager.
  if (s.checkCategory && categoryVolume && categoryVolume(s.mixerCategory) <= 0.0f) {
    if (s.type == kSceneSoundMusic) heldMusic = s.soundId;
    return nullptr;
  }
  if (manager == nullptr) return nullptr;
  std::shared_ptr<SoundAsset> sound = manager->GetSound(s.soundId, s.type == kSceneSoundMusic);
  if (!sound) return nullptr;
  SoundInstance* instance = manager->CreateInstance();
  if (instance == nullptr) return nullptr;
  // Written only once an instance exists, so a failed start leaves the previous voice record in
  // place.
  lastVoice = MakeSceneSoundVoice(s);
  instance->playRequested = 0;
  instance->state = kInstanceWaiting;
  instance->sound = std::move(sound);
  instance->loops = lastVoice.loopCount;
  instance->volume = lastVoice.volume;
  instance->targetVolume = lastVoice.volume;
  instance->category = s.mixerCategory;
  instance->delay = 0;
  instance->hold = 0;
  instance->pitch = static_cast<uint32_t>(lastVoice.valueC);
  return instance;
}

SoundInstance* SceneSoundStarter::StartSoundInRange(SceneSoundStart s, int32_t range, int32_t delay) {
  if (!running) return nullptr;
  const float listener[3] = {listenerX, listenerHeight, listenerZ};
  if (!ListenerHears(s.level, s.mode, s.x, s.z, range, listener, listenerLevel)) return nullptr;
  // The start was taken by value, so these changes never reach the caller. With checkCategory off,
  // a silent category does not refuse a ranged start.
  s.valueA = 0;
  s.valueB = range;
  s.checkCategory = false;
  SoundInstance* instance = StartSound(s);
  if (instance == nullptr) return nullptr;
  // A delayed instance is returned without Start being called on it. StartSound has just cleared
  // delay and hold, so a zero delay starts at once.
  if (delay != 0) {
    instance->delay = delay;
    instance->hold = 0;
    lastVoice.delay = delay;
  } else if (instance->delay < 1 && instance->hold == 0) {
    Start(*instance);
  }
  return instance;
}

// An instance past the ready state is left alone. One that is ready and has a channel turns to
// playing; otherwise only the request is recorded and the state stays.
void SceneSoundStarter::Start(SoundInstance& instance) {
  if (instance.state > kInstanceReady) return;
  if (instance.state == kInstanceReady && instance.channel != nullptr) instance.state = kInstancePlaying;
  instance.playRequested = 1;
}

bool PlayNodeSound(NodeSoundHost* host, SceneNode& node, int32_t soundId, int32_t passThrough, int32_t volume,
                   int32_t percentage, int32_t rangeTiles, int32_t secondPassThrough) {
  if (host == nullptr) return false;
  const int32_t category = node.GetSoundCategory();
  const Vector3 position = SceneNode::GetWorldPosition(node.transform);
  const int32_t group = node.GetSoundGroup();
  if (!host->IsAudible(node)) return false;
  if (node.level != host->ListenerLevel() && node.level != -1) return false;
  const uint32_t key = node.GetEntityKey();
  const bool selected = host->SelectedEntity(key);
  if (!selected && rangeTiles == 0) return false;
  const int32_t mixerCategory = selected ? 1 : 4;
  if (host->CategoryVolume(mixerCategory) <= 0.0f) return false;
  const bool exempt = host->ExemptEntity(key);
  // Integer division drops the fraction: volume 255 at 50 percent gives 127. A percentage of -1
  // means no scaling.
  if (!selected && percentage != -1 && !exempt) volume = volume * percentage / 100;
  SceneSoundStart start;
  start.soundId = soundId;
  start.volume = volume;
  start.mode = selected ? kSceneSoundUnpositioned : 0;
  start.valueA = 0;
  // The range goes from tiles to the units of the position: 5 tiles give 2560.
  start.valueB = rangeTiles * 512;
  start.x = position.x;
  start.z = position.z;
  start.level = node.level;
  start.mixerCategory = mixerCategory;
  start.type = passThrough;
  start.valueC = secondPassThrough;
  host->PlaySound(node, start, group, category);
  return true;
}

namespace {
NodeSoundHost* gNodeSoundHost = nullptr;
}  // namespace

void BindNodeSoundHost(NodeSoundHost* host) { gNodeSoundHost = host; }

NodeSoundHost* BoundNodeSoundHost() { return gNodeSoundHost; }

bool PlaySoundAtNode(SceneNode& node, int32_t soundId, int32_t passThrough, int32_t volume, int32_t percentage,
                     int32_t rangeTiles, int32_t secondPassThrough) {
  return PlayNodeSound(gNodeSoundHost, node, soundId, passThrough, volume, percentage, rangeTiles, secondPassThrough);
}

}  // namespace hlx
