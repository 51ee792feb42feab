// RenderTarget: a GL framebuffer with its colour textures and its depth (and
// stencil) attachment, and the framebuffer attachment commands.
//
// This is the least render target the context's framebuffer commands need:
// the framebuffer name, the render-thread colour list (not owning), owned
// textures (destroyed when detached), the depth texture or the depth and
// stencil renderbuffers. The target owns its framebuffer, renderbuffers and
// owned textures; ReleaseGpuObjects deletes them (on the thread that owns
// the GL context) and is safe on an empty target.
//
// Every attachment body binds the target's framebuffer directly for the edit
// and binds the state cache's current framebuffer again at the end, so the
// cache stays true. Bodies run where GL calls are allowed; the Record*
// operations submit them to a context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

class GlTexture;
class RenderContext;

class RenderTarget {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // Generates the framebuffer (size kept for the attachments).
  bool CreateFramebuffer(int32_t width, int32_t height);
  // Depth (0, 16, 24, 32 bits) and stencil (0, 8 bits) attachment of the
  // bound framebuffer: a depth texture when the device has depth textures,
  // else packed or separate renderbuffers. True when the framebuffer is
  // complete afterwards.
  bool CreateDepthStencil(int32_t width, int32_t height, int32_t depthBits, int32_t stencilBits);
  void ReleaseGpuObjects();
  // Binds the framebuffer for an edit without telling the cache.
  void BindForEdit(RenderContext& context) const;

  // Attachment command bodies.
  static void DetachAll(RenderTarget& target, RenderContext& context);
  static void AttachDepth(RenderTarget& target, GlTexture* texture, RenderContext& context);
  static void AttachColourList(RenderTarget& target, const std::vector<GlTexture*>& list, int32_t level,
                               int32_t layer, uint32_t face, RenderContext& context);
  static void AttachCubeFace(RenderTarget& target, int32_t index, uint32_t face, RenderContext& context);
  static void AttachColour(RenderTarget& target, int32_t index, int32_t level, int32_t layer, RenderContext& context);

  // Takes ownership of a texture that DetachAll destroys.
  void AdoptTexture(std::unique_ptr<GlTexture> texture);

  uint32_t framebuffer = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<GlTexture*> colourTextures;  // render-thread view, not owning
  std::vector<std::unique_ptr<GlTexture>> ownedTextures;
  GlTexture* depthTexture = nullptr;
  std::unique_ptr<GlTexture> ownedDepthTexture;
  uint32_t depthRenderbuffer = 0;
  uint32_t stencilRenderbuffer = 0;
  bool hasRenderbuffers = false;
};

// Clear flags for a target's depth texture: 6 (depth and stencil) for the
// depth-stencil format, else 2.
uint32_t DepthClearFlags(const GlTexture* depthTexture);

// Framebuffer-configuration key of the draw API, strictly ordered.
struct FramebufferKey {
  const void* leading = nullptr;
  uint32_t first[2] = {0, 0};
  uint64_t wide[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t parameters[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  static bool Less(const FramebufferKey& a, const FramebufferKey& b);
};

}  // namespace hlx
