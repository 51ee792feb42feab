/*
 * Lets scripts read and change settings, window and camera through a single host pointer, which is
 * the state these operations share. Setters meet in SetGraphicsSettingAt, whether the index comes
 * from the stack or from a template argument; it checks the range, applies the rules of the index
 * and then has the host report. Availability queries share one function in the same way. The
 * full-screen switch writes the setting and drives the host as separate steps, so their order
 * matters there. The host has to be bound before an operation can have an effect.
 */
#include "ops/ClientSettingsOperations.h"

#include <cmath>
#include <cstdint>

#include "camera/CameraSystem.h"
#include "ops/ScriptCameraOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"
#include "settings/GraphicsSettings.h"

namespace hlx {
namespace {

// Not owned: nothing here deletes it. Each operation looks it up again, so binding another host,
// or null, takes effect from the next call.
ClientSettingsHost* gClientSettings = nullptr;

constexpr int32_t kSettingsIndexCount = GraphicsSettings::kIndexCount;
// These are script indexes, as SetIndexed and GetSetting take them. Set and Value take a
// GraphicsSettingId instead; the two are not interchangeable.
constexpr int32_t kSettingsDrawDistance = 8;
constexpr int32_t kSettingsDepthOfField = 7;
constexpr int32_t kSettingsRemoveRoof = 16;
constexpr int32_t kSettingsRemoveRoofOverride = 17;
constexpr int32_t kSettingsVSync = 28;
// A value of the window mode setting, not an index.
constexpr int32_t kWindowModeFullScreen = 3;

// Null either without a host or while the host has no settings. A result that is not null
// therefore proves gClientSettings is set, and callers use the host without a second check.
GraphicsSettings* ClientGraphicsSettings() {
  return gClientSettings != nullptr ? gClientSettings->Settings() : nullptr;
}

// --- Graphics settings ------------------------------------------------------

void SetIndexedGraphicsSetting(GraphicsSettings& settings, int32_t index, int32_t v) {
  switch (index) {
    case kSettingsDrawDistance:
      settings.SetIndexed(index, v);
      // Reads the setting back instead of testing v, so the value actually stored decides whether
      // depth of field goes to 0.
      if (settings.GetSetting(index)->GetValue() <= 1) settings.SetIndexed(kSettingsDepthOfField, 0);
      break;
    case kSettingsRemoveRoof:
      settings.SetIndexed(index, v);
      // The override takes the value asked for without applying it, but kept
      // inside its range: a value no roof mode has would reach the renderer.
      settings.GetSetting(kSettingsRemoveRoofOverride)
          ->SetRawValue(settings.GetSetting(kSettingsRemoveRoofOverride)->Clamp(v));
      break;
    case kSettingsRemoveRoofOverride:
      // -1 means "same as the remove-roof setting": while index 16 holds 2, a -1 here stores 2 at
      // index 17.
      settings.SetIndexed(index, v == -1 ? settings.GetSetting(kSettingsRemoveRoof)->GetValue() : v);
      break;
    // Script values sit one above the stored ones: 0 becomes -1, 1 becomes 0, 2 becomes 1. The
    // test subtracts in 64 bits, so INT32_MIN stays as it is and v - 1 is not evaluated where it
    // would overflow.
    case kSettingsVSync:
      // Script value 0 asks for adaptive sync (-1) where it is offered.
      settings.SetIndexed(index, static_cast<int32_t>(int64_t{v} - 1 < INT32_MIN ? INT32_MIN : v - 1));
      break;
    default:
      settings.SetIndexed(index, v);
      break;
  }
}

ScriptStatus SetGraphicsSettingAt(ScriptState& state, int32_t index, int32_t v) {
  // The cast turns a negative index into a huge one (-1 becomes 4294967295), so one comparison
  // refuses both ends. It comes before the lookup of the settings, so a bad index is an error even
  // while nothing is bound.
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kSettingsIndexCount)) return RaiseScriptError();
  GraphicsSettings* settings = ClientGraphicsSettings();
  if (settings == nullptr) return ScriptStatus::Continue;
  SetIndexedGraphicsSetting(*settings, index, v);
  // Both reports follow the change, so that it is already in place when the host is told.
  gClientSettings->ReportWindowState();
  gClientSettings->ReportSettings();
  return ScriptStatus::Continue;
}

ScriptStatus SetGraphicsSetting(ScriptContext&, ScriptState& state) {
  // The value lies on top of the index, so the script pushes the index first.
  const int32_t v = state.PopInt();
  const int32_t index = state.PopInt();
  return SetGraphicsSettingAt(state, index, v);
}

