#include "settings/GraphicsSettings.h"

#include <algorithm>
#include <initializer_list>

namespace hlx {

namespace {

using Id = GraphicsSettingId;

// Render feature numbers the settings switch.
constexpr int kFeatureTexturing = 25;
constexpr int kFeatureShadows = 28;
constexpr int kFeatureShadowDepth = 34;
constexpr int kFeatureShadowQualityBase = 30;  // 30 to 33, one per quality
constexpr int kFeatureFlickering = 36;
constexpr int kFeatureReflectionWater = 38;
constexpr int kFeatureVolumetric = 44;
constexpr int kFeatureDetailTextures = 59;
constexpr int kFeatureTextureExtra = 60;
constexpr int kFeaturePlanarReflection = 87;
constexpr int kFeaturePlanarSupported = 88;
constexpr int kFeatureAmbientOcclusion = 90;
constexpr int kFeatureSmoothClipFade = 95;
constexpr int kFeatureCanopyCutout = 96;
constexpr int kLightingBase = 48;
constexpr int kLightingFeatures[] = {22, 42, 43, 24, 52};
constexpr int kLightingHigh = 89;
constexpr int kReflectionAlways = 81;
constexpr int kReflectionProbes = 83;

constexpr int kBloomParameters[3][5] = {{3, 1, 0, 0, 2}, {4, 2, 1, 0, 3}, {5, 3, 2, -1, 3}};
constexpr int kVolumetricSamples[4] = {8, 16, 32, 64};
constexpr uint64_t kTexturingHighMemoryMb = 1512;

int Score(const BenchmarkResults& results, std::initializer_list<int> ids) {
  int sum = 0;
  for (const BenchmarkResult& result : results) {
    for (int id : ids) {
      if (result.testId == id) sum += result.score;
    }
  }
  return sum;
}

// A threshold ladder: the first step whose limit the score exceeds.
int Ladder(int score, std::initializer_list<std::pair<int, int>> steps, int otherwise) {
  for (const auto& [limit, result] : steps) {
    if (score > limit) return result;
  }
  return otherwise;
}

int RuleAntialiasingMode(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{250, 2}, {100, 1}}, 0);
}
int RuleAntialiasingQuality(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{2000, 3}, {800, 2}, {450, 1}, {250, 0}, {220, 3}, {190, 2}, {150, 1}}, 0);
}
int RuleBloom(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{750, 3}, {200, 2}, {120, 1}}, 0);
}
int RuleDrawDistance(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261, 259, 260}), {{1000, 3}, {350, 2}, {220, 1}}, 0);
}
int RuleLighting(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 260}), {{650, 3}, {350, 2}, {150, 1}}, 0);
}
int RuleShadows(const BenchmarkResults& r, GraphicsHost*) { return Score(r, {256, 261, 259}) > 210 ? 1 : 0; }
int RuleShadowQuality(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261, 260}), {{1500, 3}, {600, 2}, {270, 1}}, 0);
}
int RuleTexturing(const BenchmarkResults& r, GraphicsHost* host) {
  int s = Score(r, {261, 260});
  if (s <= 99) return 0;
  const DeviceCapabilities& caps = host->Capabilities();
  uint64_t memoryMb = caps.videoMemoryBytes >> 20;
  return caps.performanceTier > 0 && s >= 350 && memoryMb >= kTexturingHighMemoryMb ? 2 : 1;
}
int RuleReflections(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{650, 3}, {400, 2}, {110, 1}}, 0);
}
int RuleAmbientOcclusion(const BenchmarkResults& r, GraphicsHost*) {
  return Score(r, {256, 261, 259, 260}) > 2000 ? 2 : 0;
}
int RuleAnisotropic(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{1000, 3}, {650, 2}, {300, 1}}, 0);
}
int RuleVolumetric(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261, 259, 260}), {{2000, 4}, {1000, 3}, {800, 2}, {500, 1}}, 0);
}
int RuleSmoothClipFade(const BenchmarkResults& r, GraphicsHost*) { return Score(r, {256, 260}) > 139 ? 1 : 0; }
int RuleCanopyCutout(const BenchmarkResults& r, GraphicsHost*) { return Score(r, {256, 259, 260}) > 259 ? 1 : 0; }
int RuleEntityHighlights(const BenchmarkResults& r, GraphicsHost*) {
  for (const BenchmarkResult& result : r) {
    if (result.testId == 256 && result.score > 49) return 1;
  }
  return 0;
}
int RuleDof(const BenchmarkResults& r, GraphicsHost*) { return Score(r, {256, 261, 0}) > 250 ? 1 : 0; }
int RuleOne(const BenchmarkResults&, GraphicsHost*) { return 1; }
int RuleZero(const BenchmarkResults&, GraphicsHost*) { return 0; }
int RuleForegroundFps(const BenchmarkResults&, GraphicsHost*) { return 70; }
int RuleBackgroundFps(const BenchmarkResults&, GraphicsHost*) { return 15; }

