/*
 * Builds the fragment texts of the volumetric passes by putting effect keys, defines and shared
 * shadow or sunlight text ahead of an embedded file. The effect mask given to the stream decides
 * its opening; everything after that is appended in the order written. The functions share no
 * state, so each call yields a complete text of its own.
 */
#include "render/shaders/VolumetricShaderSources.h"

#include "render/shaders/EffectIds.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowSamplingSource.h"

namespace hlx {
namespace {

EffectMask Multisampled(bool msaa) {
  EffectMask mask;
  if (msaa) mask.Set(kEffectMsaa);
  return mask;
}

}  // namespace

std::string VolumetricMarchFragmentText(const VolumetricTextOptions& options) {
  EffectMask key;
  // Scattering-only output overrides msaa, so with both options set the multisample effect stays
  // off.
  if (options.msaa && !options.outputScatteringOnly) key.Set(kEffectMsaa);
  const int32_t level = options.level;
  // Sets exactly one quality effect: 2 gives high, while 0, -1 and 7 all give low.
  key.Set(level == 1   ? kEffectSunlightShadowsQualityMed
          : level == 2 ? kEffectSunlightShadowsQualityHigh
          : level == 3 ? kEffectSunlightShadowsQualityUltra
                       : kEffectSunlightShadowsQualityLow);
  // The effect opening: defines, then the fragments every effect text has.
  EffectShaderSourceStream stream(kFragmentStage, key, EffectMask{}, key);
  if (options.outputScatteringOnly) stream << "#define OUTPUT_SCATTERING_ONLY 1\n";
  stream << SunlightViewTransformBlockText(stream, true) << GetSunlightShadowsSource() << GetShadowMappingSource()
         << SunlightBlockText(stream);
  // The integer is followed by ".0" to form a float literal: 4 becomes vec2(4.0), and the inverse
  // below becomes vec2(0.25). A size of 0 has no usable inverse.
  stream << "vec2 DITHER_SIZE = vec2(" << options.ditherSize << ".0);\n";
  stream << "vec2 INV_DITHER_SIZE = vec2(" << 1.0f / static_cast<float>(options.ditherSize) << ");\n";
  stream << ShaderFileStore::GetSource(kShaderFileVolumetricScatteringFs);
  return stream.str();
}

std::string VolumetricDepthDownsampleFragmentText(bool msaa) {
  EffectMask key = Multisampled(msaa);
  key.Set(kEffectViewportLookupScale);
  EffectShaderSourceStream s(kFragmentStage, key, EffectMask{}, key);
  s << ShaderFileStore::GetSource(kShaderFileDepthDownsampleFs);
  return s.str();
}

std::string VolumetricBlurFragmentText() {
  EffectShaderSourceStream s(kFragmentStage, EffectMask{}, EffectMask{}, EffectMask{});
  s << ShaderFileStore::GetSource(kShaderFileBilateralBlurFs);
  return s.str();
}

std::string VolumetricUpsampleFragmentText(bool msaa) {
  const EffectMask key = Multisampled(msaa);
  EffectShaderSourceStream s(kFragmentStage, key, EffectMask{}, key);
  // The define has to precede the file for its preprocessor tests to see it.
  s << SunlightBlockText(s) << "#define USE_TEXTURE_GATHER 1\n" << ShaderFileStore::GetSource(kShaderFileBilateralUpsampleFs);
  return s.str();
}

}  // namespace hlx
