#include "render/textures/RenderTarget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

int DepthFormatFor(int32_t depthBits, int32_t stencilBits) {
  switch (depthBits) {
    case 16:
      return 22;
    case 24:
      return stencilBits == 8 ? kDepthStencilFormat : 15;
    case 32:
      return 12;
    default:
      return 0;
  }
}

bool Complete() { return Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

void RebindCached(RenderContext& context) { Gl().BindFramebufferEXT(GL_FRAMEBUFFER, context.cache.currentFramebufferName); }

}  // namespace

RenderTarget::~RenderTarget() {
  // Owned textures release their GL names through the main context.
  ownedTextures.clear();
  ownedDepthTexture.reset();
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  if (main == nullptr || (framebuffer == 0 && depthRenderbuffer == 0 && stencilRenderbuffer == 0)) return;
  const uint32_t names[3] = {framebuffer, depthRenderbuffer, stencilRenderbuffer};
  framebuffer = depthRenderbuffer = stencilRenderbuffer = 0;
  main->Submit([fb = names[0], depth = names[1], stencil = names[2]](RenderContext& context) {
    if (context.cache.currentFramebufferName == fb) context.cache.BindFramebuffer(nullptr);
    if (fb != 0) Gl().DeleteFramebuffersEXT(1, &fb);
    if (depth != 0) Gl().DeleteRenderbuffersEXT(1, &depth);
    if (stencil != 0) Gl().DeleteRenderbuffersEXT(1, &stencil);
  });
}

bool RenderTarget::CreateFramebuffer(int32_t w, int32_t h) {
  if (framebuffer != 0) return true;
  Gl().GenFramebuffersEXT(1, &framebuffer);
  width = w;
  height = h;
  return framebuffer != 0;
}

void RenderTarget::AdoptTexture(std::unique_ptr<GlTexture> texture) {
  if (!texture) return;
  colourTextures.push_back(texture.get());
  ownedTextures.push_back(std::move(texture));
}

bool RenderTarget::CreateDepthStencil(int32_t w, int32_t h, int32_t depthBits, int32_t stencilBits) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return false;
  const GpuCapabilities& caps = device->capabilities;
  const GlFunctions& gl = Gl();
  const int format = DepthFormatFor(depthBits, stencilBits);
  if (caps.hasDepthTextures) {
    auto texture = std::make_unique<GlTexture>();
    if (texture->Allocate2D(w, h, format, 1)) {
      texture->ApplyNearestClampSampler();
      ownedDepthTexture = std::move(texture);
      depthTexture = ownedDepthTexture.get();
      depthTexture->AttachDepth(stencilBits > 0);
      return Complete();
    }
  }
  if (caps.hasDepthStencil && caps.hasPackedDepthStencil && depthBits != 0) {
    gl.GenRenderbuffersEXT(1, &depthRenderbuffer);
    gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
    gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, TextureFormatTable(format).internalFormat, w, h);
    gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, depthRenderbuffer);
    if (stencilBits != 0) {
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depthRenderbuffer);
    }
  } else {
    if (depthBits != 0) {
      gl.GenRenderbuffersEXT(1, &depthRenderbuffer);
      gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
      gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depthRenderbuffer);
    }
    if (stencilBits != 0) {
      gl.GenRenderbuffersEXT(1, &stencilRenderbuffer);
      gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, stencilRenderbuffer);
      gl.RenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_STENCIL_INDEX8_EXT, w, h);
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    stencilRenderbuffer);
    }
  }
  gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
  hasRenderbuffers = true;
  return Complete();
}

void RenderTarget::ReleaseGpuObjects() {
  RenderContext* context = RenderDevice::Get() != nullptr ? RenderDevice::Get()->MainContext() : nullptr;
  if (context != nullptr && framebuffer != 0 && context->cache.currentFramebufferName == framebuffer) {
    context->cache.BindFramebuffer(nullptr);
  }
  const GlFunctions& gl = Gl();
  if (framebuffer != 0) gl.DeleteFramebuffersEXT(1, &framebuffer);
  if (depthRenderbuffer != 0) gl.DeleteRenderbuffersEXT(1, &depthRenderbuffer);
  if (stencilRenderbuffer != 0) gl.DeleteRenderbuffersEXT(1, &stencilRenderbuffer);
  framebuffer = depthRenderbuffer = stencilRenderbuffer = 0;
  hasRenderbuffers = false;
  depthTexture = nullptr;
  ownedDepthTexture.reset();
  colourTextures.clear();
  ownedTextures.clear();
}

