// The generators of the scene's lit program kinds: model geometry (lit,
// highlight outline, normals, sun-shadow casting), model billboards, the sky box, the global
// environment-map reflection and the sky cube-map blend. Each writes the
// declarations its embedded files expect, chosen by the requested effects and
// by the GPU, and ends with the file that holds `main`.
//
// Conditions test the requested effect set itself; only the defines are
// limited to the effects a source accepts. Texts are built on the main thread
// (they read the embedded-file store); the objects are immutable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/shaders/ShaderSource.h"

namespace hlx {

// The point-light lookup text shared by the model and terrain fragment texts.
std::string GetPointLightIndicesSource();
std::string GetPointLightIndicesSource(int32_t maxProgramTexelOffset, bool legacyGlsl);

// Shared text pieces of the scene sources (`stream` decides how block members
// are written).
std::string ViewTransformsBlockText(const ShaderSourceStream& stream);
std::string SunlightBlockText(const ShaderSourceStream& stream);
std::string SunlightViewTransformBlockText(const ShaderSourceStream& stream, bool highPrecision);
std::string IrradianceConstants();
std::string IrradianceFunction();
std::string HdrScaleFunction();
// The point-light data uniforms and the caustics uniforms of the lit texts.
std::string PointLightDataSource();
std::string CausticsUniformsSource();
// The embedded file `index` (include-resolved) and a line end.
std::string FileLine(int32_t index);
// Whether both the sun's direct light and light scattering are requested:
// the texts then compute the scattering of sunlight.
bool SunScattering(const EffectMask& requested);
// The texture-atlas uniforms of the texts that sample the atlas.
std::string AtlasUniformsText();
// The atlas lookup prelude of `mode` (a kLookupMode value) and a line end.
std::string AtlasLookupText(int32_t mode);
// The texture-settings include of the requested material model (the newer
// model's or the classic one) and a line end.
std::string TextureSettingsText(const EffectMask& requested);
// The end of an atlas-lit fragment text after its lookup prelude: the
// scattering functions (when scattering or fog is on), the HDR scale when
// requested, then the material model's texture settings and the file with
// `main` (`classicMain` or `za7Main`).
std::string LitMaterialFragmentEnd(const EffectMask& requested, bool scatteringOrFog, int32_t classicMain,
                                   int32_t za7Main);
// Whether the render device samples sRGB textures (false without a device).
bool SrgbTexturesAvailable();

enum class SceneSourceClass {
  ModelGeometryVertex,
  ModelGeometryFragment,
  ModelGeometryHighlightVertex,
  ModelGeometryHighlightFragment,
  ModelGeometryNormalVertex,
  ModelGeometryNormalFragment,
  ModelGeometryShadowVertex,
  ModelGeometryShadowFragment,
  ModelBillboardVertex,
  ModelBillboardFragment,
  SkyBoxVertex,
  SkyBoxFragment,
  EnvironmentMapVertex,
  EnvironmentMapFragment,
  CubeMapBlendVertex,
  CubeMapBlendFragment,
};

std::unique_ptr<ShaderSource> MakeSceneSource(SceneSourceClass kind, const EffectMask& primary,
                                              const EffectMask& secondary);

}  // namespace hlx
