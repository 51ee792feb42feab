// FXAA, outline and shadow, cube map to equirectangular and depth of field.
#include "postfx/PostEffects.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "postfx/PostProcessChain.h"
#include "render/gl/GpuCapabilities.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

// Takes a colour-only, single-level 2D target from the manager under a fixed name. Its contents
// may be discarded on creation, so a pass must write every texel it or a later pass will read. The
// result can be null, and callers test it before use.
std::shared_ptr<RenderTarget> AcquireSized(GlobalRTManager& targets, const char* name, int32_t width, int32_t height,
                                           int32_t format) {
  TextureDesc desc;
  // Callers shift sizes down without checking them: a source one texel wide halves to 0 and is
  // raised back to 1 here.
  desc.width = std::max(width, 1);
  desc.height = std::max(height, 1);
  desc.format = format;
  desc.levels = 1;
  const TextureDesc noDepth;
  std::shared_ptr<RenderTarget> target = targets.CreateNamedRenderTarget(name, GL_TEXTURE_2D, &desc, 1, noDepth,
                                                                                RenderTargetFlags::kDiscardContents);
  // A target without a colour texture can't serve as a pass input, so it goes back to the manager
  // at once.
  if (target && ColourTexture(target.get()) == nullptr) targets.Release(target);
  return target;
}

}  // namespace

// ---------------------------------------------------------------- FXAA

FxaaEffect::~FxaaEffect() { ReleasePrograms(); }

// Levels 0, 1 and 2 have presets of their own. Any other value, negative ones included, takes the
// highest preset, 39.
int32_t FxaaEffect::PresetOfLevel(int32_t level) {
  switch (level) {
    case 0: return 10;
    case 1: return 15;
    case 2: return 25;
    default: return 39;
  }
}

// Puts the fragment text together from switches chosen by device capability, the embedded FXAA
// code and a main that calls it. The switches are preprocessor defines, so they must come before
// the embedded text that tests them.
std::string FxaaEffect::FragmentSource(int32_t level, const GpuCapabilities& caps) {
  ShaderSourceStream s(kFragmentStage);
  s << "#define FXAA_PC 1\n";
  // Major and minor fold into one number in the style of a #version line: 3 and 30 give 330, 1 and
  // 20 give 120.
  const int32_t version = caps.glslMajorVersion * 100 + caps.glslMinorVersion;
  // Exactly one of the three variants is set to 1. The last one catches versions below 120 and
  // also any device without explicit-level texture lookups, however new its GLSL version is.
  if (caps.hasShaderTextureLod && version > 120) {
    s << "\n#define FXAA_GLSL_130 1\n#define FXAA_GLSL_120 0\n#define FXAA_WebGL 0\n";
  } else if (caps.hasShaderTextureLod && version == 120) {
    s << "\n#define FXAA_GLSL_130 0\n#define FXAA_GLSL_120 1\n#define FXAA_WebGL 0\n";
  } else {
    s << "\n#define FXAA_GLSL_130 0\n#define FXAA_GLSL_120 0\n#define FXAA_WebGL 1\n";
  }
  if (!caps.hasTextureGather) s << "#define FXAA_GATHER4_ALPHA 0\n";
  s << "#define FXAA_QUALITY_PRESET " << PresetOfLevel(level) << "\n";
  if (caps.glslMajorVersion > 3) s << "#define FXAA_GLSL_EXTENSION_TESTS 1\n";
  s << EmbeddedFile("Fxaa3_11.inc");
  s << "uniform sampler2D sSourceTex;\nuniform vec4 uFxaaQualityRcpFrame;\nuniform float uFxaaQualitySubpix;\n"
       "uniform float uFxaaQualityEdgeThreshold;\nuniform float uFxaaQualityEdgeThresholdMin;\nin vec2 vTexCoord;\n"
       "void main()\n{\n    gl_FragColor = FxaaPixelShader(vTexCoord, sSourceTex, uFxaaQualityRcpFrame.xy, "
       "uFxaaQualitySubpix, uFxaaQualityEdgeThreshold, uFxaaQualityEdgeThresholdMin);\n}\n";
  return s.str();
}

