// ShaderSource and ShaderProgramRegistry: the generators of the GLSL texts of
// the fixed program kinds, and the table that maps a kind to its vertex and
// fragment generator.
//
// A source composes one stage's text from the prelude (plain opening) or the
// prelude, effect defines and mandatory fragments (effect opening), inline
// declarations and embedded files. Conditions test the requested effect set
// itself; only the defines are limited to the effects the source accepts
// (primaryEffects | secondaryEffects).
//
// The registry holds 24 entries in kind order, each with both sources.
// GetVertexSource answers null only for a kind outside the table, and the
// program cache refuses such requests (and says so). The
// registry is built on first use (thread-safe), is immutable afterwards and
// lives to process exit; any thread may read it. BuildSource reads the
// embedded-file store, which has no lock, so texts are built on the main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/shaders/EffectIds.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

// The set of the listed ids; ids above 98 set nothing.
EffectMask BuildEffectMask(std::initializer_list<int32_t> ids);
// The id of an effect define name, or -1.
int32_t FindEffectId(const char* name);

class ShaderSource {
 public:
  ShaderSource(const EffectMask& primary, const EffectMask& secondary)
      : primaryEffects(primary), secondaryEffects(secondary) {}
  virtual ~ShaderSource() = default;
  // The complete text of the stage for `requested`; `context` is not read.
  virtual std::string BuildSource(const EffectMask& requested, const void* context) const = 0;

  EffectMask primaryEffects;
  EffectMask secondaryEffects;
};

// A source whose text opens with the effect opening of its stage; the
// subclass writes the rest, testing the requested set `r` itself.
template <uint32_t kStage>
class EffectStageSource : public ShaderSource {
 public:
  using ShaderSource::ShaderSource;
  std::string BuildSource(const EffectMask& requested, const void*) const final {
    EffectShaderSourceStream stream(kStage, primaryEffects, secondaryEffects, requested);
    Write(stream, requested);
    return stream.str();
  }

 private:
  virtual void Write(EffectShaderSourceStream& s, const EffectMask& r) const = 0;
};
using EffectVertexSource = EffectStageSource<kVertexStage>;
using EffectFragmentSource = EffectStageSource<kFragmentStage>;

enum class ProgramKind : uint32_t {
  ModelGeometry = 0,
  ModelGeometryHighlight,
  ModelGeometryNormal,
  ModelGeometryShadow,
  ModelBillboard,
  Terrain,
  TerrainNormal,
  VertexColour,
  ShadowDepth,
  Water,
  Particle,
  ParticleShadow,
  Gui,
  Colour2D,
  SkyBox,
  Textured2D,
  GeometryAwareBlur,
  Hbao,
  Ssao,
  EnvironmentMap,
  CubeMapBlend,
  ShadowCascadeSelection,
  DeferredShadows,
  OcclusionDepth,
};
inline constexpr uint32_t kProgramKindCount = 24;

class ShaderProgramRegistry {
 public:
  // Null for a kind outside 0 .. 23.
  static const ShaderSource* GetVertexSource(uint32_t kind);
  static const ShaderSource* GetFragmentSource(uint32_t kind);
};

// The full-screen vertex text shared by post-processing and lighting passes.
std::string GetSharedVertexSource();

}  // namespace hlx
