/*
 * Fills the uniform buffers of the scene's feature blocks and attaches them to draws and shader
 * programs. A block works out its values on the CPU and uploads them whole; Apply then appends the
 * buffer to a draw's state, while BindToProgram ties the named GLSL block to the buffer's binding
 * point. The member tables describe the same bytes as separate uniforms for devices without
 * uniform buffers. The shadow block also holds two texture units and draws on the shadow atlas,
 * and SetShadowQuality keeps its level and the related defines in step.
 */
#include "lighting/blocks/SceneUniformBuffers.h"

#include <cmath>
#include <cstring>

#include "lighting/blocks/EffectDefineSet.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {
namespace {

constexpr uint32_t kFloat = 0;
constexpr uint32_t kVec3 = 2;
constexpr uint32_t kVec4 = 3;
constexpr uint32_t kMat4 = 29;

// The block members as plain uniforms, for devices without uniform buffers.
#define HLX_UNIFORM_NAME(var, text, format) \
  constexpr ShaderInputName var{text, HashFnv1(text), format, 0, 14};

// Being constexpr, each record has its name hashed at compile time, so a lookup by name and hash
// does no hashing per draw.
HLX_UNIFORM_NAME(kCameraPosition, "uCameraPosition", kVec3)
HLX_UNIFORM_NAME(kViewMatrix, "uViewMatrix", kMat4)
HLX_UNIFORM_NAME(kProjectionMatrix, "uProjectionMatrix", kMat4)
HLX_UNIFORM_NAME(kViewProjMatrix, "uViewProjMatrix", kMat4)
HLX_UNIFORM_NAME(kZBufferParams, "uZBufferParams", kVec4)
HLX_UNIFORM_NAME(kCascadeFrustumViewDepths, "uCascadeFrustumViewDepths", kVec4)
HLX_UNIFORM_NAME(kMappingParams, "uMappingParams", kVec4)
HLX_UNIFORM_NAME(kSunlightFadeAttenParams, "uSunlightFadeAttenParams", kVec4)
HLX_UNIFORM_NAME(kSunlightProjTexMatScale, "uSunlightProjTexMatScale", kVec4)
HLX_UNIFORM_NAME(kSunlightProjTexMatOffset, "uSunlightProjTexMatOffset", kVec4)
HLX_UNIFORM_NAME(kSunlightViewProjTexMatrix, "uSunlightViewProjTexMatrix", kMat4)
HLX_UNIFORM_NAME(kCascadeWorldBoundingSpheres, "uCascadeWorldBoundingSpheres", kVec4)
HLX_UNIFORM_NAME(kCascadeMinAtlasExtents, "uCascadeMinAtlasExtents", kVec4)
HLX_UNIFORM_NAME(kCascadeMaxAtlasExtents, "uCascadeMaxAtlasExtents", kVec4)
HLX_UNIFORM_NAME(kCascadeSplitSelectionFlags, "uCascadeSplitSelectionFlags", kVec4)
HLX_UNIFORM_NAME(kLowShadowQualityDepth, "uLowShadowQualityDepth", kFloat)
HLX_UNIFORM_NAME(kSunlightViewMatrix, "uSunlightViewMatrix", kMat4)
HLX_UNIFORM_NAME(kFogColour, "uFogColour", kVec4)
HLX_UNIFORM_NAME(kFogParams, "uFogParams", kVec4)
HLX_UNIFORM_NAME(kOutscatteringAmount, "uOutscatteringAmount", kVec3)
HLX_UNIFORM_NAME(kInscatteringAmount, "uInscatteringAmount", kVec3)
HLX_UNIFORM_NAME(kScatteringTintColour, "uScatteringTintColour", kVec3)
HLX_UNIFORM_NAME(kScatteringParameters, "uScatteringParameters", kVec4)
HLX_UNIFORM_NAME(kClipPlaneName, "uClipPlane", kVec4)
HLX_UNIFORM_NAME(kViewportLookupScale, "uViewportLookupScale", kVec4)
HLX_UNIFORM_NAME(kShadowMap, "uSunlightShadowMap", 9)
HLX_UNIFORM_NAME(kTranslucencyMap, "uSunlightShadowTranslucencyMap", 9)
#undef HLX_UNIFORM_NAME

constexpr UniformMember kViewTransformsMembers[] = {{&kCameraPosition, 0, 1},
                                                    {&kViewMatrix, 16, 1},
                                                    {&kProjectionMatrix, 80, 1},
                                                    {&kViewProjMatrix, 144, 1},
                                                    {&kZBufferParams, 208, 1}};
// Each entry is name, byte offset, array length, and the offsets must match SunlightShadowsImage.
// Arrays of four vec4 take 64 bytes (48 to 112) and four matrices take 256 (176 to 432), so
// changing one length moves every later offset.
constexpr UniformMember kSunlightShadowsMembers[] = {
    {&kCascadeFrustumViewDepths, 0, 1},   {&kMappingParams, 16, 1},           {&kSunlightFadeAttenParams, 32, 1},
    {&kSunlightProjTexMatScale, 48, 4},   {&kSunlightProjTexMatOffset, 112, 4}, {&kSunlightViewProjTexMatrix, 176, 4},
    {&kCascadeWorldBoundingSpheres, 432, 4}, {&kCascadeMinAtlasExtents, 496, 4}, {&kCascadeMaxAtlasExtents, 560, 4},
    {&kCascadeSplitSelectionFlags, 624, 1}, {&kLowShadowQualityDepth, 652, 1}};
constexpr UniformMember kSunlightViewMembers[] = {{&kSunlightViewMatrix, 0, 1}};
constexpr UniformMember kDistanceFogMembers[] = {{&kFogColour, 0, 1}, {&kFogParams, 16, 1}};
// The vec3 members sit 16 bytes apart, because std140 aligns a vec3 like a vec4.
constexpr UniformMember kSimpleScatteringMembers[] = {{&kOutscatteringAmount, 0, 1},
                                                      {&kInscatteringAmount, 16, 1},
                                                      {&kScatteringTintColour, 32, 1},
                                                      {&kScatteringParameters, 48, 1}};
constexpr UniformMember kClipPlaneMembers[] = {{&kClipPlaneName, 0, 1}};
constexpr UniformMember kViewportLookupMembers[] = {{&kViewportLookupScale, 0, 1}};

// Takes the length from the array's type, so a table can grow without a count to edit beside it.
template <size_t N>
constexpr uint32_t Count(const UniformMember (&)[N]) {
  return static_cast<uint32_t>(N);
}

// One record per block name, made on first use.
#define HLX_BLOCK_NAME(function, text)                                  \
  const BlockNameRecord& function() {                                   \
    static const BlockNameRecord record{text, BlockNameHash(text)};     \
    return record;                                                      \
  }
HLX_BLOCK_NAME(ViewTransformsName, "ViewTransforms")
HLX_BLOCK_NAME(SunlightName, "Sunlight")
HLX_BLOCK_NAME(SunlightShadowsName, "SunlightShadows")
HLX_BLOCK_NAME(SunlightViewTransformName, "SunlightViewTransform")
HLX_BLOCK_NAME(DistanceFogName, "DistanceFog")
HLX_BLOCK_NAME(SimpleScatteringName, "SimpleScattering")
HLX_BLOCK_NAME(ClipPlaneName, "ClipPlane")
HLX_BLOCK_NAME(ViewportLookupScaleName, "ViewportLookupScale")
#undef HLX_BLOCK_NAME

void Bind(ShaderProgram& program, uint32_t bindingPoint, const BlockNameRecord& record) {
  // Without uniform buffers the members are plain uniforms and the program has no block to tie to
  // a binding point.
  if (!DeviceHasUniformBuffers()) return;
  program.BindUniformBlock(bindingPoint, record.name, record.hash);
}

// Null while there is no render device; the callers here take that as the capability being absent.
const GpuCapabilities* Caps() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

void BindTexture(PipelineState& state, ProgramVariant& variant, GlTexture* texture, int32_t unit,
                 const ShaderInputName& sampler, uint8_t flag) {
  // A missing texture or a unit that was never acquired (-1) is skipped quietly, so Apply need not
  // test for either.
  if (texture == nullptr || unit < 0) return;
  // The location belongs to one linked program, so it is looked up for the variant being drawn and
  // not kept in the block.
  const int32_t location = RenderContext::FindUniform(variant.program, sampler.name, sampler.hash);
  state.GetRenderState().AddTextureBinding(unit, texture, location, nullptr, flag);
}

}  // namespace