class GraphicsSetting;
using ApplyFn = void (*)(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int old);
using RuleFn = int (*)(const BenchmarkResults&, GraphicsHost*);

enum class Adjustable { ByRange, Always, AmbientOcclusionPass };

// One graphics setting: the shared Setting code plus its own apply action,
// auto-setup rule, change guard and, for the window mode, the full-screen size.
class GraphicsSetting : public Setting {
 public:
  GraphicsSetting(SettingsStore* store, const char* name, int low, int high, int def, ApplyFn applyFn = nullptr,
                  RuleFn ruleFn = nullptr)
      : Setting(store, name, low, high, def), apply(applyFn), rule(ruleFn) {}

  bool IsAdjustable(GraphicsHost* renderer) const override {
    if (adjustable == Adjustable::Always) return true;
    if (adjustable == Adjustable::AmbientOcclusionPass) return renderer && renderer->HasAmbientOcclusionPass();
    return Setting::IsAdjustable(renderer);
  }
  void Apply(GraphicsHost* renderer, RenderFeatureSet* features, int old) override {
    if (apply && renderer && features) apply(*this, *renderer, *features, old);
  }
  int AutoSetup(const BenchmarkResults& results, GraphicsHost* renderer, RenderFeatureSet* features) override {
    if (rule) SetValue(rule(results, renderer), renderer, features);
    return value;
  }
  bool CanChange(int v) override { return guard ? guard(v) : true; }
  void OnSave() override {
    if (!fullScreen || !store) return;
    store->SetInt(GraphicsSettings::kFullScreenWidthKey, fullScreenWidth);
    store->SetInt(GraphicsSettings::kFullScreenHeightKey, fullScreenHeight);
  }
  void OnLoad(GraphicsHost*, RenderFeatureSet*) override {
    if (!fullScreen || !store) return;
    int32_t v;
    if (store->GetInt(v, GraphicsSettings::kFullScreenWidthKey)) fullScreenWidth = v;
    if (store->GetInt(v, GraphicsSettings::kFullScreenHeightKey)) fullScreenHeight = v;
  }
  // Re-applies as if assigned its own value (partners call this).
  void Reapply(GraphicsHost* renderer, RenderFeatureSet* features) {
    Apply(renderer, features, value);
    if (onChange) onChange(value, value);
  }

  ApplyFn apply;
  RuleFn rule;
  Adjustable adjustable = Adjustable::ByRange;
  std::function<bool(int)> guard;
  bool fullScreen = false;  // the window mode keeps the full-screen size
  int fullScreenWidth = 0;
  int fullScreenHeight = 0;
};

GraphicsSetting& PartnerOf(GraphicsSetting& self) { return static_cast<GraphicsSetting&>(*self.Partner()); }

int SampleLimit(const DeviceCapabilities& caps) {
  return std::min(caps.maxColorTextureSamples, caps.maxDepthTextureSamples);
}

void ApplyAnisotropic(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  int v = self.GetValue();
  host.SetAnisotropy(v >= 1 && v <= 4 ? 1 << v : 1);
  host.ReapplySamplers();
}

void ApplyAntialiasingMode(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  switch (self.GetValue()) {
    case 0:
      host.SetPostAntialiasing(false);
      host.SetMultisampleCount(1);
      break;
    case 1:
      host.SetPostAntialiasing(true);
      host.SetMultisampleCount(1);
      break;
    case 2:
      host.SetPostAntialiasing(false);
      break;
    case 3:
      host.SetPostAntialiasing(true);
      break;
  }
  PartnerOf(self).Reapply(&host, &features);
}

