/*
 * Adds bloom to the image when it is enabled, then draws one composite pass that applies tone
 * mapping and colour correction as the settings ask. Settings that alter the shader text are
 * folded into a key under which program variants are cached; other values go in as uniforms at
 * each draw. The luminance stage, the downsampled copies, the blur filters and the bright-pass
 * program belong to the chain, which must have filled the first two before Execute runs.
 */
#include <GL/glew.h>

#include <array>

#include "postfx/PostEffects.h"
#include "postfx/PostProcessChain.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/LuminanceShaderSources.h"
#include "render/shaders/ShaderProgram.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

// Mixes one value into the seed. The result depends on the order of the calls, and a value of 0
// still changes it: Combine(0, 0) gives 0x9e3779b9 and Combine(0, 1) gives 0x9e3779ba. Unsigned
// arithmetic makes the wrap-around well defined.
uint64_t Combine(uint64_t seed, uint64_t value) {
  return seed ^ (value + 0x9e3779b9ull + (seed << 6) + (seed >> 2));
}

// Takes a target without depth in the size and format of `like`; a 480x270 bloom source gives
// 480x270 targets for both the bright pass and its blur.
std::shared_ptr<RenderTarget> AcquireLike(GlobalRTManager& targets, const char* name, const GlTexture& like) {
  TextureDesc desc;
  desc.width = like.desc.width;
  desc.height = like.desc.height;
  desc.format = like.desc.format;
  desc.levels = 1;
  const TextureDesc noDepth;
  std::shared_ptr<RenderTarget> target = targets.CreateNamedRenderTarget(name, GL_TEXTURE_2D, &desc, 1, noDepth,
                                                                                RenderTargetFlags::kDiscardContents);
  if (target && ColourTexture(target.get()) == nullptr) targets.Release(target);
  return target;
}

}  // namespace

// The highest filled slot decides, not the number of filled slots: a table in slot 2 alone gives
// 3. Slot 0 counts even when it is empty, so the result is never below 1.
int32_t ToneMapSettings::UsedRemaps() const {
  if (remaps[2].textureId >= 0) return 3;
  if (remaps[1].textureId >= 0) return 2;
  return 1;
}

// Every setting that CompositeSource reads must be mixed in here, or two different shader texts
// would share one cached program. Weights and the bloom scale stay out because they are uniforms.
uint64_t ToneMapSettings::ProgramKey() const {
  uint64_t seed = 0;
  seed = Combine(seed, bloom ? 1 : 0);
  seed = Combine(seed, toneMapping ? 1 : 0);
  seed = Combine(seed, outputSrgb ? 1 : 0);
  seed = Combine(seed, static_cast<uint64_t>(static_cast<int64_t>(toneMapOperator)));
  seed = Combine(seed, colourCorrection ? 1 : 0);
  seed = Combine(seed, static_cast<uint64_t>(UsedRemaps()));
  seed = Combine(seed, volumeLuts ? 1 : 0);
  // The luminance encoding changes the generated text as well.
  seed = Combine(seed, static_cast<uint64_t>(static_cast<int64_t>(luminanceEncoding)));
  return seed;
}

ToneMapBloomEffect::~ToneMapBloomEffect() { ReleasePrograms(); }

std::string ToneMapBloomEffect::CompositeSource(const ToneMapSettings& s) {
  std::string ahead = GetToneMapOperatorSource(s.toneMapOperator) + GetLuminanceUnpackSource(s.luminanceEncoding);
  if (s.toneMapping) ahead += "#define TONE_MAPPING_ENABLED\n";
  if (s.bloom) ahead += "#define BLOOM_ENABLED\n";
  if (s.outputSrgb) ahead += "#define OUTPUT_SRGB\n";
  if (s.colourCorrection) ahead += "#define COLOUR_CORRECTION_ENABLED\n";
  if (s.volumeLuts) ahead += "#define VOLUME_TEXTURES\n";
  const int32_t used = s.UsedRemaps();
  // The defines add up: three tables set both COLOUR_REMAPS_2 and COLOUR_REMAPS_3.
  if (used > 1) ahead += "#define COLOUR_REMAPS_2\n";
  if (used > 2) ahead += "#define COLOUR_REMAPS_3\n";
  return PostFragmentSource(ahead, "ToneMapBloom.fs");
}