// ---------------------------------------------------------------- one-buffer blocks

void SingleBufferSceneBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant&) {
  buffer.AppendTo(state, inFirstList, true);
}

void SingleBufferSceneBlock::BindToProgram(ShaderProgram& program) const {
  Bind(program, buffer.bindingPoint, name());
}

// ---------------------------------------------------------------- view transforms

ViewTransformsBlock::ViewTransformsBlock(SceneBlockHost* owner)
    : SingleBufferSceneBlock(owner, &ViewTransformsName, true, 0, sizeof(ViewTransformsImage),
                             kViewTransformsMembers, Count(kViewTransformsMembers)) {}

// The image is uploaded at once so that the buffer has contents before the first Write. The answer
// is that of the creation alone.
bool ViewTransformsBlock::Initialise() {
  const bool made = buffer.Create();
  buffer.Upload(&image);
  return made;
}

// Recovers the near and far view depths from the projection itself, by sending clip z -1 and +1
// back through its inverse. With n = 50 and f = 1000 the result is {50000, -950, 1000, 50}; out[0]
// / (out[2] + d * out[1]) then gives 50 at d = 0 and 1000 at d = 1.
void ViewTransformsBlock::ZBufferParams(const Matrix& projection, float out[4]) {
  Matrix inverse = projection;
  // Invert works in place, so it runs on a copy and the caller's matrix stays as it was.
  inverse.Invert();
  // Row vectors: p × M; only z and w of the results are needed.
  auto depth = [&inverse](float clipZ) {
    const float* m = inverse.m;
    const float z = clipZ * m[10] + m[14];
    const float w = clipZ * m[11] + m[15];
    // A point at infinity has w = 0; it yields depth 0 instead of a division by zero.
    return w != 0.0f ? z / w : 0.0f;
  };
  const float n = depth(-1.0f);
  const float f = depth(1.0f);
  out[0] = n * f;
  out[1] = n - f;
  out[2] = f;
  out[3] = n;
}

