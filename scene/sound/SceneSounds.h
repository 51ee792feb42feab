// SceneSounds: starting the sounds that packets, scripts and scene nodes ask
// for, on top of the audio layer's sound manager.
//
// SceneSoundStarter keeps what the starts read besides the manager: the
// listener (position and level), whether the sound system runs, the current
// music and jingle ids, the held-back music id and the mixer category
// volumes (a callable the client installs). It does not own the manager.
// PlayNodeSound decides whether and how a sound is heard at a scene node:
// unpositioned on mixer category 1 for the entities the first filter
// selects, positioned otherwise (and then only with a range), with the
// volume percentage unless the second filter exempts the entity.
// Threads: main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hlx {

class SceneNode;
class SoundInstance;
class SoundManager;

struct SceneSoundStart {
  int32_t type = 0;  // 10 music, 11 jingle, others effects
  int32_t soundId = -1;
  int32_t loopCount = 0;
  int32_t volume = 255;  // 0..255
  int32_t mixerCategory = 0;
  int32_t mode = 0;  // 0..2 positional, 4 not positional
  int32_t valueA = 0, valueB = 0;
  float x = 0.0f, z = 0.0f;
  int32_t level = -1;  // -1: any
  int32_t valueC = 256;
  bool checkCategory = false;
};

// A voice as the start leaves it (the record the sound manager then plays).
struct SceneSoundVoice {
  static constexpr int32_t kPrepared = 2;
  int32_t loopCount = 0;
  float volume = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int32_t level = -1;
  int32_t mixerCategory = 0;
  int32_t mode = 0;
  int32_t kind = 0;
  int32_t valueA = 0, valueB = 0, valueC = 256;
  int32_t delay = 0;
  bool held = false;
  bool positional = false;
};

// Whether a sound started at (x, z) on `level` reaches a listener at
// `listener` (x, height, z) on `listenerLevel`: the level must be -1 or the
// listener's, and unless the mode is 4 (not positional) the distance must be
// below `range`. The sound lies at height 0, so the listener's height counts
// in full; a distance that is not a number does not refuse it.
bool ListenerHears(int32_t level, int32_t mode, float x, float z, int32_t range, const float listener[3],
                   int32_t listenerLevel);

// The voice fields of a start: loop count - 1 when positive, the volume as
// 0..1, value C 256 when below 1, a position update for modes 0..2.
SceneSoundVoice MakeSceneSoundVoice(const SceneSoundStart& start);

class SceneSoundStarter {
 public:
  explicit SceneSoundStarter(SoundManager* soundManager) : manager(soundManager) {}

  // A prepared instance (not yet playing), or null: the jingle playing
  // already, a silent category (music then kept as held back), no sound
  // data, or a full pool.
  SoundInstance* StartSound(const SceneSoundStart& start);
  // Starts only within range of the listener (mode 4 ignores distance) and
  // on the listener's level (or level -1); a delay holds the start.
  SoundInstance* StartSoundInRange(SceneSoundStart start, int32_t range, int32_t delay);
  // Lets a prepared instance begin.
  static void Start(SoundInstance& instance);

  bool running = true;
  float listenerX = 0.0f, listenerHeight = 0.0f, listenerZ = 0.0f;
  int32_t listenerLevel = 0;
  int32_t currentMusic = -1;
  int32_t currentJingle = -1;
  int32_t heldMusic = -1;
  std::function<float(int32_t)> categoryVolume;  // none: every category audible
  // The last voice record filled (for the callers and the tests).
  SceneSoundVoice lastVoice;
  SoundManager* manager;  // not owned; null: nothing starts
};

// What PlayNodeSound needs of the client: the listener level, the mixer's
// category volumes, the two entity filters and the start itself.
class NodeSoundHost {
 public:
  virtual ~NodeSoundHost() = default;
  virtual int32_t ListenerLevel() = 0;
  virtual float CategoryVolume(int32_t mixerCategory) = 0;
  // Entities whose sounds play unpositioned on mixer category 1.
  virtual bool SelectedEntity(uint32_t entityKey) = 0;
  // Entities whose sounds ignore the volume percentage.
  virtual bool ExemptEntity(uint32_t entityKey) = 0;
  // Whether the node may be heard now (an NPC not before its definition is known).
  virtual bool IsAudible(SceneNode& node) = 0;
  virtual void PlaySound(SceneNode& node, const SceneSoundStart& start, int32_t group, int32_t category) = 0;
};

// Every scene node's play-sound callback plays through the one host the
// client binds (null unbinds: nothing plays). The client binds it with its
// sound system and unbinds it before that goes.
void BindNodeSoundHost(NodeSoundHost* host);
NodeSoundHost* BoundNodeSoundHost();
// A node's play-sound callback: PlayNodeSound with the bound host.
bool PlaySoundAtNode(SceneNode& node, int32_t soundId, int32_t passThrough, int32_t volume, int32_t percentage,
                     int32_t rangeTiles, int32_t secondPassThrough);

// The node's play-sound callback body; false when nothing was started.
bool PlayNodeSound(NodeSoundHost* host, SceneNode& node, int32_t soundId, int32_t passThrough, int32_t volume,
                   int32_t percentage, int32_t rangeTiles, int32_t secondPassThrough);

}  // namespace hlx
