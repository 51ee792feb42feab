/*
 * Measures the average brightness of the scene on the GPU and makes an adapted value follow it
 * from frame to frame. Create takes the first texture format whose targets all come out complete,
 * then builds four programs for that format's encoding, so it has to succeed before Run can do its
 * work. Run shrinks the scene through a chain of square targets down to one texel and feeds that,
 * with the value of the frame before, to the adaptation shader. The two adaptation targets trade
 * roles on each Run, so their textures have to be fetched afresh after it.
 */
#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/GpuCapabilities.h"
#include "render/gl/RenderContext.h"
#include "render/shaders/LuminanceShaderSources.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

constexpr int32_t kPackedRgbaFormat = 7;

// The nine colours are averaged first and the log is taken once, of that average's luminance. The
// later steps can then average logs.
std::string Downsample3x3Source(int32_t encoding) {
  ShaderSourceStream s(kFragmentStage);
  s << GetLuminanceOutputSource(encoding);
  // One broken pixel (a NaN or an infinity from a degenerate draw) would
  // poison the log average and with it the exposure of the whole frame; it
  // counts as black instead. Before GLSL 1.30 there is no portable test.
  s << "uniform vec4 uSampleOffsets3x3[5];\nin vec2 vTexCoord;\nuniform sampler2D sSceneHDRTex;\n"
       "vec3 FiniteOrBlack(vec3 c)\n{\n#if __VERSION__ >= 130\n"
       "    if (any(isnan(c)) || any(isinf(c))) return vec3(0.0);\n#endif\n    return c;\n}\n"
       "void main()\n{\n    vec3 colour = vec3(0.0);\n";
  // Two offsets share one vec4: sample 0 reads [0].xy, sample 1 reads [0].zw and sample 8 reads
  // [4].xy. The array filled in Run must keep this packing.
  for (int32_t i = 0; i < 9; ++i) {
    s << "    colour += FiniteOrBlack(texture2DLodCompat(sSceneHDRTex, vTexCoord + uSampleOffsets3x3[" << i / 2
      << "]." << (i % 2 == 0 ? "xy" : "zw") << ", 0.0).rgb);\n";
  }
  s << "    colour /= 9.0;\n    OutputLuminanceLogFloat(log(CalculateLuminance(colour)));\n}\n";
  return s.str();
}

// Both inputs are one texel in size, so the coordinate (0, 0) reaches their only value. The floor
// of 0.00001 keeps the stored luminance above zero, since the next frame starts from it.
std::string AdaptationSource(int32_t encoding) {
  ShaderSourceStream s(kFragmentStage);
  s << GetLuminanceOutputSource(encoding);
  s << "uniform sampler2D sAvgLumTex;\nuniform sampler2D sPrevAdaptedLumTex;\nuniform float uTimeDelta;\n"
       "uniform float uExposureSpeedMul;\nin vec2 vTexCoord;\n"
       "void main()\n{\n"
       "    float currAvgLum = UnpackLuminanceExpFloat(texture2DLodCompat(sAvgLumTex, vec2(0.0), 0.0));\n"
       "    float prevAdaptedLum = UnpackLuminanceExpFloat(texture2DLodCompat(sPrevAdaptedLumTex, vec2(0.0), 0.0));\n"
       "    OutputLuminanceExpFloat(max(0.00001, CalcAdaptedLumRodsCones(currAvgLum, prevAdaptedLum, uTimeDelta, "
       "uExposureSpeedMul)));\n}\n";
  return s.str();
}

std::shared_ptr<RenderTarget> AcquireSquare(GlobalRTManager& targets, const char* name, int32_t side, int32_t format,
                                            RenderTargetFlags flags) {
  TextureDesc desc;
  desc.width = side;
  desc.height = side;
  desc.format = format;
  desc.levels = 1;
  const TextureDesc noDepth;
  return targets.CreateNamedRenderTarget(name, GL_TEXTURE_2D, &desc, 1, noDepth, flags);
}

// A target can exist without being usable, so its framebuffer and colour texture are checked as
// well.
bool Complete(const std::shared_ptr<RenderTarget>& target) {
  return target && target->framebuffer != 0 && ColourTexture(target.get()) != nullptr;
}

}  // namespace