// Replaces all five members together and uploads once. The depth parameters are derived from the
// projection passed here, so they cannot disagree with the matrix beside them.
void ViewTransformsBlock::Write(const float cameraPosition[3], const Matrix& view, const Matrix& projection,
                                const Matrix& viewProjection) {
  std::memcpy(image.cameraPosition, cameraPosition, sizeof image.cameraPosition);
  image.view = view;
  image.projection = projection;
  image.viewProjection = viewProjection;
  ZBufferParams(projection, image.zBufferParams);
  buffer.Upload(&image);
}

// ---------------------------------------------------------------- sunlight

SunlightBlock::SunlightBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {}

// Also serves after a device loss: Update refills the new buffer from the parameters kept in
// `state`. The answer comes from Exists, after both steps, and not from Create.
bool SunlightBlock::CreateDeviceObjects() {
  state.buffer.Create();
  Update();
  return state.buffer.Exists();
}

bool SunlightBlock::Initialise() {
  CreateDeviceObjects();
  // The values the renderer was set up with apply at once.
  Vec3Transition& direction = state.params.sunDirection;
  // A non-zero endTime marks a transition under way, and then its start value is the one in force;
  // otherwise the end value already is.
  auto settled = direction.endTime != 0 ? direction.startValue : direction.endValue;
  const float lengthSquared = settled[0] * settled[0] + settled[1] * settled[1] + settled[2] * settled[2];
  // Scales the direction to length 1: (0, 3, 4) has a squared length of 25 and becomes (0, 0.6,
  // 0.8). A zero vector has no direction and is kept unchanged.
  if (lengthSquared > 0.0f) {
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    for (float& v : settled) v *= inverse;
  }
  direction.endValue = settled;
  // Ends the transition, so that later evaluations give the settled end value.
  direction.endTime = 0;
  Update();
  // Evaluated before endTime is cleared on the next line, since clearing it first would turn the
  // value into the end value. The sun colour below follows the same order.
  state.params.ambientColour.endValue = state.params.ambientColour.At(0);
  state.params.ambientColour.endTime = 0;
  Update();
  state.params.sunColour.endValue = state.params.sunColour.At(0);
  state.params.sunColour.endTime = 0;
  Update();
  return state.buffer.Exists();
}

void SunlightBlock::Apply(PipelineState& pipeline, RenderContext&, ProgramVariant&) {
  state.buffer.AppendTo(pipeline, false, true);
}

void SunlightBlock::BindToProgram(ShaderProgram& program) const {
  Bind(program, state.buffer.bindingPoint, SunlightName());
}

// ---------------------------------------------------------------- sun shadows

