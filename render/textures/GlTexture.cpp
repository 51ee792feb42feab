#include "render/textures/GlTexture.h"

#include <GL/glew.h>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderDevice.h"

namespace hlx {
namespace {

constexpr TextureFormatInfo kFormats[kTextureFormatCount] = {
    {0, 0, 0, 0},
    {0x8814, 0x1908, 0x1406, 0},            // RGBA32F
    {0x8815, 0x1907, 0x1406, 0},            // RGB32F
    {0x881A, 0x1908, 0x140B, 0},            // RGBA16F
    {0x881B, 0x1907, 0x140B, 0},            // RGB16F
    {0x8230, 0x8227, 0x1406, 0},            // RG32F
    {0x8C3A, 0x1907, 0x8C3B, 0},            // R11F_G11F_B10F
    {0x8058, 0x1908, 0x1401, 0x8058},       // RGBA8
    {0x8C43, 0x1908, 0x1401, 0x8C43},       // SRGB8_ALPHA8
    {0x822F, 0x8227, 0x140B, 0},            // RG16F
    {0x8CAC, 0x1902, 0x1406, 0x8CAC},       // DEPTH_COMPONENT32F
    {0x822E, 0x1903, 0x1406, 0},            // R32F
    {0x81A7, 0x1902, 0x1405, 0x81A7},       // DEPTH_COMPONENT32
    {0x8236, 0x8D94, 0x1405, 0},            // R32UI
    {0x84F9, 0x84F9, 0x84FA, 0x88F0},       // DEPTH_STENCIL (unsized), storage DEPTH24_STENCIL8
    {0x81A6, 0x1902, 0x1405, 0x81A6},       // DEPTH_COMPONENT24
    {0x8051, 0x1907, 0x1401, 0x8051},       // RGB8
    {0x8C41, 0x1907, 0x1401, 0x8C41},       // SRGB8
    {0x8D62, 0x1907, 0x8363, 0x8D62},       // RGB565
    {0x8056, 0x1908, 0x8033, 0x8056},       // RGBA4
    {0x822B, 0x8227, 0x1401, 0},            // RG8
    {0x822D, 0x1903, 0x140B, 0},            // R16F
    {0x81A5, 0x1902, 0x1403, 0x81A5},       // DEPTH_COMPONENT16
    {0x8229, 0x1903, 0x1401, 0},            // R8
    {0x8229, 0x1903, 0x1401, 0},            // R8
    {0x83F1, 0x1907, 0x1401, 0},            // DXT1
    {0x8C4D, 0x1907, 0x1401, 0},            // DXT1 sRGB
    {0x83F3, 0x1908, 0x1401, 0},            // DXT5
    {0x8C4F, 0x1908, 0x1401, 0},            // DXT5 sRGB
    {0x1908, 0x1908, 0x8034, 0x8057},       // RGB5_A1
    {0x1908, 0x80E1, 0x8367, 0x8058},       // BGRA
    {0x9278, 0x1908, 0x1401, 0},            // ETC2 RGBA8
    {0x9279, 0x1908, 0x1401, 0},            // ETC2 sRGB8 alpha8
};

// Bits per pixel by format id (0 for none).
constexpr uint8_t kBitsPerPixel[kTextureFormatCount] = {0,  128, 96, 64, 48, 64, 32, 32, 32, 32, 32,
                                                        32, 32,  32, 32, 32, 24, 24, 16, 16, 16, 16,
                                                        16, 8,   8,  4,  4,  8,  8,  16, 32, 8,  8};
// Formats whose textures get the point sampler (depth formats).
bool IsDepthFormat(int format) { return format == 10 || format == 12 || format == 14 || format == 15 || format == 22; }

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

}  // namespace

const TextureFormatInfo& TextureFormatTable(int index) {
  if (index < 0 || index >= kTextureFormatCount) return kFormats[0];
  return kFormats[index];
}

bool IsCompressedFormat(int format) { return (format >= 25 && format <= 28) || format == 31 || format == 32; }

uint32_t ImageSize(int32_t width, int32_t height, int format) {
  if (format <= 0 || format >= kTextureFormatCount) return 0;
  const uint32_t bits = kBitsPerPixel[format];
  if (IsCompressedFormat(format)) {
    const uint32_t w = static_cast<uint32_t>(width < 4 ? 4 : width);
    const uint32_t h = static_cast<uint32_t>(height < 4 ? 4 : height);
    return w * h * bits / 8;
  }
  return static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * (bits / 8);
}

bool SamplerState::operator==(const SamplerState& other) const {
  return filter == other.filter && wrapS == other.wrapS && wrapT == other.wrapT && wrapR == other.wrapR &&
         compare == other.compare && lodBias == other.lodBias && maxAnisotropy == other.maxAnisotropy &&
         border[0] == other.border[0] && border[1] == other.border[1] && border[2] == other.border[2] &&
         border[3] == other.border[3] && minLod == other.minLod && maxLod == other.maxLod;
}

SamplerState SamplerState::PointClamp() { return SamplerState{}; }

SamplerState SamplerState::TrilinearClamp() {
  SamplerState state;
  state.filter = 2;
  return state;
}

GlTexture::~GlTexture() { Release(*this); }

void GlTexture::Generate(uint32_t glTarget) {
  const GlFunctions& gl = Gl();
  gl.BindTexture(glTarget, 0);
  gl.GenTextures(1, &name);
  gl.BindTexture(glTarget, name);
  target = glTarget;
  backendId = GetBackendId();
}

void GlTexture::ComputeLevelCount(const TextureDesc& d) {
  if (d.generateMips == 0 || d.samples >= 2) {
    levelCount = 1;
  } else if (d.levels > 1) {
    levelCount = d.levels;
  } else if (IsCompressedFormat(d.format)) {
    levelCount = d.levels;
  } else {
    int32_t size = d.width > d.height ? d.width : d.height;
    int32_t count = 1;
    while (size > 1) {
      size >>= 1;
      ++count;
    }
    levelCount = count;
  }
}

void GlTexture::SetMaxLevel(int32_t count) {
  int32_t reduction = 1;
  const GpuCapabilities* caps = Caps();
  if (count >= 2 && target == GL_TEXTURE_2D && caps != nullptr && caps->hasAnisotropy) {
    const float a = caps->maxAnisotropy < sampler.maxAnisotropy ? caps->maxAnisotropy : sampler.maxAnisotropy;
    if (a > 1.0f) {
      int32_t e = static_cast<int32_t>(a);
      int32_t log = 0;
      while (e > 1) {
        e >>= 1;
        ++log;
      }
      const int32_t k = log - 1;
      reduction = k >= count ? count : (k > 1 ? k : 1);
    }
  }
  Gl().TexParameteri(target, GL_TEXTURE_MAX_LEVEL, count - reduction);
}

void GlTexture::ApplySampler(const SamplerState& state, bool force) {
  if (target == GL_TEXTURE_2D_MULTISAMPLE || name == 0) return;
  const bool equal = state == sampler;
  if (equal ? !force : (samplerOverride && !force)) return;
  const GlFunctions& gl = Gl();
  const GLint minFilter = state.filter == 0 ? GL_NEAREST : state.filter == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
  gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);
  gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, state.filter == 0 ? GL_NEAREST : GL_LINEAR);
  gl.TexParameteri(target, GL_TEXTURE_WRAP_S, state.wrapS);
  gl.TexParameteri(target, GL_TEXTURE_WRAP_T, state.wrapT);
  if (target == GL_TEXTURE_3D || target == GL_TEXTURE_CUBE_MAP) gl.TexParameteri(target, GL_TEXTURE_WRAP_R, state.wrapR);
  const GpuCapabilities* caps = Caps();
  if (caps != nullptr && caps->hasAnisotropy) {
    const float a = state.maxAnisotropy < caps->maxAnisotropy ? state.maxAnisotropy : caps->maxAnisotropy;
    gl.TexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, a < 1.0f ? 1.0f : a);
  }
  sampler = state;
}