void ApplyAntialiasingQuality(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  if (!self.Partner()) return;
  int mode = self.Partner()->GetValue();
  int quality = self.GetValue();
  if (mode == 1 || mode == 3) host.SetPostAntialiasingQuality(quality);
  if (mode == 2 || mode == 3) {
    int limit = SampleLimit(host.Capabilities());
    int samples = 0;
    if (quality == 0 || quality == 1) samples = 2;
    if (quality == 2) samples = std::min(4, limit);
    if (quality == 3) samples = std::min(8, limit);
    if (samples != 0 && !host.SetMultisampleCount(samples)) host.SetMultisampleCount(1);
  }
}

void ApplyBloom(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  int v = self.GetValue();
  host.SetBloom(v != 0);
  if (v >= 1 && v <= 3) host.SetBloomParameters(kBloomParameters[v - 1]);
}

void ApplyDof(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  host.SetDepthOfField(self.GetValue() == 1);
}

void ApplyFlickering(GraphicsSetting& self, GraphicsHost&, RenderFeatureSet& features, int) {
  features.Set(kFeatureFlickering, self.GetValue() == 0);
}

void ApplyGroundBlending(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  if (self.GetValue() == 0 && self.Partner()) self.Partner()->SetValue(0, &host, &features);
}

void ApplyLighting(GraphicsSetting& self, GraphicsHost&, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  features.Enable(kLightingBase);
  for (int feature : kLightingFeatures) {
    if (v == 0) {
      features.Clear(feature);
    } else {
      features.Enable(feature);
    }
  }
  if (v >= 2) {
    features.Enable(kLightingHigh);
  } else {
    features.Clear(kLightingHigh);
  }
}

void ApplyShadows(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  if (self.GetValue() != 0) {
    features.Enable(kFeatureShadows);
    PartnerOf(self).Reapply(&host, &features);
  } else {
    features.Clear(kFeatureShadows);
  }
}

void ApplyShadowQuality(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  if (features.IsSupported(kFeatureShadows) && host.ShadowPassLevel() != v) host.SetShadowPassLevel(v);
  features.Set(kFeatureShadowDepth, v >= 2 && host.Capabilities().hasDepthTexture);
  for (int i = 0; i < 4; ++i) features.Clear(kFeatureShadowQualityBase + i);
  if (v >= 0 && v <= 3) features.Enable(kFeatureShadowQualityBase + v);
}

void ApplyAmbientOcclusion(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  features.Set(kFeatureAmbientOcclusion, self.GetValue() != 0);
  host.SetAmbientOcclusionLevel(self.GetValue());
}

void ApplyTexturing(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  if (v == 1) {
    features.Enable(kFeatureTexturing);
    features.Enable(kFeatureDetailTextures);
  } else if (v == 2) {
    features.Enable(kFeatureTexturing);
    features.Clear(kFeatureDetailTextures);
  } else if (v == 0) {
    features.Clear(kFeatureTexturing);
    features.Enable(kFeatureDetailTextures);
  }
  const DeviceCapabilities& caps = host.Capabilities();
  int mode = v == 2 ? 2 : 1;
  int format = 32;
  if (mode == 1) format = caps.hasBlockCompression ? 2 : caps.hasBlockCompressionSecond ? 4 : 32;
  if (caps.hasSrgbTextures) format += 128;
  host.SetTexturing(v, mode, format);
  features.Clear(kFeatureTextureExtra);
  if (v != 0 && self.Partner()) self.Partner()->SetValue(1, &host, &features);
}

void ApplyReflections(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  bool planar = host.SupportsPlanarReflections();
  if (v == 0) {
    features.Clear(kFeaturePlanarReflection);
    features.Clear(kFeaturePlanarSupported);
    features.Clear(kFeatureReflectionWater);
    features.Enable(kReflectionAlways);
    features.Clear(kReflectionProbes);
  } else {
    if (v == 1) {
      features.Clear(kFeaturePlanarReflection);
    } else {
      features.Enable(kFeaturePlanarReflection);
    }
    features.Set(kFeaturePlanarSupported, planar);
    if (v == 3) {
      features.Enable(kFeatureReflectionWater);
    } else {
      features.Clear(kFeatureReflectionWater);
    }
    features.Enable(kReflectionAlways);
    features.Enable(kReflectionProbes);
  }
  host.SetFeaturePassLevel(kFeaturePlanarReflection, v >= 2 ? 1 : -1);
  host.SetFeaturePassLevel(kFeatureReflectionWater, v == 3 ? 1 : -1);
}

