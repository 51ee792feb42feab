// What the graphics settings act on outside this folder: the render device's
// capability record, the scene renderer with its texture manager, the window,
// the diagnostics state, and the renderer's feature set.
//
// These are the narrow calls the settings make; the renderer, window and
// diagnostics implement them when they exist. The settings own none of these
// objects: the host and the feature set outlive the GraphicsSettings object
// that points at them. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace hlx {

// The render device's answers that decide the settings' ranges.
struct DeviceCapabilities {
  int featureLevel = 3;
  int performanceTier = 1;
  bool hasAnisotropicFiltering = true;
  int maxColorTextureSamples = 8;
  int maxDepthTextureSamples = 8;
  bool hasTextureMultisample = true;
  uint32_t bloomFormatFlags = 7;  // three format bits
  bool lightingCapable = true;
  int maxTexelOffset = 7;
  int gpuVendor = 1;
  bool hasTextureBarrier = true;
  bool hasSwapControl = true;
  bool hasSwapControlTear = true;
  bool canopyCutoutCapable = true;
  bool hasDepthTexture = true;
  bool hasSrgbTextures = true;
  bool hasBlockCompression = true;        // first block-compression capability
  bool hasBlockCompressionSecond = true;  // second block-compression capability
  uint64_t videoMemoryBytes = 0;          // available video memory as the device reports it; 0 unknown
};

// One GPU benchmark result; the benchmark hands its results sorted by test id.
struct BenchmarkResult {
  int32_t testId;
  int32_t score;
};
using BenchmarkResults = std::vector<BenchmarkResult>;

// The scene renderer's set of numbered render features.
class RenderFeatureSet {
 public:
  virtual ~RenderFeatureSet() = default;
  virtual bool Enable(int feature) = 0;  // succeeds only for a supported feature
  virtual void Clear(int feature) = 0;
  virtual void Set(int feature, bool on) = 0;
  virtual bool IsEnabled(int feature) const = 0;
  virtual bool IsSupported(int feature) const = 0;
};

class GraphicsHost {
 public:
  virtual ~GraphicsHost() = default;
  virtual const DeviceCapabilities& Capabilities() const = 0;

  // Renderer features that decide ranges at construction.
  virtual bool SupportsShadows() const = 0;
  virtual bool SupportsAmbientOcclusion() const = 0;
  virtual bool SupportsReflections() const = 0;
  virtual bool SupportsVolumetricLighting() const = 0;
  virtual bool HasAmbientOcclusionPass() const = 0;
  virtual bool SupportsPlanarReflections() const = 0;

  // Texture manager: sampler presets and every texture's sampler state.
  virtual void SetAnisotropy(int anisotropy) = 0;
  virtual void ReapplySamplers() = 0;
  // Anti-aliasing.
  virtual void SetPostAntialiasing(bool on) = 0;
  virtual void SetPostAntialiasingQuality(int quality) = 0;
  virtual bool SetMultisampleCount(int samples) = 0;  // false when refused
  // Post-processing.
  virtual void SetBloom(bool on) = 0;
  virtual void SetBloomParameters(const int (&parameters)[5]) = 0;
  virtual void SetDepthOfField(bool on) = 0;
  // Passes and levels.
  virtual int ShadowPassLevel() const = 0;
  virtual void SetShadowPassLevel(int level) = 0;
  virtual void SetAmbientOcclusionLevel(int level) = 0;  // the global level
  virtual void SetFeaturePassLevel(int feature, int level) = 0;
  virtual void SetVolumetricSamples(int samples) = 0;
  virtual int VolumetricPassLevel() const = 0;
  virtual void SetVolumetricPassLevel(int level) = 0;
  // Materials: the global texturing level, the material texture mode and
  // format; the host releases its cached material textures when the mode changes.
  virtual void SetTexturing(int level, int materialMode, int materialFormat) = 0;
  // View and interface.
  virtual float RenderScale() const = 0;
  virtual void SetRenderScale(float scale) = 0;  // tells the scene view and marks a resize
  virtual void SetInterfaceScale(int percent) = 0;
  virtual void SetEntityHighlights(bool on) = 0;
  // Window: leaves full screen when the window is full screen.
  virtual void LeaveFullScreen() = 0;
  // Diagnostics state: on sets the global flag, clears its second flag and
  // sets enabled; off clears enabled. Absent object: nothing happens.
  virtual void SetDiagnostics(bool on) = 0;
};

}  // namespace hlx