ShadowAtlasSize ShadowAtlasSizeFor(int32_t regionSize) {
  ShadowAtlasSize size;
  // The atlas is two regions wide and two high, room for the four cascades the presets use at
  // most. A region of 1024 gives side 2048, 100 is raised to 256 with side 512, and anything from
  // 8192 up gives side 16384.
  if (regionSize <= 256) {
    size.region = 256;
    size.side = 512;
  } else if (regionSize < 8192) {
    size.region = regionSize;
    size.side = 2 * regionSize;
  } else {
    size.region = 8192;
    size.side = 16384;
  }
  size.inverseSide = 1.0f / static_cast<float>(size.side);
  return size;
}

SunlightShadowsBlock::SunlightShadowsBlock(SceneBlockHost* owner)
    : SceneUniformBlock(owner),
      buffer(2, sizeof(SunlightShadowsImage), kSunlightShadowsMembers, Count(kSunlightShadowsMembers)),
      sunViewImage(),
      viewBuffer(6, sizeof(Matrix), kSunlightViewMembers, Count(kSunlightViewMembers)) {
  // The light view starts as all zeros; Configure later puts the identity here.
  std::memset(sunViewImage.m, 0, sizeof sunViewImage.m);
  fade.endValue = 1.0f;
}

// Without a device the answer is false. EffectDefineSet::Set does not record such a refusal, so a
// later Set asks again.
bool SunlightShadowsBlock::IsSupported() const {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->shaderLevel >= 3;
}

bool SunlightShadowsBlock::CreateDeviceObjects() {
  // The shadow buffer decides the answer; when it cannot be made, the view buffer is not
  // attempted.
  if (!buffer.Create()) return false;
  viewBuffer.Create();
  return true;
}

void SunlightShadowsBlock::ReleaseDeviceObjects() {
  buffer.Release();
  viewBuffer.Release();
}

bool SunlightShadowsBlock::Initialise() {
  if (host == nullptr) return false;
  // The units are taken once, here, and CreateDeviceObjects leaves them alone, so they survive a
  // device loss. Both are required, and -1 means none was given.
  shadowMapUnit = host->AcquireTextureUnit(5);
  translucencyUnit = host->AcquireTextureUnit(6);
  if (shadowMapUnit == -1 || translucencyUnit == -1) return false;
  return CreateDeviceObjects();
}

void SunlightShadowsBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  // Variants that use deferred shadows get neither this block's buffers nor its textures.
  if (variant.effects.Has(kDeferredShadows)) return;
  viewBuffer.AppendTo(state, true, false);
  buffer.AppendTo(state, false, true);
  // Before there is an atlas the draw still gets both buffers, only without the shadow textures.
  if (atlas == nullptr) return;
  BindTexture(state, variant, atlas->ShadowMapTexture(), shadowMapUnit, kShadowMap, 0);
  const GpuCapabilities* caps = Caps();
  // SetShadowQuality requires the same capability for the translucent shadow define, so shader and
  // binding agree.
  if (caps != nullptr && caps->hasDepthTextures) {
    BindTexture(state, variant, atlas->ShadowTranslucencyTexture(), translucencyUnit, kTranslucencyMap, 0);
  }
}

void SunlightShadowsBlock::BindToProgram(ShaderProgram& program) const {
  Bind(program, buffer.bindingPoint, SunlightShadowsName());
  Bind(program, viewBuffer.bindingPoint, SunlightViewTransformName());
}

