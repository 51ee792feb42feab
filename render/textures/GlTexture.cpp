#include "render/textures/GlTexture.h"

#include <GL/glew.h>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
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

}  // namespace

const TextureFormatInfo& TextureFormatTable(int index) {
  if (index < 0 || index >= kTextureFormatCount) return kFormats[0];
  return kFormats[index];
}

GlTexture::~GlTexture() { Release(*this); }

bool GlTexture::Allocate2D(int32_t w, int32_t h, int format, int32_t levelCount) {
  const TextureFormatInfo& info = TextureFormatTable(format);
  if (info.internalFormat == 0 || w <= 0 || h <= 0 || levelCount <= 0) return false;
  const GlFunctions& gl = Gl();
  while (gl.GetError() != GL_NO_ERROR) {
  }
  GLuint created = 0;
  gl.GenTextures(1, &created);
  if (created == 0) return false;
  gl.BindTexture(GL_TEXTURE_2D, created);
  int32_t levelWidth = w;
  int32_t levelHeight = h;
  for (int32_t level = 0; level < levelCount; ++level) {
    gl.TexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(info.internalFormat), levelWidth, levelHeight, 0,
                  info.format, info.type, nullptr);
    levelWidth = levelWidth > 1 ? levelWidth / 2 : 1;
    levelHeight = levelHeight > 1 ? levelHeight / 2 : 1;
  }
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levelCount - 1);
  const bool ok = gl.GetError() == GL_NO_ERROR;
  gl.BindTexture(GL_TEXTURE_2D, 0);
  if (!ok) {
    gl.DeleteTextures(1, &created);
    return false;
  }
  target = GL_TEXTURE_2D;
  name = created;
  formatIndex = format;
  width = w;
  height = h;
  levels = levelCount;
  return true;
}

void GlTexture::ApplyNearestClampSampler() {
  if (name == 0) return;
  const GlFunctions& gl = Gl();
  gl.BindTexture(target, name);
  gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.TexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl.TexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl.BindTexture(target, 0);
}

void GlTexture::Release(GlTexture& texture) {
  if (texture.name == 0) return;
  const uint32_t old = texture.name;
  texture.name = 0;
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
