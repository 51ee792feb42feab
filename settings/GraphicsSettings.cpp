/*
 * Turns the declaration list into live graphics settings and moves their values between the
 * settings store, the renderer and scripts. Build creates one object per declaration, lets device
 * functions adjust its range and links partners; the config callback then loads the values. Apply
 * functions carry a value on to GraphicsHost and RenderFeatureSet, and rule functions choose
 * values from benchmark scores during auto-setup. Build has to finish before the config callback
 * runs, and Save writes nothing until that callback has completed. Script indices are resolved
 * through a table checked at compile time.
 */
#include "settings/GraphicsSettings.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <iterator>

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
// Switched together by ApplyLighting: off at level 0, requested at any other level. kLightingHigh
// joins them from level 2.
constexpr int kLightingFeatures[] = {22, 42, 43, 24, 52};
constexpr int kLightingHigh = 89;
constexpr int kReflectionAlways = 81;
constexpr int kReflectionProbes = 83;

// One row per bloom level from 1 to 3, picked with level - 1. Level 0 has no row because bloom is
// switched off there.
constexpr int kBloomParameters[3][5] = {{3, 1, 0, 0, 2}, {4, 2, 1, 0, 3}, {5, 3, 2, -1, 3}};
// Indexed by level - 1, so level 3 takes 32 samples.
constexpr int kVolumetricSamples[4] = {8, 16, 32, 64};
constexpr uint64_t kTexturingHighMemoryMb = 1512;

// Adds up the scores of the results whose test id is listed. A test without a result adds nothing
// and a test id that occurs twice counts twice, so an empty result list gives 0, which lies below
// the limits of the ladders here.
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
  // Steps must be listed from the highest limit down, because the first match wins. The comparison
  // is strict: with {{250, 2}, {100, 1}} a score of 251 gives 2, 250 gives 1 and 100 gives the
  // fallback.
  for (const auto& [limit, result] : steps) {
    if (score > limit) return result;
  }
  return otherwise;
}

int RuleAntialiasingMode(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{250, 2}, {100, 1}}, 0);
}
// The ladder restarts at 250 because quality means something different in each mode.
// RuleAntialiasingMode uses the same score and picks mode 2 above 250, mode 1 from 101 to 250. A
// score of 300 thus gives mode 2 with quality 0, while 240 gives mode 1 with quality 3. The limits
// of the two rules have to be changed together.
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
// Reads the device through host, unlike the other rules, so auto-setup needs a non-null renderer
// once the score reaches 100.
int RuleTexturing(const BenchmarkResults& r, GraphicsHost* host) {
  int s = Score(r, {261, 260});
  if (s <= 99) return 0;
  const DeviceCapabilities& caps = host->Capabilities();
  // Shifting by 20 turns bytes into units of 1024 * 1024. A device that reports 0 for unknown
  // memory therefore stays at level 1, whatever its score.
  uint64_t memoryMb = caps.videoMemoryBytes >> 20;
  // The conditional covers the whole chain of conditions. A score of 400 with 2048 units of memory
  // gives 2 on a device of tier 1, and with 1024 units gives 1.
  return caps.performanceTier > 0 && s >= 350 && memoryMb >= kTexturingHighMemoryMb ? 2 : 1;
}
int RuleReflections(const BenchmarkResults& r, GraphicsHost*) {
  return Ladder(Score(r, {256, 261}), {{650, 3}, {400, 2}, {110, 1}}, 0);
}
// Automatic choice skips level 1: the answer is either 2 or off.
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
// Looks for a single result above 49 instead of a sum, so two results of 30 for test 256 do not
// switch the setting on, although Score would answer 60.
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