// Swaps the program for one of another level. The old program is released before the device is
// looked at, so with no device, or with a shader level of 2 or less, the effect ends up without a
// program and IsActive answers false.
void FxaaEffect::BuildProgram(int32_t level) {
  // A program released (a device reset) is built again even at its level.
  if (level == presetLevel && program) return;
  ReleasePostProgram(program);
  const RenderDevice* device = RenderDevice::Get();
  if (device != nullptr && device->capabilities.shaderLevel > 2) {
    program = AcquirePostProgram(FragmentSource(level, device->capabilities));
  }
  // Recorded even when no program was built. The early return above also asks for a program, so a
  // later call with the same level tries again.
  presetLevel = level;
}

// Starts at level 1, which is preset 15. The answer is true even if no program could be built;
// IsActive then keeps the effect out of the chain.
bool FxaaEffect::CreatePrograms() {
  BuildProgram(1);
  return true;
}

void FxaaEffect::ReleasePrograms() { ReleasePostProgram(program); }

void FxaaEffect::Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture*,
                         const Viewport& viewport, PostProcessChain& chain) {
  // The size test also guards the divisions below, which would otherwise divide by zero for an
  // empty viewport.
  if (!program || source == nullptr || viewport.width <= 0 || viewport.height <= 0) return;
  ShaderProgram& p = *program;
  // The step of one pixel comes from the viewport, not from the source's own size: 1920 x 1080
  // gives about 0.00052 and 0.00093. The two calls fit together only while the source covers the
  // same pixel grid as the viewport.
  p.SetUniformFloat4At(RenderContext::FindUniform(p, "uFxaaQualityRcpFrame"), 1.0f / static_cast<float>(viewport.width),
                       1.0f / static_cast<float>(viewport.height), 0.0f, 0.0f);
  p.SetUniformFloatAt(RenderContext::FindUniform(p, "uFxaaQualitySubpix"), 0.75f);
  // The contrast needed to count as an edge is the larger of 0.166 times the brightest nearby luma
  // and the fixed floor below. At luma 0.8 that is about 0.133; under roughly 0.5 the floor of
  // 0.0833 decides.
  p.SetUniformFloatAt(RenderContext::FindUniform(p, "uFxaaQualityEdgeThreshold"), 0.166f);
  p.SetUniformFloatAt(RenderContext::FindUniform(p, "uFxaaQualityEdgeThresholdMin"), 0.0833f);
  // The edge search reads between texels: the source is sampled filtered.
  DrawPass(context, chain.quad.get(), destination, viewport, &p,
           {PassTexture{"sSourceTex", source, &GetSamplerPreset(kPresetTrilinearClamp)}}, chain.host);
}

// ---------------------------------------------------------------- outline and shadow

OutlineAndShadowEffect::~OutlineAndShadowEffect() { ReleasePrograms(); }

// Each layer takes layerWidth passes, and there is one layer more than the inner and outline
// layers together. With an outline colour, innerLayers 2 and layerWidth 3 that makes (1 + 2 + 1) *
// 3 = 12 passes. The defaults give one pass; a width of zero or less gives none, and Execute then
// returns without drawing.
int32_t OutlineAndShadowEffect::PassCount() const {
  const int64_t layers = (outlineColour != 0 ? 1 : 0) + static_cast<int64_t>(std::max(innerLayers, 0)) + 1;
  // Computed in 64 bits, because large layer and width settings would overflow 32 bits before the
  // cap could apply.
  const int64_t count = layers * std::max(layerWidth, 0);
  // More passes than pixels of any image grow nothing further.
  return static_cast<int32_t>(std::min<int64_t>(count, 4096));
}

