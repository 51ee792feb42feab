// GraphicsSettings: every player option of the client (rendering quality,
// window and frame-rate caps, scales, input and interface options, volumes,
// diagnostics) as Setting objects, their loading from the "Config" settings
// node, their saving at destruction and the auto-setup from GPU benchmark results.
// Each setting is declared once, in GraphicsSettingList.inc; the objects, the
// script index, the load and the save are made from that list.
//
// Ownership: owns its settings (destroyed in reverse member order) and its
// SettingsStore for "Config". The host (renderer, window, diagnostics) and the
// feature set are not owned and must outlive this object. The settings index
// table maps the 34 script-visible indices to settings.
//
// Values arrive when the store has loaded (OnConfigLoaded runs as its ready
// callback, on the main thread). A GraphicsSettings destroyed before that
// writes nothing, so defaults never replace stored values. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "core/buffer/ByteBuffer.h"
#include "settings/GraphicsHost.h"
#include "settings/Setting.h"
#include "settings/SettingsStore.h"

namespace hlx {

// The settings by name in code, in the order of GraphicsSettingList.inc.
enum class GraphicsSettingId : int {
#define HLX_GRAPHICS_SETTING(id, ...) id,
#include "settings/GraphicsSettingList.inc"
#undef HLX_GRAPHICS_SETTING
  Count
};

class GraphicsSettings {
 public:
  static constexpr const char* kConfigTable = "Config";
  static constexpr const char* kVersionKey = "Version";
  static constexpr const char* kFullScreenWidthKey = "FullScreenWidth";
  static constexpr const char* kFullScreenHeightKey = "FullScreenHeight";
  static constexpr int kVersion = 8;
  static constexpr int kIndexCount = 34;
  static constexpr int kResetKey = 115;  // SDL key code of S
  static constexpr int kSettingCount = static_cast<int>(GraphicsSettingId::Count);
  static constexpr int kDrawDistanceDefault = 1;

  // Answers whether an SDL key is held down now (the input sink's table).
  using HeldKeyQuery = std::function<bool(int sdlKey)>;

  GraphicsSettings(const std::string& gameFolder, GraphicsHost& host, RenderFeatureSet& features,
                   bool resetRequested, HeldKeyQuery heldKey = nullptr);
  ~GraphicsSettings();
  GraphicsSettings(const GraphicsSettings&) = delete;
  GraphicsSettings& operator=(const GraphicsSettings&) = delete;

  Setting& Get(GraphicsSettingId id) { return *settings[static_cast<int>(id)]; }
  const Setting& Get(GraphicsSettingId id) const { return *settings[static_cast<int>(id)]; }
  int Value(GraphicsSettingId id) const { return Get(id).GetValue(); }
  Setting* GetSetting(int index) { return index >= 0 && index < kIndexCount ? indexTable[index] : nullptr; }
  bool IsAdjustable(int index, GraphicsHost* renderer);
  // Assigns a value as scripts and options do (no force).
  void Set(GraphicsSettingId id, int value) { Get(id).SetValue(value, &host, &features); }
  // The same for a setting reached by its script index (0..33); others are ignored.
  void SetIndexed(int index, int value, bool force = false) {
    if (Setting* s = GetSetting(index)) s->SetValue(value, &host, &features, force);
  }
  bool IsAdjustable(int index) { return IsAdjustable(index, &host); }
  void SetForced(GraphicsSettingId id, int value) { Get(id).SetValue(value, &host, &features, true); }

  void OnConfigLoaded(GraphicsHost* renderer, RenderFeatureSet* features);
  void Save();
  void RunAutoSetup(const BenchmarkResults& results, GraphicsHost* renderer, RenderFeatureSet* features);
  bool Loaded() const { return loaded; }
  // The 58-byte block that reports the current settings to the server: the
  // buffer is replaced by one of kLoginBlockSize bytes, left positioned
  // at its end.
  void WriteLoginBlock(ByteBuffer& out) const;
  static constexpr int kLoginBlockSize = 58;

  // The change guard of "GroundBlending": answers whether it may change now.
  void SetGroundBlendingGuard(std::function<bool(int)> guard);
  int FullScreenWidth() const;
  int FullScreenHeight() const;
  void SetFullScreenSize(int width, int height);
  SettingsStore& Store() { return store; }

  // When the client last entered the game (milliseconds of the client's
  // clock; -1 before the first time), written on entering the game.
  int64_t enteredGameMs = -1;

 private:
  void Build();
  void Assign(GraphicsSettingId id, int v);
  void StoredOr(GraphicsSettingId id, int fallback);

  GraphicsHost& host;
  RenderFeatureSet& features;
  std::array<std::unique_ptr<Setting>, kSettingCount> settings;
  std::array<Setting*, kIndexCount> indexTable{};
  SettingsStore store;
  bool resetRequested;
  HeldKeyQuery heldKey;
  bool loaded = false;  // the load has run; only then does Save write
  bool saved = false;
};

}  // namespace hlx