// How IsAdjustable is answered: ByRange leaves it to the shared Setting code, Always says yes even
// without a renderer, and AmbientOcclusionPass asks the renderer and says no when there is none.
// The device functions replace the ByRange default during Build.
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
  // Without a renderer or feature set nothing is applied, so the apply functions can take both as
  // references.
  void Apply(GraphicsHost* renderer, RenderFeatureSet* features, int old) override {
    if (apply && renderer && features) apply(*this, *renderer, *features, old);
  }
  // A setting without a rule keeps its value and answers it. RunAutoSetup does not come through
  // here; it calls the declared rules itself.
  int AutoSetup(const BenchmarkResults& results, GraphicsHost* renderer, RenderFeatureSet* features) override {
    if (rule) SetValue(rule(results, renderer), renderer, features);
    return value;
  }
  bool CanChange(int v) override { return guard ? guard(v) : true; }
  // The size keys are shared constants, so the fullScreen flag must be set on just one setting; a
  // second one would overwrite the first one's size.
  void OnSave() override {
    if (!fullScreen || !store) return;
    store->SetInt(GraphicsSettings::kFullScreenWidthKey, fullScreenWidth);
    store->SetInt(GraphicsSettings::kFullScreenHeightKey, fullScreenHeight);
  }
  void OnLoad(GraphicsHost*, RenderFeatureSet*) override {
    if (!fullScreen || !store) return;
    // Read into a local and copied on success, so a missing key leaves the current width or height
    // in place.
    int32_t v;
    if (store->GetInt(v, GraphicsSettings::kFullScreenWidthKey)) fullScreenWidth = v;
    if (store->GetInt(v, GraphicsSettings::kFullScreenHeightKey)) fullScreenHeight = v;
  }
  // Re-applies as if assigned its own value (partners call this).
  void Reapply(GraphicsHost* renderer, RenderFeatureSet* features) {
    // The current value is passed as the old one as well. The change callback still fires, with
    // two equal numbers, so a listener must not take a call as proof that the value differs.
    Apply(renderer, features, value);
    if (onChange) onChange(value, value);
  }

  ApplyFn apply;
  RuleFn rule;
  Adjustable adjustable = Adjustable::ByRange;
  // Asked by CanChange with the proposed value; when empty, any value is allowed.
  std::function<bool(int)> guard;
  bool fullScreen = false;  // the window mode keeps the full-screen size
  int fullScreenWidth = 0;
  int fullScreenHeight = 0;
};

// The caller must know that a partner is set and that it is a GraphicsSetting. A null partner or a
// VolumeSetting here would be undefined behaviour, as neither is checked.
GraphicsSetting& PartnerOf(GraphicsSetting& self) { return static_cast<GraphicsSetting&>(*self.Partner()); }

// A multisampled target needs colour and depth with the same sample count, so the smaller of the
// two limits decides.
int SampleLimit(const DeviceCapabilities& caps) {
  return std::min(caps.maxColorTextureSamples, caps.maxDepthTextureSamples);
}

void ApplyAnisotropic(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  int v = self.GetValue();
  // Levels 1 to 4 become 2, 4, 8 and 16; level 0 and anything out of range become 1. The samplers
  // are reapplied afterwards so that they pick up the new figure.
  host.SetAnisotropy(v >= 1 && v <= 4 ? 1 << v : 1);
  host.ReapplySamplers();
}

// Modes 1 and 3 use the post-process filter, modes 2 and 3 use multisampling. Modes 0 and 1 drop
// to one sample here, while 2 and 3 leave the count alone because it depends on the quality
// setting.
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
  // Must follow the switch: the quality action reads the new mode back through its own partner
  // link and sets the filter quality or the sample count to suit it.
  PartnerOf(self).Reapply(&host, &features);
}

