/*
 * Feeds the scene's feature textures and per-draw uniforms to shader programs, and fills the
 * effect define set with one block per supported feature id. A textured block gets its texture
 * unit from the host in Initialise, and Apply then adds the texture binding to the pipeline state
 * and sets uniforms on the program variant in use. Configure rebuilds what depends on a quality
 * level, with -1 meaning that nothing is built. Render targets come from the host's target manager
 * and go back to it, while the volumetric programs are taken from and returned to the shared
 * program cache. Control starts at BuildSceneFeatureBlocks, whose blocks keep a pointer to the
 * host, so the host has to outlive them.
 */
#include "lighting/blocks/TextureFeatureBlocks.h"

#include <cfloat>
#include <cmath>
#include <sstream>

#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/ViewDrawListCache.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/shaders/VolumetricShaderSources.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// The uniform's text stands twice in each of these constants, once as the name and once as the
// hash input. Both have to change together, or the hash no longer belongs to the name.
constexpr ShaderInputName kProjectionMatrix{"uProjectionMatrix", HashFnv1("uProjectionMatrix"), 29, 0, 14};
constexpr ShaderInputName kCausticsViewProj{"uCausticsViewProjMatrix", HashFnv1("uCausticsViewProjMatrix"), 29, 0, 14};
constexpr ShaderInputName kDitherMat{"uVolumetricDitherMat", HashFnv1("uVolumetricDitherMat"), 29, 0, 14};
constexpr ShaderInputName kLitFog{"uVolumetricLitFogColour", HashFnv1("uVolumetricLitFogColour"), 2, 0, 14};
constexpr ShaderInputName kUnlitFog{"uVolumetricUnlitFogColour", HashFnv1("uVolumetricUnlitFogColour"), 2, 0, 14};

// Points into the current device and is null while there is no device, so callers test it first.
// It is fetched anew on each use because a kept pointer would dangle once the device is gone.
const GpuCapabilities* Caps() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Looks the sampler up in this very program on each call, since a uniform location belongs to one
// linked program. A null texture is still passed on as a binding; only a missing unit skips the
// work.
void BindTexture(PipelineState& state, ProgramVariant& variant, GlTexture* texture, int32_t unit, const char* sampler,
                 uint8_t flag) {
  // Unit answers -1 when there is no host, so a block that never got a unit adds no binding here
  // instead of indexing with a negative unit.
  if (unit < 0) return;
  const int32_t location = RenderContext::FindUniform(variant.program, sampler);
  state.GetRenderState().AddTextureBinding(unit, texture, location, nullptr, flag);
}

int32_t Unit(SceneBlockHost* host, int32_t key) { return host != nullptr ? host->AcquireTextureUnit(key) : -1; }

GlTexture* DepthTexture(RenderTarget* target) { return target != nullptr ? GetThreadDepthTexture(*target) : nullptr; }

}  // namespace

// Null stands for both a missing target and a target without colour textures, so callers need a
// single test. The pointer is borrowed from the target and must not outlive it.
GlTexture* FirstColourTexture(RenderTarget* target) {
  if (target == nullptr) return nullptr;
  const std::vector<GlTexture*>& textures = GetThreadSide(*target);
  return textures.empty() ? nullptr : textures[0];
}

// ---------------------------------------------------------------- deferred shadows, occlusion

bool DeferredShadowsBlock::Initialise() {
  unit = Unit(host, kDeferredShadowKey);
  // Without a unit the block could never bind its texture, so initialisation counts as failed. The
  // other textured blocks follow the same rule.
  return unit != -1;
}

void DeferredShadowsBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  BindTexture(state, variant, FirstColourTexture(target.get()), unit, "uShadowBuffer", 0);
}

// Asks for both a shader level and a GL major version of at least 3, besides depth textures and
// 16-bit float support. No device counts as unsupported.
bool SsaoBlock::IsSupported() const {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->hasDepthTextures && caps->canRenderRgba16f && caps->hasFloatTextures16 &&
         caps->shaderLevel >= 3 && caps->glMajorVersion >= 3;
}

bool SsaoBlock::Initialise() {
  unit = Unit(host, kAmbientOcclusionKey);
  return unit != -1;
}

void SsaoBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  // The target belongs to someone else and is only watched from here. The lock keeps it alive
  // until the binding has been added; if it is already gone, Apply leaves the state untouched.
  const std::shared_ptr<RenderTarget> locked = target.lock();
  if (!locked) return;
  BindTexture(state, variant, FirstColourTexture(locked.get()), unit, "uSSAOMap", 0);
}