// Writes the values common to all levels first, then those of the level's row. Level 2, for
// example, gives distance 17500, four cascades, 16 depth bits and regions of 1024.
void SunlightShadowsBlock::ApplyPreset(ShadowSettings& s, int32_t level, bool deepDepth) {
  static constexpr float kBias[4] = {-0.0035f, -0.0055f, -0.0075f, -0.009f};
  std::memcpy(s.cascadeDepthBias, kBias, sizeof kBias);
  s.depthOffset = -7250.0f;
  s.nearDistance = 5.0f;
  s.splitParameters[0] = s.splitParameters[1] = 0.55f;
  s.fade = 1.0f;
  static constexpr int32_t kSteps[4] = {1, 1, 2, 3};
  std::memcpy(s.cascadeUpdateSteps, kSteps, sizeof kSteps);
  // Clears all four modes, because only the last one is set again below.
  for (int32_t& mode : s.cascadeFitMode) mode = 0;
  struct Preset {
    float maxDistance;
    int32_t cascades;
    int32_t depthBits;
    int32_t region;
    int32_t lastFit;
  };
  static constexpr Preset kPresets[4] = {
      {10000.0f, 2, 16, 1024, 0}, {12500.0f, 3, 16, 1024, 0}, {17500.0f, 4, 16, 1024, 1}, {25000.0f, 4, 24, 2048, 1}};
  if (level >= 0 && level <= 3) {
    const Preset& p = kPresets[level];
    s.maxDistance = p.maxDistance;
    s.cascadeCount = p.cascades;
    // Level 3 asks for 24 bits but falls back to 16 when the device has no deeper format; the
    // lower levels use 16 in any case.
    s.depthBits = level == 3 && !deepDepth ? 16 : p.depthBits;
    s.regionSize = p.region;
    s.cascadeFitMode[3] = p.lastFit;
  } else {
    // A level outside 0 to 3 keeps the distance, cascade count, depth bits and region size that
    // `s` already held, and chooses only the last fit mode: 1 above the range, 0 below it.
    s.cascadeFitMode[3] = level > 1 ? 1 : 0;
  }
}

void SunlightShadowsBlock::Configure(int32_t newLevel) {
  if (!IsSupported()) return;
  const GpuCapabilities* caps = Caps();
  // One of the three capabilities is enough to allow the deeper format.
  const bool deep = caps != nullptr && (caps->hasDepthTextures || caps->hasPackedDepthStencil || caps->hasDepthBufferFloat);
  ApplyPreset(settings, newLevel, deep);
  // Must follow ApplyPreset, which sets regionSize: level 3 gives regions of 2048 and an atlas
  // side of 4096.
  atlasSize = ShadowAtlasSizeFor(settings.regionSize);
  // The size is stored even while there is no atlas, and an existing atlas is rebuilt at once to
  // match the new settings.
  if (atlas != nullptr) atlas->RebuildShadowAtlas(settings, atlasSize);
  // The scene view uploads the real light view each frame.
  viewBuffer.Upload(Matrix::kIdentity.m);
  // Keeps the CPU copy equal to what was just uploaded.
  sunViewImage = Matrix::kIdentity;
}

// Reaches Configure only if the shadow define has been validated and its level differs; the
// defines below are updated either way.
void SetShadowQuality(EffectDefineSet& set, int32_t level) {
  set.SetLevel(kSunlightShadows, level);
  const GpuCapabilities* caps = Caps();
  set.Set(kTranslucentShadows, level >= 2 && caps != nullptr && caps->hasDepthTextures);
  // Clears all four quality defines before one is chosen, so two are never requested together.
  // Level 2 then enables id 30 + 2, the high quality, and a level outside 0 to 3 leaves all four
  // off.
  for (int32_t id = kSunlightShadowsQualityLow; id <= kSunlightShadowsQualityUltra; ++id) set.Clear(id);
  if (level >= 0 && level <= 3) set.Enable(kSunlightShadowsQualityLow + level);
}

// ---------------------------------------------------------------- distance fog

DistanceFogBlock::DistanceFogBlock(SceneBlockHost* owner)
    : SingleBufferSceneBlock(owner, &DistanceFogName, false, 8, sizeof(DistanceFogImage), kDistanceFogMembers,
                             Count(kDistanceFogMembers)) {
  colour.endValue = kDefaultFogColour;
  distances.endValue = kDefaultFogDistances;
  density.endValue = 32.0f;
  falloff.endValue = 8.0f;
  fourth.endValue = 0.0f;
}

// Uploads the image as it stands; the defaults set in the constructor are transitions and reach
// the buffer with the first Update.
bool DistanceFogBlock::Initialise() {
  const bool made = buffer.Create();
  buffer.Upload(&image);
  return made;
}