// Interprets quality according to the partner's mode, so without a partner it does nothing. Mode 3
// goes through both branches, mode 0 through neither.
void ApplyAntialiasingQuality(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet&, int) {
  if (!self.Partner()) return;
  int mode = self.Partner()->GetValue();
  int quality = self.GetValue();
  if (mode == 1 || mode == 3) host.SetPostAntialiasingQuality(quality);
  if (mode == 2 || mode == 3) {
    int limit = SampleLimit(host.Capabilities());
    int samples = 0;
    // Qualities 0 and 1 ask for 2 samples without consulting the limit; DeviceAntialiasingMode
    // caps the mode at 1 when the limit is below 2. Quality 3 on a device limited to 4 asks for 4.
    if (quality == 0 || quality == 1) samples = 2;
    if (quality == 2) samples = std::min(4, limit);
    if (quality == 3) samples = std::min(8, limit);
    // A refused count falls back to 1 sample, so the previous count does not linger.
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
  // Inverted: value 0 switches the feature on.
  features.Set(kFeatureFlickering, self.GetValue() == 0);
}

void ApplyGroundBlending(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  // Passes on zero alone, while ApplyTexturing passes on non-zero values alone. Two settings that
  // use these actions and name each other as partner therefore do not keep triggering one another.
  if (self.GetValue() == 0 && self.Partner()) self.Partner()->SetValue(0, &host, &features);
}

// Levels 2 and 3 switch the same features here; code that tells them apart has to read the
// setting's value.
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
    // The quality features are refreshed whenever shadows come on. Switching shadows off leaves
    // them as they were, since this call is skipped.
    PartnerOf(self).Reapply(&host, &features);
  } else {
    features.Clear(kFeatureShadows);
  }
}

void ApplyShadowQuality(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  // Skips the pass when shadows are unsupported or the level already matches, which avoids a
  // needless change.
  if (features.IsSupported(kFeatureShadows) && host.ShadowPassLevel() != v) host.SetShadowPassLevel(v);
  features.Set(kFeatureShadowDepth, v >= 2 && host.Capabilities().hasDepthTexture);
  // All four quality features are cleared before one is requested, so two can never be left on
  // together. Quality 2 clears 30 to 33 and then enables 32.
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
  // Level 2 uses material mode 2 with format 32; the other levels use mode 1 with a format chosen
  // from the block-compression capabilities, the first being preferred. sRGB support adds 128, so
  // level 1 with the first capability and sRGB gives 130, and level 2 with sRGB gives 160.
  const DeviceCapabilities& caps = host.Capabilities();
  int mode = v == 2 ? 2 : 1;
  int format = 32;
  if (mode == 1) format = caps.hasBlockCompression ? 2 : caps.hasBlockCompressionSecond ? 4 : 32;
  if (caps.hasSrgbTextures) format += 128;
  host.SetTexturing(v, mode, format);
  features.Clear(kFeatureTextureExtra);
  if (v != 0 && self.Partner()) self.Partner()->SetValue(1, &host, &features);
}

// Level 1 enables the probe feature, level 2 adds planar reflection and level 3 adds water.
// Features a level does not use are cleared explicitly, because the set still holds what the
// previous level enabled.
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
  // The pass levels follow the features: level 2 gives the planar pass 1 and the water pass -1,
  // level 3 gives both 1, and levels 0 and 1 give both -1.
  host.SetFeaturePassLevel(kFeaturePlanarReflection, v >= 2 ? 1 : -1);
  host.SetFeaturePassLevel(kFeatureReflectionWater, v == 3 ? 1 : -1);
}