bool OutlineAndShadowEffect::CreatePrograms() {
  if (!program) program = AcquirePostProgram(PostFragmentSource("", "OutlineAndShadow.fs"));
  return program != nullptr;
}

void OutlineAndShadowEffect::ReleasePrograms() { ReleasePostProgram(program); }

// Runs the same program PassCount times, alternating between the work target and the destination,
// with each pass reading an earlier result. The pass index selects the colour. With 12 passes,
// innerLayers 2 and layerWidth 3, passes 0 to 2 use the first colour, 3 to 5 white and 6 to 11 the
// outline colour.
void OutlineAndShadowEffect::Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture*,
                                     const Viewport& viewport, PostProcessChain& chain) {
  if (!program || source == nullptr || chain.targets == nullptr) return;
  const int32_t count = PassCount();
  if (count <= 0) return;
  std::shared_ptr<RenderTarget> work =
      AcquireSized(*chain.targets, "OutlineAndShadowRT", source->desc.width, source->desc.height, source->desc.format);
  // A single pass goes straight to the destination and can do without the work target; a longer
  // run has nowhere to put its intermediate results.
  if (!work && count > 1) return;
  ShaderProgram& p = *program;
  const int32_t rcp = RenderContext::FindUniform(p, "uOutlineAndShadowRcpFrame");
  const int32_t colour = RenderContext::FindUniform(p, "uOutlineAndShadowColour");
  const int32_t layerSwitch = RenderContext::FindUniform(p, "uOutlineAndShadowSwitch");
  const int32_t clampSwitch = RenderContext::FindUniform(p, "uOutlineAndShadowClampSwitch");
  const int32_t w = std::max(layerWidth, 1);
  const int32_t inner = w * std::max(innerLayers, 0);
  // Unpacks 0xAARRGGBB into red, green, blue, alpha order, so alpha comes from the top byte but
  // lands last: 0x80FF0000 becomes (1, 0, 0, 0.502).
  const float outline[4] = {static_cast<float>((outlineColour >> 16) & 0xFF) / 255.0f,
                            static_cast<float>((outlineColour >> 8) & 0xFF) / 255.0f,
                            static_cast<float>(outlineColour & 0xFF) / 255.0f,
                            static_cast<float>((outlineColour >> 24) & 0xFF) / 255.0f};
  GlTexture* current = source;
  for (int32_t i = 0; i < count; ++i) {
    const bool toDestination = AlternatingPassWritesDestination(i, count);
    RenderTarget* into = toDestination ? destination : work.get();
    p.SetUniformFloat2At(rcp, 1.0f / static_cast<float>(std::max(viewport.width, 1)),
                         1.0f / static_cast<float>(std::max(viewport.height, 1)));
    if (i < inner) {
      if (i < w) {
        p.SetUniformFloat4At(colour, 0.0f, 0.0f, 2.0f / 255.0f, 1.0f);
      } else {
        p.SetUniformFloat4At(colour, 1.0f, 1.0f, 1.0f, 1.0f);
      }
    } else {
      p.SetUniformFloat4At(colour, outline[0], outline[1], outline[2], outline[3]);
    }
    // The layer switch turns on with the first pass after the inner layers and stays on, while the
    // clamp switch is on for the last pass alone.
    p.SetUniformFloatAt(layerSwitch, i >= inner ? 1.0f : 0.0f);
    p.SetUniformFloatAt(clampSwitch, i + 1 == count ? 1.0f : 0.0f);
    const Viewport area = toDestination ? viewport : TargetViewport(context, into);
    DrawPass(context, chain.quad.get(), into, area, &p,
             {PassTexture{"sSourceTex", current, &SamplerState::PointClamp()}}, chain.host);
    // The next pass reads what this one wrote; the output target may be the
    // back buffer, which is never read back, so only the work target feeds on.
    GlTexture* written = ColourTexture(into);
    if (written != nullptr) current = written;
  }
  chain.targets->Release(work);
}