// Judges by which table would be bound, not by its texels: a slot with a loaded texture and a
// nonzero weight counts as a real correction unless identityLuts overrides it. Slots with zero
// weight have no influence and are passed over.
bool ToneMapBloomEffect::RemapsAreIdentity() const {
  const int32_t used = settings.UsedRemaps();
  for (int32_t i = 0; i < used && i < 3; ++i) {
    if (settings.remaps[i].weight == 0.0f) continue;
    if (!settings.identityLuts && remapTextures[i]) return false;
  }
  return true;
}

// Works on a copy, so the correction asked for in `settings` survives. With identity tables
// weighted 0.25 and 0.5, a colour c comes out as 0.25c + 0.25c + 0.5c = c. The program key, the
// shader text and the table binding in Execute must all go by this result to agree with each
// other.
ToneMapSettings ToneMapBloomEffect::CompositeSettings() const {
  ToneMapSettings s = settings;
  // The correction mixes the colour with its slots' lookups by weights that
  // add up with the colour's own to one: where every lookup is the identity
  // the mix is the colour, so the program leaves out a 3-D lookup a pixel
  // that a software rasteriser filters at full cost.
  if (s.colourCorrection && RemapsAreIdentity()) s.colourCorrection = false;
  return s;
}

// The returned pointer is owned by the cache and stays valid until ReleasePrograms. It is null
// when the build failed, and Execute then leaves out the composite draw.
ShaderProgram* ToneMapBloomEffect::CompositeProgram() {
  const ToneMapSettings composite = CompositeSettings();
  const uint64_t key = composite.ProgramKey();
  auto found = programs.find(key);
  if (found != programs.end()) return found->second.get();
  std::shared_ptr<ShaderProgram> program = AcquirePostProgram(CompositeSource(composite));
  ShaderProgram* raw = program.get();
  // A failed build is remembered as empty so it is not retried every frame.
  programs.emplace(key, std::move(program));
  return raw;
}

std::vector<uint8_t> ToneMapBloomEffect::IdentityLutTexels(bool volume) {
  // Both layouts hold the same 4096 colours, 16384 bytes in all. A step of 17 spreads the indices
  // 0 to 15 exactly over 0 to 255.
  std::vector<uint8_t> texels(16 * 16 * 16 * 4);
  size_t i = 0;
  if (volume) {
    for (int b = 0; b < 16; ++b) {
      for (int g = 0; g < 16; ++g) {
        for (int r = 0; r < 16; ++r) {
          texels[i++] = static_cast<uint8_t>(17 * r);
          texels[i++] = static_cast<uint8_t>(17 * g);
          texels[i++] = static_cast<uint8_t>(17 * b);
          texels[i++] = 255;
        }
      }
    }
    return texels;
  }
  for (int g = 0; g < 16; ++g) {       // row
    for (int column = 0; column < 256; ++column) {
      // The strip lays the 16 blue slices side by side, each 16 columns wide. Column 35 in row 4
      // has blue 2, red 3 and green 4, stored as 51, 68, 34.
      const int b = column / 16;
      const int r = column % 16;
      texels[i++] = static_cast<uint8_t>(17 * r);
      texels[i++] = static_cast<uint8_t>(17 * g);
      texels[i++] = static_cast<uint8_t>(17 * b);
      texels[i++] = 255;
    }
  }
  return texels;
}

void ToneMapBloomEffect::BuildIdentityLut() {
  // Dropped first, so a failed allocation leaves no table instead of one in the previous layout.
  identityLut.reset();
  const std::vector<uint8_t> texels = IdentityLutTexels(settings.volumeLuts);
  TextureDesc desc;
  desc.format = 7;
  desc.levels = 1;
  MipLevelData level{texels.data(), texels.size(), 0};
  if (settings.volumeLuts) {
    desc.width = 16;
    desc.height = 16;
    desc.depth = 16;
    auto texture = std::make_unique<GlTexture3D>();
    if (texture->Allocate3D(desc, &level)) identityLut = std::move(texture);
  } else {
    desc.width = 256;
    desc.height = 16;
    auto texture = std::make_unique<GlTexture2D>();
    if (texture->AllocateLevels(desc, &level, texels.size())) identityLut = std::move(texture);
  }
  // Filtering interpolates colours that lie between the 16 steps of a channel.
  if (identityLut) identityLut->ApplySamplerIfChanged(GetSamplerPreset(kPresetTrilinearClamp));
  identityLutVolume = settings.volumeLuts;
}