void ApplyVolumetric(GraphicsSetting& self, GraphicsHost& host, RenderFeatureSet& features, int) {
  int v = self.GetValue();
  features.Set(kFeatureVolumetric, v != 0);
  // At level 0 the feature is already off, so the sample count and pass level keep their last
  // values. The return also guards the table index below.
  if (v < 1 || v > 4) return;
  host.SetVolumetricSamples(kVolumetricSamples[v - 1]);
  int level = v - 1;
  // Asked after the Set above, so the pass is changed only if the feature really is on and
  // supported. Level 3 means pass level 2.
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
  // SetRenderScale marks a resize, so an unchanged scale is not sent. The exact comparison relies
  // on the host answering the very float it was given; 75 yields the same float each time.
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

// Device limits: what the device leaves of a setting's range, and how its
// adjustability is judged.
void DeviceAnisotropic(GraphicsSetting& self, GraphicsHost& host) {
  if (!host.Capabilities().hasAnisotropicFiltering) self.SetMaximum(0);
}
// Leaves mode 0 alone on feature levels up to 2. Above that, a device without usable multisampling
// keeps modes 0 and 1, the ones that need a single sample.
void DeviceAntialiasingMode(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  if (caps.featureLevel <= 2) {
    self.SetMaximum(0);
  } else if (SampleLimit(caps) < 2 || !caps.hasTextureMultisample) {
    self.SetMaximum(1);
  }
}
void DeviceBloom(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  if ((caps.bloomFormatFlags & 7) == 0 || caps.performanceTier <= 0) self.SetMaximum(0);
}
void DeviceDof(GraphicsSetting& self, GraphicsHost& host) {
  if (host.Capabilities().performanceTier <= 0) self.SetMaximum(0);
}
void DeviceLighting(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  if (caps.featureLevel <= 2 || !caps.lightingCapable) self.SetMaximum(0);
}
void DeviceShadows(GraphicsSetting& self, GraphicsHost& host) {
  if (!host.SupportsShadows()) self.SetMaximum(0);
}
// Adjustability is tied to the renderer's pass here, so it is asked for at call time and does not
// follow from the range set below.
void DeviceAmbientOcclusion(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  self.adjustable = Adjustable::AmbientOcclusionPass;
  if (!host.SupportsAmbientOcclusion()) {
    self.SetMaximum(0);
  } else {
    self.SetMaximum(caps.maxTexelOffset > 3 && caps.gpuVendor != 5 && caps.hasTextureBarrier ? 2 : 1);
  }
}
void DeviceTexturing(GraphicsSetting& self, GraphicsHost& host) {
  self.SetMaximum(host.Capabilities().featureLevel != 2 ? 1 : 0);
}
void DeviceReflections(GraphicsSetting& self, GraphicsHost& host) {
  if (!host.SupportsReflections()) self.SetMaximum(2);
  // Comes last because it is the stricter limit: with the two lines swapped, a device of feature
  // level 2 without reflection support would end at 2 instead of 0.
  if (host.Capabilities().featureLevel <= 2) self.SetMaximum(0);
}
void DeviceVSync(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  // The value -1 is offered only with tear support. Without swap control the declared range stays
  // untouched.
  if (caps.hasSwapControl) self.SetRange(caps.hasSwapControlTear ? -1 : 0, 3);
}
void DeviceVolumetric(GraphicsSetting& self, GraphicsHost& host) {
  if (!host.SupportsVolumetricLighting()) self.SetMaximum(0);
}
void DeviceWindowMode(GraphicsSetting& self, GraphicsHost&) {
  self.adjustable = Adjustable::Always;
  self.fullScreen = true;
}
void DeviceSmoothClipFade(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  if (caps.featureLevel == 2 || caps.performanceTier <= 0) self.SetMaximum(0);
}
void DeviceCanopyCutout(GraphicsSetting& self, GraphicsHost& host) {
  const DeviceCapabilities& caps = host.Capabilities();
  if (!caps.canopyCutoutCapable || caps.featureLevel == 2 || caps.performanceTier <= 0) self.SetMaximum(0);
}

// Script-visible adjustability that depends on other settings.
bool Fixed(const Setting& s) { return s.Minimum() == s.Maximum(); }
bool AdjustableWithAntialiasing(const GraphicsSettings& all, const Setting&) {
  return all.Value(Id::AntialiasingMode) != 0;
}
bool AdjustableWithDrawDistance(const GraphicsSettings& all, const Setting& self) {
  return !Fixed(self) && all.Value(Id::DrawDistance) > 1;
}
bool AdjustableWithShadows(const GraphicsSettings& all, const Setting&) { return all.Value(Id::Shadows) != 0; }
// Differs from AdjustableWithShadows in also refusing a setting whose range holds a single value.
bool AdjustableWithShadowsAndDevice(const GraphicsSettings& all, const Setting& self) {
  return !Fixed(self) && all.Value(Id::Shadows) != 0;
}
bool AdjustableAlways(const GraphicsSettings&, const Setting&) { return true; }

using DeviceFn = void (*)(GraphicsSetting& self, GraphicsHost& host);
using AdjustableFn = bool (*)(const GraphicsSettings& all, const Setting& self);
// Volume entries become VolumeSetting objects built from the name alone; their range, default,
// apply, rule and device columns are not used by Build.
enum class Kind { Level, Volume };
// Stored settings are read here and assigned through SetValue, loaded ones go through their own
// Load. The Reset forms return to their default when a reset is requested, the Kept forms do not.
// A Mirror copies its partner's value and is never written to the store by Save.
enum class Keeping { StoredReset, StoredKept, LoadedReset, LoadedKept, Mirror };

// One line of GraphicsSettingList.inc.
struct Declaration {
  Id id;
  const char* name;
  // A negative index keeps the setting out of the script table.
  int scriptIndex;
  int low, high, defaultValue;
  Kind kind;
  Keeping keeping;
  // The first store version that holds this setting; older nodes give it its default.
  int since;
  ApplyFn apply;
  RuleFn rule;
  DeviceFn device;
  // For a Mirror this names the setting it copies, and Build sets no partner link for it.
  Id partner;
  AdjustableFn adjustable;
};

// Stands in the default column for a default that is the setting's maximum, which is known only
// after the device has been asked. Build recognises it and must not pass it on as a number.
constexpr int kDeviceMaximum = INT_MIN;
constexpr int kDrawDistanceDefault = GraphicsSettings::kDrawDistanceDefault;

// The list's partner column names settings bare; None is no partner.
namespace partner_ids {
using enum GraphicsSettingId;
// Count is one past the last setting, so it cannot clash with a real partner.
constexpr GraphicsSettingId None = GraphicsSettingId::Count;
}  // namespace partner_ids

constexpr Declaration kDeclarations[] = {
#define HLX_GRAPHICS_SETTING(id, name, index, low, high, def, kind, keeping, since, apply, rule, device, partner, \
                             adjustable)                                                                      \
  {Id::id, name, index, low, high, def, Kind::kind, Keeping::keeping, since, apply, rule, device,                \
   partner_ids::partner, adjustable},
#include "settings/GraphicsSettingList.inc"
#undef HLX_GRAPHICS_SETTING
};
static_assert(std::size(kDeclarations) == static_cast<size_t>(Id::Count));