// ---------------------------------------------------------------- cube map to equirectangular

CubemapToEquirectangularEffect::~CubemapToEquirectangularEffect() { ReleasePrograms(); }

// Safe to repeat: an existing program is kept, and so is a cube map handed in before this call.
// The answer covers the program alone; if the black cube could not be made, Execute draws nothing.
bool CubemapToEquirectangularEffect::CreatePrograms() {
  if (!program) program = AcquirePostProgram(PostFragmentSource("", "EquirectangularFromCubemap.fs"));
  if (!cubeMap) MakeOwnCubeMap();
  return program != nullptr;
}

// The cube map goes with the device too: a handed-in one is handed in
// again by its owner after the reset, the own one is made again.
void CubemapToEquirectangularEffect::ReleasePrograms() {
  ReleasePostProgram(program);
  // Resetting drops this effect's share of the texture. A handed-in cube map lives on for as long
  // as its owner holds it.
  cubeMap.reset();
  ownCubeMap.reset();
}

// Sets both ownCubeMap and cubeMap, so it replaces whatever is bound. Call it only when no cube
// map is set or the current one is to be given up, as both callers do. If allocation fails, both
// members stay as they were.
void CubemapToEquirectangularEffect::MakeOwnCubeMap() {
  static const uint8_t kBlack[4] = {0, 0, 0, 255};
  const MipLevelData level{kBlack, sizeof(kBlack), 0};
  // All six faces share the same opaque black texel, since every face of this cube looks alike.
  const MipLevelData* faces[6] = {&level, &level, &level, &level, &level, &level};
  TextureDesc desc;
  desc.width = 1;
  desc.height = 1;
  desc.format = 7;
  desc.levels = 1;
  auto texture = std::make_shared<GlTextureCube>();
  if (!texture->AllocateCube(desc, faces)) return;
  texture->ApplySamplerIfChanged(SamplerState::PointClamp());
  ownCubeMap = texture;
  cubeMap = ownCubeMap;
}

bool CubemapToEquirectangularEffect::SetCubeMap(std::shared_ptr<GlTexture> texture) {
  const bool usable = texture != nullptr && texture->target == GL_TEXTURE_CUBE_MAP;
  if (usable) {
    cubeMap = std::move(texture);
    return true;
  }
  // The own cube may not exist yet, because CreatePrograms skips it when a caller has already
  // handed one in.
  if (!ownCubeMap) MakeOwnCubeMap();
  // Needed when the own cube already existed. If making it has just failed, this clears cubeMap,
  // so the rejected call does not leave an older picture in place.
  cubeMap = ownCubeMap;
  return false;
}

void CubemapToEquirectangularEffect::Execute(RenderContext& context, RenderTarget* destination, GlTexture*, GlTexture*,
                                             const Viewport& viewport, PostProcessChain& chain) {
  // Without a cube texture to bind the sampler would read whatever the unit
  // holds: draw nothing instead.
  if (!program || !cubeMap || cubeMap->target != GL_TEXTURE_CUBE_MAP) return;
  DrawPass(context, chain.quad.get(), destination, viewport, program.get(),
           {PassTexture{"sCubeMap", cubeMap.get(), nullptr}}, chain.host);
}

// ---------------------------------------------------------------- depth of field

DepthOfFieldEffect::~DepthOfFieldEffect() { ReleasePrograms(); }

// Only the composite program is required here. A missing near or far blur program just turns its
// zone off in Execute.
bool DepthOfFieldEffect::IsActive() const {
  return compositeProgram != nullptr && (settings.farBlur || settings.nearBlur) && enabled;
}