void ApplyVolumetric(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  features.Set(kFeatureVolumetric, v != 0);
  if (v < 1 || v > 4) return;
  host.SetVolumetricSamples(kVolumetricSamples[v - 1]);
  int level = v - 1;
  if (features.IsEnabled(kFeatureVolumetric) && features.IsSupported(kFeatureVolumetric) &&
      host.VolumetricPassLevel() != level) {
    host.SetVolumetricPassLevel(level);
  }
}

void ApplyWindowMode(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  int v = self.GetValue();
  if (v == 1 || v == 2) host.LeaveFullScreen();
}

void ApplyRenderScale(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  float scale = static_cast<float>(self.GetValue()) * 0.01f;
  if (scale != host.RenderScale()) host.SetRenderScale(scale);
}

void ApplyInterfaceScale(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  host.SetInterfaceScale(self.GetValue());
}
void ApplySmoothClipFade(GraphicsSetting& self, GraphicsHost&, RenderFeatureSet& features, int) {
  features.Set(kFeatureSmoothClipFade, self.GetValue() == 1);
}
void ApplyCanopyCutout(GraphicsSetting& self, GraphicsHost&, RenderFeatureSet& features, int) {
  features.Set(kFeatureCanopyCutout, self.GetValue() == 1);
}
void ApplyEntityHighlights(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  host.SetEntityHighlights(self.GetValue() == 1);
}
void ApplyDiagnostics(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  host.SetDiagnostics(self.GetValue() == 1);
}

GraphicsSetting& AsGraphics(Setting& setting) { return static_cast<GraphicsSetting&>(setting); }

}  // namespace

GraphicsSettings::GraphicsSettings(const std::string& gameFolder, GraphicsHost& graphicsHost,
                                   RenderFeatureSet& featureSet, bool reset, HeldKeyQuery heldKeyQuery)
    : host(graphicsHost), features(featureSet), resetRequested(reset), heldKey(std::move(heldKeyQuery)) {
  Build();
  GetSettingsNode(store, gameFolder, kConfigTable, [this](SettingsStore&) { OnConfigLoaded(&host, &features); });
}

GraphicsSettings::~GraphicsSettings() {
  Save();
  store.Destroy();
  for (int i = kSettingCount - 1; i >= 0; --i) settings[i].reset();
}