void RenderTarget::BindForEdit(RenderContext& context) const {
  if (framebuffer != context.cache.currentFramebufferName) Gl().BindFramebufferEXT(GL_FRAMEBUFFER, framebuffer);
}

void RenderTarget::DetachAll(RenderTarget& target, RenderContext& context) {
  const GlFunctions& gl = Gl();
  target.BindForEdit(context);
  for (GlTexture* texture : target.colourTextures) {
    if (texture == nullptr || !context.IsInUse(texture)) continue;
    switch (texture->target) {
      case GL_TEXTURE_2D:
      case GL_TEXTURE_2D_MULTISAMPLE:
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target, 0, 0);
        break;
      case GL_TEXTURE_3D:
      case GL_TEXTURE_2D_ARRAY:
      case GL_TEXTURE_2D_MULTISAMPLE_ARRAY:
        gl.FramebufferTexture3DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture->target, 0, 0, 0);
        break;
      case GL_TEXTURE_CUBE_MAP:
        gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, 0);
        break;
      default:
        break;
    }
  }
  target.colourTextures.clear();
  target.ownedTextures.clear();
  if (target.depthTexture != nullptr && context.IsInUse(target.depthTexture)) {
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, target.depthTexture->target, 0, 0);
    gl.FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, target.depthTexture->target, 0, 0);
    target.depthTexture = nullptr;
    target.ownedDepthTexture.reset();
  }
  RebindCached(context);
}

void RenderTarget::AttachDepth(RenderTarget& target, GlTexture* texture, RenderContext& context) {
  target.depthTexture = texture;
  if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) return;
  target.BindForEdit(context);
  texture->AttachDepth(texture->formatIndex == kDepthStencilFormat);
  Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
  RebindCached(context);
}

void RenderTarget::AttachColourList(RenderTarget& target, const std::vector<GlTexture*>& list, int32_t level,
                                    int32_t layer, uint32_t face, RenderContext& context) {
  if (&list != &target.colourTextures) target.colourTextures = list;
  for (GlTexture* texture : target.colourTextures) {
    if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) return;
  }
  target.BindForEdit(context);
  for (GlTexture* texture : target.colourTextures) {
    texture->AttachColour(level, layer, face);
    Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
  }
  RebindCached(context);
}

void RenderTarget::AttachCubeFace(RenderTarget& target, int32_t index, uint32_t face, RenderContext& context) {
  if (index < 0 || static_cast<size_t>(index) >= target.colourTextures.size()) return;
  GlTexture* texture = target.colourTextures[index];
  if (texture == nullptr || texture->target != GL_TEXTURE_CUBE_MAP || texture->name == 0) return;
  target.BindForEdit(context);
  Gl().FramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, face, texture->name, 0);
  RebindCached(context);
}

void RenderTarget::AttachColour(RenderTarget& target, int32_t index, int32_t level, int32_t layer,
                                RenderContext& context) {
  if (index < 0 || static_cast<size_t>(index) >= target.colourTextures.size()) return;
  GlTexture* texture = target.colourTextures[index];
  if (texture == nullptr || texture->target == GL_TEXTURE_CUBE_MAP) return;
  target.BindForEdit(context);
  texture->AttachColour(level, layer, static_cast<uint32_t>(-1));
  RebindCached(context);
}

uint32_t DepthClearFlags(const GlTexture* depthTexture) {
  return depthTexture != nullptr && depthTexture->formatIndex == kDepthStencilFormat ? 6 : 2;
}

bool FramebufferKey::Less(const FramebufferKey& a, const FramebufferKey& b) {
  const uintptr_t la = reinterpret_cast<uintptr_t>(a.leading);
  const uintptr_t lb = reinterpret_cast<uintptr_t>(b.leading);
  if (la != lb) return la < lb;
  for (int i = 0; i < 2; ++i) {
    if (a.first[i] != b.first[i]) return a.first[i] < b.first[i];
  }
  for (int i = 0; i < 8; ++i) {
    if (a.wide[i] != b.wide[i]) return a.wide[i] < b.wide[i];
  }
  for (int i = 0; i < 8; ++i) {
    if (a.parameters[i] != b.parameters[i]) return a.parameters[i] < b.parameters[i];
  }
  return false;
}

}  // namespace hlx
