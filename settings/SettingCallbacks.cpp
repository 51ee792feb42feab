/*
 * Carries changed settings into the world, scene, camera, music and renderer. BindSettingCallbacks
 * hangs a callable on the settings concerned; an assignment or load then runs the matching
 * function, which asks the targets for the current objects at that moment. Bind before the
 * settings load, or the loaded values never reach the targets.
 */
#include "settings/SettingCallbacks.h"

#include <algorithm>

#include "settings/GraphicsSettings.h"

namespace hlx {

int DrawDistanceLevelOf(int value) {
  static constexpr int kLevels[4] = {0, 1, 2, 4};
  return value >= 0 && value <= 3 ? kLevels[value] : -1;
}

void OnDrawDistanceChanged(SettingCallbackTargets& targets, int value) {
  const int level = DrawDistanceLevelOf(value);
  if (level < 0) return;
  if (SettingsWorld* world = targets.CurrentWorld()) {
    int minimum = world->MinimumDrawLevel();
    // A world minimum of 0 to 4 above the requested level blocks the change: with minimum 2, a
    // request for 1 leaves the world's level alone, while a minimum of 5 counts as none.
    bool held = minimum >= 0 && minimum <= 4 && minimum > level;
    if (!held) world->SetDrawDistanceLevel(level);
    SettingsCamera* camera = targets.ActiveCamera();
    if (camera && camera->FollowsViewDistance()) {
      world->MarkViewDistanceChanged();
      camera->MarkForRecompute();
      // Uses the world's own level, since a held world did not take the requested one.
      int view = world->ViewDistanceForLevel(world->DrawDistanceLevel()) + kViewDistanceMargin;
      camera->SetViewDistance(view);
      SettingsWorldScene* scene = targets.CurrentWorldScene();
      if (scene != nullptr && scene->HasFog()) {
        float g = scene->FogMaxDistance();
        // The fog must end within the view, so a missing or farther end becomes the view distance.
        if (g <= 0.0f || g > static_cast<float>(view)) g = static_cast<float>(view);
        double k = scene->FogDistanceParameter();
        // With g = 10000 and k = 0 the start is about 9310; a large k would push it below zero,
        // hence the floor.
        double start = g * (1.0 - (4.0 * k + kViewDistanceMargin) * kFogStartFactor);
        scene->SetFog(g, static_cast<float>(std::max(0.0, start)), 0.0f);
      }
    }
  }
  // Set even when the world held its own level or there is no world.
  targets.SetGlobalDrawDistanceLevel(level);
  targets.SetFarDistance(value <= 2 ? kNearFarDistance : kFarFarDistance);
}

void OnTexturingChanged(SettingCallbackTargets& targets, int value, int old) {
  targets.SetMaterialFlags(value == 2, value == 1, value == 1);
  targets.ResetMaterialTextureBookkeeping();
  // Only a switch to or from 0 needs the rebuild; between 1 and 2 the steps outside this block
  // suffice.
  if (old == 0 || value == 0) {
    targets.RebuildTexturedObjects();
    if (SettingsWorldScene* scene = targets.CurrentWorldScene()) scene->RebuildVisibleMapSquares();
  }
  targets.ReapplySamplers();
}

void OnCustomCursorsChanged(SettingCallbackTargets& targets, int value) {
  if (value == 0) targets.UseSystemCursor();
}

void OnMusicVolumeChanged(SettingCallbackTargets& targets, int value) {
  SettingsMusic* music = targets.Music();
  if (!music) return;
  if (value != 0) {
    int track = music->RememberedTrack();
    if (track > 0 && music->CanStart()) {
      music->Start(track);
      // Cleared so that the next volume change does not start the track again.
      music->SetRememberedTrack(-1);
    }
  } else if (music->IsPlaying()) {
    music->SetRememberedTrack(music->PlayingTrack());
    music->Stop();
  }
}

void OnBrightnessChanged(SettingCallbackTargets& targets, int value) {
  if (SettingsWorldScene* scene = targets.CurrentWorldScene()) {
    // Value 2 is neutral; 0 gives -0.5 and 3 gives 0.25.
    scene->SetBrightnessOffset(static_cast<float>(value - 2) * 0.25f);
  }
}

bool MapSquaresReady(SettingCallbackTargets& targets) {
  SettingsWorldScene* scene = targets.CurrentWorldScene();
  // Without a scene there are no squares to wait for, so the change is allowed.
  return scene == nullptr || scene->RequiredSquaresReady();
}

void BindSettingCallbacks(GraphicsSettings& settings, SettingCallbackTargets& targets) {
  using Id = GraphicsSettingId;
  SettingCallbackTargets* t = &targets;
  settings.Get(Id::DrawDistance).onChange = [t](int value, int) { OnDrawDistanceChanged(*t, value); };
  settings.Get(Id::Texturing).onChange = [t](int value, int old) { OnTexturingChanged(*t, value, old); };
  settings.Get(Id::CustomCursors).onChange = [t](int value, int) { OnCustomCursorsChanged(*t, value); };
  settings.Get(Id::VSync).onChange = [t](int value, int) { t->SetSwapInterval(value); };
  settings.Get(Id::VolumeMainMusic).onChange = [t](int value, int) { OnMusicVolumeChanged(*t, value); };
  settings.Get(Id::Brightness).onChange = [t](int value, int) { OnBrightnessChanged(*t, value); };
  settings.Get(Id::EntityHighlights).onChange = [t](int value, int) { t->SetSceneEntityHighlight(value == 1); };
  settings.Get(Id::RichPresence).onChange = [](int, int) {};
  settings.SetGroundBlendingGuard([t](int) { return MapSquaresReady(*t); });
}

}  // namespace hlx
