// BuildTextureLookupPrelude: the text the shader source builders put in
// front of a fragment shader that samples the texture atlas -- the #define
// lines chosen from the render device's capabilities and the lookup mode,
// the atlas lookup include itself, and, for shading languages up to 1.20,
// the mapping of `in` and `out` to `varying`.
//
// TextureLookupCapabilities is the part of the GPU capabilities the prelude
// reads; it is taken from the process-wide render device on every call
// (defaults as at device creation when none exists), so nothing is kept
// between calls. The include's text comes from ShaderFileStore.
//
// Threads: the thread that generates program sources (the main thread); it
// changes nothing but its target.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

struct GpuCapabilities;

struct TextureLookupCapabilities {
  bool srgbTextures = false;
  bool standardDerivatives = false;
  bool textureLod = false;
  bool textureGrad = false;
  bool textureMipLimit = true;
  int32_t texelOffsetLevel = 0;
  int32_t glslMajor = 0;
  int32_t glslMinor = 0;
};

// The lookup modes the builders pass; any other value clamps.
inline constexpr int32_t kLookupModeClamp = 0;
inline constexpr int32_t kLookupModeRepeat = 1;
inline constexpr int32_t kLookupModeDynamic = 2;

TextureLookupCapabilities TextureLookupCapabilitiesOf(const GpuCapabilities& caps);

// Replaces target with the prelude for these capabilities; returns target.
std::string& BuildTextureLookupPrelude(std::string& target, int32_t mode, const TextureLookupCapabilities& caps);
// The same with the render device's current capabilities.
std::string& BuildTextureLookupPrelude(std::string& target, int32_t mode);

}  // namespace hlx
