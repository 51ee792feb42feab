// The effects of the post-process chain, in run order: cube map to
// equirectangular (order 10), depth of field (5), tone mapping with bloom
// and colour grading (1), FXAA (0) and outline and shadow (0); and the
// average-luminance stage that the chain runs for tone mapping.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "postfx/PostEffect.h"
#include "render/textures/GlTexture.h"

namespace hlx {

class GlobalRTManager;
class GlTexture;
class RenderTarget;
class ShaderProgram;
struct GpuCapabilities;

// ---------------------------------------------------------------- luminance

// Reduces the quarter-size scene copy to the average of log luminance in one
// texel (64, 16, 4, 1 square steps) and moves an adapted value towards it.
class AverageLuminance {
 public:
  explicit AverageLuminance(GlobalRTManager& manager) : targets(manager) {}
  ~AverageLuminance();
  AverageLuminance(const AverageLuminance&) = delete;
  AverageLuminance& operator=(const AverageLuminance&) = delete;

  // The storage formats to try, in order, for a device.
  static std::vector<int32_t> CandidateFormats(const GpuCapabilities& caps);
  // Picks a storage format, takes the targets and builds the programs;
  // false (everything released) when no format gives complete targets.
  bool Create(const GpuCapabilities& caps);
  // The luminance passes and the adaptation step from `source` (the
  // quarter-size scene copy).
  void Run(PostProcessChain& chain, GlTexture* source, float timeDelta, float exposureSpeed);
  GlTexture* GetAverageTexture();
  GlTexture* GetAdaptedTexture();
  void ReleaseResources();

  GlobalRTManager& targets;
  uint32_t intermediateCount = 0;
  std::shared_ptr<RenderTarget> intermediates[4];
  std::shared_ptr<RenderTarget> current;
  std::shared_ptr<RenderTarget> previous;
  std::shared_ptr<ShaderProgram> downsample3x3;
  std::shared_ptr<ShaderProgram> logDownsample4x4;
  std::shared_ptr<ShaderProgram> finalDownsample4x4;
  std::shared_ptr<ShaderProgram> adaptation;
  int32_t format = 0;  // render-target format id of the storage
  int32_t encoding = 0;
  bool clearPending = false;
};

// ---------------------------------------------------------------- tone map

struct ColourRemap {
  int32_t textureId = -1;
  float weight = 0.0f;
};

struct ToneMapSettings {
  int32_t blurMethod = 1;  // 1 Kawase, 2 dual filtering, else Gaussian
  int32_t kawaseLevel = 3;
  int32_t dualFilteringPasses = 1;
  bool outputSrgb = true;
  bool colourCorrection = true;
  bool volumeLuts = false;
  ColourRemap remaps[3];
  bool identityLuts = false;
  float brightThreshold = 1.35f;
  int32_t gaussianIterations = 0;
  float gaussianSigma = 5.0f;
  bool bloom = false;
  float bloomScale = 1.0f;
  int32_t bloomSourceLevel = 0;  // 0 half, 1 quarter, -1 the effect's source
  bool toneMapping = false;
  int32_t toneMapOperator = 3;
  int32_t luminanceEncoding = 0;

  // Used remap slots: 3 when the third id is set, else 2 when the second
  // is, else 1.
  int32_t UsedRemaps() const;
  // The composite program's cache key (golden-ratio hash combination).
  uint64_t ProgramKey() const;
};

class ToneMapBloomEffect final : public PostEffect {
 public:
  ToneMapBloomEffect() : PostEffect(kEffectKindToneMapBloom, 1) {}
  ~ToneMapBloomEffect() override;

  void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
               const Viewport& viewport, PostProcessChain& chain) override;
  bool IsActive() const override { return enabled; }
  bool CreatePrograms() override;
  void ReleasePrograms() override;
  uint32_t GetRequirements() const override;

  // The composite fragment text of a settings block.
  static std::string CompositeSource(const ToneMapSettings& settings);
  // The settings the composite program is built for: `settings`, with the
  // colour correction left out where it would give back its input (every
  // table of a weighted slot is the identity table).
  ToneMapSettings CompositeSettings() const;
  // Whether every used slot with a weight reads the identity table: the
  // identity tables are forced, or the slot has no table of its own loaded.
  bool RemapsAreIdentity() const;
  // The program for the current settings, built and cached on a miss.
  ShaderProgram* CompositeProgram();
  // (Re)makes the identity table in the form `volumeLuts` asks for.
  void BuildIdentityLut();
  // The 16 KiB of the identity table: 256 x 16 strip texels, or the same
  // bytes read as 16 x 16 x 16.
  static std::vector<uint8_t> IdentityLutTexels(bool volume);

  ToneMapSettings settings;
  // Colour tables of the remap slots (loaded by the settings code).
  std::shared_ptr<GlTexture> remapTextures[3];
  std::unique_ptr<GlTexture> identityLut;
  bool identityLutVolume = false;
  std::shared_ptr<RenderTarget> brightPass;
  std::shared_ptr<RenderTarget> brightPassBlur;
  std::map<uint64_t, std::shared_ptr<ShaderProgram>> programs;
  GlobalRTManager* targets = nullptr;
  uint64_t bloomRuns = 0;  // executions that drew the bright pass and its blur
};

// ---------------------------------------------------------------- FXAA