// ---------------------------------------------------------------- reflection, refraction

bool ReflectionMapBlock::Initialise() {
  // An inverted box stands for "empty": the first point merged by minimum and maximum replaces
  // both ends. A point at x = 5 gives a minimum and a maximum of 5, where a box starting at zero
  // would wrongly keep 0 as its minimum.
  boundsMin[0] = boundsMin[1] = boundsMin[2] = FLT_MAX;
  boundsMax[0] = boundsMax[1] = boundsMax[2] = -FLT_MAX;
  unit = Unit(host, kReflectionMapKey);
  return unit != -1;
}

// Gives back the old target before anything else, so a change of level does not hold two maps at
// once. Level -1 stops there, and so does a device whose shader level is 2 or lower.
void ReflectionMapBlock::Configure(int32_t newLevel) {
  if (host == nullptr) return;
  if (target) host->RenderTargets().Release(target);
  if (newLevel == -1) return;
  // Level 0 gives 512, level 1 gives 1024 and any other level reaching this line gives 2048, so
  // there is no upper bound to check.
  const int32_t side = newLevel == 0 ? 512 : newLevel == 1 ? 1024 : 2048;
  const GpuCapabilities* caps = Caps();
  if (caps == nullptr || caps->shaderLevel <= 2) return;
  TextureDesc colour;
  colour.width = colour.height = side;
  colour.format = 7;
  TextureDesc depth;
  depth.width = depth.height = side;
  depth.format = 22;
  target = host->RenderTargets().CreateNamedRenderTarget("ReflectionMap", 0x0DE1, &colour, 1, depth,
                                                         RenderTargetFlags::kDiscardContents);
  // The recorded size changes only when a target was really made, so it never describes a map
  // whose creation failed.
  if (target) {
    size[0] = size[1] = side;
    sizeTail = 16;
  }
}

void ReflectionMapBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  // Set whether or not the map exists, because a uniform otherwise keeps the value from the
  // program's last use.
  RenderContext::SetUniformFloat(variant.program, "uWaterReflectionMapContribution", contribution);
  BindTexture(state, variant, FirstColourTexture(target.get()), unit, "uReflectionMap", 0);
}

bool RefractionBlock::IsSupported() const {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->shaderLevel >= 3 && caps->hasDepthTextures && caps->hasTextureArrays &&
         caps->hasDepthCopyShaders;
}

bool RefractionBlock::Initialise() {
  colourUnit = Unit(host, kRefractionColourKey);
  depthUnit = Unit(host, kRefractionDepthKey);
  // Colour and depth are sampled together, so one unit without the other is not enough.
  return colourUnit != -1 && depthUnit != -1;
}

// Hands the target back to the manager and then drops this block's own reference. Without a host
// only the reference is dropped. A second call finds no target and does nothing.
void RefractionBlock::ReleaseDeviceObjects() {
  if (target && host != nullptr) host->RenderTargets().Release(target);
  target.reset();
}

void RefractionBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  GlTexture* colour = FirstColourTexture(target.get());
  BindTexture(state, variant, colour, colourUnit, "uRefractionMap", 1);
  BindTexture(state, variant, DepthTexture(target.get()), depthUnit, "uRefractionDepth", 1);
  // Both bindings are already added by now, null textures included. Only the lookup scale is
  // skipped, since it reads the colour texture's size and would dereference null.
  if (colour == nullptr) return;
  // A texture with target 0x0DE1 counts as one layer, and any other target reports its depth as
  // the layer count. A 1280 by 720 texture with two layers therefore sends (2, 0, 1280, 720).
  const float layers = colour->target == 0x0DE1 ? 1.0f : static_cast<float>(colour->desc.depth);
  RenderContext::SetUniformFloat4(variant.program, "uRefractionViewportLookupScale", layers, 0.0f,
                                  static_cast<float>(colour->width), static_cast<float>(colour->height));
}

// ---------------------------------------------------------------- global environment map

bool GlobalEnvironmentMappingBlock::Initialise() {
  unit = Unit(host, kGlobalEnvironmentMapKey);
  // The unit is checked first, so a failure here leaves no cube or vertex buffer behind.
  if (unit == -1) return false;
  return CreateDeviceObjects();
}