// Script index -> declaration; every index from 0 to kIndexCount - 1 is
// declared exactly once.
struct ScriptIndex {
  const Declaration* at[GraphicsSettings::kIndexCount] = {};
  bool complete = true;
};
constexpr ScriptIndex MakeScriptIndex() {
  ScriptIndex table;
  for (const Declaration& d : kDeclarations) {
    if (d.scriptIndex < 0) continue;
    // An index beyond the table or one already taken marks the table incomplete. Two settings with
    // index 5, for instance, make the static_assert below stop the build.
    if (d.scriptIndex >= GraphicsSettings::kIndexCount || table.at[d.scriptIndex] != nullptr) {
      table.complete = false;
      continue;
    }
    table.at[d.scriptIndex] = &d;
  }
  // Catches gaps: an index nobody claimed would leave a null pointer that IsAdjustable and Build
  // dereference.
  for (const Declaration* d : table.at) {
    if (d == nullptr) table.complete = false;
  }
  return table;
}
constexpr ScriptIndex kScriptIndex = MakeScriptIndex();
static_assert(kScriptIndex.complete, "each script index names one setting");

// Uses the id as an array position, so the list must stand in the order of the enum. The size
// check above proves the count, not the order.
const Declaration& DeclarationOf(Id id) { return kDeclarations[static_cast<int>(id)]; }

