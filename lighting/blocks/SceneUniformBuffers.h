// The feature blocks that own the scene's GL uniform buffers, with the CPU
// image of each buffer laid out exactly as its std140 block in the shader
// texts (render/shaders: the ViewTransforms, Sunlight, SunlightShadows,
// SunlightViewTransform, DistanceFog, SimpleScattering, ClipPlane and
// ViewportLookupScale blocks):
//
//   block                      buffer                  binding  bytes
//   ViewTransformsBlock        "ViewTransforms"        0        224
//   SunlightShadowsBlock       "SunlightShadows"       2        656
//   SimpleScatteringBlock      "SimpleScattering"      3        64
//   SunlightBlock              "Sunlight"              4        48
//   ViewportLookupScaleBlock   "ViewportLookupScale"   5        16
//   SunlightShadowsBlock       "SunlightViewTransform" 6        64
//   DistanceFogBlock           "DistanceFog"           8        32
//   ClipPlaneBlock             "ClipPlane"             9        16
//
// A writer fills the image and calls Upload, which skips bytes equal to the
// last upload. Blocks are owned by the EffectDefineSet; main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/math/Matrix.h"
#include "lighting/blocks/UniformBlock.h"
#include "lighting/state/LightingState.h"
#include "render/resources/RendererConstants.h"
#include "core/math/Transitions.h"

namespace hlx {

class EffectDefineSet;

class GlTexture;

struct ViewTransformsImage {
  float cameraPosition[3] = {0, 0, 0};
  float pad0 = 0.0f;
  Matrix view;
  Matrix projection;
  Matrix viewProjection;
  float zBufferParams[4] = {0, 0, 0, 0};
};
static_assert(sizeof(ViewTransformsImage) == 224 && offsetof(ViewTransformsImage, view) == 16 &&
              offsetof(ViewTransformsImage, projection) == 80 && offsetof(ViewTransformsImage, viewProjection) == 144 &&
              offsetof(ViewTransformsImage, zBufferParams) == 208);

struct SunlightShadowsImage {
  float cascadeFrustumViewDepths[4] = {};
  float mappingParams[4] = {};
  float fadeAttenParams[4] = {};
  float projTexMatScale[4][4] = {};
  float projTexMatOffset[4][4] = {};
  float viewProjTexMatrix[4][16] = {};
  float cascadeWorldBoundingSpheres[4][4] = {};
  float cascadeMinAtlasExtents[4][4] = {};
  float cascadeMaxAtlasExtents[4][4] = {};
  float cascadeSplitSelectionFlags[4] = {};
  float dummy[3] = {};
  float lowShadowQualityDepth = 0.0f;
};
static_assert(sizeof(SunlightShadowsImage) == 656 && offsetof(SunlightShadowsImage, projTexMatScale) == 48 &&
              offsetof(SunlightShadowsImage, projTexMatOffset) == 112 &&
              offsetof(SunlightShadowsImage, viewProjTexMatrix) == 176 &&
              offsetof(SunlightShadowsImage, cascadeWorldBoundingSpheres) == 432 &&
              offsetof(SunlightShadowsImage, cascadeMinAtlasExtents) == 496 &&
              offsetof(SunlightShadowsImage, cascadeMaxAtlasExtents) == 560 &&
              offsetof(SunlightShadowsImage, cascadeSplitSelectionFlags) == 624 &&
              offsetof(SunlightShadowsImage, dummy) == 640 &&
              offsetof(SunlightShadowsImage, lowShadowQualityDepth) == 652);

struct DistanceFogImage {
  float fogColour[4] = {0, 0, 0, 0};
  float fogParams[4] = {0, 0, 0, 0};
};
static_assert(sizeof(DistanceFogImage) == 32);

struct SimpleScatteringImage {
  float outscattering[3] = {kDefaultOutscattering[0], kDefaultOutscattering[1], kDefaultOutscattering[2]};
  float pad0 = 0.0f;
  float inscattering[3] = {kDefaultInscattering[0], kDefaultInscattering[1], kDefaultInscattering[2]};
  float pad1 = 0.0f;
  float tint[3] = {kDefaultScatteringTint[0], kDefaultScatteringTint[1], kDefaultScatteringTint[2]};
  float pad2 = 0.0f;
  float parameters[4] = {0.00001f, 17500.0f, 8.0f, 1.5f};
};
static_assert(sizeof(SimpleScatteringImage) == 64 && offsetof(SimpleScatteringImage, inscattering) == 16 &&
              offsetof(SimpleScatteringImage, tint) == 32 && offsetof(SimpleScatteringImage, parameters) == 48);

// A scene block over one uniform buffer of one named shader block: the
// buffer is made and released with the device, bound to programs under the
// block's name and handed to draws in their second binding list (and the
// first as well when asked).
class SingleBufferSceneBlock : public SceneUniformBlock {
 public:
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  void BindToProgram(ShaderProgram& program) const override;
  bool CreateDeviceObjects() override { return buffer.Create(); }
  void ReleaseDeviceObjects() override { buffer.Release(); }