void GraphicsSettings::Build() {
  SettingsStore* s = &store;
  const DeviceCapabilities& caps = host.Capabilities();
  auto make = [&](Id id, const char* name, int low, int high, int def, ApplyFn apply = nullptr,
                  RuleFn rule = nullptr) -> GraphicsSetting& {
    auto setting = std::make_unique<GraphicsSetting>(s, name, low, high, def, apply, rule);
    GraphicsSetting& ref = *setting;
    settings[static_cast<int>(id)] = std::move(setting);
    return ref;
  };
  make(Id::AutoSetup, "AutoSetup", 0, 5, 0);
  GraphicsSetting& aniso = make(Id::AnisotropicFiltering, "AnisotropicFiltering", 0, 4, 0, ApplyAnisotropic, RuleAnisotropic);
  if (!caps.hasAnisotropicFiltering) aniso.SetMaximum(0);
  GraphicsSetting& aaMode = make(Id::AntialiasingMode, "AntialiasingMode", 0, 3, 0, ApplyAntialiasingMode, RuleAntialiasingMode);
  if (caps.featureLevel <= 2) {
    aaMode.SetMaximum(0);
  } else if (SampleLimit(caps) < 2 || !caps.hasTextureMultisample) {
    aaMode.SetMaximum(1);
  }
  GraphicsSetting& aaQuality = make(Id::AntialiasingQuality, "AntialiasingQuality", 0, 3, 1, ApplyAntialiasingQuality, RuleAntialiasingQuality);
  aaMode.SetPartner(&aaQuality);
  aaQuality.SetPartner(&aaMode);
  GraphicsSetting& bloom = make(Id::Bloom, "Bloom", 0, 3, 1, ApplyBloom, RuleBloom);
  if ((caps.bloomFormatFlags & 7) == 0 || caps.performanceTier <= 0) bloom.SetMaximum(0);
  make(Id::Brightness, "Brightness", 0, 4, 2);
  GraphicsSetting& dof = make(Id::DOF, "DOF", 0, 1, 0, ApplyDof, RuleDof);
  dof.SetDefaultIsMaximum();
  if (caps.performanceTier <= 0) dof.SetMaximum(0);
  make(Id::DrawDistance, "DrawDistance", 0, 3, kDrawDistanceDefault, nullptr, RuleDrawDistance);
  make(Id::FlickeringEffects, "FlickeringEffects", 0, 1, 1, ApplyFlickering);
  GraphicsSetting& blending = make(Id::GroundBlending, "GroundBlending", 0, 1, 1, ApplyGroundBlending, RuleOne);
  make(Id::GroundDecor, "GroundDecor", 0, 1, 1);
  GraphicsSetting& lighting = make(Id::LightingQuality, "LightingQuality", 0, 3, 1, ApplyLighting, RuleLighting);
  if (caps.featureLevel <= 2 || !caps.lightingCapable) lighting.SetMaximum(0);
  GraphicsSetting& shadows = make(Id::Shadows, "Shadows", 0, 1, 0, ApplyShadows, RuleShadows);
  shadows.SetDefaultIsMaximum();
  if (!host.SupportsShadows()) shadows.SetMaximum(0);
  GraphicsSetting& shadowQuality = make(Id::ShadowQuality, "ShadowQuality", 0, 3, 1, ApplyShadowQuality, RuleShadowQuality);
  shadows.SetPartner(&shadowQuality);
  GraphicsSetting& ao = make(Id::AmbientOcclusion, "AmbientOcclusion", 0, 2, 0, ApplyAmbientOcclusion, RuleAmbientOcclusion);
  ao.adjustable = Adjustable::AmbientOcclusionPass;
  if (!host.SupportsAmbientOcclusion()) {
    ao.SetMaximum(0);
  } else {
    ao.SetMaximum(caps.maxTexelOffset > 3 && caps.gpuVendor != 5 && caps.hasTextureBarrier ? 2 : 1);
  }
  GraphicsSetting& texturing = make(Id::Texturing, "Texturing", 0, 2, 0, ApplyTexturing, RuleTexturing);
  texturing.SetDefaultIsMaximum();
  texturing.SetMaximum(caps.featureLevel != 2 ? 1 : 0);
  texturing.SetPartner(&blending);
  blending.SetPartner(&texturing);
  GraphicsSetting& reflections = make(Id::Reflections, "Reflections", 0, 3, 1, ApplyReflections, RuleReflections);
  if (!host.SupportsReflections()) reflections.SetMaximum(2);
  if (caps.featureLevel <= 2) reflections.SetMaximum(0);
  GraphicsSetting& vsync = make(Id::VSync, "VSync", 0, 0, 0, nullptr, RuleZero);
  if (caps.hasSwapControl) vsync.SetRange(caps.hasSwapControlTear ? -1 : 0, 3);
  GraphicsSetting& volumetric = make(Id::VolumetricLighting, "VolumetricLighting", 0, 4, 0, ApplyVolumetric, RuleVolumetric);
  if (!host.SupportsVolumetricLighting()) volumetric.SetMaximum(0);
  GraphicsSetting& window = make(Id::WindowMode, "WindowMode", 1, 3, 2, ApplyWindowMode);
  window.adjustable = Adjustable::Always;
  window.fullScreen = true;
  make(Id::MaxForegroundFps, "MaxForegroundFps", 5, 300, 70, nullptr, RuleForegroundFps);
  make(Id::MaxBackgroundFps, "MaxBackgroundFps", 5, 300, 15, nullptr, RuleBackgroundFps);
  make(Id::GameRenderScale, "GameRenderScale", 30, 200, 100, ApplyRenderScale);
  make(Id::InterfaceScale, "InterfaceScale", 100, 400, 100, ApplyInterfaceScale);
  GraphicsSetting& clipFade = make(Id::SmoothClipFade, "SmoothClipFade", 0, 1, 0, ApplySmoothClipFade, RuleSmoothClipFade);
  clipFade.SetDefaultIsMaximum();
  if (caps.featureLevel == 2 || caps.performanceTier <= 0) clipFade.SetMaximum(0);
  GraphicsSetting& canopy = make(Id::CanopyCutout, "CanopyCutout", 0, 1, 0, ApplyCanopyCutout, RuleCanopyCutout);
  canopy.SetDefaultIsMaximum();
  if (!caps.canopyCutoutCapable || caps.featureLevel == 2 || caps.performanceTier <= 0) canopy.SetMaximum(0);
  make(Id::CameraOcclusion, "CameraOcclusion", 0, 1, 0);
  make(Id::ConsoleKeyPress, "ConsoleKeyPress", 0, 1, 0);
  make(Id::ConsoleKeyJavaStyle, "ConsoleKeyJavaStyle", 0, 1, 0);
  make(Id::CustomCursors, "CustomCursors", 0, 1, 1);
  make(Id::DiskCacheSize, "DiskCacheSize", -3, -1, -2);
  make(Id::RemoveRoof, "RemoveRoof", 0, 3, 2);
  make(Id::RemoveRoofMirror, "RemoveRoof", 0, 3, 2);
  make(Id::EntityHighlights, "EntityHighlights", 0, 1, 1, ApplyEntityHighlights, RuleEntityHighlights);
  make(Id::RichPresence, "RichPresence", 0, 1, 1);
  const std::pair<Id, const char*> volumes[] = {{Id::VolumeMainEffects, "VolumeMainEffects"},
                                                {Id::VolumeBackgroundEffects, "VolumeBackgroundEffects"},
                                                {Id::VolumeSpeech, "VolumeSpeech"},
                                                {Id::VolumeMainMusic, "VolumeMainMusic"},
                                                {Id::VolumeLoginMusic, "VolumeLoginMusic"}};
  for (const auto& [id, name] : volumes) settings[static_cast<int>(id)] = std::make_unique<VolumeSetting>(s, name);
  make(Id::Diagnostics, "Diagnostics", 0, 1, 0, ApplyDiagnostics);

  const Id index[kIndexCount] = {
      Id::AmbientOcclusion, Id::AnisotropicFiltering, Id::AntialiasingMode, Id::AntialiasingQuality,
      Id::Bloom, Id::Brightness, Id::CustomCursors, Id::DOF, Id::DrawDistance, Id::GroundBlending,
      Id::GroundDecor, Id::InterfaceScale, Id::LightingQuality, Id::MaxForegroundFps, Id::MaxBackgroundFps,
      Id::Reflections, Id::RemoveRoof, Id::RemoveRoofMirror, Id::GameRenderScale, Id::Shadows,
      Id::ShadowQuality, Id::Texturing, Id::VolumeMainEffects, Id::VolumeMainMusic, Id::VolumeBackgroundEffects,
      Id::VolumeSpeech, Id::VolumeLoginMusic, Id::VolumetricLighting, Id::VSync, Id::EntityHighlights,
      Id::SmoothClipFade, Id::CanopyCutout, Id::Diagnostics, Id::RichPresence};
  for (int i = 0; i < kIndexCount; ++i) indexTable[i] = settings[static_cast<int>(index[i])].get();
}