void GlTexture::CreateLevel(uint32_t glTarget, int32_t level, int32_t w, int32_t h, const void* data) {
  const TextureFormatInfo& info = TextureFormatTable(desc.format);
  if (IsCompressedFormat(desc.format)) {
    Gl().CompressedTexImage2D(glTarget, level, info.internalFormat, w, h, 0,
                              static_cast<GLsizei>(ImageSize(w, h, desc.format)), data);
  } else {
    Gl().TexImage2D(glTarget, level, static_cast<GLint>(info.internalFormat), w, h, 0, info.format, info.type, data);
  }
}

bool GlTexture::AllocateLevels(const TextureDesc& d, const MipLevelData* levelData, uint64_t dataSize) {
  const GlFunctions& gl = Gl();
  const GpuCapabilities* caps = Caps();
  const uint32_t glTarget = d.samples < 2 ? GL_TEXTURE_2D : GL_TEXTURE_2D_MULTISAMPLE;
  Generate(glTarget);
  desc = d;
  if (d.linearCpuCached != 0 && caps != nullptr && caps->hasIntelMapTexture) {
    gl.TexParameteri(glTarget, 0x83FF, 2);
  }
  ComputeLevelCount(d);
  const TextureFormatInfo& info = TextureFormatTable(d.format);
  if (d.samples >= 2) {
    if (caps != nullptr && caps->hasTextureStorageMultisample) {
      gl.TexStorage2DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, GL_TRUE);
    } else {
      gl.TexImage2DMultisample(glTarget, d.samples, info.internalFormat, d.width, d.height, GL_TRUE);
    }
    return FinishAllocation(d);
  }
  const bool storage = caps != nullptr && caps->hasTextureStorage;
  const void* base = levelData != nullptr ? levelData[0].data : nullptr;
  if (storage) {
    gl.TexStorage2D(glTarget, levelCount, info.storageFormat != 0 ? info.storageFormat : info.internalFormat, d.width,
                    d.height);
    if (base != nullptr) {
      if (IsCompressedFormat(d.format)) {
        gl.CompressedTexSubImage2D(glTarget, 0, 0, 0, d.width, d.height, info.internalFormat,
                                   static_cast<GLsizei>(ImageSize(d.width, d.height, d.format)), base);
      } else {
        gl.TexSubImage2D(glTarget, 0, 0, 0, d.width, d.height, info.format, info.type, base);
      }
    }
  } else {
    CreateLevel(glTarget, d.baseLevel, d.width, d.height, base);
  }
  if (levelCount > 1) {
    if (d.levels > 1 || IsCompressedFormat(d.format)) {
      UploadMipChain(d.levels, levelData, dataSize, storage);
    } else {
      gl.GenerateMipmap(glTarget);
    }
  }
  return FinishAllocation(d);
}