  BlockUniformBuffer buffer;

 protected:
  SingleBufferSceneBlock(SceneBlockHost* owner, const BlockNameRecord& (*blockName)(), bool firstList,
                         uint32_t point, uint32_t bytes, const UniformMember* memberTable, uint32_t memberCount)
      : SceneUniformBlock(owner), buffer(point, bytes, memberTable, memberCount), name(blockName),
        inFirstList(firstList) {}

 private:
  const BlockNameRecord& (*name)();
  bool inFirstList;
};

// The view's camera: position, view, projection and view-projection
// matrices and the depth-linearisation constants.
class ViewTransformsBlock final : public SingleBufferSceneBlock {
 public:
  explicit ViewTransformsBlock(SceneBlockHost* owner);
  bool Initialise() override;
  // Fills the image for a view (uZBufferParams = (n·f, n − f, f, n) from the
  // view-space depths of the clip-space points z = −1 and z = 1) and uploads it.
  void Write(const float cameraPosition[3], const Matrix& view, const Matrix& projection,
             const Matrix& viewProjection);
  static void ZBufferParams(const Matrix& projection, float out[4]);

  ViewTransformsImage image;
};

// The sun: lighting state evaluated each frame into "Sunlight".
class SunlightBlock final : public SceneUniformBlock {
 public:
  explicit SunlightBlock(SceneBlockHost* owner);
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  void BindToProgram(ShaderProgram& program) const override;
  bool CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override { state.buffer.Release(); }
  // Evaluates the transitions at the host's frame time and uploads the image.
  void Update() { state.Update(host != nullptr ? host->FrameTime() : 0); }

  LightingState state;
};

// Shadow settings of the sun's cascades (quality presets in Configure).
struct ShadowSettings {
  int32_t depthBits = 16;
  int32_t regionSize = 1024;
  int32_t cascadeCount = 4;
  int32_t cascadeUpdateSteps[4] = {1, 1, 1, 1};
  float splitParameters[2] = {0.65f, 0.65f};
  float nearDistance = 0.1f;
  float maxDistance = 150.0f;
  float lowQualityDepthFraction = 0.7f;
  float fadeStartFraction = 0.8f;
  float depthOffset = -150.0f;
  float cascadeDepthBias[4] = {-0.0001f, -0.0001f, -0.0001f, -0.0001f};
  float biasScale = 1.1f;
  float biasValue = 4.0f;
  int32_t cascadeFitMode[4] = {0, 0, 0, 0};
  int32_t trailing0 = 64;
  int32_t trailing1 = 0;
  float fade = 1.0f;
  bool flag0 = false;
  int32_t trailing2 = 1;
  bool flag1 = false;
};

// The atlas geometry a shadow quality gives: region side C and atlas side D.
struct ShadowAtlasSize {
  int32_t region = 0;
  int32_t side = 0;
  float inverseSide = 0.0f;
};
ShadowAtlasSize ShadowAtlasSizeFor(int32_t regionSize);

// What the sun-shadow block needs of the shadow-map atlas that its owner
// keeps: (re)building for a quality and the atlas's textures.
class ShadowAtlasHost {
 public:
  virtual ~ShadowAtlasHost() = default;
  // Rebuilds the atlas for the settings and geometry and enables the first
  // cascadeCount cascade passes; answers whether the atlas was made.
  virtual bool RebuildShadowAtlas(const ShadowSettings& settings, const ShadowAtlasSize& size) = 0;
  // The atlas's depth texture (or first colour texture without depth
  // textures), and its colour texture when it has depth textures; null when absent.
  virtual GlTexture* ShadowMapTexture() = 0;
  virtual GlTexture* ShadowTranslucencyTexture() = 0;
};

// The sun's shadow cascades: "SunlightShadows" and "SunlightViewTransform".
class SunlightShadowsBlock final : public SceneUniformBlock {
 public:
  explicit SunlightShadowsBlock(SceneBlockHost* owner);
  bool IsSupported() const override;
  bool Initialise() override;
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) override;
  void BindToProgram(ShaderProgram& program) const override;
  bool CreateDeviceObjects() override;
  void ReleaseDeviceObjects() override;
  // A quality level 0-3 into settings and the atlas.
  void Configure(int32_t newLevel) override;
  // The quality preset of a level over `settings` (levels outside 0-3 keep
  // the table values and set only the last cascade's fit mode).
  static void ApplyPreset(ShadowSettings& settings, int32_t level, bool deepDepth);

