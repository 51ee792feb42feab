/*
 * Blurs textures and shrinks depth with chains of full-screen draws. The filters share one life
 * cycle: CreatePrograms gets the shaders from the shared cache, Run draws with them and
 * ReleasePrograms hands them back. The three blurs borrow scratch targets for the length of one
 * Run and return them before leaving, while the depth downsample writes straight into the caller's
 * levels. Within a chain the output of one draw is the input of the next, so the order of draws
 * matters and no draw may read the texture it writes.
 */
#include "postfx/BlurFilters.h"

#include <GL/glew.h>

#include <cmath>
#include <span>
#include <string>

#include "postfx/FullScreenPass.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

// Only the format is taken from the texture; size comes from the caller, so a scratch target
// stores values the same way at another resolution.
TextureDesc DescLike(const GlTexture& texture, int32_t width, int32_t height) {
  TextureDesc desc;
  desc.width = width;
  desc.height = height;
  desc.format = texture.desc.format;
  desc.levels = 1;
  return desc;
}

std::shared_ptr<RenderTarget> AcquireColour(GlobalRTManager& targets, const char* name, uint32_t kind,
                                            const TextureDesc& desc) {
  const TextureDesc noDepth;
  std::shared_ptr<RenderTarget> target = targets.CreateNamedRenderTarget(name, kind, &desc, 1, noDepth,
                                                                                RenderTargetFlags::kDiscardContents);
  // A target without a colour texture counts as no target. Callers test only the returned pointer
  // before they use its texture, so they rely on Release leaving that pointer empty.
  if (target && ColourTexture(target.get()) == nullptr) targets.Release(target);
  return target;
}

const SamplerState& FilteredClamp() { return GetSamplerPreset(kPresetTrilinearClamp); }

}  // namespace

// Waits until the program is ready, so a non-null result can be drawn with at once. Null means
// that there is no shared cache or that the program did not link.
std::shared_ptr<ShaderProgram> AcquirePostProgram(const std::string& fragmentText) {
  SharedProgramCache* cache = SharedProgramCache::Get();
  if (cache == nullptr) return nullptr;
  std::shared_ptr<ShaderProgram> program = cache->Acquire(GetSharedVertexSource(), fragmentText);
  if (program) program->WaitUntilReady();
  if (program && program->State() != ShaderProgram::kLinked) cache->Release(program);
  return program;
}

// Programs are shared, so the cache has to hear of each release. If the cache is already gone,
// only this reference is dropped.
void ReleasePostProgram(std::shared_ptr<ShaderProgram>& program) {
  if (!program) return;
  if (SharedProgramCache* cache = SharedProgramCache::Get()) {
    cache->Release(program);
  } else {
    program.reset();
  }
}

// Each entry is the iteration number the shader gets for one pass, so the length of a list is its
// pass count: level 0 draws 2 passes, level 2 draws 4 and level 5 draws 10. A level above 5 falls
// back to level 0, not to the strongest blur.
const std::vector<float>& KawaseIterations(uint32_t level) {
  static const std::vector<float> kLevels[6] = {
      {0, 0}, {0, 1, 1}, {0, 1, 1, 2}, {0, 1, 2, 2, 3}, {0, 1, 2, 3, 4, 4, 5}, {0, 1, 2, 3, 4, 5, 7, 8, 9, 10},
  };
  return kLevels[level <= 5 ? level : 0];
}

// Chosen so that the last pass lands in the destination. Three passes go destination, work,
// destination; two go work, destination.
bool AlternatingPassWritesDestination(int32_t pass, int32_t count) {
  if (count % 2 == 1) return pass % 2 == 0;
  return pass % 2 == 1;
}

// Fills 13 symmetric weights that add up to 1, with the centre at index 6, so the blur keeps the
// overall brightness.
void GaussianWeights(float sigma, float weights[13]) {
  // A zero sigma would divide by zero below; it gives a plain average instead.
  if (sigma == 0.0f) {
    for (int i = 0; i < 13; ++i) weights[i] = 1.0f / 13.0f;
    return;
  }
  float g[7];
  for (int k = 0; k <= 6; ++k) {
    g[k] = (0.3989423f / sigma) * std::exp(-static_cast<float>(k * k) / (2.0f * sigma * sigma));
  }
  float total = g[0];
  for (int k = 1; k <= 6; ++k) total += 2.0f * g[k];
  // Thirteen taps cut off the tails of the curve. With sigma 6 the raw values add up to only about
  // 0.72, which would darken the image without this scale.
  const float scale = 1.0f / total;
  for (int i = 0; i < 13; ++i) weights[i] = g[std::abs(6 - i)] * scale;
}