// Valid only for settings that Build made as GraphicsSetting, not for volumes.
GraphicsSetting& AsGraphics(Setting& setting) { return static_cast<GraphicsSetting&>(setting); }

}  // namespace

GraphicsSettings::GraphicsSettings(const std::string& gameFolder, GraphicsHost& graphicsHost,
                                   RenderFeatureSet& featureSet, bool reset, HeldKeyQuery heldKeyQuery)
    : host(graphicsHost), features(featureSet), resetRequested(reset), heldKey(std::move(heldKeyQuery)) {
  // The callback below reaches into settings, so they have to exist before the node is requested.
  Build();
  GetSettingsNode(store, gameFolder, kConfigTable, [this](SettingsStore&) { OnConfigLoaded(&host, &features); });
}

GraphicsSettings::~GraphicsSettings() {
  // Save needs both the store and the settings, so it runs first. The settings hold a pointer to
  // the store and are released afterwards, last one first.
  Save();
  store.Destroy();
  for (int i = kSettingCount - 1; i >= 0; --i) settings[i].reset();
}

void GraphicsSettings::Build() {
  SettingsStore* s = &store;
  for (const Declaration& d : kDeclarations) {
    const int i = static_cast<int>(d.id);
    if (d.kind == Kind::Volume) {
      settings[i] = std::make_unique<VolumeSetting>(s, d.name);
      continue;
    }
    const bool deviceMaximum = d.defaultValue == kDeviceMaximum;
    // The 0 is a placeholder for a default that follows the maximum.
    auto setting = std::make_unique<GraphicsSetting>(s, d.name, d.low, d.high, deviceMaximum ? 0 : d.defaultValue,
                                                     d.apply, d.rule);
    if (deviceMaximum) setting->SetDefaultIsMaximum();
    if (d.device) d.device(*setting, host);
    settings[i] = std::move(setting);
  }
  // A second pass, because a partner may be declared after the setting that names it.
  for (const Declaration& d : kDeclarations) {
    if (d.partner != Id::Count && d.keeping != Keeping::Mirror) Get(d.id).SetPartner(&Get(d.partner));
  }
  // These pointers stay valid until the destructor, as the settings are not replaced after this
  // point.
  for (int i = 0; i < kIndexCount; ++i) indexTable[i] = &Get(kScriptIndex.at[i]->id);
}

bool GraphicsSettings::IsAdjustable(int index, GraphicsHost* renderer) {
  if (index < 0 || index >= kIndexCount) return false;
  const Declaration& d = *kScriptIndex.at[index];
  // A declared function takes precedence and judges by the other settings; the renderer matters
  // only when there is none.
  if (d.adjustable) return d.adjustable(*this, *indexTable[index]);
  return indexTable[index]->IsAdjustable(renderer);
}

// An empty function lifts the restriction again, since CanChange then allows any value.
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

// Uses the object's own host and features, not a caller's, and sets the force argument of
// SetValue.
void GraphicsSettings::Assign(Id id, int v) { Get(id).SetValue(v, &host, &features, true); }

void GraphicsSettings::StoredOr(Id id, int fallback) {
  int32_t stored;
  // The local is read only when GetInt reports success, so it needs no initial value.
  Assign(id, store.GetInt(stored, Get(id).Name()) ? stored : fallback);
}