bool GraphicsSettings::IsAdjustable(int index, GraphicsHost* renderer) {
  if (index < 0 || index >= kIndexCount) return false;
  auto fixed = [](const Setting& s) { return s.Minimum() == s.Maximum(); };
  switch (index) {
    case 3:
      return Value(Id::AntialiasingMode) != 0;
    case 7:
      return !fixed(Get(Id::DOF)) && Value(Id::DrawDistance) > 1;
    case 20:
      return Value(Id::Shadows) != 0;
    case 27:
      return !fixed(Get(Id::VolumetricLighting)) && Value(Id::Shadows) != 0;
    case 30:
    case 31:
      return true;
    default:
      return indexTable[index]->IsAdjustable(renderer);
  }
}

void GraphicsSettings::SetGroundBlendingGuard(std::function<bool(int)> guard) {
  AsGraphics(Get(Id::GroundBlending)).guard = std::move(guard);
}

int GraphicsSettings::FullScreenWidth() const {
  return static_cast<const GraphicsSetting&>(Get(Id::WindowMode)).fullScreenWidth;
}
int GraphicsSettings::FullScreenHeight() const {
  return static_cast<const GraphicsSetting&>(Get(Id::WindowMode)).fullScreenHeight;
}
void GraphicsSettings::SetFullScreenSize(int width, int height) {
  GraphicsSetting& window = AsGraphics(Get(Id::WindowMode));
  window.fullScreenWidth = width;
  window.fullScreenHeight = height;
}

void GraphicsSettings::Assign(Id id, int v) { Get(id).SetValue(v, &host, &features, true); }

void GraphicsSettings::StoredOr(Id id, int fallback) {
  int32_t stored;
  Assign(id, store.GetInt(stored, Get(id).Name()) ? stored : fallback);
}