// The index is fixed at compile time and just the value is popped. The shared function still
// checks the range.
template <int32_t kIndex>
ScriptStatus SetNamedGraphicsSetting(ScriptContext&, ScriptState& state) {
  return SetGraphicsSettingAt(state, kIndex, state.PopInt());
}

// Unlike the setter, an index out of range answers 0 here and raises no error, so scripts may
// probe freely.
int32_t GraphicsSettingAvailable(int32_t index) {
  if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(kSettingsIndexCount)) return 0;
  GraphicsSettings* settings = ClientGraphicsSettings();
  return settings != nullptr && settings->IsAdjustable(index) ? 1 : 0;
}

ScriptStatus IsGraphicsSettingAvailable(ScriptContext&, ScriptState& state) {
  state.PushInt(GraphicsSettingAvailable(state.PopInt()));
  return ScriptStatus::Continue;
}

template <int32_t kIndex>
ScriptStatus IsNamedGraphicsSettingAvailable(ScriptContext&, ScriptState& state) {
  // Pops nothing, as the index is part of the type.
  state.PushInt(GraphicsSettingAvailable(kIndex));
  return ScriptStatus::Continue;
}

ScriptStatus SetDiskCacheSizeSetting(ScriptContext&, ScriptState& state) {
  const int32_t v = state.PopInt();
  GraphicsSettings* settings = ClientGraphicsSettings();
  if (settings == nullptr) return ScriptStatus::Continue;
  // Set by its id, so the rules for single indexes do not apply. The update progress restarts
  // before the report is asked for.
  settings->Set(GraphicsSettingId::DiskCacheSize, v);
  gClientSettings->ResetCacheUpdateProgress();
  gClientSettings->ReportSettings();
  return ScriptStatus::Continue;
}

