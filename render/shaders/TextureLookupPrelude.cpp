#include "render/shaders/TextureLookupPrelude.h"

#include "render/gl/GpuCapabilities.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderFileIds.h"
#include "render/shaders/ShaderFileStore.h"

namespace hlx {

TextureLookupCapabilities TextureLookupCapabilitiesOf(const GpuCapabilities& caps) {
  TextureLookupCapabilities out;
  out.srgbTextures = caps.hasSrgbTextures;
  // Desktop GL has derivatives in every fragment shader and can limit a
  // texture's mipmap levels; the explicit-LOD extensions and GL 3 bring
  // gradient lookups with them. The texel-offset level is a texture
  // setting that nothing raises above 0 yet.
  out.standardDerivatives = caps.capabilitiesDetected;
  out.textureLod = caps.useShaderTextureLod;
  out.textureGrad = caps.hasShaderTextureLod;
  out.textureMipLimit = true;
  out.texelOffsetLevel = 0;
  out.glslMajor = caps.glslMajorVersion;
  out.glslMinor = caps.glslMinorVersion;
  return out;
}

std::string& BuildTextureLookupPrelude(std::string& target, int32_t mode, const TextureLookupCapabilities& caps) {
  target.clear();
  if (caps.srgbTextures) target += "#define SRGB_TEXTURES\n";
  if (caps.standardDerivatives) target += "#define STANDARD_DERIVATIVES\n";
  if (caps.textureLod) target += "#define TEXTURE_LOD\n";
  // Gradient lookups are only written where explicit-LOD lookups exist too.
  if (caps.textureLod && caps.textureGrad) target += "#define TEXTURE_GRAD\n";
  if (caps.textureMipLimit) target += "#define TEXTURE_MIP_LIMIT\n";
  if (mode == kLookupModeRepeat) {
    target += "#define LOOKUP_MODE_REPEAT\n";
  } else if (mode == kLookupModeDynamic) {
    target += "#define LOOKUP_MODE_DYNAMIC\n";
  } else {
    target += "#define LOOKUP_MODE_CLAMP\n";
  }
  if (caps.texelOffsetLevel > 1) target += "\n#define TEXTURE_SETTINGS_USE_TEXEL_OFFSETS\n";
  if (const char* include = ShaderFileStore::GetSource(kShaderFileSharedTextureAtlasLookupInc)) target += include;
  // Old shading languages know only `varying`; the mapping follows the
  // include so that it reaches only the code appended after the prelude.
  if (caps.glslMajor == 1 && caps.glslMinor <= 20) target += "\n#define in varying\n#define out varying\n";
  return target;
}

std::string& BuildTextureLookupPrelude(std::string& target, int32_t mode) {
  const RenderDevice* device = RenderDevice::Get();
  const TextureLookupCapabilities caps =
      device != nullptr ? TextureLookupCapabilitiesOf(device->capabilities) : TextureLookupCapabilities();
  return BuildTextureLookupPrelude(target, mode, caps);
}

}  // namespace hlx