class FxaaEffect final : public PostEffect {
 public:
  FxaaEffect() : PostEffect(kEffectKindFxaa, 0) {}
  ~FxaaEffect() override;

  // Builds the program of a quality level unless it is the level built.
  void BuildProgram(int32_t level);
  // The fragment text of a level for the device.
  static std::string FragmentSource(int32_t level, const GpuCapabilities& caps);
  static int32_t PresetOfLevel(int32_t level);

  void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
               const Viewport& viewport, PostProcessChain& chain) override;
  bool IsActive() const override { return program != nullptr && enabled; }
  bool CreatePrograms() override;
  void ReleasePrograms() override;
  uint32_t GetRequirements() const override { return 0; }

  int32_t presetLevel = -1;
  std::shared_ptr<ShaderProgram> program;
};

// ---------------------------------------------------------------- outline

class OutlineAndShadowEffect final : public PostEffect {
 public:
  OutlineAndShadowEffect() : PostEffect(kEffectKindOutlineAndShadow, 0) {}
  ~OutlineAndShadowEffect() override;

  int32_t PassCount() const;

  void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
               const Viewport& viewport, PostProcessChain& chain) override;
  bool IsActive() const override { return enabled; }
  bool CreatePrograms() override;
  void ReleasePrograms() override;
  uint32_t GetRequirements() const override { return 0; }

  int32_t innerLayers = 0;
  int32_t layerWidth = 1;
  uint32_t outlineColour = 0;  // 0xAARRGGBB; 0: no outline layer
  std::shared_ptr<ShaderProgram> program;
};

// ---------------------------------------------------------------- cube map

class CubemapToEquirectangularEffect final : public PostEffect {
 public:
  CubemapToEquirectangularEffect() : PostEffect(kEffectKindCubemapToEquirectangular, 10) {}
  ~CubemapToEquirectangularEffect() override;

  void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
               const Viewport& viewport, PostProcessChain& chain) override;
  bool IsActive() const override { return enabled; }
  bool CreatePrograms() override;
  void ReleasePrograms() override;
  uint32_t GetRequirements() const override { return 0; }

  // Hands in the cube map to unwrap (a cube map of the scene around the
  // camera, say); null or a texture of another kind puts the effect's own
  // black cube back. Answers whether `texture` was taken.
  bool SetCubeMap(std::shared_ptr<GlTexture> texture);
  // Whether the cube map bound now is the effect's own black one.
  bool HoldsOwnCubeMap() const { return cubeMap != nullptr && cubeMap == ownCubeMap; }

  std::shared_ptr<ShaderProgram> program;
  // The cube map bound on "sCubeMap": the effect's own one-texel black cube
  // until a caller hands in another, so an unwrap switched on before it has
  // a picture shows black instead of whatever cube map other drawing left
  // bound on the unit.
  std::shared_ptr<GlTexture> cubeMap;

 private:
  void MakeOwnCubeMap();
  std::shared_ptr<GlTexture> ownCubeMap;
};

// ---------------------------------------------------------------- depth of field

struct DepthOfFieldSettings {
  bool keepTargets[2] = {false, false};
  float nearStart = 2500.0f;
  float nearRange = 1000.0f;
  float farStart = 9800.0f;
  float farRange = 9000.0f;
  float focalPoint = 5500.0f;
  float bokehLow = 0.25f;
  float bokehHigh = 0.6f;
  float nearBokehScale = 1.0f;
  float farBokehScale = 1.0f;
  int32_t nearSourceLevel = 1;
  int32_t farSourceLevel = 1;
  int32_t depthSourceLevel = 0;
  int32_t focusShift = 3;
  bool bokeh = false;
  bool halfResolution = true;
  bool nearBlur = false;
  bool farBlur = true;
  int32_t farKawaseLevel = 0;
  int32_t nearKawaseLevel = 3;
  int32_t focusKawaseLevel = 2;

  // A source level after the half-resolution lowering.
  int32_t AdjustedLevel(int32_t level) const { return halfResolution && level > 0 ? level - 1 : level; }
};

class DepthOfFieldEffect final : public PostEffect {
 public:
  DepthOfFieldEffect() : PostEffect(kEffectKindDepthOfField, 5) {}
  ~DepthOfFieldEffect() override;

  void Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture* depth,
               const Viewport& viewport, PostProcessChain& chain) override;
  bool IsActive() const override;
  bool CreatePrograms() override;
  void ReleasePrograms() override;
  uint32_t GetRequirements() const override;

  // (n f, n - f, f, 0) of the view-space depths of the near and far planes
  // of a projection (row-vector convention).
  static void ZBufferParams(const float projection[16], float out[4]);
  // The focus size of a depth side: side >> focusShift, at least 1.
  static int32_t FocusSide(int32_t side, int32_t focusShift);

  DepthOfFieldSettings settings;
  std::shared_ptr<ShaderProgram> focusProgram;
  std::shared_ptr<ShaderProgram> filterProgram;
  std::shared_ptr<ShaderProgram> compositeProgram;
  std::shared_ptr<ShaderProgram> nearBlurProgram;
  std::shared_ptr<ShaderProgram> farBlurProgram;
  std::shared_ptr<RenderTarget> blurFar;
  std::shared_ptr<RenderTarget> blurNear;
  std::shared_ptr<RenderTarget> focus1;
  std::shared_ptr<RenderTarget> focus2;
  GlobalRTManager* targets = nullptr;
};

}  // namespace hlx