AverageLuminance::~AverageLuminance() { ReleaseResources(); }

// The order is the preference, as Create stops at the first format that works. Format 7 needs no
// capability and comes last, so the list is never empty. With canRenderRgba16f alone it is 21, 4,
// 7.
std::vector<int32_t> AverageLuminance::CandidateFormats(const GpuCapabilities& caps) {
  std::vector<int32_t> formats;
  if (caps.canRenderRgba16f) formats.push_back(21);
  if (caps.canRenderRgba32f) formats.push_back(11);
  if (caps.canRenderRgba16f) formats.push_back(4);
  formats.push_back(kPackedRgbaFormat);
  return formats;
}

bool AverageLuminance::Create(const GpuCapabilities& caps) {
  encoding = 0;
  bool found = false;
  for (int32_t candidate : CandidateFormats(caps)) {
    // Targets of a rejected candidate, or of an earlier Create, go back before new ones are
    // requested.
    for (auto& target : intermediates) targets.Release(target);
    targets.Release(current);
    targets.Release(previous);
    intermediateCount = 4;
    int32_t side = 64;
    bool complete = true;
    for (uint32_t i = 0; i < intermediateCount; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "AvgLumIntermediateRT%u", i);
      intermediates[i] = AcquireSquare(targets, name, side, candidate, RenderTargetFlags::kDiscardContents);
      complete = Complete(intermediates[i]) && complete;
      // The sides run 64, 16, 4, 1, so each texel stands for a 4 x 4 block of the level before.
      side = std::max(side / 4, 1);
    }
    // The adapted luminance of one frame is the next frame's previous one.
    current = AcquireSquare(targets, "AvgLumCurrRT", 1, candidate, RenderTargetFlags::kKeepContents);
    previous = AcquireSquare(targets, "AvgLumPrevRT", 1, candidate, RenderTargetFlags::kKeepContents);
    complete = complete && Complete(current) && Complete(previous);
    if (complete) {
      // Point sampling returns stored texels unmixed. Packed RGBA depends on this, as blending the
      // channels of two packed values does not give the packed form of their mean.
      for (auto& target : intermediates) ColourTexture(target.get())->ApplySamplerIfChanged(SamplerState::PointClamp());
      ColourTexture(current.get())->ApplySamplerIfChanged(SamplerState::PointClamp());
      ColourTexture(previous.get())->ApplySamplerIfChanged(SamplerState::PointClamp());
      format = candidate;
      // The shader sources below are built from this value, so it must be set before them.
      encoding = candidate == kPackedRgbaFormat ? kLuminanceFormatPackedRgba : kLuminanceFormatFloat;
      found = true;
      break;
    }
  }
  if (!found) {
    ReleaseResources();
    return false;
  }
  downsample3x3 = AcquirePostProgram(Downsample3x3Source(encoding));
  logDownsample4x4 = AcquirePostProgram(BuildAverageLuminanceSource(encoding, false));
  finalDownsample4x4 = AcquirePostProgram(BuildAverageLuminanceSource(encoding, true));
  adaptation = AcquirePostProgram(AdaptationSource(encoding));
  clearPending = true;
  return downsample3x3 && logDownsample4x4 && finalDownsample4x4 && adaptation;
}

// The last level holds exp of the mean log, which is the geometric mean of the luminance; one very
// bright spot moves it less than it would move a plain mean.
GlTexture* AverageLuminance::GetAverageTexture() {
  if (intermediateCount == 0) return nullptr;
  return ColourTexture(intermediates[intermediateCount - 1].get());
}

GlTexture* AverageLuminance::GetAdaptedTexture() { return ColourTexture(current.get()); }

