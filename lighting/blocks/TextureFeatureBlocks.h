// The feature blocks that bind textures and plain uniforms: deferred
// shadows, ambient occlusion, reflection and refraction maps, the global
// environment cube map, the viewport map, caustics, the 2D projection, the
// stipple cutout parameters and three debug views.
//
// A texture that several features bind gets one fixed texture unit for the
// renderer's life (SceneBlockHost::AcquireTextureUnit, by key); a block
// acquires its unit in Initialise and fails when none is free. Uniforms are
// set on the draw's program through the cached setters, which skip unchanged
// values. Render targets of the reflection and environment blocks are made by
// Configure / CreateDeviceObjects from the renderer's target pool and given
// back on device loss; the other targets belong to their passes, which hand
// the blocks references. Main thread.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Transitions.h"
#include "lighting/blocks/CausticsTargets.h"
#include "lighting/blocks/UniformBlock.h"
#include "lighting/blocks/ViewportMapCache.h"
#include "lighting/state/EnvironmentCubeFade.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/views/ViewMatrices.h"

namespace hlx {

class EffectDefineSet;

class GlTexture;
class RenderTarget;
class ViewDrawListCache;

// Scene texture keys.
enum SceneTextureKey : int32_t {
  kRefractionColourKey = 0,
  kRefractionDepthKey = 1,
  kReflectionMapKey = 2,
  kGlobalEnvironmentMapKey = 3,
  kViewportMapKey = 4,
  kSunShadowMapKey = 5,
  kSunShadowTranslucencyKey = 6,
  kPointLightGridKey = 7,
  kDeferredShadowKey = 8,
  kCausticsMapKey = 9,
  kAmbientOcclusionKey = 10,
};

// The first colour texture of a target as the calling thread sees it.
GlTexture* FirstColourTexture(RenderTarget* target);

class DeferredShadowsBlock final : public SceneUniformBlock {
 public:
  explicit DeferredShadowsBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  int32_t unit = -1;
  std::shared_ptr<RenderTarget> target;  // set by the deferred-shadow pass
};

class SsaoBlock final : public SceneUniformBlock {
 public:
  explicit SsaoBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  bool IsSupported() const override;
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  int32_t unit = -1;
  std::weak_ptr<RenderTarget> target;  // set by the ambient-occlusion pass
};

class ReflectionMapBlock final : public SceneUniformBlock {
 public:
  explicit ReflectionMapBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  // Level 0: 512, 1: 1024, else 2048 pixels; -1 only releases.
  void Configure(int32_t newLevel) override;

  int32_t size[2] = {2048, 2048};
  int32_t sizeTail = 16;
  // The mirrored camera, written by the water reflection of each scene view
  // (which reads back the camera's view-projection of the previous frame).
  Frustum frustum;
  ViewMatrices camera;        // the mirrored camera
  ViewMatrices secondCamera;  // the mirrored view with the main camera's projection
  std::shared_ptr<RenderTarget> target;
  // The water's box in the reflection map's 0-to-1 coordinates; the fourth
  // value of the maximum is the radius (-1: empty).
  float boundsMin[4] = {FLT_MAX, FLT_MAX, FLT_MAX, 0.0f};
  float boundsMax[4] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -1.0f};
  int32_t unit = -1;
  float contribution = 1.0f;  // the water reflection's fade
};

class RefractionBlock final : public SceneUniformBlock {
 public:
  explicit RefractionBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  bool IsSupported() const override;
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  void ReleaseDeviceObjects() override;
  int32_t colourUnit = -1;
  int32_t depthUnit = -1;
  std::shared_ptr<RenderTarget> target;  // set by the refraction view
};

class GlobalEnvironmentMappingBlock final : public SceneUniformBlock {
 public:
  static constexpr int32_t kCubeSize = 128;
  static constexpr const char* kTargetName = "GlobalEnvironmentMapping";

  explicit GlobalEnvironmentMappingBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  // Makes the mip-mapped cube target and the face quad; the cross-fade
  // starts over with its faces neither cleared nor rendered.
  bool CreateDeviceObjects() override;
  // Hands the cube target back, drops both cubes and idles the cross-fade.
  void ReleaseDeviceObjects() override;
  // The per-frame step of the cross-fade into the cube target; the block's
  // parameters follow what it exposes.
  void UpdateCrossFade(int32_t skyCubeId, CubeTextureSource& source, const float skyColour[4], SkyState* sky,
                       uint64_t now);
  // The texture draws sample: the override, else the cube target while a
  // cross-fade renders into it (or no cube is current), else the current cube.
  GlTexture* ExposedTexture() const;