void GraphicsSettings::OnConfigLoaded(GraphicsHost* renderer, RenderFeatureSet* featureSet) {
  bool reset = resetRequested || (heldKey && heldKey(kResetKey));
  int32_t version = 1;
  store.GetInt(version, kVersionKey);
  version = std::min(version, kVersion);
  // stored-or on a normal load, the default itself on a reset.
  auto rendering = [&](Id id, int fallback) {
    if (reset) {
      Assign(id, fallback);
    } else {
      StoredOr(id, fallback);
    }
  };
  auto load = [&](Id id, bool useDefault) { Get(id).Load(renderer, featureSet, useDefault); };

  rendering(Id::AnisotropicFiltering, 0);
  rendering(Id::AntialiasingMode, 0);
  rendering(Id::AntialiasingQuality, 1);
  rendering(Id::AutoSetup, 0);
  rendering(Id::Bloom, 1);
  if (!reset && version >= 2) {
    StoredOr(Id::Brightness, 2);
  } else {
    Assign(Id::Brightness, 2);
  }
  load(Id::DOF, reset);
  rendering(Id::DrawDistance, kDrawDistanceDefault);
  load(Id::FlickeringEffects, reset);
  load(Id::GroundBlending, reset || version <= 5);
  load(Id::GroundDecor, reset || version <= 4);
  rendering(Id::LightingQuality, 1);
  rendering(Id::Shadows, Get(Id::Shadows).Maximum());
  rendering(Id::ShadowQuality, 1);
  rendering(Id::Texturing, Get(Id::Texturing).Maximum());
  rendering(Id::WindowMode, 2);
  Get(Id::WindowMode).OnLoad(renderer, featureSet);
  rendering(Id::MaxForegroundFps, 70);
  rendering(Id::MaxBackgroundFps, 15);
  rendering(Id::GameRenderScale, 100);
  rendering(Id::InterfaceScale, 100);
  rendering(Id::AmbientOcclusion, 0);
  load(Id::SmoothClipFade, reset);
  load(Id::CanopyCutout, reset);
  if (!reset && version >= 2) {
    StoredOr(Id::Reflections, 1);
  } else {
    Assign(Id::Reflections, 1);
  }
  rendering(Id::VolumetricLighting, 0);
  rendering(Id::VSync, 0);
  load(Id::CameraOcclusion, reset);
  if (version <= 2) {
    Assign(Id::ConsoleKeyPress, 0);
  } else {
    StoredOr(Id::ConsoleKeyPress, 0);
  }
  if (version <= 3) {
    Assign(Id::ConsoleKeyJavaStyle, 0);
  } else {
    StoredOr(Id::ConsoleKeyJavaStyle, 0);
  }
  load(Id::CustomCursors, false);
  StoredOr(Id::DiskCacheSize, -2);
  StoredOr(Id::RemoveRoof, 2);
  Get(Id::RemoveRoofMirror).SetRawValue(Value(Id::RemoveRoof));
  load(Id::EntityHighlights, false);
  load(Id::RichPresence, false);
  for (Id id : {Id::VolumeMainEffects, Id::VolumeBackgroundEffects, Id::VolumeSpeech, Id::VolumeMainMusic,
                Id::VolumeLoginMusic}) {
    StoredOr(id, 127);
  }
  load(Id::Diagnostics, reset);
  loaded = true;
}

void GraphicsSettings::Save() {
  if (saved || !loaded) return;
  saved = true;
  store.SetInt(kVersionKey, kVersion);
  const Id order[] = {Id::AnisotropicFiltering, Id::AntialiasingMode, Id::AntialiasingQuality, Id::AutoSetup,
                      Id::Bloom, Id::Brightness, Id::DOF, Id::DrawDistance, Id::FlickeringEffects,
                      Id::GroundBlending, Id::GroundDecor, Id::LightingQuality, Id::Shadows, Id::ShadowQuality,
                      Id::Texturing, Id::WindowMode};
  for (Id id : order) Get(id).Save();
  Get(Id::WindowMode).OnSave();
  const Id rest[] = {Id::MaxForegroundFps, Id::MaxBackgroundFps, Id::GameRenderScale, Id::InterfaceScale,
                     Id::AmbientOcclusion, Id::Reflections, Id::VolumetricLighting, Id::VSync,
                     Id::SmoothClipFade, Id::CanopyCutout, Id::CameraOcclusion, Id::ConsoleKeyPress,
                     Id::ConsoleKeyJavaStyle, Id::CustomCursors, Id::DiskCacheSize, Id::RemoveRoof};
  for (Id id : rest) Get(id).Save();
  Get(Id::RemoveRoofMirror).SetRawValue(Value(Id::RemoveRoof));
  const Id tail[] = {Id::EntityHighlights, Id::RichPresence, Id::VolumeMainEffects, Id::VolumeBackgroundEffects,
                     Id::VolumeSpeech, Id::VolumeMainMusic, Id::VolumeLoginMusic, Id::Diagnostics};
  for (Id id : tail) Get(id).Save();
}