// ---------------------------------------------------------------- Gaussian

bool GaussianBlur::CreatePrograms() {
  if (!program) program = AcquirePostProgram(PostFragmentSource("", "GaussianBlur.fs"));
  const RenderDevice* device = RenderDevice::Get();
  // The array variant is optional: without texture array support it stays null, and the result
  // depends on the plain program alone.
  if (!arrayProgram && device != nullptr && device->capabilities.hasTextureArrays) {
    arrayProgram = AcquirePostProgram(PostFragmentSource("#define USE_TEXTURE_ARRAY;\n", "GaussianBlur.fs"));
  }
  return program != nullptr;
}

void GaussianBlur::ReleasePrograms() {
  ReleasePostProgram(program);
  ReleasePostProgram(arrayProgram);
}

// Each iteration draws horizontally into the work target and then vertically into the destination,
// so two passes of 13 weights stand for a 13 x 13 kernel. The source is read only while work is
// being written, so it may be the destination's own texture.
void GaussianBlur::Run(const BlurServices& services, RenderTarget* destination, GlTexture* source, int32_t iterations,
                       int32_t arraySlice, float sigma) {
  if (services.context == nullptr || services.targets == nullptr || source == nullptr || destination == nullptr) return;
  RenderContext& context = *services.context;
  std::shared_ptr<RenderTarget> work = AcquireColour(*services.targets, "GaussianBlurRT", source->target,
                                                     DescLike(*source, source->desc.width, source->desc.height));
  if (!work) return;
  GlTexture* workColour = ColourTexture(work.get());
  workColour->ApplySamplerIfChanged(FilteredClamp());
  // All three conditions are needed; a slice of -1, a plain 2D source or a missing array program
  // selects the plain program.
  const bool array = arraySlice >= 0 && source->target == GL_TEXTURE_2D_ARRAY && arrayProgram;
  ShaderProgram* used = array ? arrayProgram.get() : program.get();
  if (used == nullptr) {
    // The work target is already borrowed at this point, so it has to go back before the early
    // return.
    services.targets->Release(work);
    return;
  }
  if (array) used->SetUniformFloatAt(RenderContext::FindUniform(*used, "uSourceTexSlice"), static_cast<float>(arraySlice));
  float weights[13];
  GaussianWeights(sigma, weights);
  const int32_t offsetsLocation = RenderContext::FindUniform(*used, "uSampleOffsetsWeights");
  auto pass = [&](RenderTarget* into, GlTexture* from, bool horizontal) {
    float entries[13 * 4];
    // The step is one texel of the texture being read. The vertical pass reads work, while the
    // horizontal one reads the source first and the destination later, whose width may differ.
    const float size =
        horizontal ? static_cast<float>(from->desc.width) : static_cast<float>(workColour->desc.height);
    const float step = size >= 1.0f ? 1.0f / size : 0.0f;
    for (int i = 0; i < 13; ++i) {
      // At a width of 200 the taps run from 6/200 = 0.03 down to -0.03, with i = 6 on the centre.
      const float k = static_cast<float>(6 - i) * step;
      entries[i * 4 + 0] = horizontal ? k : 0.0f;
      entries[i * 4 + 1] = horizontal ? 0.0f : k;
      entries[i * 4 + 2] = weights[i];
      entries[i * 4 + 3] = 0.0f;
    }
    SetUniformVec4Array(*used, offsetsLocation, 13, entries);
    DrawPass(context, services.quad, into, TargetViewport(context, into), used,
             {PassTexture{"sSourceTex", from, nullptr}}, services.binder);
  };
  GlTexture* current = source;
  // A count of zero or less still blurs once.
  const int32_t count = iterations > 1 ? iterations : 1;
  for (int32_t i = 0; i < count; ++i) {
    pass(work.get(), current, true);
    pass(destination, workColour, false);
    // Further rounds blur the result again: two rounds with sigma 2 spread about as far as one
    // with 2.8.
    current = ColourTexture(destination);
  }
  services.targets->Release(work);
}

// ---------------------------------------------------------------- Kawase

bool KawaseBlur::CreatePrograms() {
  if (!program) program = AcquirePostProgram(PostFragmentSource("", "KawaseBlur.fs"));
  return program != nullptr;
}

void KawaseBlur::ReleasePrograms() { ReleasePostProgram(program); }

