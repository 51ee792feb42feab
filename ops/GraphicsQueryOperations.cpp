// Graphics setting queries and presets: the numbered settings read and
// tested without change, the five presets, and the few settings without a
// number (auto setup, flickering effects, disk cache size, window mode).
#include <cstdint>

#include "ops/ClientStateOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"
#include "settings/GraphicsSettings.h"

namespace hlx {
namespace {

using Id = GraphicsSettingId;

// Scripts see "VSync" one above the setting's value.
constexpr int32_t kGraphicsVSyncIndex = 28;
// The check ops push these two codes, and both are non-zero, so a script has to compare with 1 and
// can't take the answer as a plain true or false.
constexpr int32_t kGraphicsAccepted = 1;
constexpr int32_t kGraphicsRefused = 3;

// Looks the settings up again on each call and keeps no pointer here. A missing graphics callback
// and a callback that returns null both come back as nullptr, so callers need just one test.
GraphicsSettings* BoundGraphics() {
  const ClientStateHosts& hosts = BoundClientStateHosts();
  return hosts.graphics ? hosts.graphics() : nullptr;
}

// Run at the end of the preset, preset clearing and flickering effects ops, even when no settings
// are bound. Without a graphics host it does nothing.
void ClearGraphicsReportFlag() {
  if (GraphicsQueryHost* host = BoundClientStateHosts().graphicsHost) host->ClearReportFlag();
}

// Shared by the general getter and the fixed-index getters. It answers 0 for unbound settings, an
// index out of range or an index with no setting, so a script can't tell those cases from a stored
// 0.
int32_t GraphicsSettingValue(int32_t index) {
  GraphicsSettings* graphics = BoundGraphics();
  // The unsigned casts fold both range tests into one: an index of -1 becomes 4294967295 and fails
  // the comparison just as a too large index does.
  if (graphics == nullptr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(GraphicsSettings::kIndexCount)) {
    return 0;
  }
  const Setting* setting = graphics->GetSetting(index);
  if (setting == nullptr) return 0;
  // VSync is shifted up by one on the way out, so a stored 0 reads as 1 and a stored 1 reads as 2.
  // CheckGraphicsValue undoes the same shift, and the two must be changed together.
  return index == kGraphicsVSyncIndex ? setting->GetValue() + 1 : setting->GetValue();
}

// Tests a value in the form scripts use and stores nothing. Where GraphicsSettingValue falls back
// to 0, this answers refused, so a script isn't told that a value fits a setting that can't be
// reached.
int32_t CheckGraphicsValue(int32_t index, int32_t value) {
  GraphicsSettings* graphics = BoundGraphics();
  if (graphics == nullptr || static_cast<uint32_t>(index) >= static_cast<uint32_t>(GraphicsSettings::kIndexCount)) {
    return kGraphicsRefused;
  }
  const Setting* setting = graphics->GetSetting(index);
  if (setting == nullptr) return kGraphicsRefused;
  // Turns the script's VSync number back into the stored one before the test: a script asking
  // about 2 has 1 tested. Other indexes are tested as given.
  const int32_t tested = index == kGraphicsVSyncIndex ? value - 1 : value;
  return setting->IsValid(tested) ? kGraphicsAccepted : kGraphicsRefused;
}

// Takes the index from the stack and leaves the value in its place. The pop is the argument of the
// inner call, so it is done before the push.
ScriptStatus GetGraphicsSetting(ScriptContext&, ScriptState& state) {
  state.PushInt(GraphicsSettingValue(state.PopInt()));
  return ScriptStatus::Continue;
}

// The index is on top of the stack, so scripts push the value first and the index second. Swapping
// these two pops would test the index as a value.
ScriptStatus CheckGraphicsSettingValue(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  const int32_t value = state.PopInt();
  state.PushInt(CheckGraphicsValue(index, value));
  return ScriptStatus::Continue;
}

// Tests the range alone and doesn't look at the bound settings. An index that passes can still
// read as 0 in GetGraphicsSetting when there is no setting behind it or nothing is bound.
ScriptStatus IsGraphicsSettingIndex(ScriptContext&, ScriptState& state) {
  const int32_t index = state.PopInt();
  state.PushInt(static_cast<uint32_t>(index) < static_cast<uint32_t>(GraphicsSettings::kIndexCount) ? 1 : 0);
  return ScriptStatus::Continue;
}

// The index is part of the opcode, so nothing is popped. The read goes through
// GraphicsSettingValue like the general getter, which keeps the VSync shift the same on both
// routes.
template <int32_t Index>
ScriptStatus GetFixedGraphicsSetting(ScriptContext&, ScriptState& state) {
  state.PushInt(GraphicsSettingValue(Index));
  return ScriptStatus::Continue;
}

// Pops only the value to test, unlike CheckGraphicsSettingValue, which also expects an index on
// the stack.
template <int32_t Index>
ScriptStatus CheckFixedGraphicsSettingValue(ScriptContext&, ScriptState& state) {
  state.PushInt(CheckGraphicsValue(Index, state.PopInt()));
  return ScriptStatus::Continue;
}

// One setting with its level for each of the five presets. Presets count from 1 and the array from
// 0, so preset 3 reads levels[2].
struct GraphicsPresetRow {
  Id id;
  int32_t levels[5];
};

// In the order the presets apply them.
constexpr GraphicsPresetRow kGraphicsPresetRows[] = {
    {Id::AntialiasingMode, {0, 0, 1, 2, 2}},   {Id::AntialiasingQuality, {0, 0, 0, 1, 2}},
    {Id::Bloom, {0, 0, 1, 2, 3}},              {Id::DOF, {0, 0, 0, 1, 1}},
    {Id::DrawDistance, {0, 0, 1, 2, 3}},       {Id::LightingQuality, {0, 0, 1, 2, 3}},
    {Id::Shadows, {0, 1, 1, 1, 1}},            {Id::ShadowQuality, {0, 0, 1, 2, 3}},
    {Id::Texturing, {0, 1, 1, 1, 1}},          {Id::Reflections, {0, 0, 1, 2, 3}},
    {Id::AmbientOcclusion, {0, 0, 0, 0, 2}},   {Id::AnisotropicFiltering, {0, 0, 1, 2, 3}},
    {Id::VolumetricLighting, {0, 0, 0, 0, 3}}, {Id::GroundDecor, {0, 1, 1, 1, 1}},
    {Id::GroundBlending, {1, 1, 1, 1, 1}},     {Id::AutoSetup, {1, 2, 3, 4, 5}},
    {Id::SmoothClipFade, {0, 0, 1, 1, 1}},     {Id::CanopyCutout, {0, 0, 1, 1, 1}},
    {Id::EntityHighlights, {0, 1, 1, 1, 1}},
};

// Preset must be 1 to 5, since it indexes levels directly. Preset 3, for example, walks the rows
// from antialiasing mode 1 and quality 0 down to entity highlights 1, and its AutoSetup row stores
// 3. That row holds the preset's own number, so a later read of AutoSetup tells which preset was
// applied last.
template <int32_t Preset>
ScriptStatus ApplyGraphicsPreset(ScriptContext&, ScriptState&) {
  GraphicsSettings* graphics = BoundGraphics();
  if (graphics != nullptr) {
    // The guarded set path: clamp, skip an unchanged value, ask the
    // validator, store, apply and notify.
    for (const GraphicsPresetRow& row : kGraphicsPresetRows) {
      // The fifth preset sets volumetric lighting after the auto setup.
      if (Preset == 5 && row.id == Id::VolumetricLighting) continue;
      graphics->Set(row.id, row.levels[Preset - 1]);
      // The 3 repeats the last level in the VolumetricLighting row, which preset 5 skips. To
      // change that level for preset 5, change it here, as the table entry isn't used for it.
      if (Preset == 5 && row.id == Id::AutoSetup) graphics->Set(Id::VolumetricLighting, 3);
    }
  }
  // Stands outside the null test, so the flag is cleared even when there were no settings to
  // apply.
  ClearGraphicsReportFlag();
  return ScriptStatus::Continue;
}

// Sets AutoSetup to 0, a number none of the presets use, and leaves the levels a preset wrote as
// they are.
ScriptStatus ClearGraphicsPreset(ScriptContext&, ScriptState&) {
  if (GraphicsSettings* graphics = BoundGraphics()) graphics->Set(Id::AutoSetup, 0);
  ClearGraphicsReportFlag();
  return ScriptStatus::Continue;
}

// Reads by id and not by number, so neither the index range test nor the VSync shift of
// GraphicsSettingValue applies. Unbound settings read as 0.
template <Id Setting>
ScriptStatus GetNamedGraphicsSetting(ScriptContext&, ScriptState& state) {
  GraphicsSettings* graphics = BoundGraphics();
  state.PushInt(graphics != nullptr ? graphics->Value(Setting) : 0);
  return ScriptStatus::Continue;
}

// Full screen, as the host reports it, wins over the stored window mode and reads as 3. Without a
// host the stored mode is used, and without settings the answer is 0.
ScriptStatus GetWindowModeSetting(ScriptContext&, ScriptState& state) {
  GraphicsQueryHost* host = BoundClientStateHosts().graphicsHost;
  GraphicsSettings* graphics = BoundGraphics();
  if (host != nullptr && host->IsFullScreen()) {
    state.PushInt(3);
  } else {
    state.PushInt(graphics != nullptr ? graphics->Value(Id::WindowMode) : 0);
  }
  return ScriptStatus::Continue;
}

ScriptStatus SetFlickeringEffectsSetting(ScriptContext&, ScriptState& state) {
  // Popped before the settings are looked up, so the script's stack is left the same whether or
  // not settings are bound.
  const int32_t value = state.PopInt();
  if (GraphicsSettings* graphics = BoundGraphics()) graphics->Set(Id::FlickeringEffects, value);
  ClearGraphicsReportFlag();
  return ScriptStatus::Continue;
}

}  // namespace

// Ties the opcodes to the handlers above. The template numbers in the fixed-index part are passed
// to GetSetting as they stand, so they must follow the numbering of GraphicsSettings; a wrong
// number would quietly read another setting.
void RegisterGraphicsQueryOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetGraphicsSetting, GetGraphicsSetting);
  table.Register(ScriptOp::CheckGraphicsSettingValue, CheckGraphicsSettingValue);
  table.Register(ScriptOp::IsGraphicsSettingIndex, IsGraphicsSettingIndex);
  table.Register(ScriptOp::ApplyGraphicsPreset1, ApplyGraphicsPreset<1>);
  table.Register(ScriptOp::ApplyGraphicsPreset2, ApplyGraphicsPreset<2>);
  table.Register(ScriptOp::ApplyGraphicsPreset3, ApplyGraphicsPreset<3>);
  table.Register(ScriptOp::ApplyGraphicsPreset4, ApplyGraphicsPreset<4>);
  table.Register(ScriptOp::ApplyGraphicsPreset5, ApplyGraphicsPreset<5>);
  table.Register(ScriptOp::ClearGraphicsPreset, ClearGraphicsPreset);
  table.Register(ScriptOp::GetWindowModeSetting, GetWindowModeSetting);
  // A second opcode for the same handler, so both give the same answer.
  table.Register(ScriptOp::GetWindowModeSettingAt1158, GetWindowModeSetting);
  table.Register(ScriptOp::GetAutoSetupSetting, GetNamedGraphicsSetting<Id::AutoSetup>);
  table.Register(ScriptOp::GetDiskCacheSizeSetting, GetNamedGraphicsSetting<Id::DiskCacheSize>);
  table.Register(ScriptOp::SetFlickeringEffectsSetting, SetFlickeringEffectsSetting);
  table.Register(ScriptOp::GetFlickeringEffectsSetting, GetNamedGraphicsSetting<Id::FlickeringEffects>);
  // Fixed-index getters and value checks.
  table.Register(ScriptOp::GetAmbientOcclusionSetting, GetFixedGraphicsSetting<0>);
  table.Register(ScriptOp::CheckAmbientOcclusionSettingValue, CheckFixedGraphicsSettingValue<0>);
  table.Register(ScriptOp::GetAnisotropicFilteringSetting, GetFixedGraphicsSetting<1>);
  table.Register(ScriptOp::CheckAnisotropicFilteringSettingValue, CheckFixedGraphicsSettingValue<1>);
  table.Register(ScriptOp::GetAntialiasingModeSetting, GetFixedGraphicsSetting<2>);
  table.Register(ScriptOp::CheckAntialiasingModeSettingValue, CheckFixedGraphicsSettingValue<2>);
  table.Register(ScriptOp::GetAntialiasingQualitySetting, GetFixedGraphicsSetting<3>);
  table.Register(ScriptOp::CheckAntialiasingQualitySettingValue, CheckFixedGraphicsSettingValue<3>);
  table.Register(ScriptOp::GetBloomSetting, GetFixedGraphicsSetting<4>);
  table.Register(ScriptOp::CheckBloomSettingValue, CheckFixedGraphicsSettingValue<4>);
  // Brightness has a getter but no fixed check, as do custom cursors, draw distance, remove roof
  // and the volumes. Scripts can test such a value through CheckGraphicsSettingValue with the
  // index on the stack.
  table.Register(ScriptOp::GetBrightnessSetting, GetFixedGraphicsSetting<5>);
  table.Register(ScriptOp::GetCustomCursorsSetting, GetFixedGraphicsSetting<6>);
  table.Register(ScriptOp::GetDepthOfFieldSetting, GetFixedGraphicsSetting<7>);
  table.Register(ScriptOp::CheckDepthOfFieldSettingValue, CheckFixedGraphicsSettingValue<7>);
  table.Register(ScriptOp::GetDrawDistanceSetting, GetFixedGraphicsSetting<8>);
  table.Register(ScriptOp::GetGroundBlendingSetting, GetFixedGraphicsSetting<9>);
  table.Register(ScriptOp::CheckGroundBlendingSettingValue, CheckFixedGraphicsSettingValue<9>);
  table.Register(ScriptOp::GetGroundDecorSetting, GetFixedGraphicsSetting<10>);
  table.Register(ScriptOp::CheckGroundDecorSettingValue, CheckFixedGraphicsSettingValue<10>);
  table.Register(ScriptOp::GetInterfaceScaleSetting, GetFixedGraphicsSetting<11>);
  table.Register(ScriptOp::CheckInterfaceScaleSettingValue, CheckFixedGraphicsSettingValue<11>);
  table.Register(ScriptOp::GetLightingQualitySetting, GetFixedGraphicsSetting<12>);
  table.Register(ScriptOp::CheckLightingQualitySettingValue, CheckFixedGraphicsSettingValue<12>);
  table.Register(ScriptOp::GetMaxForegroundFpsSetting, GetFixedGraphicsSetting<13>);
  table.Register(ScriptOp::CheckMaxForegroundFpsSettingValue, CheckFixedGraphicsSettingValue<13>);
  table.Register(ScriptOp::GetMaxBackgroundFpsSetting, GetFixedGraphicsSetting<14>);
  table.Register(ScriptOp::CheckMaxBackgroundFpsSettingValue, CheckFixedGraphicsSettingValue<14>);
  table.Register(ScriptOp::GetReflectionsSetting, GetFixedGraphicsSetting<15>);
  table.Register(ScriptOp::CheckReflectionsSettingValue, CheckFixedGraphicsSettingValue<15>);
  table.Register(ScriptOp::GetRemoveRoofSetting, GetFixedGraphicsSetting<16>);
  // The numbering steps from 16 to 18 here: index 17 has no fixed opcode, so don't renumber the
  // lines that follow to close the gap.
  table.Register(ScriptOp::GetGameRenderScaleSetting, GetFixedGraphicsSetting<18>);
  table.Register(ScriptOp::CheckGameRenderScaleSettingValue, CheckFixedGraphicsSettingValue<18>);
  table.Register(ScriptOp::GetShadowsSetting, GetFixedGraphicsSetting<19>);
  // Reads index 19 just as GetShadowsSetting does, so the two opcodes must be changed together.
  table.Register(ScriptOp::Opcode665, GetFixedGraphicsSetting<19>);
  table.Register(ScriptOp::CheckShadowsSettingValue, CheckFixedGraphicsSettingValue<19>);
  table.Register(ScriptOp::Opcode521, CheckFixedGraphicsSettingValue<19>);
  table.Register(ScriptOp::GetShadowQualitySetting, GetFixedGraphicsSetting<20>);
  table.Register(ScriptOp::CheckShadowQualitySettingValue, CheckFixedGraphicsSettingValue<20>);
  table.Register(ScriptOp::GetTexturingSetting, GetFixedGraphicsSetting<21>);
  table.Register(ScriptOp::CheckTexturingSettingValue, CheckFixedGraphicsSettingValue<21>);
  table.Register(ScriptOp::GetVolumeMainEffectsSetting, GetFixedGraphicsSetting<22>);
  table.Register(ScriptOp::GetVolumeMainMusicSetting, GetFixedGraphicsSetting<23>);
  table.Register(ScriptOp::GetVolumeBackgroundEffectsSetting, GetFixedGraphicsSetting<24>);
  table.Register(ScriptOp::GetVolumeSpeechSetting, GetFixedGraphicsSetting<25>);
  table.Register(ScriptOp::GetVolumeLoginMusicSetting, GetFixedGraphicsSetting<26>);
  table.Register(ScriptOp::GetVolumetricLightingSetting, GetFixedGraphicsSetting<27>);
  table.Register(ScriptOp::CheckVolumetricLightingSettingValue, CheckFixedGraphicsSettingValue<27>);
  // Index 28 is kGraphicsVSyncIndex, so this getter and the check after it work with the shifted
  // value.
  table.Register(ScriptOp::GetVSyncSetting, GetFixedGraphicsSetting<28>);
  table.Register(ScriptOp::CheckVSyncSettingValue, CheckFixedGraphicsSettingValue<28>);
}

}  // namespace hlx
