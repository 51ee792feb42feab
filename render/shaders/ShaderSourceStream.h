// ShaderSourceStream: the text of one shader stage being written, opened with
// the GLSL prelude; EffectShaderSourceStream adds the effect defines and the
// mandatory library fragments.
//
// The prelude (#version, extension enables, compatibility macros and small
// functions) lets every shader text be written once in the GLSL 1.x dialect
// (attribute, varying, texture2D, gl_FragColor) and compile from GLSL 1.10 to
// 4.60. It is chosen from the shading-language version and the GPU's
// capabilities (`GlslPreludeOptions`, read from the render device unless the
// caller passes its own), and it is written by the stream's construction, so
// nothing can come before the #version line.
//
// A stream lives on its building function's stack: opened, written, its text
// taken (`str()`), destroyed. Nothing is cached; streams are private to their
// builder and take no lock. The device's capabilities are read without a
// lock: detection sets them before any program is built.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace hlx {

inline constexpr uint32_t kFragmentStage = 0x8B30;  // GL_FRAGMENT_SHADER
inline constexpr uint32_t kVertexStage = 0x8B31;    // GL_VERTEX_SHADER

// What the prelude depends on.
struct GlslPreludeOptions {
  int32_t major = 1;  // shading-language version as written: 1.20 is (1, 20)
  int32_t minor = 10;
  bool textureGather = false;
  bool shaderTextureLod = false;
  bool multisampleTextures = false;
  int32_t maxProgramTexelOffset = 0;
  bool uniformBuffers = false;

  // The render device's values (GLSL 1.10 and nothing else without a device).
  static GlslPreludeOptions FromDevice();
  // GLSL 1.30 and later.
  bool Modern() const { return major > 1 || (major == 1 && minor > 20); }
  bool AtLeast(int32_t wantMajor, int32_t wantMinor) const {
    return major > wantMajor || (major == wantMajor && minor >= wantMinor);
  }
};

// The 128-bit effect set of a program; bits 0 .. 98 name effect defines.
struct EffectMask {
  uint64_t words[2] = {0, 0};

  // The 99 effect defines, then the renderer's own single-material variant.
  static constexpr int32_t kNamedBits = 100;
  void Set(int32_t bit) { words[bit / 64] |= uint64_t{1} << (bit % 64); }
  bool Has(int32_t bit) const { return (words[bit / 64] >> (bit % 64)) & 1u; }
  EffectMask operator&(const EffectMask& other) const {
    return EffectMask{{words[0] & other.words[0], words[1] & other.words[1]}};
  }
  EffectMask operator|(const EffectMask& other) const {
    return EffectMask{{words[0] | other.words[0], words[1] | other.words[1]}};
  }
  bool operator==(const EffectMask&) const = default;
};

// The macro name of effect bit `bit` (0 .. 98), or null.
const char* EffectDefineName(int32_t bit);

class ShaderSourceStream : public std::stringstream {
 public:
  // Opens a stream of `stage` (kVertexStage or kFragmentStage) with the
  // prelude of the render device's capabilities, or of `options`.
  explicit ShaderSourceStream(uint32_t stage);
  ShaderSourceStream(uint32_t stage, const GlslPreludeOptions& options);
  ~ShaderSourceStream() override = default;

  uint32_t Stage() const { return stage_; }
  const GlslPreludeOptions& Options() const { return options_; }

 private:
  uint32_t stage_;
  GlslPreludeOptions options_;
};

// The prelude of a stage.
void WriteGlslPrelude(std::ostream& stream, uint32_t stage, const GlslPreludeOptions& options);
// The "Effect Defines" block: one #define per named bit.
void AppendEffectDefines(const EffectMask& mask, std::ostream& stream);
// The three constant-index macros for an array size.
std::string AppendConstantIndexMacros(int32_t count);
// "ConversionUtils.inc" and the three sRGB cube-sampling functions.
std::string TextureCubeSrgbHelpers(bool hardwareSrgb);

// A stream of scene and post-processing shaders: prelude, the defines of the
// effects the source supports and the program asks for, then the mandatory
// fragments (material constants and six library files).
class EffectShaderSourceStream : public ShaderSourceStream {
 public:
  // The effect set is (primary | secondary) & requested.
  EffectShaderSourceStream(uint32_t stage, const EffectMask& primary, const EffectMask& secondary,
                           const EffectMask& requested);
  EffectShaderSourceStream(uint32_t stage, const EffectMask& primary, const EffectMask& secondary,
                           const EffectMask& requested, const GlslPreludeOptions& options);
  ~EffectShaderSourceStream() override = default;

  virtual void AppendMandatoryFragments();
};

}  // namespace hlx