uint32_t DepthOfFieldEffect::GetRequirements() const {
  uint32_t needs = kNeedsDepth;
  // Half resolution lowers levels first, so the default level 1 becomes 0 and reads the full-size
  // source with no downsampled copy. Level 2 becomes 1 and does need one. Both levels count, even
  // if one zone is switched off.
  if (settings.AdjustedLevel(settings.nearSourceLevel) >= 1 || settings.AdjustedLevel(settings.farSourceLevel) >= 1) {
    needs |= kNeedsDownsample;
  }
  if (settings.depthSourceLevel != 0) needs |= kNeedsDepthMin;
  return needs;
}

bool DepthOfFieldEffect::CreatePrograms() {
  if (!focusProgram) focusProgram = AcquirePostProgram(PostFragmentSource("", "DepthOfFieldFocus.fs"));
  if (!filterProgram) filterProgram = AcquirePostProgram(PostFragmentSource("", "DepthOfFieldFilter.fs"));
  if (!compositeProgram) compositeProgram = AcquirePostProgram(PostFragmentSource("", "DepthOfField.fs"));
  // The near and far programs come from one source file; the define placed in front selects the
  // variant.
  if (!nearBlurProgram) {
    nearBlurProgram = AcquirePostProgram(PostFragmentSource("\n#define SCENE_BLUR_NEAR\n", "DepthOfFieldSceneBlur.fs"));
  }
  if (!farBlurProgram) {
    farBlurProgram = AcquirePostProgram(PostFragmentSource("\n#define SCENE_BLUR_FAR\n", "DepthOfFieldSceneBlur.fs"));
  }
  return true;
}

void DepthOfFieldEffect::ReleasePrograms() {
  ReleasePostProgram(focusProgram);
  ReleasePostProgram(filterProgram);
  ReleasePostProgram(compositeProgram);
  ReleasePostProgram(nearBlurProgram);
  ReleasePostProgram(farBlurProgram);
  // The manager is known only after the first Execute that gets past its checks. Targets held by
  // keepTargets are given back here. The destructor comes this way too, so the manager must
  // outlive the effect.
  if (targets != nullptr) {
    for (auto* target : {&focus2, &focus1, &blurFar, &blurNear}) targets->Release(*target);
  }
}

void DepthOfFieldEffect::ZBufferParams(const float projection[16], float out[4]) {
  Matrix inverse;
  std::copy(projection, projection + 16, inverse.m);
  inverse.Invert();
  auto viewDepth = [&](float z) {
    const float clip[4] = {0.0f, 0.0f, z, 1.0f};
    float view[4];
    inverse.TransformVector4(clip, view);
    // The divide by w undoes the perspective. A w of zero, a point at infinity, yields 0 instead
    // of a division by zero.
    return view[3] != 0.0f ? view[2] / view[3] : 0.0f;
  };
  const float n = viewDepth(-1.0f);
  const float f = viewDepth(1.0f);
  out[0] = n * f;
  out[1] = n - f;
  out[2] = f;
  out[3] = 0.0f;
}

int32_t DepthOfFieldEffect::FocusSide(int32_t side, int32_t focusShift) {
  // Shifting by a negative count or by 32 and more is undefined for a 32-bit value, hence the
  // clamp. With shift 3, 1920 becomes 240, while 5 becomes 0 and is raised to 1.
  const int32_t shift = std::clamp(focusShift, 0, 30);
  return std::max(side >> shift, 1);
}