// Evaluates every transition at the same moment, so colour, distances and density in one upload
// belong together.
void DistanceFogBlock::Update(uint64_t now) {
  const auto c = colour.At(now);
  const auto se = distances.At(now);
  evaluatedDistances[0] = se[0];
  evaluatedDistances[1] = se[1];
  const float d = density.At(now);
  const float p = falloff.At(now);
  const float w = fourth.At(now);
  for (int i = 0; i < 4; ++i) {
    evaluatedColour[i] = c[i];
    // The multiplier goes into the uploaded colour only, alpha included; evaluatedColour keeps the
    // plain value.
    image.fogColour[i] = c[i] * colourMultiplier;
  }
  const float s = se[0];
  const float e = se[1];
  // Start 100 and end 200 give 0.01, the share of the fog range covered per unit. Equal distances
  // have no range and give 0 instead of a division by zero.
  image.fogParams[0] = e != s ? 1.0f / (e - s) : 0.0f;
  image.fogParams[1] = e;
  // With start 100, end 200, falloff 8 and density 32 this is 0.5 to the 8th power times 32, or
  // 0.125. An end of 0 gives 0.
  image.fogParams[2] = e != 0.0f ? std::pow(s / e, p) * d : 0.0f;
  image.fogParams[3] = w;
  buffer.Upload(&image);
}

// ---------------------------------------------------------------- simple scattering

SimpleScatteringBlock::SimpleScatteringBlock(SceneBlockHost* owner)
    : SingleBufferSceneBlock(owner, &SimpleScatteringName, false, 3, sizeof(SimpleScatteringImage),
                             kSimpleScatteringMembers, Count(kSimpleScatteringMembers)) {
  outscattering.endValue = kDefaultOutscattering;
  inscattering.endValue = kDefaultInscattering;
  tint.endValue = kDefaultScatteringTint;
  const float defaults[4] = {0.00001f, 17500.0f, 8.0f, 1.5f};
  // Each of the four parameters is a transition of its own, so one can change while the others
  // rest.
  for (int i = 0; i < 4; ++i) parameters[i].endValue = defaults[i];
}

bool SimpleScatteringBlock::Initialise() {
  const bool made = buffer.Create();
  for (FloatTransition& t : further) t.Settle(1.0f);
  buffer.Upload(&image);
  return made;
}

// Reads all transitions at one time and uploads once, so a draw sees no mixture of old and new
// values.
void SimpleScatteringBlock::Update(uint64_t now) {
  const auto o = outscattering.At(now);
  const auto i = inscattering.At(now);
  const auto t = tint.At(now);
  for (int k = 0; k < 3; ++k) {
    image.outscattering[k] = o[k];
    image.inscattering[k] = i[k];
    image.tint[k] = t[k];
  }
  for (int k = 0; k < 4; ++k) image.parameters[k] = parameters[k].At(now);
  buffer.Upload(&image);
}

// ---------------------------------------------------------------- clip plane

ClipPlaneBlock::ClipPlaneBlock(SceneBlockHost* owner)
    : SingleBufferSceneBlock(owner, &ClipPlaneName, false, 9, 16, kClipPlaneMembers, Count(kClipPlaneMembers)) {}

bool ClipPlaneBlock::Initialise() {
  const bool made = buffer.Create();
  buffer.Upload(image);
  return made;
}

// The plane's four floats are the entire 16-byte block, so each call replaces it completely.
// `plane` must point to four readable floats.
void ClipPlaneBlock::SetPlane(const float plane[4]) {
  std::memcpy(image, plane, sizeof image);
  buffer.Upload(image);
}

// ---------------------------------------------------------------- viewport lookup scale

ViewportLookupScaleBlock::ViewportLookupScaleBlock(SceneBlockHost* owner)
    : SingleBufferSceneBlock(owner, &ViewportLookupScaleName, false, 5, 16, kViewportLookupMembers,
                             Count(kViewportLookupMembers)) {}

bool ViewportLookupScaleBlock::Initialise() {
  const bool made = buffer.Create();
  // Where values are set as plain uniforms, the reciprocals and the scale are given at once; a
  // real buffer starts as zeros until SetSize is called.
  if (buffer.buffer.clientOnly) {
    // Plain uniforms take the scale pair's value, as a draw would set it.
    const float value[4] = {1.0f / scale[0], 1.0f / scale[1], scale[0], scale[1]};
    buffer.Upload(value);
  } else {
    const float zeros[4] = {0, 0, 0, 0};
    buffer.Upload(zeros);
  }
  return made;
}

// The shader gets the reciprocals first, then the sizes: (2, 4) uploads {0.5, 0.25, 2, 4}. Both
// must be non-zero for the reciprocals to be finite.
void ViewportLookupScaleBlock::SetSize(float sx, float sy) {
  scale[0] = sx;
  scale[1] = sy;
  const float value[4] = {1.0f / sx, 1.0f / sy, sx, sy};
  buffer.Upload(value);
}

}  // namespace hlx