  float parameters[4] = {0.125f, 0.125f, 0.125f, 0.125f};
  // The cross-fade state: its current (previous) and incoming (next) cubes
  // and the override texture.
  EnvironmentCubeFade fade;
  std::shared_ptr<RenderTarget> cubeTarget;
  int32_t unit = -1;
  VertexBuffer quad;
  VertexLayout quadLayout;
};

class ViewportMapBlock final : public SceneUniformBlock {
 public:
  ViewportMapBlock(SceneBlockHost* owner, ViewDrawListCache* cache) : SceneUniformBlock(owner), views(cache) {}
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  bool CreateDeviceObjects() override { return true; }
  void ReleaseDeviceObjects() override {}
  // The texture of source id s: view id −s − 3 of the draw-list cache for
  // s < 0, else the cached viewport map s; null when absent.
  GlTexture* SourceTexture() const;
  // A draw shows viewport map `id`: it becomes the current source; an id of
  // 0 or more is touched in the cache (added when missing), an id of -3 or
  // below stamps its secondary view's draw list as used (made on first
  // use); ids -1 and -2 touch nothing.
  void Touch(int32_t id, int64_t nowMs);

  int32_t unit = -1;
  int32_t sourceId = -1;
  ViewDrawListCache* views = nullptr;
  ViewportMapCache cache;
};

class CausticsBlock final : public SceneUniformBlock {
 public:
  explicit CausticsBlock(SceneBlockHost* owner)
      : SceneUniformBlock(owner), targets(owner != nullptr ? &owner->RenderTargets() : nullptr) {}
  bool IsSupported() const override;
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  // Hands the three targets back; unless the level is -1, makes them again
  // for the sizes (1024, 2048) whatever the level.
  void Configure(int32_t newLevel) override;

  static constexpr int32_t kSizes[2] = {1024, 2048};

  int32_t unit = -1;
  // The caustics maps and their sizes (those of the last successful creation).
  CausticsTargets targets;
  Matrix viewProjection;
  float waterPlaneHeight = 0.0f;
};

class Transforms2DBlock final : public SceneUniformBlock {
 public:
  explicit Transforms2DBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  Matrix projection;
};

class StippleCutoutBlock final : public SceneUniformBlock {
 public:
  explicit StippleCutoutBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  float posDepthVisibility[4] = {0, 0, 0, 0};
  float startRangeMinAlpha[4] = {0, 0, 0, 0};
};

class DebugEmissiveScaleBlock final : public SceneUniformBlock {
 public:
  explicit DebugEmissiveScaleBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
};

class DebugTexelDensityBlock final : public SceneUniformBlock {
 public:
  explicit DebugTexelDensityBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
};

class DebugTerrainSpecularBlock final : public SceneUniformBlock {
 public:
  explicit DebugTerrainSpecularBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
};

// The volumetric light-scattering feature: its dither texture, its four
// programs and the uniforms of every program of the feature.
class VolumetricScatteringBlock final : public SceneUniformBlock {
 public:
  explicit VolumetricScatteringBlock(SceneBlockHost* owner);
  ~VolumetricScatteringBlock() override;
  bool IsSupported() const override;
  bool Initialise() override { return CreateDeviceObjects(); }
  bool CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override;
  void Configure(int32_t newLevel) override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  // The march program's fragment text for the block's level and switches.
  std::string MarchFragmentText() const;
  static const uint8_t kDither[16];

  bool passFlags[6] = {};
  int32_t sampleCount = 32;
  bool firstFlag = true;
  bool outputScatteringOnly = true;
  int32_t ditherSize = 4;
  std::shared_ptr<ShaderProgram> programs[4];  // march, depth downsample, blur, upsample
  bool msaa = false;
  std::shared_ptr<RenderTarget> targets[4];
  std::shared_ptr<GlTexture> dither;
  int32_t passId = -1;
  FloatTransition settings[8];
  Vec3Transition litColour;
  Vec3Transition unlitColour;
  // Current values (written each frame by the volumetric pass).
  float scale = 1.0f, a = 1.0f, b = 1.0f, c = 1.0f, d = 1.0f, g = 0.8f;
  float further[2] = {0.8f, 40.0f};
  float litFog[3] = {0, 0, 0};
  float unlitFog[3] = {0, 0, 0};
  // Scatter at half resolution and upsample; in that mode, blur the
  // half-resolution result in two bilateral steps first.
  bool halfResolution = false;
  bool blurEnabled = true;
  // Set by the block's owner; the fog colours are the curves' colours times these.
  float litIntensity = 1.0f;
  float unlitIntensity = 1.0f;

 private:
  bool BuildPrograms();
  void ReleasePrograms();
};

// Fills the renderer's set: a real block for the twenty ids that have one,
// a null block for every other id; nothing is initialised.
void BuildSceneFeatureBlocks(EffectDefineSet& set, SceneBlockHost& host, ViewDrawListCache* views);

}  // namespace hlx