void DepthOfFieldEffect::Execute(RenderContext& context, RenderTarget* destination, GlTexture* source,
                                 GlTexture* depth, const Viewport& viewport, PostProcessChain& chain) {
  if (!compositeProgram || source == nullptr || chain.targets == nullptr) return;
  // Remembered so that ReleasePrograms, which gets no chain, can give the targets back.
  targets = chain.targets;
  const DepthOfFieldSettings& s = settings;
  // 2. Sources.
  auto levelTexture = [&](int32_t level) -> GlTexture* {
    // Level 0 is the effect's own input and level n is entry n - 1 of the downsampled copies. A
    // level beyond the copies that exist gives null, which turns off the zone that asked for it.
    if (level <= 0) return source;
    if (static_cast<uint64_t>(level - 1) >= chain.downsampleTargets.Length()) return nullptr;
    return ColourTexture(chain.downsampleTargets[level - 1].get());
  };
  GlTexture* nearSource = levelTexture(s.AdjustedLevel(s.nearSourceLevel));
  GlTexture* farSource = levelTexture(s.AdjustedLevel(s.farSourceLevel));
  GlTexture* focusDepth = depth;
  if (s.depthSourceLevel > 0 && static_cast<uint64_t>(s.depthSourceLevel - 1) < chain.depthMinTargets.Length()) {
    focusDepth = DepthTexture(chain.depthMinTargets[s.depthSourceLevel - 1].get());
  }
  // Falls back to the full-size depth when the requested pyramid level has no depth texture.
  if (focusDepth == nullptr) focusDepth = depth;
  if (focusDepth == nullptr) {
    // Without depth nothing is in or out of focus: the picture passes
    // through unchanged (the effect may be the one that writes the output).
    chain.blit.Draw(context, chain.quad.get(), destination, source, SamplerState::PointClamp(), &viewport);
    // Leaves before this call takes any target, so there is nothing to give back.
    return;
  }
  // Half resolution halves the blur target, while AdjustedLevel moves the source one level up. At
  // a scene width of 1920, level 1 therefore reads 1920 texels and blurs into 960, the same target
  // width as level 1 without the option.
  const int32_t divide = s.halfResolution ? 1 : 0;
  // 3. Blur targets.
  if (s.nearBlur && nearSource != nullptr) {
    blurNear = AcquireSized(*targets, "DoFBlurNearRT", nearSource->desc.width >> divide, nearSource->desc.height >> divide,
                            nearSource->desc.format);
  }
  if (s.farBlur && farSource != nullptr) {
    blurFar = AcquireSized(*targets, "DoFBlurFarRT", farSource->desc.width >> divide, farSource->desc.height >> divide,
                           farSource->desc.format);
    if (blurFar) ColourTexture(blurFar.get())->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  }
  // 4. Focus targets.
  const int32_t fw = FocusSide(depth != nullptr ? depth->desc.width : focusDepth->desc.width, s.focusShift);
  // Sized from the full depth where there is one, so focusShift means the same whichever pyramid
  // level is read: 1920 x 1080 with shift 3 gives 240 x 135.
  const int32_t fh = FocusSide(depth != nullptr ? depth->desc.height : focusDepth->desc.height, s.focusShift);
  focus1 = AcquireSized(*targets, "DoFFocusRT1", fw, fh, 18);
  focus2 = AcquireSized(*targets, "DoFFocusRT2", fw, fh, 18);
  if (focus1) ColourTexture(focus1.get())->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  // A zone whose blur cannot be made (no source level, no target, no
  // program) is left unblurred: it counts as off for the focus and the
  // composite, which then never reads that zone's unit.
  const bool nearOn = s.nearBlur && nearSource != nullptr && blurNear != nullptr && nearBlurProgram != nullptr;
  const bool farOn = s.farBlur && farSource != nullptr && blurFar != nullptr && farBlurProgram != nullptr;
  // Common uniforms.
  float zParams[4];
  ZBufferParams(chain.camera.projection.m, zParams);
  // A zone that is off passes -1 for both start and range. With the default settings and a working
  // far blur this is (-1, -1, 9800, 9000).
  const float dofParams[4] = {nearOn ? s.nearStart : -1.0f, nearOn ? s.nearRange : -1.0f, farOn ? s.farStart : -1.0f,
                              farOn ? s.farRange : -1.0f};
  // With bokeh off, both thresholds rise to 1000000, far above the defaults of 0.25 and 0.6, and
  // the two scales are still passed on.
  const float bokehParams[4] = {s.bokeh ? s.bokehLow : 1000000.0f, s.bokeh ? s.bokehHigh : 1000000.0f, s.nearBokehScale,
                                s.farBokehScale};
  // Uniform values belong to one program object, so this has to run for each program that uses
  // them, before its draw.
  auto common = [&](ShaderProgram& p) {
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uDofFocalPoint"), s.focalPoint);
    p.SetUniformFloat4At(RenderContext::FindUniform(p, "uZBufferParams"), zParams[0], zParams[1], zParams[2], zParams[3]);
    p.SetUniformFloat4At(RenderContext::FindUniform(p, "uDofParams"), dofParams[0], dofParams[1], dofParams[2],
                         dofParams[3]);
    p.SetUniformFloat4At(RenderContext::FindUniform(p, "uBokehParams"), bokehParams[0], bokehParams[1], bokehParams[2],
                         bokehParams[3]);
    p.SetUniformFloat2At(RenderContext::FindUniform(p, "uFocusSize"), 1.0f / static_cast<float>(fw),
                         1.0f / static_cast<float>(fh));
  };
  const BlurServices services = chain.Services();
  // Both focus targets are needed: the first takes the focus computed from depth, and the second
  // takes its spread version, which the scene blurs and the composite read. The order of the steps
  // follows from that.
  if (focus1 && focus2) {
    // 5. Focus.
    if (focusProgram) {
      common(*focusProgram);
      DrawPass(context, chain.quad.get(), focus1.get(), TargetViewport(context, focus1.get()), focusProgram.get(),
               {PassTexture{"sSourceDepthTex", focusDepth, &SamplerState::PointClamp()}}, chain.host);
    }
    // 6. Spread.
    if (filterProgram) {
      chain.kawaseBlur.Run(services, focus2.get(), ColourTexture(focus1.get()),
                           static_cast<uint32_t>(s.focusKawaseLevel), filterProgram.get());
    }
    GlTexture* focusTexture = ColourTexture(focus2.get());
    // 7., 8. Scene blurs.
    if (farOn) {
      common(*farBlurProgram);
      chain.kawaseBlur.Run(services, blurFar.get(), farSource, static_cast<uint32_t>(s.farKawaseLevel),
                           farBlurProgram.get(), {{"sSourceDepthTex", focusDepth}, {"sFocusTex", focusTexture}});
    }
    if (nearOn) {
      common(*nearBlurProgram);
      chain.kawaseBlur.Run(services, blurNear.get(), nearSource, static_cast<uint32_t>(s.nearKawaseLevel),
                           nearBlurProgram.get(), {{"sSourceDepthTex", focusDepth}, {"sFocusTex", focusTexture}});
    }
    // 9. Composite.
    common(*compositeProgram);
    // Blends the sharp source with the zones that are on. Depth here is the full-size one when
    // available, even if focus and blurs used a pyramid level.
    DrawPass(context, chain.quad.get(), destination, viewport, compositeProgram.get(),
             {PassTexture{"sSourceTex", source, nullptr},
              PassTexture{"sBlurFarTex", farOn ? ColourTexture(blurFar.get()) : nullptr, nullptr},
              PassTexture{"sBlurNearTex", nearOn ? ColourTexture(blurNear.get()) : nullptr, nullptr},
              PassTexture{"sFocusTex", focusTexture, nullptr},
              PassTexture{"sSourceDepthTex", depth != nullptr ? depth : focusDepth, &SamplerState::PointClamp()}},
             chain.host);
  } else {
    // Without the focus pair the source is copied unchanged, so the destination still receives a
    // picture.
    chain.blit.Draw(context, chain.quad.get(), destination, source, SamplerState::PointClamp(), &viewport);
  }
  // 10. The targets go back unless kept.
  if (!s.keepTargets[0] && !s.keepTargets[1]) {
    // Either keep flag holds on to all four targets, not just one of them.
    for (auto* target : {&focus2, &focus1, &blurFar, &blurNear}) targets->Release(*target);
  }
}

}  // namespace hlx
