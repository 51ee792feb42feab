// The change callbacks that connect graphics settings to the parts of the
// client they act on but do not own: the current world's draw distance, the
// fog, lighting and map-square scenes it is drawn with, the active camera,
// the music player, the cursor, the window's render context and the scene.
//
// BindSettingCallbacks stores callables in the settings that reach these
// through SettingCallbackTargets; the targets object (the application) must
// outlive the settings. Every call below is a narrow request that the owning
// subsystem implements; a target that does not exist yet answers null and the
// callback then leaves that part alone. Main thread only: the callbacks run
// inside the setting assignment.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

class GraphicsSettings;

// The world the map squares are kept built in: how far it builds them.
class SettingsWorld {
 public:
  virtual ~SettingsWorld() = default;
  virtual int MinimumDrawLevel() const = 0;  // above 4: no minimum
  virtual int DrawDistanceLevel() const = 0;
  virtual void SetDrawDistanceLevel(int level) = 0;
  virtual int ViewDistanceForLevel(int level) const = 0;  // levels 0 to 4
  // The squares around the focus are chosen again on the next update.
  virtual void MarkViewDistanceChanged() = 0;
};

// What the current world is drawn with: its fog, its lighting and the scenes
// of its visible map squares.
class SettingsWorldScene {
 public:
  virtual ~SettingsWorldScene() = default;
  virtual bool HasFog() const = 0;
  virtual float FogMaxDistance() const = 0;
  virtual int32_t FogDistanceParameter() const = 0;
  // Sets end, start and the third parameter of the fog, then updates it.
  virtual void SetFog(float end, float start, float third) = 0;
  // Sets the brightness offset, marks the scene changed and drops the cached lighting.
  virtual void SetBrightnessOffset(float offset) = 0;
  // Whether every map square the world requires around its focus has its
  // scene built (true without map data or without required squares); the
  // ground-blending guard asks it. Main thread.
  virtual bool RequiredSquaresReady() const = 0;
  virtual void RebuildVisibleMapSquares() = 0;
};

class SettingsCamera {
 public:
  virtual ~SettingsCamera() = default;
  virtual bool FollowsViewDistance() const = 0;
  virtual void MarkForRecompute() = 0;
  virtual void SetViewDistance(int distance) = 0;
};

class SettingsMusic {
 public:
  virtual ~SettingsMusic() = default;
  virtual bool IsPlaying() const = 0;
  virtual int PlayingTrack() const = 0;
  virtual void Stop() = 0;
  virtual int RememberedTrack() const = 0;
  virtual void SetRememberedTrack(int track) = 0;
  virtual bool CanStart() const = 0;  // the player's start callable is bound
  virtual void Start(int track) = 0;
};

class SettingCallbackTargets {
 public:
  virtual ~SettingCallbackTargets() = default;
  virtual SettingsWorld* CurrentWorld() = 0;   // the default world when none is current; null: none
  virtual SettingsWorldScene* CurrentWorldScene() = 0;  // the current world's drawn side; null: none
  virtual SettingsCamera* ActiveCamera() = 0;  // null: none
  virtual SettingsMusic* Music() = 0;          // null: none
  virtual void SetGlobalDrawDistanceLevel(int level) = 0;
  virtual void SetFarDistance(float distance) = 0;  // the scene renderer's far plane
  virtual void SetMaterialFlags(bool first, bool second, bool third) = 0;
  virtual void ResetMaterialTextureBookkeeping() = 0;
  // Everything that bakes textures into GPU data rebuilds: renderables,
  // entities and the object table.
  virtual void RebuildTexturedObjects() = 0;
  virtual void ReapplySamplers() = 0;
  virtual void UseSystemCursor() = 0;
  virtual void SetSwapInterval(int interval) = 0;  // nothing while there is no render context
  virtual void SetSceneEntityHighlight(bool on) = 0;
};

constexpr float kNearFarDistance = 9800.0f;
constexpr float kFarFarDistance = 15400.0f;
constexpr int kViewDistanceMargin = 1024;
constexpr double kFogStartFactor = 0.000067367284;

void BindSettingCallbacks(GraphicsSettings& settings, SettingCallbackTargets& targets);

// The draw-distance level (0, 1, 2 or 4) of a "DrawDistance" value (0 to 3);
// -1 for any other value. Worlds made later start with the level of the
// setting's value.
int DrawDistanceLevelOf(int value);

// The single callbacks, callable on their own.
void OnDrawDistanceChanged(SettingCallbackTargets& targets, int value);
void OnTexturingChanged(SettingCallbackTargets& targets, int value, int old);
void OnCustomCursorsChanged(SettingCallbackTargets& targets, int value);
void OnMusicVolumeChanged(SettingCallbackTargets& targets, int value);
void OnBrightnessChanged(SettingCallbackTargets& targets, int value);
bool MapSquaresReady(SettingCallbackTargets& targets);

}  // namespace hlx