void GraphicsSettings::RunAutoSetup(const BenchmarkResults& results, GraphicsHost* renderer,
                                    RenderFeatureSet* featureSet) {
  auto assign = [&](Id id, RuleFn rule, bool force = false) {
    Get(id).SetValue(rule(results, renderer), renderer, featureSet, force);
  };
  assign(Id::AntialiasingMode, RuleAntialiasingMode);
  assign(Id::AntialiasingQuality, RuleAntialiasingQuality, true);
  assign(Id::Bloom, RuleBloom);
  assign(Id::DrawDistance, RuleDrawDistance);
  assign(Id::LightingQuality, RuleLighting);
  assign(Id::Shadows, RuleShadows);
  assign(Id::ShadowQuality, RuleShadowQuality);
  assign(Id::Texturing, RuleTexturing);
  assign(Id::Reflections, RuleReflections);
  assign(Id::AmbientOcclusion, RuleAmbientOcclusion);
  assign(Id::AnisotropicFiltering, RuleAnisotropic);
  assign(Id::VolumetricLighting, RuleVolumetric);
  assign(Id::GroundBlending, RuleOne);
  assign(Id::MaxForegroundFps, RuleForegroundFps);
  assign(Id::MaxBackgroundFps, RuleBackgroundFps);
  assign(Id::VSync, RuleZero);
  assign(Id::SmoothClipFade, RuleSmoothClipFade);
  assign(Id::CanopyCutout, RuleCanopyCutout);
  assign(Id::EntityHighlights, RuleEntityHighlights);
  // Reset without applying: only the change callback hears of it.
  Setting& autoSetup = Get(Id::AutoSetup);
  int old = autoSetup.GetValue();
  autoSetup.SetRawValue(autoSetup.Clamp(0));
  if (autoSetup.GetValue() != old && autoSetup.onChange) autoSetup.onChange(autoSetup.GetValue(), old);
}

void GraphicsSettings::WriteLoginBlock(ByteBuffer& out) const {
  out.Reset();
  out.Resize(kLoginBlockSize);
  auto byte = [&](uint32_t v) { out.WriteUInt8(v & 0xFF); };
  auto value = [&](Id id) { byte(static_cast<uint32_t>(Value(id))); };
  auto word = [&](Id id) { out.WriteUInt16(static_cast<uint32_t>(Value(id)) & 0xFFFF); };
  byte(38), byte(1), byte(0);
  value(Id::AntialiasingQuality), value(Id::Bloom), value(Id::Brightness);
  byte(5);
  value(Id::DrawDistance), value(Id::FlickeringEffects);
  byte(1);
  value(Id::GroundBlending), value(Id::GroundDecor);
  byte(2), byte(1), byte(2);
  value(Id::ShadowQuality);
  byte(3), byte(0), byte(2);
  value(Id::RemoveRoof);
  byte(1), byte(1), byte(0);
  value(Id::Texturing);
  byte(1), byte(0), byte(1);
  for (Id id : {Id::WindowMode, Id::Shadows, Id::LightingQuality, Id::AntialiasingMode, Id::AmbientOcclusion,
                Id::Reflections, Id::VSync, Id::AnisotropicFiltering, Id::VolumetricLighting}) {
    value(id);
  }
  for (Id id : {Id::MaxForegroundFps, Id::MaxBackgroundFps, Id::GameRenderScale, Id::InterfaceScale}) word(id);
  value(Id::CustomCursors), value(Id::AutoSetup);
  byte(4), byte(0), byte(0), byte(0);
  for (Id id : {Id::DiskCacheSize, Id::ConsoleKeyPress, Id::VolumeMainEffects, Id::VolumeBackgroundEffects,
                Id::VolumeSpeech, Id::VolumeMainMusic, Id::VolumeLoginMusic}) {
    value(id);
  }
  byte(1);
}

}  // namespace hlx
