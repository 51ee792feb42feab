// An in-memory graphics host and feature set for the settings tests: it keeps
// every value the settings hand it, so a test can read what was applied.
#pragma once

#include <bitset>
#include <map>

#include "settings/GraphicsHost.h"

namespace hlx::test {

// Stands in for the graphics side with plain memory: the feature set keeps two bit masks, and the
// host turns setters into field writes or counts and answers its getters from fields. A test
// chooses what is supported through the public fields, lets the settings run, then reads the
// outcome from the same objects. The two classes share no state.
class TestFeatureSet : public RenderFeatureSet {
 public:
  TestFeatureSet() { supported.set(); }
  // A refusal leaves the enabled bit as it was: with supported[5] cleared, Enable(5) returns false
  // and a bit set earlier stays set. The index is not range-checked, so n must lie in 0 to 127.
  bool Enable(int n) override {
    if (!supported[n]) return false;
    enabled[n] = true;
    return true;
  }
  void Clear(int n) override { enabled[n] = false; }
  // Enable's answer is dropped here, so a refused feature shows only through IsEnabled.
  void Set(int n, bool on) override {
    if (on) {
      Enable(n);
    } else {
      Clear(n);
    }
  }
  bool IsEnabled(int n) const override { return enabled[n]; }
  bool IsSupported(int n) const override { return supported[n]; }
  std::bitset<128> enabled;
  std::bitset<128> supported;
};

class TestGraphicsHost : public GraphicsHost {
 public:
  const DeviceCapabilities& Capabilities() const override { return caps; }
  bool SupportsShadows() const override { return shadows; }
  bool SupportsAmbientOcclusion() const override { return ambientOcclusion; }
  bool SupportsReflections() const override { return reflections; }
  bool SupportsVolumetricLighting() const override { return volumetric; }
  // Shares its flag with SupportsAmbientOcclusion, so the two answers change together.
  bool HasAmbientOcclusionPass() const override { return ambientOcclusion; }
  bool SupportsPlanarReflections() const override { return planar; }
  void SetAnisotropy(int a) override { anisotropy = a; }
  void ReapplySamplers() override { ++samplerReapplies; }
  void SetPostAntialiasing(bool on) override { postAntialiasing = on; }
  void SetPostAntialiasingQuality(int q) override { postQuality = q; }
  // Accepts every count, so callers never see a refusal from this host.
  bool SetMultisampleCount(int samples) override {
    multisample = samples;
    return true;
  }
  void SetBloom(bool on) override { bloom = on; }
  // Only the first of the five values is kept: {7, 1, 2, 3, 4} leaves bloomFirst at 7.
  void SetBloomParameters(const int (&p)[5]) override { bloomFirst = p[0]; }
  void SetDepthOfField(bool on) override { depthOfField = on; }
  int ShadowPassLevel() const override { return shadowLevel; }
  void SetShadowPassLevel(int level) override { shadowLevel = level; }
  void SetAmbientOcclusionLevel(int level) override { aoLevel = level; }
  // The last level for a feature wins; a key missing from the map means that feature was never
  // set.
  void SetFeaturePassLevel(int feature, int level) override { passLevels[feature] = level; }
  void SetVolumetricSamples(int samples) override { volumetricSamples = samples; }
  int VolumetricPassLevel() const override { return volumetricLevel; }
  void SetVolumetricPassLevel(int level) override { volumetricLevel = level; }
  void SetTexturing(int level, int mode, int format) override {
    texturingLevel = level;
    materialMode = mode;
    materialFormat = format;
  }
  float RenderScale() const override { return renderScale; }
  void SetRenderScale(float scale) override { renderScale = scale; }
  void SetInterfaceScale(int percent) override { interfaceScale = percent; }
  void SetEntityHighlights(bool on) override { entityHighlights = on; }
  void LeaveFullScreen() override { ++leftFullScreen; }
  void SetDiagnostics(bool on) override { diagnostics = on; }

  DeviceCapabilities caps;
  bool shadows = true, ambientOcclusion = true, reflections = true, volumetric = true, planar = true;
  int anisotropy = 0, samplerReapplies = 0, postQuality = -1, multisample = 0, bloomFirst = 0;
  bool postAntialiasing = false, bloom = false, depthOfField = false, entityHighlights = false, diagnostics = false;
  // Starting at -1 lets a test tell a level set to 0 from one never set.
  int shadowLevel = -1, aoLevel = -1, volumetricSamples = 0, volumetricLevel = -1;
  int texturingLevel = -1, materialMode = 0, materialFormat = 0, interfaceScale = 0, leftFullScreen = 0;
  float renderScale = 1.0f;
  std::map<int, int> passLevels;
};

}  // namespace hlx::test
