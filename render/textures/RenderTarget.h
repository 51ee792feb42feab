// RenderTarget: a GL framebuffer with its colour textures and its depth (and
// stencil) attachment, its creation, release and the framebuffer attachment
// commands.
//
// Targets are shared objects (std::shared_ptr): the pass that asked for one,
// the pool of GlobalRTManager and every frame that still has commands for it
// hold references; the GL objects go with the last one. All GL work of a
// target runs where the main context allows GL calls (the render thread, or
// at once on the owning thread of an immediate context). Two views of the
// attachment lists exist: the render view (colourTextures, depthTexture),
// read by command bodies, and the main view (mainColourTextures,
// mainDepthTexture), copied from it at the end of every creation and cleared
// on the recording side when a release is recorded.
//
// The target owns its framebuffer, the renderbuffers it made and its owned
// textures; ReleaseGpuObjects deletes them and is safe on an empty target.
// Only the GL context that made the names deletes them (backendId): after a
// device reset they are gone, and the new context may have given the same
// numbers to other objects.
// The framebuffer name is atomic: other threads read it to decide whether a
// pooled target is usable.
//
// The draw API calls a target a Framebuffer and creates every one through
// MakeSharedFramebuffer: one allocation for the object and its counts, with
// a weak self reference (enable_shared_from_this) through which code that
// holds only the object keeps it alive for a frame. Dropping the last
// reference releases the GL objects; a release recorded from another thread
// keeps the object alive until it has run, and runs after any creation
// command recorded before it, so nothing made by that creation is leaked.
//
// Creation flags: every creation names what the end of a frame does with
// the target's contents (RenderTargetFlags). Binding a target through the
// state cache notes it in the bound-framebuffer registry unless it keeps
// its contents; at the end of every frame the
// render thread posts an invalidation of each noted target's attachments and
// empties the registry. The registry has its own mutex; a target leaves it
// when it is released or destroyed. Every attachment body binds the target's
// framebuffer directly for the edit and binds the state cache's current
// framebuffer again at the end, so the cache stays true.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/textures/GlTexture.h"

namespace hlx {

class RenderContext;

// The creation flags of a render target (its 32-bit flags word).
enum class RenderTargetFlags : uint32_t {
  // Drawn and read within the frame that binds it: its attachments are
  // invalidated at the end of that frame, so a driver that tiles need not
  // write them back to memory.
  kDiscardContents = 0,
  // Read by a later frame than the one that drew it (kept across frames,
  // drawn piece by piece over frames, shown again while nothing redraws it):
  // never invalidated at the end of a frame.
  kKeepContents = 1u << 0,
};

class RenderTarget : public std::enable_shared_from_this<RenderTarget> {
 public:
  RenderTarget() = default;
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  // One 2D colour texture (colourFormat 0: none, draw and read buffers
  // GL_NONE) with an optional depth attachment, made where GL calls are
  // allowed while the caller waits. False (GL objects released again) when
  // an allocation failed, the framebuffer is incomplete, or no thread can
  // run the creation now.
  static bool CreateRenderTarget(RenderTarget& target, int32_t width, int32_t height, int colourFormat,
                                 uint8_t generateMips, uint8_t linearCpuCached, int32_t depthBits,
                                 RenderTargetFlags flags);

  // What a pooled target is built from (the capture of its creation command).
  struct TextureRequest {
    int32_t count = 0;  // colour textures, 0 or 1
    const TextureDesc* colourDescs = nullptr;
    uint32_t textureTarget = 0x0DE1;  // GL_TEXTURE_2D
    uint8_t* result = nullptr;  // starts at 1, ANDed with every step
    RenderTarget* target = nullptr;
    const TextureDesc* depthDesc = nullptr;
    RenderTargetFlags flags = RenderTargetFlags::kDiscardContents;
  };
  // The creation body of a pooled target; runs where GL calls are allowed.
  static void CreateRenderTargetTextures(const TextureRequest& request, RenderContext& context);

  // The colour list of the calling side (render view on the owning thread,
  // main view elsewhere); keeps the target for the frame.
  const std::vector<GlTexture*>& ColourTextures();
  bool HasDepth() const;
  // Left out of the end-of-frame invalidation.
  bool KeepsContents() const {
    return (static_cast<uint32_t>(flags) & static_cast<uint32_t>(RenderTargetFlags::kKeepContents)) != 0;
  }
  // Keeps the target alive until the frame being recorded has run (nothing
  // on the owning thread of the main context, whose commands have run).
  void KeepAliveForFrame();