// Returns the number of passes, or 0 when something it needs is absent. An override program is
// given the same uniforms and source texture as the built-in one, with the extra textures bound on
// each pass.
int32_t KawaseBlur::Run(const BlurServices& services, RenderTarget* destination, GlTexture* source, uint32_t level,
                        ShaderProgram* programOverride,
                        std::initializer_list<std::pair<const char*, GlTexture*>> extra) {
  ShaderProgram* used = programOverride != nullptr ? programOverride : program.get();
  GlTexture* destinationColour = ColourTexture(destination);
  if (services.context == nullptr || services.targets == nullptr || source == nullptr || used == nullptr ||
      destinationColour == nullptr) {
    return 0;
  }
  RenderContext& context = *services.context;
  const std::vector<float>& iterations = KawaseIterations(level);
  // Work copies the destination's size because the passes alternate between the two.
  std::shared_ptr<RenderTarget> work =
      AcquireColour(*services.targets, "KawaseBlurRT", source->target,
                    DescLike(*destinationColour, destinationColour->desc.width, destinationColour->desc.height));
  if (!work) return 0;
  ColourTexture(work.get())->ApplySamplerIfChanged(destinationColour->sampler);
  const int32_t count = static_cast<int32_t>(iterations.size());
  // The texel size is taken from the source once and kept for the later passes, even if the
  // destination has another resolution.
  const float px = source->desc.width > 0 ? 1.0f / static_cast<float>(source->desc.width) : 0.0f;
  const float py = source->desc.height > 0 ? 1.0f / static_cast<float>(source->desc.height) : 0.0f;
  const int32_t sizeLocation = RenderContext::FindUniform(*used, "uSamplePixelSizeAndIteration");
  used->SetUniformFloatAt(RenderContext::FindUniform(*used, "uSourceTexSlice"), 0.0f);
  GlTexture* current = source;
  for (int32_t pass = 0; pass < count; ++pass) {
    // With an odd pass count the first draw reads the source and writes the destination, so these
    // must then be different textures.
    RenderTarget* into = AlternatingPassWritesDestination(pass, count) ? destination : work.get();
    used->SetUniformFloat4At(sizeLocation, px, py, iterations[pass], 0.0f);
    InlineList<PassTexture, 4> textures;
    textures.push_back(PassTexture{"sSourceTex", current, nullptr});
    for (const auto& [name, texture] : extra) textures.push_back(PassTexture{name, texture, nullptr});
    DrawPass(context, services.quad, into, TargetViewport(context, into), used,
             std::span<const PassTexture>(textures.data(), textures.size()), services.binder);
    current = ColourTexture(into);
  }
  services.targets->Release(work);
  return count;
}

// ---------------------------------------------------------------- dual filtering

bool DualFilteringBlur::CreatePrograms() {
  if (!downsampleProgram) {
    downsampleProgram = AcquirePostProgram(PostFragmentSource("#define DOWNSAMPLE_PASS;\n", "DualFilteringBlur.fs"));
  }
  if (!upsampleProgram) upsampleProgram = AcquirePostProgram(PostFragmentSource("", "DualFilteringBlur.fs"));
  return downsampleProgram != nullptr && upsampleProgram != nullptr;
}

void DualFilteringBlur::ReleasePrograms() {
  ReleasePostProgram(downsampleProgram);
  ReleasePostProgram(upsampleProgram);
}

// Goes down passes + 1 halvings, back up through the same targets and then into the destination. A
// 1920 x 1080 source with passes = 2 uses 960 x 540, 480 x 270 and 240 x 135, and takes 3 + 2 + 1
// = 6 draws. A null destination leaves out the last one.
int32_t DualFilteringBlur::Run(const BlurServices& services, RenderTarget* destination, GlTexture* source,
                               int32_t passes) {
  if (services.context == nullptr || services.targets == nullptr || source == nullptr || !downsampleProgram ||
      !upsampleProgram || passes < 0 || passes > 16) {
    return 0;
  }
  RenderContext& context = *services.context;
  std::vector<std::shared_ptr<RenderTarget>> levels;
  int32_t w = source->desc.width;
  int32_t h = source->desc.height;
  bool complete = true;
  for (int32_t j = 0; j <= passes; ++j) {
    // Halving rounds down but stops at 1: a 5 x 1 source gives 2 x 1, then 1 x 1.
    w = w / 2 > 0 ? w / 2 : 1;
    h = h / 2 > 0 ? h / 2 : 1;
    std::shared_ptr<RenderTarget> level =
        AcquireColour(*services.targets, "DualFilteringBlurFilterRT", GL_TEXTURE_2D, DescLike(*source, w, h));
    if (!level) {
      // One missing level breaks the chain, so nothing is drawn and the result is 0; the levels
      // already borrowed are still released at the end.
      complete = false;
      break;
    }
    ColourTexture(level.get())->ApplySamplerIfChanged(FilteredClamp());
    levels.push_back(std::move(level));
  }
  int32_t draws = 0;
  auto pass = [&](ShaderProgram& program, RenderTarget* into, GlTexture* from) {
    const float fw = static_cast<float>(from->desc.width);
    const float fh = static_cast<float>(from->desc.height);
    // These are the sizes of the input, not of the target, and each level has its own, so they are
    // set again for each draw.
    program.SetUniformFloat4At(RenderContext::FindUniform(program, "uSamplePixelAndHalfPixelSizes"), 1.0f / fw,
                               1.0f / fh, 0.5f / fw, 0.5f / fh);
    if (DrawPass(context, services.quad, into, TargetViewport(context, into), &program,
                 {PassTexture{"sSourceTex", from, nullptr}}, services.binder)) {
      ++draws;
    }
  };
  if (complete) {
    for (int32_t j = 0; j <= passes; ++j) {
      pass(*downsampleProgram, levels[j].get(), j == 0 ? source : ColourTexture(levels[j - 1].get()));
    }
    // Going up overwrites levels[j - 1], whose downsampled image has already served to make level
    // j.
    for (int32_t j = passes; j >= 1; --j) {
      pass(*upsampleProgram, levels[j - 1].get(), ColourTexture(levels[j].get()));
    }
    if (destination != nullptr) pass(*upsampleProgram, destination, ColourTexture(levels[0].get()));
  }
  for (auto& level : levels) services.targets->Release(level);
  return draws;
}