  SunlightShadowsImage image;
  BlockUniformBuffer buffer;
  ShadowSettings settings;
  ShadowAtlasSize atlasSize;
  ShadowAtlasHost* atlas = nullptr;  // not owned; null until the shadow atlas is attached
  Matrix sunViewImage;
  int32_t shadowMapUnit = -1;
  int32_t translucencyUnit = -1;
  int32_t furtherUnit = -1;
  BlockUniformBuffer viewBuffer;
  FloatTransition fade;
  // The split weight the cascades were last split with: the settings' first
  // split parameter scaled by the world's split setting, every frame.
  float splitWeight = 0.0f;
  // Set: the atlas keeps the cascades it holds; the scene view neither fits
  // nor draws them and leaves the uniform data as it stands.
  uint8_t frozen = 0;
  // Set: deferred frames select the cascade per pixel from a cascade
  // texture (when the renderer has the target for it). Off by default.
  uint8_t cascadeSelection = 0;
};

// The graphics setting's shadow quality: the sun-shadow block's level, the
// translucent shadows from level 2 up (with depth textures) and the one
// quality define of levels 0-3.
void SetShadowQuality(EffectDefineSet& set, int32_t level);

class DistanceFogBlock final : public SingleBufferSceneBlock {
 public:
  explicit DistanceFogBlock(SceneBlockHost* owner);
  bool Initialise() override;
  // Evaluates the transitions at `now` into the image and uploads it.
  void Update(uint64_t now);

  DistanceFogImage image;
  Vec4Transition colour;
  Vec2Transition distances;
  float evaluatedDistances[2] = {kDefaultFogDistances[0], kDefaultFogDistances[1]};
  FloatTransition density;
  FloatTransition falloff;
  FloatTransition fourth;
  float colourMultiplier = 0.5f;
  float evaluatedColour[4] = {kDefaultFogColour[0], kDefaultFogColour[1], kDefaultFogColour[2], kDefaultFogColour[3]};
  uint8_t flag = 1;
};

class SimpleScatteringBlock final : public SingleBufferSceneBlock {
 public:
  explicit SimpleScatteringBlock(SceneBlockHost* owner);
  bool Initialise() override;
  // Evaluates the transitions at `now` into the image and uploads it.
  void Update(uint64_t now);

  SimpleScatteringImage image;
  Vec3Transition outscattering;
  Vec3Transition inscattering;
  Vec3Transition tint;
  FloatTransition parameters[4];
  FloatTransition further[3];
};

class ClipPlaneBlock final : public SingleBufferSceneBlock {
 public:
  explicit ClipPlaneBlock(SceneBlockHost* owner);
  bool Initialise() override;
  void SetPlane(const float plane[4]);

  float image[4] = {0, 0, 0, 0};
};

class ViewportLookupScaleBlock final : public SingleBufferSceneBlock {
 public:
  explicit ViewportLookupScaleBlock(SceneBlockHost* owner);
  bool Initialise() override;
  // Stores the scale pair and uploads (1/sx, 1/sy, sx, sy).
  void SetSize(float sx, float sy);

  float scale[2] = {1.0f, 1.0f};
};

}  // namespace hlx