  // Generates the framebuffer (size kept for the attachments).
  bool CreateFramebuffer(int32_t width, int32_t height);
  // Depth (0, 16, 24, 32 bits) and stencil (0, 8 bits) attachment of the
  // bound framebuffer: a depth texture when the device has depth textures,
  // else packed or separate renderbuffers. True when the framebuffer is
  // complete afterwards.
  bool CreateDepthStencil(int32_t width, int32_t height, int32_t depthBits, int32_t stencilBits);
  // Deletes the GL objects where GL calls are allowed; from another thread
  // the main views are cleared and the release is recorded.
  void ReleaseGpuObjects();
  // Drops the GL names and textures without deleting anything: the GL
  // context that made them is going (device reset). Called while no thread
  // runs GL work for the target.
  void ForgetGpuObjects();
  // Binds the framebuffer for an edit without telling the cache.
  void BindForEdit(RenderContext& context) const;

  // Attachment command bodies.
  static void DetachAll(RenderTarget& target, RenderContext& context);
  static void AttachDepth(RenderTarget& target, GlTexture* texture, RenderContext& context);
  static void AttachColourList(RenderTarget& target, const std::vector<GlTexture*>& list, int32_t level,
                               int32_t layer, uint32_t face, RenderContext& context);
  static void AttachCubeFace(RenderTarget& target, int32_t index, uint32_t face, RenderContext& context);
  static void AttachColour(RenderTarget& target, int32_t index, int32_t level, int32_t layer, RenderContext& context);
  // Borrows the source's depth and stencil renderbuffers (no ownership).
  static void ShareDepthStencilCommand(RenderTarget& destination, RenderTarget& source, RenderContext& context);

  // Takes ownership of a texture that DetachAll destroys.
  void AdoptTexture(std::unique_ptr<GlTexture> texture);

  uint64_t backendId = 2;  // generation of the GL context that made the names
  bool created = false;
  std::vector<GlTexture*> mainColourTextures;  // view of threads other than the owning one
  std::vector<GlTexture*> colourTextures;      // render view, not owning
  std::vector<std::unique_ptr<GlTexture>> ownedTextures;
  GlTexture* mainDepthTexture = nullptr;
  GlTexture* depthTexture = nullptr;  // render view
  std::unique_ptr<GlTexture> ownedDepthTexture;
  // Stored by the creation body; until then (and for a target whose
  // framebuffer is built from given textures without a creation request)
  // the contents are the frame's only.
  RenderTargetFlags flags = RenderTargetFlags::kDiscardContents;
  std::atomic<uint32_t> framebuffer{0};
  uint32_t depthRenderbuffer = 0;
  uint32_t stencilRenderbuffer = 0;
  bool ownsRenderbuffers = false;
  int32_t width = 0;
  int32_t height = 0;

 private:
  void ReleaseNow(RenderContext* context);
  void CopyViewsToMain();
};

// The draw API's name of a render target.
using Framebuffer = RenderTarget;

// A new, empty framebuffer object (no GL name until a creation body runs).
std::shared_ptr<Framebuffer> MakeSharedFramebuffer();

// The calling thread's side of a framebuffer (keeping it for the frame):
// the render-thread lists where the caller may issue the main context's GL
// calls, else the calling-side lists set at once by the attachment calls.
const std::vector<GlTexture*>& GetThreadSide(Framebuffer& framebuffer);
GlTexture* GetThreadDepthTexture(Framebuffer& framebuffer);

// Posts the invalidation of the target's attachments to the main context
// (their contents are not needed any more); keeps the target for the frame.
void PostInvalidate(RenderTarget& target);
// Notes a target bound on the render thread (targets that keep their
// contents are not noted); called by the state cache when its framebuffer binding changes.
void NoteBoundFramebuffer(RenderTarget* target);
void ForgetBoundFramebuffer(const RenderTarget* target);
size_t BoundFramebufferCount();
// End of frame on the render thread: every noted target that is usable, has
// a GL name and is not the default framebuffer gets PostInvalidate; then the
// registry is emptied.
void InvalidateBoundFramebuffers(RenderContext& context);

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