// ---------------------------------------------------------------- depth downsample

namespace {

// The operator is pasted into the shader as text, so it must be a name that GLSL knows, such as
// min or max. The effect bit is set only when its id is found.
std::string DepthDownsampleSource(const char* op) {
  EffectMask mask;
  const int32_t lookup = FindEffectId("VIEWPORTLOOKUPSCALE");
  if (lookup >= 0) mask.Set(lookup);
  EffectShaderSourceStream s(kFragmentStage, mask, EffectMask{}, mask);
  s << "\n#define DEPTH_DOWNSAMPLE_OP " << op << "\n" << EmbeddedFile("DepthDownsample.fs");
  return s.str();
}

}  // namespace

bool DepthDownsample::CreatePrograms() {
  if (!minProgram) minProgram = AcquirePostProgram(DepthDownsampleSource("min"));
  if (!maxProgram) maxProgram = AcquirePostProgram(DepthDownsampleSource("max"));
  return minProgram != nullptr && maxProgram != nullptr;
}

void DepthDownsample::ReleasePrograms() {
  ReleasePostProgram(minProgram);
  ReleasePostProgram(maxProgram);
}

// Fills each level's depth from the one before it, beginning with the given depth texture. A count
// beyond the length of the array is cut to that length.
void DepthDownsample::Run(const BlurServices& services, RenderTargetArray& levels, GlTexture* depth, uint64_t count,
                          bool maximum) {
  ShaderProgram* program = maximum ? maxProgram.get() : minProgram.get();
  if (services.context == nullptr || program == nullptr || depth == nullptr) return;
  RenderContext& context = *services.context;
  static const DepthStencilState kWriteAlways = DefaultRenderStates::Get().depthStencil[3];
  // The result goes into the depth buffer, so colour writes are masked off.
  static const BlendState kNoColour = [] {
    BlendState b;
    b.writeMask = 0;
    return b;
  }();
  GlTexture* from = depth;
  const uint64_t n = count < levels.Length() ? count : levels.Length();
  for (uint64_t i = 0; i < n; ++i) {
    RenderTarget* level = levels[i].get();
    GlTexture* levelDepth = DepthTexture(level);
    // The next level would read this one's depth, so a gap ends the chain instead of being
    // skipped.
    if (level == nullptr || levelDepth == nullptr) break;
    const float w = static_cast<float>(from->desc.width);
    const float h = static_cast<float>(from->desc.height);
    program->SetUniformFloat4At(RenderContext::FindUniform(*program, "uViewportLookupScale"), w, h, 1.0f / w, 1.0f / h);
    const Viewport area{0, 0, static_cast<int32_t>(levelDepth->desc.width), static_cast<int32_t>(levelDepth->desc.height),
                        0.0f, 1.0f};
    context.SetFramebuffer(level);
    context.ClearDepthStencil(level, 2, 1.0f, 0);
    // Point sampling hands the shader stored depths. A filtered mix of two neighbours could be a
    // depth that neither has, and the minimum or maximum would then be wrong.
    DrawPass(context, services.quad, level, area, program,
             {PassTexture{"sDepthTex", from, &SamplerState::PointClamp()}}, services.binder, &kWriteAlways, &kNoColour);
    from = levelDepth;
  }
}

}  // namespace hlx
