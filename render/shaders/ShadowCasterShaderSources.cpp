/*
 * Writes the GLSL text for position-only shadow casting, the cascade selection pass and the
 * deferred shadow resolve. MakeShadowSource picks a generator class, whose BuildSource or Write
 * override streams the text when it is asked for. Generators derived directly from ShaderSource
 * open their own stream for a stage, while the effect-based ones append to a stream handed to
 * them. The caster's lines also depend on the render device's capabilities, read afresh at each
 * call.
 */
#include "render/shaders/ShadowCasterShaderSources.h"

#include "render/gl/RenderDevice.h"
#include "render/shaders/EffectIds.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShadowSamplingSource.h"

namespace hlx {
namespace {

const GpuCapabilities* Capabilities() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

// Without a device, depth textures are assumed present and depth clamping absent, so caster text
// built then has no packed colour output but does carry the near-plane clamp.
bool DepthTextures() {
  const GpuCapabilities* caps = Capabilities();
  return caps == nullptr || caps->hasDepthTextures;
}

bool DepthClamp() {
  const GpuCapabilities* caps = Capabilities();
  return caps != nullptr && caps->hasDepthClamp;
}

class ShadowDepthVertexSource : public EffectVertexSource {
 public:
  using EffectVertexSource::EffectVertexSource;

 private:
  // uModelMatrix is the only transform in this main, so it has to carry positions all the way to
  // shadow clip space before the depth conversion runs.
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "attribute vec3 aVertexPosition;\nuniform mat4 uModelMatrix;\n" << ViewTransformsBlockText(s)
      << "void main()\n{\n    gl_Position = uModelMatrix * vec4(aVertexPosition, 1.0);\n"
      << ShadowCasterDepthConversion() << "}\n";
  }
};

class ShadowDepthFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << "void main()\n{\n" << ShadowCasterPackedDepth() << "}\n";
  }
};

class ShadowCascadeSelectionVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << GetShadowCascadeIndexSource() << FileLine(kShaderFileShadowCascadeSelectionVs);
    return s.str();
  }
};

class ShadowCascadeSelectionFragmentSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kFragmentStage);
    // The value is flat because an interpolated one could unpack to the index of another cascade.
    s << "flat in float vColor;\nvoid main()\n{\n    gl_FragColor.r = vColor;\n}\n";
    return s.str();
  }
};

class DeferredShadowsVertexSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask&, const void*) const override {
    ShaderSourceStream s(kVertexStage);
    s << FileLine(kShaderFileDeferredShadowsVs);
    return s.str();
  }
};

class DeferredShadowsFragmentSource : public EffectFragmentSource {
 public:
  using EffectFragmentSource::EffectFragmentSource;

 private:
  void Write(EffectShaderSourceStream& s, const EffectMask& r) const override {
    s << ViewTransformsBlockText(s);
    if (r.Has(kEffectSunlightDirectLighting)) s << SunlightBlockText(s);
    if (r.Has(kEffectSunlightShadows)) {
      // GetSunlightShadowsSource defines SHADOW_SAMPLER, which the filter signatures in
      // GetShadowMappingSource use, so it has to come first.
      s << SunlightViewTransformBlockText(s, false) << GetSunlightShadowsSource() << GetShadowMappingSource();
    }
    s << FileLine(kShaderFileDeferredShadowsFs);
  }
};

}  // namespace

std::string ShadowCasterDepthConversion(bool depthClamp) {
  // Depth 0 becomes -1, 0.25 becomes -0.5 and 1 stays 1. This happens before the divide by w, so
  // it counts on w being 1.
  std::string text = " gl_Position.z = (gl_Position.z - 0.5) * 2.0;\n";
  if (!depthClamp) {
    // A caster at depth -0.2 converts to -1.4 and is raised to -1, which keeps it in the map.
    text += "const float shadowProjMatNearClip = -1.0;\n gl_Position.z = max(shadowProjMatNearClip, gl_Position.z);\n";
  }
  return text;
}

std::string ShadowCasterDepthConversion() { return ShadowCasterDepthConversion(DepthClamp()); }

std::string ShadowCasterPackedDepth() {
  // The packing has to stay the inverse of UnpackRGBAToFloat, which the sampling text applies to
  // such maps.
  return DepthTextures() ? std::string() : std::string(" gl_FragColor = PackFloatToRGBA(gl_FragCoord.z);\n");
}

std::unique_ptr<ShaderSource> MakeShadowSource(ShadowSourceClass kind, const EffectMask& primary,
                                               const EffectMask& secondary) {
  switch (kind) {
    case ShadowSourceClass::ShadowDepthVertex:
      return std::make_unique<ShadowDepthVertexSource>(primary, secondary);
    case ShadowSourceClass::ShadowDepthFragment:
      return std::make_unique<ShadowDepthFragmentSource>(primary, secondary);
    case ShadowSourceClass::ShadowCascadeSelectionVertex:
      return std::make_unique<ShadowCascadeSelectionVertexSource>(primary, secondary);
    case ShadowSourceClass::ShadowCascadeSelectionFragment:
      return std::make_unique<ShadowCascadeSelectionFragmentSource>(primary, secondary);
    case ShadowSourceClass::DeferredShadowsVertex:
      return std::make_unique<DeferredShadowsVertexSource>(primary, secondary);
    case ShadowSourceClass::DeferredShadowsFragment:
      return std::make_unique<DeferredShadowsFragmentSource>(primary, secondary);
  }
  // Reached only by a value outside the enumerators.
  return nullptr;
}

}  // namespace hlx