void GlTexture::UploadMipChain(int32_t levels, const MipLevelData* levelData, uint64_t dataSize, bool storage) {
  if (levels <= 1) return;
  const TextureFormatInfo& info = TextureFormatTable(desc.format);
  uint64_t total = ImageSize(desc.width, desc.height, desc.format);
  if (levelData != nullptr && total >= dataSize) return;
  int32_t w = desc.width;
  int32_t h = desc.height;
  for (int32_t i = 1; i < levels; ++i) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    const uint32_t size = ImageSize(w, h, desc.format);
    total += size;
    const void* data = levelData != nullptr && i < desc.levels ? levelData[i].data : nullptr;
    if (data != nullptr && dataSize < total) {
      // The caller's data ends inside this level: it is not read past its end.
      if (storage) return;
      data = nullptr;
    }
    if (storage) {
      if (data != nullptr) {
        if (IsCompressedFormat(desc.format)) {
          Gl().CompressedTexSubImage2D(GL_TEXTURE_2D, i, 0, 0, w, h, info.internalFormat, static_cast<GLsizei>(size),
                                       data);
        } else {
          Gl().TexSubImage2D(GL_TEXTURE_2D, i, 0, 0, w, h, info.format, info.type, data);
        }
      }
    } else {
      CreateLevel(GL_TEXTURE_2D, i, w, h, data);
    }
    if (levelData != nullptr && total >= dataSize) return;
  }
}

bool GlTexture::FinishAllocation(const TextureDesc& d) {
  const GlFunctions& gl = Gl();
  gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, d.baseLevel);
  if (target != GL_TEXTURE_2D_MULTISAMPLE) {
    SetMaxLevel(d.levelLimit != 0 ? d.levelLimit : levelCount);
    ApplySampler(IsDepthFormat(d.format) ? SamplerState::PointClamp() : SamplerState::TrilinearClamp(), true);
  }
  allocated = true;
  formatIndex = d.format;
  width = d.width;
  height = d.height;
  RestoreBoundTexture();
  RenderContext::ClearInUse(this);
  return name != 0 && gl.IsTexture(name) == GL_TRUE;
}

bool GlTexture::Allocate2D(int32_t w, int32_t h, int format, int32_t levelCountWanted) {
  if (TextureFormatTable(format).internalFormat == 0 || w <= 0 || h <= 0 || levelCountWanted <= 0) return false;
  TextureDesc d;
  d.width = w;
  d.height = h;
  d.format = format;
  d.levels = levelCountWanted;
  d.generateMips = levelCountWanted > 1 ? 1 : 0;
  const bool ok = AllocateLevels(d, nullptr, 0);
  if (!ok) Release(*this);
  return ok;
}

void RestoreBoundTexture() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr || !main->OnOwningThread()) return;
  // The cache tracks unit 0's 2D binding, which is the unit allocations use.
  Gl().BindTexture(main->cache.textureUnitTargets[0], main->cache.textureUnitBindings[0]);
}

void GlTexture::Release(GlTexture& texture) {
  if (texture.name == 0) return;
  const uint32_t old = texture.name;
  texture.name = 0;
  texture.desc = TextureDesc{};
  texture.levelCount = 0;
  texture.allocated = false;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr) return;  // no context: the GL object went with it
  main->Submit([old](RenderContext& context) {
    // The cache must not name a texture GL may hand out again.
    for (uint32_t& bound : context.cache.textureUnitBindings) {
      if (bound == old) bound = 0;
    }
    Gl().DeleteTextures(1, &old);
  });
}

void GlTexture::AttachDepth(bool withStencil) const {
  const GlFunctions& gl = Gl();
  gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target, name, 0);
  if (withStencil) gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target, name, 0);
}

void GlTexture::AttachColour(int32_t level, int32_t layer, uint32_t face) const {
  const GlFunctions& gl = Gl();
  switch (target) {
    case GL_TEXTURE_2D:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, level);
      break;
    case GL_TEXTURE_2D_MULTISAMPLE:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, name, 0);
      break;
    case GL_TEXTURE_CUBE_MAP:
      gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, name, level);
      break;
    case GL_TEXTURE_3D:
      gl.FramebufferTexture3DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_3D, name, level, layer);
      break;
    case GL_TEXTURE_2D_ARRAY:
      gl.FramebufferTextureLayerEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, level, layer);
      break;
    case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
      gl.FramebufferTextureLayerEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, name, 0, layer);
      break;
    default:
      break;
  }
}

}  // namespace hlx