bool GlobalEnvironmentMappingBlock::CreateDeviceObjects() {
  if (host == nullptr) return false;
  const GpuCapabilities* caps = Caps();
  TextureDesc colour;
  colour.width = colour.height = kCubeSize;
  // Format 8 is used only when the device says it can render to R11F_G11F_B10F; otherwise, or with
  // no device, the cube falls back to format 7.
  colour.format = caps != nullptr && caps->canRenderR11fG11fB10f ? 8 : 7;
  colour.generateMips = 1;  // reflections sample its mip chain
  TextureDesc noDepth;
  // Its faces are cleared and drawn a few a frame and cross-faded over
  // frames, and reflections sample it every frame: the cube keeps them.
  cubeTarget = host->RenderTargets().CreateNamedRenderTarget(kTargetName, 0x8513, &colour, 1, noDepth,
                                                             RenderTargetFlags::kKeepContents);
  // The cross-fade shares the very cube that ExposedTexture hands to the shaders, so this has to
  // be assigned again whenever the cube is recreated.
  fade.target = cubeTarget;
  // Four vertices of five floats, position then texture coordinate, in strip order: top left, top
  // right, bottom left, bottom right. The first is position (-1, 1, 0) with coordinate (0, 1). The
  // order of the floats has to agree with the positionTexCoord layout set below.
  static const float kQuad[20] = {-1, 1, 0, 0, 1, 1, 1, 0, 1, 1, -1, -1, 0, 0, 0, 1, -1, 0, 1, 0};
  const bool buffer = CreateVertexBuffer(quad, sizeof kQuad, kQuad);
  quadLayout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
  // A new cube has none of the earlier faces, so both flags start over. While facesRendered is
  // false, ExposedTexture prefers the previous texture if there is one.
  fade.facesCleared = false;
  fade.facesRendered = false;
  return FirstColourTexture(cubeTarget.get()) != nullptr && buffer;
}

void GlobalEnvironmentMappingBlock::ReleaseDeviceObjects() {
  if (cubeTarget && host != nullptr) host->RenderTargets().Release(cubeTarget);
  cubeTarget.reset();
  // The fade was given the same cube as its target, so its state is reset along with the block's
  // own reference.
  fade.Reset();
  VertexBuffer::Release(quad);
}

void GlobalEnvironmentMappingBlock::UpdateCrossFade(int32_t skyCubeId, CubeTextureSource& source,
                                                    const float skyColour[4], SkyState* sky, uint64_t now) {
  fade.Update(skyCubeId, source, skyColour, sky, now);
  // Apply sends this copy rather than asking the fade, so draws keep seeing the values of the last
  // UpdateCrossFade until it runs again.
  for (int i = 0; i < 4; ++i) parameters[i] = fade.Parameters()[i];
}

// An override wins over everything. Next comes the block's own cube, if a fade has a real time
// span and its faces are drawn, or if no previous texture exists to fall back on. In the remaining
// cases the previous texture is shown: with start and end both 100 there is no span, so a held
// previous texture is used even though the faces are ready.
GlTexture* GlobalEnvironmentMappingBlock::ExposedTexture() const {
  if (fade.overrideTexture) return fade.overrideTexture.get();
  if ((fade.start < fade.end && fade.facesRendered) || !fade.previous) return FirstColourTexture(cubeTarget.get());
  return fade.previous.get();
}

void GlobalEnvironmentMappingBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  BindTexture(state, variant, ExposedTexture(), unit, "uGlobalEnvironmentMap", 1);
  RenderContext::SetUniformFloat4(variant.program, "uGlobalEnvironmentMappingParams", parameters[0], parameters[1],
                                  parameters[2], parameters[3]);
}

// ---------------------------------------------------------------- viewport map

bool ViewportMapBlock::Initialise() {
  unit = Unit(host, kViewportMapKey);
  return unit != -1;
}

GlTexture* ViewportMapBlock::SourceTexture() const {
  // The sign of the id picks the source: zero and up is a key of the texture cache, while negative
  // ids name a view's output. The view key is -s - 3, so -3 means view 0 and -5 means view 2. This
  // method only looks entries up, and an absent view, list or output ends as null.
  const int32_t s = sourceId;
  if (s < 0) {
    if (views == nullptr) return nullptr;
    const ViewDrawListCache::Entry* entry = views->Find(-s - 3);
    if (entry == nullptr || !entry->list) return nullptr;
    return FirstColourTexture(entry->list->output.get());
  }
  return cache.Find(s);
}