void AverageLuminance::Run(PostProcessChain& chain, GlTexture* source, float timeDelta, float exposureSpeed) {
  // The passes below need a first level to fill and at least one step after it, hence the minimum
  // of two.
  if (source == nullptr || chain.context == nullptr || intermediateCount < 2 || !current || !previous) return;
  RenderContext& context = *chain.context;
  PostUniformBlockBinder* binder = chain.host;
  // 2. 3 x 3 average of the quarter-size scene into 64 x 64, as log luminance.
  const float sx = 1.0f / static_cast<float>(std::max(source->desc.width, 1));
  const float sy = 1.0f / static_cast<float>(std::max(source->desc.height, 1));
  if (downsample3x3) {
    const float offsets[20] = {-sx, sy, 0, sy, sx, sy, -sx, 0, 0, 0, sx, 0, -sx, -sy, 0, -sy, sx, -sy, 0, 0};
    SetUniformVec4Array(*downsample3x3, RenderContext::FindUniform(*downsample3x3, "uSampleOffsets3x3"), 5, offsets);
    DrawFullScreenPass(context, chain.quad.get(), intermediates[0].get(), source, "sSceneHDRTex", downsample3x3.get(),
                       binder);
  }
  // 3., 4. 4 x 4 steps, the last writing exp of the average.
  for (uint32_t i = 1; i < intermediateCount; ++i) {
    // With four levels, i = 1 and i = 2 write logs and i = 3 uses the final program.
    ShaderProgram* program = i + 1 == intermediateCount ? finalDownsample4x4.get() : logDownsample4x4.get();
    if (program == nullptr) continue;
    GlTexture* from = ColourTexture(intermediates[i - 1].get());
    const float w = static_cast<float>(from->desc.width);
    const float h = static_cast<float>(from->desc.height);
    float offsets[32];
    int n = 0;
    // These offsets hit texel centres. From 64 to 16, the first target texel is centred at 0.5/16
    // = 2/64; adding -1.5/64 to 1.5/64 gives 0.5, 1.5, 2.5 and 3.5 over 64, so each source texel
    // counts once.
    for (float b : {-1.5f, -0.5f, 0.5f, 1.5f}) {
      for (float a : {-1.5f, -0.5f, 0.5f, 1.5f}) {
        offsets[n++] = a / w;
        offsets[n++] = b / h;
      }
    }
    SetUniformVec4Array(*program, RenderContext::FindUniform(*program, "uSampleOffsets4x4"), 8, offsets);
    DrawFullScreenPass(context, chain.quad.get(), intermediates[i].get(), from, "sLogLumTex", program, binder);
  }
  // 5. A fresh object adapts from 1.0.
  if (clearPending) {
    context.Clear(current.get(), 1.0f, 1.0f, 1.0f, 1.0f);
    context.Clear(previous.get(), 1.0f, 1.0f, 1.0f, 1.0f);
    clearPending = false;
  }
  // 6., 7. Swap and adapt.
  std::swap(current, previous);
  // After the swap, previous holds the last result and current the older one, which can be
  // overwritten. The pass thus never reads the texture it writes.
  if (adaptation) {
    ShaderProgram& program = *adaptation;
    program.SetUniformFloatAt(RenderContext::FindUniform(program, "uTimeDelta"), timeDelta);
    // The shader takes a multiplier: 4 becomes 0.25, and zero stays 0 instead of being divided by.
    const float speed = exposureSpeed != 0.0f ? 1.0f / exposureSpeed : 0.0f;
    program.SetUniformFloatAt(RenderContext::FindUniform(program, "uExposureSpeedMul"), speed);
    DrawPass(context, chain.quad.get(), current.get(), TargetViewport(context, current.get()), &program,
             {PassTexture{"sAvgLumTex", GetAverageTexture(), nullptr},
              PassTexture{"sPrevAdaptedLumTex", ColourTexture(previous.get()), nullptr}},
             binder);
  }
}

void AverageLuminance::ReleaseResources() {
  for (auto& target : intermediates) targets.Release(target);
  targets.Release(current);
  targets.Release(previous);
  // A count of 0 makes Run return early and GetAverageTexture answer null.
  intermediateCount = 0;
  ReleasePostProgram(downsample3x3);
  ReleasePostProgram(logDownsample4x4);
  ReleasePostProgram(finalDownsample4x4);
  ReleasePostProgram(adaptation);
  encoding = 0;
}

}  // namespace hlx