// Fetches the variant for the present settings ahead of the first draw; other variants are fetched
// when a change of settings first needs them.
bool ToneMapBloomEffect::CreatePrograms() {
  CompositeProgram();
  BuildIdentityLut();
  return true;
}

void ToneMapBloomEffect::ReleasePrograms() {
  if (targets != nullptr) {
    targets->Release(brightPass);
    targets->Release(brightPassBlur);
  }
  for (auto& [key, program] : programs) ReleasePostProgram(program);
  // Emptying the cache also forgets failed builds, so they are tried again afterwards.
  programs.clear();
}

// The chain reads this before it runs the effects, so the copies are ready by the time of Execute.
// Bloom asks for the downsample even when its source level is -1.
uint32_t ToneMapBloomEffect::GetRequirements() const {
  uint32_t needs = 0;
  if (settings.bloom) needs |= kNeedsDownsample;
  if (settings.toneMapping) needs |= kNeedsAverageLuminance;
  return needs;
}

void ToneMapBloomEffect::Execute(RenderContext& context, RenderTarget* destination, GlTexture* source, GlTexture*,
                                 const Viewport& viewport, PostProcessChain& chain) {
  if (source == nullptr) return;
  if (targets == nullptr) targets = chain.targets;
  AverageLuminance* luminance = chain.averageLuminance.get();
  GlTexture* luminanceTexture = nullptr;
  if (luminance != nullptr) {
    // With eye adaptation the exposure follows a value that moves over time; without it, the
    // average luminance is used directly.
    luminanceTexture = chain.settings.eyeAdaptation ? luminance->GetAdaptedTexture() : luminance->GetAverageTexture();
  }
  const BlurServices services = chain.Services();
  bool bloomRan = false;
  // 1. Bloom: bright pass, then a blur.
  if (settings.bloom && luminance != nullptr && targets != nullptr) {
    GlTexture* bloomSource = nullptr;
    // Level -1 takes the effect's full-size input, 0 the half-size copy and 1 the quarter-size
    // one. A level outside the array yields no source, and Execute stops.
    if (settings.bloomSourceLevel == -1) {
      bloomSource = source;
    } else if (settings.bloomSourceLevel >= 0 &&
               static_cast<uint64_t>(settings.bloomSourceLevel) < chain.downsampleTargets.Length()) {
      bloomSource = ColourTexture(chain.downsampleTargets[settings.bloomSourceLevel].get());
    }
    if (bloomSource == nullptr) return;
    // Targets still held from an earlier call go back before the pointers are overwritten.
    targets->Release(brightPass);
    targets->Release(brightPassBlur);
    brightPass = AcquireLike(*targets, "BloomBrightPassRT", *bloomSource);
    brightPassBlur = AcquireLike(*targets, "BloomBrightPassBlurRT", *bloomSource);
    // The blur reads one target and writes the other, so a single one is of no use. It goes back,
    // and the composite is drawn without a bloom texture.
    if (!brightPass || !brightPassBlur) {
      targets->Release(brightPass);
      targets->Release(brightPassBlur);
    } else {
      // The program is kept in the chain and replaced when the operator changes. The operator is
      // noted even if the build fails, so a failure is not repeated every frame.
      if (chain.brightPassOperator != settings.toneMapOperator) {
        ReleasePostProgram(chain.brightPassProgram);
        chain.brightPassProgram = AcquirePostProgram(PostFragmentSource(
            GetToneMapOperatorSource(settings.toneMapOperator) + GetLuminanceUnpackSource(settings.luminanceEncoding),
            "BrightPass.fs"));
        chain.brightPassOperator = settings.toneMapOperator;
      }
      if (ShaderProgram* bright = chain.brightPassProgram.get()) {
        bright->SetUniformFloatAt(RenderContext::FindUniform(*bright, "uBrightnessThreshold"), settings.brightThreshold);
        bright->SetUniformFloatAt(RenderContext::FindUniform(*bright, "uMaxAutoExposure"),
                                  chain.ValueNow(chain.settings.maxAutoExposure));
        DrawPass(
            context, chain.quad.get(), brightPass.get(), TargetViewport(context, brightPass.get()), bright,
            {PassTexture{"sSceneHDRTex", bloomSource, nullptr}, PassTexture{"sAvgLumTex", luminanceTexture, nullptr}},
            chain.host);
      }
      GlTexture* bright = ColourTexture(brightPass.get());
      // Values other than 1 and 2 select the Gaussian blur.
      if (settings.blurMethod == 1) {
        chain.kawaseBlur.Run(services, brightPassBlur.get(), bright, static_cast<uint32_t>(settings.kawaseLevel));
      } else if (settings.blurMethod == 2) {
        chain.dualFilteringBlur.Run(services, brightPassBlur.get(), bright, settings.dualFilteringPasses);
      } else {
        chain.gaussianBlur.Run(services, brightPassBlur.get(), bright, settings.gaussianIterations, -1,
                               settings.gaussianSigma);
      }
      bloomRan = true;
      bloomRuns += 1;
    }
  }
  // 2. The composite pass.
  if (ShaderProgram* program = CompositeProgram()) {
    ShaderProgram& p = *program;
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uMinBlackLum"), chain.ValueNow(chain.settings.minBlackLuminance));
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uMaxWhiteLum"), chain.ValueNow(chain.settings.maxWhiteLuminance));
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uExposureKey"), chain.ValueNow(chain.settings.exposureKey));
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uMinAutoExposure"), chain.ValueNow(chain.settings.minAutoExposure));
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uMaxAutoExposure"), chain.ValueNow(chain.settings.maxAutoExposure));
    p.SetUniformFloatAt(RenderContext::FindUniform(p, "uBloomScale"), settings.bloomScale);
    // The slots are fixed: 0 scene, 1 luminance, 2 bloom, 3 to 5 the colour tables. Unused ones
    // stay empty.
    std::array<PassTexture, 6> textures{};
    textures[0] = PassTexture{"sSceneHDRTex", source, nullptr};
    if (luminance != nullptr && settings.toneMapping) textures[1] = PassTexture{"sAvgLumTex", luminanceTexture, nullptr};
    if (luminance != nullptr && settings.bloom && bloomRan) {
      textures[2] = PassTexture{"sBloomTex", ColourTexture(brightPassBlur.get()), &GetSamplerPreset(kPresetTrilinearClamp)};
    }
    // Asks CompositeSettings, not `settings`, because the program in use was built without the
    // correction when all tables are the identity.
    if (CompositeSettings().colourCorrection) {
      const int32_t used = settings.UsedRemaps();
      float sum = 0.0f;
      float weights[3] = {0.0f, 0.0f, 0.0f};
      static const char* kNames[3] = {"sColourRemapTex1", "sColourRemapTex2", "sColourRemapTex3"};
      for (int32_t i = 0; i < used; ++i) {
        weights[i] = settings.remaps[i].weight;
        sum += weights[i];
        // A slot without a loaded table gets the identity one, so its weight stays part of the sum
        // without shifting the colour.
        GlTexture* table = settings.identityLuts || !remapTextures[i] ? identityLut.get() : remapTextures[i].get();
        textures[3 + i] = PassTexture{kNames[i], table, nullptr};
      }
      // The first component is the share left to the uncorrected colour: weights 0.25, 0.5 and 0
      // give (0.25, 0.25, 0.5, 0). It turns negative if the weights add up to more than 1.
      p.SetUniformFloat4At(RenderContext::FindUniform(p, "uColourRemapWeightings"), 1.0f - sum, weights[0], weights[1],
                           weights[2]);
    }
    DrawPass(context, chain.quad.get(), destination, viewport, program, textures, chain.host);
  }
  // 3. The bloom targets go back.
  if (bloomRan && targets != nullptr) {
    // The composite samples the blurred target, so neither may return to the pool before that
    // draw.
    targets->Release(brightPass);
    targets->Release(brightPassBlur);
  }
}

}  // namespace hlx