// Chooses the source for later draws and marks it as wanted. The time is used only for cache ids,
// while ids of -3 and below go to the view cache through Get. The ids -1 and -2 are stored but
// touch neither cache.
void ViewportMapBlock::Touch(int32_t id, int64_t nowMs) {
  sourceId = id;
  if (id >= 0) {
    cache.Touch(id, nowMs);
  } else if (id <= -3 && views != nullptr) {
    // -id - 3 cannot overflow for any id of -3 or below.
    views->Get(-(id + 3));
  }
}

void ViewportMapBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  GlTexture* texture = SourceTexture();
  // With no source, neither the size nor the sampler is set, so the size uniform keeps its earlier
  // value.
  if (texture == nullptr) return;
  RenderContext::SetUniform2fByName(variant.program, "uViewportMapTextureSize", static_cast<float>(texture->width),
                                    static_cast<float>(texture->height));
  BindTexture(state, variant, texture, unit, "uViewportMap", 1);
}

// ---------------------------------------------------------------- caustics

bool CausticsBlock::IsSupported() const {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->hasAtomicCounters && caps->hasFloatTextures32 && caps->shaderLevel >= 3;
}

bool CausticsBlock::Initialise() {
  unit = Unit(host, kCausticsMapKey);
  return unit != -1;
}

// The old targets go first in every case. Any level other than -1 creates the same kSizes, so the
// level only switches the targets on or off.
void CausticsBlock::Configure(int32_t newLevel) {
  targets.Release();
  if (newLevel == -1) return;
  targets.Create(kSizes);
}

void CausticsBlock::Apply(PipelineState& state, RenderContext&, ProgramVariant& variant) {
  ShaderProgram& program = variant.program;
  BindTexture(state, variant, FirstColourTexture(targets.floatTarget.get()), unit, "uCausticsMap", 1);
  // The shader gets a plane 100 units below the water: a water height of 350 is sent as 250.
  RenderContext::SetUniformFloat(program, "uCausticsPlaneHeight", waterPlaneHeight - 100.0f);
  program.SetUniformMatrix4(kCausticsViewProj, viewProjection.m, true);
  // Without their textures the sizes read as zero.
  const GlTexture* integer = FirstColourTexture(targets.integerTarget.get());
  const GlTexture* compute = FirstColourTexture(targets.computeTarget.get());
  RenderContext::SetUniform2fByName(program, "uCausticsMapSize", integer ? static_cast<float>(integer->width) : 0.0f,
                                    integer ? static_cast<float>(integer->height) : 0.0f);
  RenderContext::SetUniform2fByName(program, "uCausticsComputeResolution",
                                    compute ? static_cast<float>(compute->width) : 0.0f,
                                    compute ? static_cast<float>(compute->height) : 0.0f);
  RenderContext::SetUniformFloat(program, "uCausticsScale", 0.005f);
  RenderContext::SetUniformFloat(program, "uCausticsRefractionScale", 0.18f);
  RenderContext::SetUniformFloat4(program, "uCausticsFade", 2400.0f, 3.0f, 100.0f, 200.0f);
  RenderContext::SetUniform2fByName(program, "uCausticsOverWaterFade", 700.0f, 2300.0f);
}

// ---------------------------------------------------------------- small blocks

void Transforms2DBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  // The matrix is read at apply time, so a changed projection reaches a program only when the
  // block is applied again.
  variant.program.SetUniformMatrix4(kProjectionMatrix, projection.m, true);
}

void StippleCutoutBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  const float* p = posDepthVisibility;
  const float* s = startRangeMinAlpha;
  RenderContext::SetUniformFloat4(variant.program, "uStippleCutoutPosDepthVisibility", p[0], p[1], p[2], p[3]);
  // The second component is sent as its reciprocal, so 50 becomes 0.02. Zero is sent as 0, because
  // the division would give infinity.
  RenderContext::SetUniformFloat4(variant.program, "uStippleCutoutStartRangeAndMinAlpha", s[0],
                                  s[1] != 0.0f ? 1.0f / s[1] : 0.0f, s[2], s[3]);
}

void DebugEmissiveScaleBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  RenderContext::SetUniformFloat(variant.program, "uDebugEmissiveScale", 0.0f);
  // Uniforms of a linked GL program start at zero unless the shader gives them a value, so a
  // neutral multiplier of 1 has to be written explicitly.
  RenderContext::SetUniformFloat(variant.program, "uDebugEmissiveMaskMultiplier", 1.0f);
}

void DebugTexelDensityBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  RenderContext::SetUniformFloat4(variant.program, "uDebugTexelDensity", 2.0f, 0.5f, 0.125f, 0.25f);
}

void DebugTerrainSpecularBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  RenderContext::SetUniformFloat4(variant.program, "uDebugTerrainSpecular", -1.0f, -1.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------- volumetric scattering

const uint8_t VolumetricScatteringBlock::kDither[16] = {0,  128, 32,  160, 192, 64,  224, 96,
                                                        48, 176, 16,  144, 240, 112, 208, 80};

VolumetricScatteringBlock::VolumetricScatteringBlock(SceneBlockHost* owner) : SceneUniformBlock(owner) {
  const float ends[8] = {0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.8f, 40.0f};
  // The defaults go in as end values by position, so the order of this list has to match the way
  // the settings array is indexed elsewhere.
  for (int i = 0; i < 8; ++i) settings[i].endValue = ends[i];
  litColour.endValue = {1.0f, 0.7f, 0.5f};
  unlitColour.endValue = {0.025f, 0.025f, 0.025f};
}

// The programs were acquired from a shared cache, so they are handed back through its Release
// rather than merely dropped with the array.
VolumetricScatteringBlock::~VolumetricScatteringBlock() { ReleasePrograms(); }

bool VolumetricScatteringBlock::IsSupported() const {
  const GpuCapabilities* caps = Caps();
  return caps != nullptr && caps->hasDepthTextures && caps->shaderLevel >= 3;
}

// These four options are baked into the shader text. A change to one of them has no effect on the
// march program until the programs are built again.
std::string VolumetricScatteringBlock::MarchFragmentText() const {
  VolumetricTextOptions options;
  options.level = level;
  options.msaa = msaa;
  options.outputScatteringOnly = outputScatteringOnly;
  options.ditherSize = ditherSize;
  return VolumetricMarchFragmentText(options);
}

// All four programs use the same vertex text, and their slots run march, depth downsample, blur,
// upsample. Each Acquire is paired with the Release in ReleasePrograms, so assigning over a slot
// still in use would skip that Release.
bool VolumetricScatteringBlock::BuildPrograms() {
  SharedProgramCache* cache = SharedProgramCache::Get();
  if (cache == nullptr) return false;
  const std::string vertex = GetSharedVertexSource();
  programs[0] = cache->Acquire(vertex, MarchFragmentText());
  programs[1] = cache->Acquire(vertex, VolumetricDepthDownsampleFragmentText(msaa));
  programs[2] = cache->Acquire(vertex, VolumetricBlurFragmentText());
  programs[3] = cache->Acquire(vertex, VolumetricUpsampleFragmentText(msaa));
  // The check comes after all four requests, so one failure leaves the others in their slots,
  // where ReleasePrograms finds and returns them.
  for (const auto& program : programs) {
    if (!program) return false;
  }
  return true;
}

void VolumetricScatteringBlock::ReleasePrograms() {
  SharedProgramCache* cache = SharedProgramCache::Get();
  for (auto& program : programs) {
    if (program && cache != nullptr) cache->Release(program);
    // The slot is cleared even when the cache is gone, which makes a repeated call harmless.
    program.reset();
  }
}

bool VolumetricScatteringBlock::CreateDeviceObjects() {
  dither.reset();
  auto texture = std::make_shared<GlTexture2D>();
  if (texture->Allocate2D(4, 4, 23, 1)) {
    texture->UpdateRegion(0, 0, 0, 4, 4, 23, kDither);
    // The texture is kept only once its storage was allocated, so a null dither marks the failure
    // that the return value reports.
    dither = std::move(texture);
  }
  // Has to be set before BuildPrograms, because MarchFragmentText writes the dither size into the
  // shader text.
  ditherSize = 4;
  const bool built = BuildPrograms();
  // The programs are built even when the dither texture failed, but success needs both.
  return built && dither != nullptr;
}

void VolumetricScatteringBlock::ReleaseDeviceObjects() {
  passId = -1;
  ReleasePrograms();
  if (host != nullptr) {
    for (auto& target : targets) {
      if (target) host->RenderTargets().Release(target);
    }
  }
  dither.reset();
}

// Drops the programs of the old level and builds new ones unless the level is -1. The march text
// reads the member level and not newLevel, so the member has to hold the new value before this
// call.
void VolumetricScatteringBlock::Configure(int32_t newLevel) {
  passId = -1;
  ReleasePrograms();
  if (newLevel != -1) BuildPrograms();
}

void VolumetricScatteringBlock::Apply(PipelineState&, RenderContext&, ProgramVariant& variant) {
  ShaderProgram& program = variant.program;
  // The shader receives ready-made combinations of g instead of g itself: 0.5 gives 0.75, 1.25 and
  // 1.
  RenderContext::SetUniformFloat4(program, "uMieG", 1.0f - g * g, 1.0f + g * g, 2.0f * g, 0.7853982f);
  // The first two values share the factor scale and a millionth, so scale 2 with a = 5 sends
  // 0.00001. The last two are passed unscaled.
  RenderContext::SetUniformFloat4(program, "uVolumetricScatteringParameters", 0.000001f * scale * a,
                                  0.000001f * scale * b, c, d);
  program.SetUniformVector3(kLitFog, litFog[0], litFog[1], litFog[2]);
  program.SetUniformVector3(kUnlitFog, unlitFog[0], unlitFog[1], unlitFog[2]);
  float matrix[16];
  // The table holds the sixteen multiples of 16 from 0 to 240 once each. Dividing by 256 turns
  // them into even steps of 1/16 that stay below 1: 128 becomes 0.5 and 240 becomes 0.9375. The
  // dither texture is filled from the same table, so an edit there changes both.
  for (int i = 0; i < 16; ++i) matrix[i] = static_cast<float>(kDither[i]) / 256.0f;
  program.SetUniformMatrix4(kDitherMat, matrix, true);
}

// ---------------------------------------------------------------- the scene's set

void BuildSceneFeatureBlocks(EffectDefineSet& set, SceneBlockHost& host, ViewDrawListCache* views) {
  set.Reset();
  SceneBlockHost* h = &host;
  // Walks the whole id range rather than a list of blocks, so each id is either placed or
  // explicitly set to null. A new feature needs its own case here, or its id falls to the default
  // and stays null.
  for (int32_t id = 0; id < static_cast<int32_t>(kFeatureCount); ++id) {
    std::unique_ptr<UniformBlock> block;
    switch (id) {
      case kDebugEmissiveScale: block = std::make_unique<DebugEmissiveScaleBlock>(h); break;
      case kDebugTexelDensity: block = std::make_unique<DebugTexelDensityBlock>(h); break;
      case kDeferredShadows: block = std::make_unique<DeferredShadowsBlock>(h); break;
      case kSunlightDirectLighting: block = std::make_unique<SunlightBlock>(h); break;
      // The new block starts with a null atlas pointer, so the shadow atlas has to be attached
      // again after the set is rebuilt.
      case kSunlightShadows: block = std::make_unique<SunlightShadowsBlock>(h); break;
      case kCaustics: block = std::make_unique<CausticsBlock>(h); break;
      case kLightScattering: block = std::make_unique<SimpleScatteringBlock>(h); break;
      case kVolumetricScattering: block = std::make_unique<VolumetricScatteringBlock>(h); break;
      case kGlobalEnvironmentmapping: block = std::make_unique<GlobalEnvironmentMappingBlock>(h); break;
      // The only block that also gets the view cache. It checks that pointer before use, so the
      // scene may pass null and lose just the sources with negative ids.
      case kViewportmap: block = std::make_unique<ViewportMapBlock>(h, views); break;
      case kFogDistance: block = std::make_unique<DistanceFogBlock>(h); break;
      case kViewTransforms: block = std::make_unique<ViewTransformsBlock>(h); break;
      case kVertexTransforms2d: block = std::make_unique<Transforms2DBlock>(h); break;
      case kClipPlane: block = std::make_unique<ClipPlaneBlock>(h); break;
      case kViewportlookupscale: block = std::make_unique<ViewportLookupScaleBlock>(h); break;
      case kReflection: block = std::make_unique<ReflectionMapBlock>(h); break;
      case kRefraction: block = std::make_unique<RefractionBlock>(h); break;
      case kSsao: block = std::make_unique<SsaoBlock>(h); break;
      case kStippleTransparencyCutout: block = std::make_unique<StippleCutoutBlock>(h); break;
      case kDebugTerrainSpecularMax: block = std::make_unique<DebugTerrainSpecularBlock>(h); break;
      default: break;
    }
    if (block) {
      // Ownership moves into the set, and the local pointer is empty afterwards.
      set.Place(id, std::move(block), true);
    } else {
      set.PlaceNull(id);
    }
  }
}

}  // namespace hlx