void GraphicsSettings::OnConfigLoaded(GraphicsHost* renderer, RenderFeatureSet* featureSet) {
  bool reset = resetRequested || (heldKey && heldKey(kResetKey));
  // A node without a version counts as version 1, and a newer one is treated as the current
  // version.
  int32_t version = 1;
  store.GetInt(version, kVersionKey);
  version = std::min(version, kVersion);
  for (const Declaration& d : kDeclarations) {
    Setting& setting = Get(d.id);
    const bool resets = d.keeping == Keeping::StoredReset || d.keeping == Keeping::LoadedReset;
    // A node older than the setting's first stored version holds nothing for
    // it; a setting stored from the first version reads whatever is there.
    const bool useDefault = (resets && reset) || (d.since > 1 && version < d.since);
    switch (d.keeping) {
      case Keeping::StoredReset:
      case Keeping::StoredKept:
        if (useDefault) {
          Assign(d.id, setting.GetDefault());
        } else {
          StoredOr(d.id, setting.GetDefault());
        }
        setting.OnLoad(renderer, featureSet);
        break;
      case Keeping::LoadedReset:
      case Keeping::LoadedKept:
        setting.Load(renderer, featureSet, useDefault);
        break;
      case Keeping::Mirror:
        // Copied as it stands at this moment, so the partner has to come earlier in the list for
        // its loaded value to be seen.
        setting.SetRawValue(Value(d.partner));
        break;
    }
  }
  loaded = true;
}

void GraphicsSettings::Save() {
  // Saving before the load has finished would overwrite the stored values with defaults. The saved
  // flag makes this a one-time step: later calls write nothing, even if values have changed since.
  if (saved || !loaded) return;
  saved = true;
  store.SetInt(kVersionKey, kVersion);
  for (const Declaration& d : kDeclarations) {
    Setting& setting = Get(d.id);
    if (d.keeping == Keeping::Mirror) {
      // Mirrors are refreshed in memory and skipped by the store.
      setting.SetRawValue(Value(d.partner));
      continue;
    }
    setting.Save();
    setting.OnSave();
  }
}

void GraphicsSettings::RunAutoSetup(const BenchmarkResults& results, GraphicsHost* renderer,
                                    RenderFeatureSet* featureSet) {
  // Each setting takes the choice of its own declared rule, in this order: a
  // partner's effect follows the setting it depends on.
  auto assign = [&](Id id, bool force = false) {
    // Calls the rule without a null check, so each id listed below must have one declared.
    Get(id).SetValue(DeclarationOf(id).rule(results, renderer), renderer, featureSet, force);
  };
  assign(Id::AntialiasingMode);
  // Forced because its effect depends on the mode just chosen, even when the quality number itself
  // stays the same.
  assign(Id::AntialiasingQuality, true);
  assign(Id::Bloom);
  assign(Id::DrawDistance);
  assign(Id::LightingQuality);
  assign(Id::Shadows);
  assign(Id::ShadowQuality);
  assign(Id::Texturing);
  assign(Id::Reflections);
  assign(Id::AmbientOcclusion);
  assign(Id::AnisotropicFiltering);
  assign(Id::VolumetricLighting);
  assign(Id::GroundBlending);
  assign(Id::MaxForegroundFps);
  assign(Id::MaxBackgroundFps);
  assign(Id::VSync);
  assign(Id::SmoothClipFade);
  assign(Id::CanopyCutout);
  assign(Id::EntityHighlights);
  // Reset without applying: only the change callback hears of it.
  Setting& autoSetup = Get(Id::AutoSetup);
  int old = autoSetup.GetValue();
  autoSetup.SetRawValue(autoSetup.Clamp(0));
  if (autoSetup.GetValue() != old && autoSetup.onChange) autoSetup.onChange(autoSetup.GetValue(), old);
}

// The fields carry no tags, so their order and widths are the format and a reader has to follow
// the same sequence. The writes come to 58 bytes: 50 single bytes and four 16-bit words. Adding,
// dropping or moving one shifts everything after it.
void GraphicsSettings::WriteLoginBlock(ByteBuffer& out) const {
  out.Reset();
  out.Resize(kLoginBlockSize);
  // Keeps the low 8 bits, so a VSync value of -1 is sent as 255.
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
  // These four are sent as 16-bit words because a byte could not hold values above 255; 300 would
  // arrive as 44.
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