ScriptStatus GetCacheUpdatePercent(ScriptContext&, ScriptState& state) {
  if (gClientSettings == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  // A further client instance answers 100 without asking for progress, even if an update could be
  // read.
  if (gClientSettings->InstanceNumber() > 0) {
    state.PushInt(100);
    return ScriptStatus::Continue;
  }
  uint32_t done = 0, total = 0;
  if (!gClientSettings->CacheUpdateProgress(done, total)) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  // An update that has not counted its total yet has done nothing of it.
  if (total == 0) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  // The multiplication is done in float because done * 100 in 32 bits would wrap once done passes
  // 42949672. The later cast cuts the fraction: 1 of 3 gives 33.
  const float percent = static_cast<float>(done) * 100.0f / static_cast<float>(total);
  // Converting a float too large for int32_t is undefined, hence the cap first. As a float the
  // limit is 2147483648, the first value that does not fit; 4000000000 of 1 ends as INT32_MAX.
  state.PushInt(percent >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(percent));
  return ScriptStatus::Continue;
}

// --- Window mode and display modes -----------------------------------------

ScriptStatus SetDefaultWindowMode(ScriptContext&, ScriptState&) {
  if (GraphicsSettings* settings = ClientGraphicsSettings()) settings->Set(GraphicsSettingId::WindowMode, 2);
  return ScriptStatus::Continue;
}

ScriptStatus SetWindowMode(ScriptContext&, ScriptState& state) {
  const int32_t mode = state.PopInt();
  GraphicsSettings* settings = ClientGraphicsSettings();
  // Full screen is ignored here because it needs a size; scripts reach it through
  // SetFullScreenSize.
  if (settings == nullptr || mode == kWindowModeFullScreen) return ScriptStatus::Continue;
  if (gClientSettings->IsFullScreen()) gClientSettings->LeaveFullScreen();
  settings->Set(GraphicsSettingId::WindowMode, mode);
  return ScriptStatus::Continue;
}

ScriptStatus GetFullScreenDisplayModeIndex(ScriptContext&, ScriptState& state) {
  GraphicsSettings* settings = ClientGraphicsSettings();
  // -1 stands both for settings that do not exist and for a stored size that matches no display
  // mode.
  state.PushInt(settings == nullptr ? -1
                                    : FindDisplayModeIndex(gClientSettings->DisplayModes(),
                                                           settings->FullScreenWidth(), settings->FullScreenHeight()));
  return ScriptStatus::Continue;
}

ScriptStatus GetDisplayModeSize(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  // The zeros are the answer while no host is bound. The call below, with four arguments, picks
  // the overload that searches a mode list, not this operation.
  int32_t width = 0, height = 0;
  if (gClientSettings != nullptr) GetDisplayModeSize(gClientSettings->DisplayModes(), index, width, height);
  state.PushInt(width);
  // Height is pushed last, so the script pops it first.
  state.PushInt(height);
  return ScriptStatus::Continue;
}

ScriptStatus GetDisplayModeCount(ScriptContext&, ScriptState& state) {
  state.PushInt(gClientSettings != nullptr ? static_cast<int32_t>(gClientSettings->DisplayModes().size()) : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetFullScreenSize(ScriptContext&, ScriptState& state) {
  int32_t height = state.PopInt();
  int32_t width = state.PopInt();
  GraphicsSettings* settings = ClientGraphicsSettings();
  if (settings == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  settings->SetFullScreenSize(width, height);
  // Kept so that a refused switch can be undone. Set may decline the full-screen value, which
  // shows when the setting is read back.
  const int32_t previous = settings->Value(GraphicsSettingId::WindowMode);
  settings->Set(GraphicsSettingId::WindowMode, kWindowModeFullScreen);
  if (settings->Value(GraphicsSettingId::WindowMode) != kWindowModeFullScreen) {
    // Puts the old mode back with SetForced and answers 0. The window has not been touched yet,
    // but the size stored above remains.
    settings->SetForced(GraphicsSettingId::WindowMode, previous);
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  const auto modes = gClientSettings->DisplayModes();
  // A size no display mode has is replaced by that of mode 0, and the setting is rewritten to
  // agree with it. If 1000 by 700 is not listed and mode 0 is 1920 by 1080, both the setting and
  // the window get 1920 by 1080.
  if (FindDisplayModeIndex(modes, width, height) == -1) {
    GetDisplayModeSize(modes, 0, width, height);
    settings->SetFullScreenSize(width, height);
  }
  // 1 only when the window is in full screen now: a refused switch is no success.
  state.PushInt(gClientSettings->EnterFullScreen(width, height) ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus IsMainWindowFocused(ScriptContext&, ScriptState& state) {
  state.PushInt(gClientSettings != nullptr && gClientSettings->MainWindowFocused() ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus SetCameraFieldOfView(ScriptContext&, ScriptState& state) {
  const int32_t angle = state.PopInt();
  // Still popped, since leaving it would shift the operands of whatever the script runs next.
  state.PopInt();  // not used
  if (gClientSettings == nullptr) return ScriptStatus::Continue;
  float x = ScriptCameraAngleRadians(angle);
  // Lifts a negative angle by pi: -0.5 becomes about 2.64.
  if (x < 0.0f) x += 3.1415927f;
  int32_t width = 0, height = 0;
  gClientSettings->RenderSize(width, height);
  // Guards the division below. Width and height start at 0, so a host that writes no size ends
  // here too, whether or not there are cameras.
  if (height == 0) return RaiseScriptError();
  if (CameraSystem* cameras = gClientSettings->Cameras()) {
    cameras->fieldOfViewAngle = x;
    // Scaled by the aspect ratio in float, as integer division would cut 1920 / 1080 to 1. An
    // angle of 1.0 at that size gives about 1.78.
    cameras->fieldOfViewScaled = x * static_cast<float>(width) / static_cast<float>(height);
  }
  return ScriptStatus::Continue;
}

// --- GPU benchmark -------------------------------------------------------------

ScriptStatus StartGpuBenchmark(ScriptContext&, ScriptState&) {
  if (gClientSettings == nullptr) return ScriptStatus::Continue;
  // The measurement runs without vsync; a start that queued nothing leaves
  // vsync as the player set it, since no run will restore it.
  if (gClientSettings->StartGpuBenchmark()) gClientSettings->SuspendVSyncForBenchmark();
  return ScriptStatus::Continue;
}

}  // namespace

// Passing null unbinds, which has to happen before the host is destroyed because just the pointer
// is kept.
void BindClientSettingsOperations(ClientSettingsHost* host) { gClientSettings = host; }

void RegisterClientSettingsOperations(ScriptOpcodeTable& table) {
  // The table is keyed by ScriptOp, so the plain opcode numbers below are cast to it.
  auto op = [](int32_t number) { return static_cast<ScriptOp>(number); };
  table.Register(op(1277), SetGraphicsSetting);
  table.Register(op(719), IsGraphicsSettingAvailable);
  // Setters by name: opcode, then the script index it sets.
  table.Register(op(910), SetNamedGraphicsSetting<0>);
  table.Register(op(432), SetNamedGraphicsSetting<1>);
  table.Register(op(1520), SetNamedGraphicsSetting<2>);
  table.Register(op(185), SetNamedGraphicsSetting<3>);
  table.Register(op(1239), SetNamedGraphicsSetting<4>);
  table.Register(op(154), SetNamedGraphicsSetting<5>);
  table.Register(op(288), SetNamedGraphicsSetting<6>);
  table.Register(op(277), SetNamedGraphicsSetting<7>);
  table.Register(op(335), SetNamedGraphicsSetting<8>);
  table.Register(op(518), SetNamedGraphicsSetting<9>);
  table.Register(op(1012), SetNamedGraphicsSetting<10>);
  table.Register(op(509), SetNamedGraphicsSetting<11>);
  table.Register(op(111), SetNamedGraphicsSetting<12>);
  table.Register(op(1110), SetNamedGraphicsSetting<13>);
  table.Register(op(1258), SetNamedGraphicsSetting<14>);
  table.Register(op(503), SetNamedGraphicsSetting<15>);
  table.Register(op(378), SetNamedGraphicsSetting<16>);
  table.Register(op(146), SetNamedGraphicsSetting<17>);
  table.Register(op(1305), SetNamedGraphicsSetting<18>);
  table.Register(op(147), SetNamedGraphicsSetting<19>);
  // Shares index 19 with opcode 147; 225 and 816 likewise both ask for its availability.
  table.Register(op(857), SetNamedGraphicsSetting<19>);
  table.Register(op(757), SetNamedGraphicsSetting<20>);
  table.Register(op(1330), SetNamedGraphicsSetting<21>);
  table.Register(op(269), SetNamedGraphicsSetting<22>);
  table.Register(op(321), SetNamedGraphicsSetting<23>);
  table.Register(op(539), SetNamedGraphicsSetting<24>);
  table.Register(op(564), SetNamedGraphicsSetting<25>);
  table.Register(op(1294), SetNamedGraphicsSetting<26>);
  table.Register(op(788), SetNamedGraphicsSetting<27>);
  // Indexes above 28 have no setter by name here; opcode 1277 reaches them with the index on the
  // stack.
  table.Register(op(1168), SetNamedGraphicsSetting<28>);
  // Availability by name.
  table.Register(op(778), IsNamedGraphicsSettingAvailable<0>);
  table.Register(op(1302), IsNamedGraphicsSettingAvailable<1>);
  table.Register(op(817), IsNamedGraphicsSettingAvailable<2>);
  table.Register(op(1264), IsNamedGraphicsSettingAvailable<3>);
  table.Register(op(695), IsNamedGraphicsSettingAvailable<4>);
  // The list skips 5, 6, 8, 16, 17 and 22 to 26. Scripts can ask for those through opcode 719.
  table.Register(op(280), IsNamedGraphicsSettingAvailable<7>);
  table.Register(op(278), IsNamedGraphicsSettingAvailable<9>);
  table.Register(op(234), IsNamedGraphicsSettingAvailable<10>);
  table.Register(op(715), IsNamedGraphicsSettingAvailable<11>);
  table.Register(op(883), IsNamedGraphicsSettingAvailable<12>);
  table.Register(op(559), IsNamedGraphicsSettingAvailable<13>);
  table.Register(op(155), IsNamedGraphicsSettingAvailable<14>);
  table.Register(op(81), IsNamedGraphicsSettingAvailable<15>);
  table.Register(op(1539), IsNamedGraphicsSettingAvailable<18>);
  table.Register(op(225), IsNamedGraphicsSettingAvailable<19>);
  table.Register(op(816), IsNamedGraphicsSettingAvailable<19>);
  table.Register(op(1101), IsNamedGraphicsSettingAvailable<20>);
  table.Register(op(2), IsNamedGraphicsSettingAvailable<21>);
  table.Register(op(1115), IsNamedGraphicsSettingAvailable<27>);
  table.Register(op(744), IsNamedGraphicsSettingAvailable<28>);
  table.Register(op(138), SetDiskCacheSizeSetting);
  table.Register(op(270), GetCacheUpdatePercent);
  table.Register(op(450), SetDefaultWindowMode);
  table.Register(op(1052), SetWindowMode);
  table.Register(op(1032), GetFullScreenDisplayModeIndex);
  table.Register(op(1103), GetDisplayModeSize);
  table.Register(op(1008), GetDisplayModeCount);
  table.Register(op(260), SetFullScreenSize);
  table.Register(op(1188), IsMainWindowFocused);
  table.Register(op(1087), SetCameraFieldOfView);
  table.Register(op(252), StartGpuBenchmark);
}

}  // namespace hlx
