/*
 * Creates, edits and deletes the GL framebuffers of render targets and keeps the frame's list of
 * bound targets to discard. A target has two sets of texture views: colourTextures and
 * depthTexture for the thread that owns the main context, and the main... pair for other threads,
 * refreshed by CopyViewsToMain. Edits bind the framebuffer behind the state cache with BindForEdit
 * and end with RebindCached. A release on the owning thread deletes at once through ReleaseNow;
 * from another thread it travels as a command, holding either the target or, when the target is
 * being destroyed, its GL objects. The backendId stored at creation decides whether names may
 * still be deleted.
 */
#include "render/textures/RenderTarget.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/gl/RenderCommand.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

// The stencil count matters only at 24 depth bits: 24 with 8 gives kDepthStencilFormat, 24 with 0
// gives 15, while 16 with 8 still gives 22. Other depth counts give 0.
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

// Tests whichever framebuffer is bound at this moment, so a caller has to bind its target first.
bool Complete() { return Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; }

// BindForEdit leaves the cache's record untouched, so binding the recorded name brings GL back in
// step with it. Without this, later draws that trust the cache would go into the edited target.
void RebindCached(RenderContext& context) { Gl().BindFramebufferEXT(GL_FRAMEBUFFER, context.cache.currentFramebufferName); }


RenderContext* MainContext() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// True where this thread may issue the main context's GL calls (or no
// context exists, and with it no GL object).
bool OwnsGl(const RenderContext* main) { return main == nullptr || main->OnOwningThread(); }

// The GL objects of a target handed to a delete command recorded from
// another thread while the target itself goes away.
struct ReleasedObjects {
  uint64_t backendId = 0;  // generation of the GL context that made the names
  uint32_t framebuffer = 0;
  uint32_t depthRenderbuffer = 0;
  uint32_t stencilRenderbuffer = 0;
  // Owned here so that the textures outlive the target and are destroyed by the command, after the
  // framebuffer they were attached to.
  std::vector<std::unique_ptr<GlTexture>> textures;
};

// Deletes the framebuffer and renderbuffers, skipping zero names; the textures are left to the
// caller. A bound framebuffer is replaced before its deletion, or the cache would go on naming a
// framebuffer that no longer exists.
void DeleteObjects(const ReleasedObjects& objects, RenderContext& context) {
  // Names of an earlier GL context went with it; the context of now may have
  // handed the same numbers to other targets.
  if (objects.backendId != context.BackendId()) return;
  const GlFunctions& gl = Gl();
  if (objects.framebuffer != 0) {
    if (context.cache.currentFramebufferName == objects.framebuffer) {
      // The framebuffer about to go is the bound one: back to the window's.
      // A deferred context's request belongs to its recording thread, so the
      // render thread only rebinds there.
      if (context.IsDeferred()) {
        context.cache.BindFramebuffer(nullptr);
      } else {
        context.RestoreDefaultFramebuffer();
      }
    }
    gl.DeleteFramebuffersEXT(1, &objects.framebuffer);
  }
  if (objects.depthRenderbuffer != 0) gl.DeleteRenderbuffersEXT(1, &objects.depthRenderbuffer);
  if (objects.stencilRenderbuffer != 0) gl.DeleteRenderbuffersEXT(1, &objects.stencilRenderbuffer);
}

std::mutex gBoundMutex;                  // guards gBoundFramebuffers
// Sorted by address; cleared every frame, its storage kept.
std::vector<const RenderTarget*> gBoundFramebuffers;

}  // namespace

// A shared_ptr owner is what lets KeepAliveForFrame prolong the life of a target. The generation
// is stamped now because DeleteObjects ignores names whose backendId differs from the context's.
std::shared_ptr<Framebuffer> MakeSharedFramebuffer() {
  auto framebuffer = std::make_shared<Framebuffer>();
  framebuffer->backendId = GetBackendId();
  return framebuffer;
}

// Without a main context nothing runs on a render thread: the calling side.
bool OnMainRenderThread() {
  RenderContext* main = MainContext();
  return main != nullptr && main->OnOwningThread();
}

// Differs from RenderTarget::ColourTextures when there is no main context: this picks the
// main-side list, that one the render-side list. The reference points into the framebuffer, so it
// follows later changes to the list.
const std::vector<GlTexture*>& GetThreadSide(Framebuffer& framebuffer) {
  framebuffer.KeepAliveForFrame();
  return OnMainRenderThread() ? framebuffer.colourTextures : framebuffer.mainColourTextures;
}

GlTexture* GetThreadDepthTexture(Framebuffer& framebuffer) {
  framebuffer.KeepAliveForFrame();
  return OnMainRenderThread() ? framebuffer.depthTexture : framebuffer.mainDepthTexture;
}

// Targets that keep their contents stay out, since the listed ones get discarded. The search
// yields either the entry itself or its sorted place, so a target bound three times in a frame is
// listed once. The pointers are not owning; the destructor and ReleaseNow take them out.
void NoteBoundFramebuffer(RenderTarget* target) {
  if (target == nullptr || target->KeepsContents()) return;
  std::lock_guard<std::mutex> lock(gBoundMutex);
  auto at = std::lower_bound(gBoundFramebuffers.begin(), gBoundFramebuffers.end(), target);
  if (at == gBoundFramebuffers.end() || *at != target) gBoundFramebuffers.insert(at, target);
}

void ForgetBoundFramebuffer(const RenderTarget* target) {
  std::lock_guard<std::mutex> lock(gBoundMutex);
  auto at = std::lower_bound(gBoundFramebuffers.begin(), gBoundFramebuffers.end(), target);
  if (at != gBoundFramebuffers.end() && *at == target) gBoundFramebuffers.erase(at);
}

size_t BoundFramebufferCount() {
  std::lock_guard<std::mutex> lock(gBoundMutex);
  return gBoundFramebuffers.size();
}

// Kept alive first, because the discard is handed only a raw pointer. Without a main context
// nothing is posted.
void PostInvalidate(RenderTarget& target) {
  target.KeepAliveForFrame();
  if (RenderContext* main = MainContext()) main->DiscardFramebuffer(&target);
}

// The lock is held for the whole walk, so a target destroyed on another thread waits in
// ForgetBoundFramebuffer until its entry has been used. The mutex is not recursive: nothing called
// from the loop may note or forget a target.
void InvalidateBoundFramebuffers(RenderContext& context) {
  std::lock_guard<std::mutex> lock(gBoundMutex);
  for (const RenderTarget* noted : gBoundFramebuffers) {
    RenderTarget* target = const_cast<RenderTarget*>(noted);
    const uint32_t name = target->framebuffer.load();
    // Name 0 means never created or already released, and the window's framebuffer is left alone.
    // Skipped targets still leave the list at the clear below.
    if (name == 0 || name == context.cache.defaultFramebuffer || !context.IsInUse(target)) continue;
    PostInvalidate(*target);
  }
  gBoundFramebuffers.clear();
}

RenderTarget::~RenderTarget() {
  // First, so that no end-of-frame walk reaches a target that is going.
  ForgetBoundFramebuffer(this);
  // During destruction weak_from_this no longer locks, so away from the owning thread this takes
  // the path that moves the GL objects into a command instead of capturing the target.
  ReleaseGpuObjects();
}

// The owning thread needs no hold. For another thread the main context keeps a reference, so
// commands holding raw pointers to the target still find it. A target without a shared_ptr owner
// is passed over silently.
void RenderTarget::KeepAliveForFrame() {
  RenderContext* main = MainContext();
  if (OwnsGl(main)) return;
  std::shared_ptr<RenderTarget> self = weak_from_this().lock();
  if (self) main->RetainForFrame(self, 0);
}

const std::vector<GlTexture*>& RenderTarget::ColourTextures() {
  KeepAliveForFrame();
  return OwnsGl(MainContext()) ? colourTextures : mainColourTextures;
}

// The depth texture has a view for each side, but the renderbuffer name is one field read by both.
// A target with only a stencil renderbuffer reports no depth.
bool RenderTarget::HasDepth() const {
  const GlTexture* depth = OwnsGl(MainContext()) ? depthTexture : mainDepthTexture;
  return depth != nullptr || depthRenderbuffer != 0;
}

// Copies pointers, not ownership. What AdoptTexture, DetachAll, AttachDepth or AttachColourList
// change becomes visible to other threads only through this copy, and after a release it also
// removes pointers to destroyed textures.
void RenderTarget::CopyViewsToMain() {
  mainColourTextures = colourTextures;
  mainDepthTexture = depthTexture;
}

// An existing framebuffer is kept with its recorded size, even when w and h differ. Nothing is
// bound or attached here.
bool RenderTarget::CreateFramebuffer(int32_t w, int32_t h) {
  if (framebuffer != 0) return true;
  GLuint name = 0;
  Gl().GenFramebuffersEXT(1, &name);
  framebuffer.exchange(name);
  backendId = GetBackendId();
  width = w;
  height = h;
  return name != 0;
}

void RenderTarget::AdoptTexture(std::unique_ptr<GlTexture> texture) {
  if (!texture) return;
  // The view is taken before the move, which leaves `texture` null.
  colourTextures.push_back(texture.get());
  ownedTextures.push_back(std::move(texture));
}

// Attaches to the bound framebuffer, so the target must already be bound. A depth texture is tried
// first; if its allocation fails, renderbuffers follow: one packed buffer where the device has it,
// else separate ones. A texture that allocates but leaves the framebuffer incomplete returns false
// without trying renderbuffers.
bool RenderTarget::CreateDepthStencil(int32_t w, int32_t h, int32_t depthBits, int32_t stencilBits) {
  RenderDevice* device = RenderDevice::Get();
  if (device == nullptr) return false;
  const GpuCapabilities& caps = device->capabilities;
  const GlFunctions& gl = Gl();
  const int format = DepthFormatFor(depthBits, stencilBits);
  if (caps.hasDepthTextures) {
    auto texture = std::make_unique<GlTexture2D>();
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
      // The same renderbuffer serves both attachment points. stencilRenderbuffer stays 0, so a
      // release deletes the name once.
      gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                    depthRenderbuffer);
    }
  } else {
    if (depthBits != 0) {
      gl.GenRenderbuffersEXT(1, &depthRenderbuffer);
      gl.BindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthRenderbuffer);
      // This fallback uses a 24-bit depth format for every nonzero depthBits, so a request for 16
      // or 32 gets 24 as well.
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
  // Marks the names as this target's to delete. A target that borrowed them through
  // ShareDepthStencilCommand does not get the flag from there.
  ownsRenderbuffers = true;
  return Complete();
}

// Runs on the thread that owns the context, or with null to drop the record without deleting
// framebuffer or renderbuffers. The main-side views are not touched, so the caller clears or
// copies them.
void RenderTarget::ReleaseNow(RenderContext* context) {
  ReleasedObjects objects;
  objects.backendId = backendId;
  // The exchange takes the name and leaves 0 in one step, so a second release finds nothing to
  // delete.
  objects.framebuffer = framebuffer.exchange(0);
  if (ownsRenderbuffers) {
    objects.depthRenderbuffer = depthRenderbuffer;
    objects.stencilRenderbuffer = stencilRenderbuffer;
  }
  depthRenderbuffer = stencilRenderbuffer = 0;
  ownsRenderbuffers = false;
  // GL objects of a context that is gone went with it.
  if (context != nullptr && context->CurrentStatus() == kContextReady) DeleteObjects(objects, *context);
  // Views go before their owners, so no view points at a destroyed texture.
  depthTexture = nullptr;
  ownedDepthTexture.reset();
  colourTextures.clear();
  ownedTextures.clear();
  created = false;
  ForgetBoundFramebuffer(this);
}

void RenderTarget::ForgetGpuObjects() {
  // Without a context nothing is deleted; the textures' own releases carry
  // the old generation and delete nothing either.
  ReleaseNow(nullptr);
  CopyViewsToMain();
}

// The owning thread releases at once. Another thread records a command that holds the target when
// a shared_ptr owns it; otherwise the GL objects are moved out and the command holds those.
void RenderTarget::ReleaseGpuObjects() {
  RenderContext* main = MainContext();
  if (OwnsGl(main)) {
    ReleaseNow(main);
    CopyViewsToMain();
    return;
  }
  KeepAliveForFrame();
  mainColourTextures.clear();
  mainDepthTexture = nullptr;
  // Recorded even before a creation has given it a GL name: the release runs
  // after any creation recorded earlier, so what that creates is deleted.
  if (std::shared_ptr<RenderTarget> self = weak_from_this().lock()) {
    // Capturing `self` keeps the target alive until the command has run.
    main->Submit([self](RenderContext& context) { self->ReleaseNow(&context); });
    return;
  }
  // The target is going away (its last reference may be a command being
  // dropped after its frame ran): with no GL object left nothing is recorded.
  if (framebuffer.load() == 0 && !ownsRenderbuffers && ownedTextures.empty() && !ownedDepthTexture) {
    colourTextures.clear();
    depthTexture = nullptr;
    created = false;
    return;
  }
  // The target itself is going away: its GL objects travel with the command.
  auto objects = std::make_shared<ReleasedObjects>();
  objects->backendId = backendId;
  objects->framebuffer = framebuffer.exchange(0);
  if (ownsRenderbuffers) {
    objects->depthRenderbuffer = depthRenderbuffer;
    objects->stencilRenderbuffer = stencilRenderbuffer;
  }
  depthRenderbuffer = stencilRenderbuffer = 0;
  ownsRenderbuffers = false;
  objects->textures = std::move(ownedTextures);
  if (ownedDepthTexture) objects->textures.push_back(std::move(ownedDepthTexture));
  ownedTextures.clear();
  colourTextures.clear();
  depthTexture = nullptr;
  created = false;
  // The shared_ptr keeps this lambda copyable, which ReleasedObjects with its unique_ptrs is not.
  // The textures are cleared even when DeleteObjects returns early for an old generation; their
  // own backendId then decides about their names.
  main->Submit([objects](RenderContext& context) {
    DeleteObjects(*objects, context);
    objects->textures.clear();
  });
}

bool RenderTarget::CreateRenderTarget(RenderTarget& target, int32_t w, int32_t h, int colourFormat,
                                      uint8_t generateMips, uint8_t linearCpuCached, int32_t depthBits,
                                      RenderTargetFlags targetFlags) {
  target.KeepAliveForFrame();
  RenderContext* main = MainContext();
  // An immediate context runs work of other threads later: nobody could
  // wait for the result, so such a thread cannot create targets.
  if (main == nullptr || (!main->OnOwningThread() && !main->IsDeferred())) return false;
  uint8_t result = 1;
  // Stays false if the closure is never run; result would still hold its initial 1, so both are
  // tested at the end.
  bool ran = false;
  RenderCommandClosure closure;
  // target, result and ran are captured by reference, so the closure has to finish before this
  // function returns.
  MakeRenderClosure(closure, [&, w, h, colourFormat, generateMips, linearCpuCached, depthBits,
                              targetFlags](RenderContext& context) {
    ran = true;
    if (colourFormat != 0) {
      TextureDesc desc;
      desc.width = w;
      desc.height = h;
      desc.format = colourFormat;
      desc.generateMips = generateMips;
      desc.linearCpuCached = linearCpuCached;
      desc.renderTargetAttachment = 1;
      auto texture = std::make_unique<GlTexture2D>();
      // Results are combined with &=, so one failure sticks. The texture is adopted even after a
      // failed allocation, and the release at the end of the closure disposes of it.
      result &= texture->AllocateLevels(desc, nullptr, 0) ? 1 : 0;
      target.AdoptTexture(std::move(texture));
    }
    GLuint name = 0;
    Gl().GenFramebuffersEXT(1, &name);
    target.framebuffer.exchange(name);
    target.width = w;
    target.height = h;
    target.BindForEdit(context);
    if (colourFormat != 0) {
      target.colourTextures.front()->AttachColour(0, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X);
      result &= Complete() ? 1 : 0;
    } else {
      // Without a colour attachment, drawing and reading are switched off; GL versions that check
      // the draw and read buffers would otherwise call a depth-only framebuffer incomplete.
      Gl().DrawBuffer(GL_NONE);
      Gl().ReadBuffer(GL_NONE);
    }
    // Relies on the target still being bound from BindForEdit above.
    if (depthBits != 0) result &= target.CreateDepthStencil(w, h, depthBits, 0) ? 1 : 0;
    RebindCached(context);
    target.created = true;
    target.flags = targetFlags;
    // Must precede the failure release below: with an older generation in backendId, DeleteObjects
    // would skip the new framebuffer.
    target.backendId = GetBackendId();
    target.CopyViewsToMain();
    if (result == 0) {
      target.ReleaseNow(&context);
      target.CopyViewsToMain();
    }
  });
  main->RunOnRenderThread(closure, true);
  return ran && result != 0;
}

// Reports through request.result, which has to start at 1 because it is only ever combined with
// &=; a starting 0 would release everything after the depth step. Runs where GL calls are allowed.
void RenderTarget::CreateRenderTargetTextures(const TextureRequest& request, RenderContext& context) {
  RenderTarget& target = *request.target;
  uint8_t& result = *request.result;
  const GpuCapabilities* caps = RenderDevice::Get() != nullptr ? &RenderDevice::Get()->capabilities : nullptr;
  // 1. The colour textures by texture target.
  for (int32_t i = 0; i < request.count; ++i) {
    const TextureDesc& desc = request.colourDescs[i];
    std::unique_ptr<GlTexture> texture;
    bool ok = false;
    switch (request.textureTarget) {
      case kGlTexture3D:
        texture = std::make_unique<GlTexture3D>();
        ok = texture->Allocate3D(desc, nullptr);
        break;
      case kGlTextureCubeMap: {
        texture = std::make_unique<GlTextureCube>();
        const MipLevelData* faces[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        ok = texture->AllocateCube(desc, faces);
        break;
      }
      case kGlTexture2DArray:
      case kGlTexture2DMultisampleArray:
        texture = std::make_unique<GlTextureArray>();
        ok = texture->AllocateArray(desc);
        break;
      default:
        texture = std::make_unique<GlTexture2D>();
        ok = texture->AllocateLevels(desc, nullptr, 0);
        break;
    }
    result &= ok ? 1 : 0;
    // Textures adopted in earlier rounds are released here, while the failed one was never adopted
    // and goes with its unique_ptr.
    if (!ok) {
      target.ReleaseNow(&context);
      target.CopyViewsToMain();
      return;
    }
    target.AdoptTexture(std::move(texture));
    target.CopyViewsToMain();
  }
  // 2. The depth texture.
  const TextureDesc& depthDesc = *request.depthDesc;
  // A depth format on a device without depth textures is not a failure: the target is made without
  // depth.
  if (DepthBits(depthDesc.format) != 0 && caps != nullptr && caps->hasDepthTextures) {
    target.ownedDepthTexture = std::make_unique<GlTexture2D>();
    result &= target.ownedDepthTexture->AllocateLevels(depthDesc, nullptr, 0) ? 1 : 0;
  }
  // 3-4.
  if (result == 0) {
    target.ReleaseNow(&context);
    target.CopyViewsToMain();
    return;
  }
  target.depthTexture = target.ownedDepthTexture.get();
  target.created = true;
  target.flags = request.flags;
  target.backendId = GetBackendId();
  // 5-7. The framebuffer; every colour texture goes to attachment 0.
  GLuint name = 0;
  Gl().GenFramebuffersEXT(1, &name);
  target.framebuffer.exchange(name);
  target.width = request.count > 0 ? request.colourDescs[0].width : depthDesc.width;
  target.height = request.count > 0 ? request.colourDescs[0].height : depthDesc.height;
  target.BindForEdit(context);
  // Each attachment replaces the one before, so with three textures all three are checked for
  // completeness and the third stays attached.
  for (GlTexture* texture : target.colourTextures) {
    texture->AttachColour(0, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X);
    result &= Complete() ? 1 : 0;
  }
  if (target.depthTexture != nullptr) {
    if (target.colourTextures.empty()) {
      Gl().DrawBuffer(GL_NONE);
      Gl().ReadBuffer(GL_NONE);
    }
    target.depthTexture->AttachDepth(target.depthTexture->formatIndex == kDepthStencilFormat);
    result &= Complete() ? 1 : 0;
  }
  // With neither colour nor depth no check has run yet, so the bare framebuffer is tested here and
  // its status decides the result.
  if (target.colourTextures.empty() && target.depthTexture == nullptr) result &= Complete() ? 1 : 0;
  // 8-10.
  RebindCached(context);
  if (result == 0) target.ReleaseNow(&context);
  target.CopyViewsToMain();
}

// Lends the source's renderbuffers to the destination. ownsRenderbuffers is not set, so a
// destination that made none of its own forgets the names on release and leaves deletion to the
// source. A zero name in the source leaves that attachment as it was.
void RenderTarget::ShareDepthStencilCommand(RenderTarget& destination, RenderTarget& source, RenderContext& context) {
  if (!context.IsInUse(&source)) return;
  destination.BindForEdit(context);
  source.KeepAliveForFrame();
  const GlFunctions& gl = Gl();
  if (source.depthRenderbuffer != 0) {
    gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, source.depthRenderbuffer);
    destination.depthRenderbuffer = source.depthRenderbuffer;
  }
  if (source.stencilRenderbuffer != 0) {
    gl.FramebufferRenderbufferEXT(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, source.stencilRenderbuffer);
    destination.stencilRenderbuffer = source.stencilRenderbuffer;
  }
  gl.CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
  RebindCached(context);
}

// Compares with the cached name, so it expects GL and the cache to agree on entry. The cache is
// not updated, which is why each edit ends with RebindCached.
void RenderTarget::BindForEdit(RenderContext& context) const {
  if (framebuffer != context.cache.currentFramebufferName) Gl().BindFramebufferEXT(GL_FRAMEBUFFER, framebuffer);
}

// Attaching texture 0 detaches. The call depends on the texture's target: layered and 3D ones need
// the 3D form, a cube map needs a face. The textures owned by the target are destroyed here, but
// the framebuffer itself remains.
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

// The view is recorded even when nothing can be attached yet. A null texture only clears the view;
// the GL attachment is not touched. Ownership stays with the caller.
void RenderTarget::AttachDepth(RenderTarget& target, GlTexture* texture, RenderContext& context) {
  target.depthTexture = texture;
  if (texture == nullptr || !context.IsInUse(texture) || texture->name == 0) return;
  target.BindForEdit(context);
  texture->AttachDepth(texture->formatIndex == kDepthStencilFormat);
  Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER);
  RebindCached(context);
}

// One null, unused or unnamed texture stops the whole attachment, though the new list is already
// stored. As all go to colour attachment 0, the last texture is the one that remains.
void RenderTarget::AttachColourList(RenderTarget& target, const std::vector<GlTexture*>& list, int32_t level,
                                    int32_t layer, uint32_t face, RenderContext& context) {
  // A caller may pass the target's own list to attach it again with another level, layer or face;
  // then there is nothing to copy.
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

// `face` goes to GL as the texture target, so it must be an enum such as
// GL_TEXTURE_CUBE_MAP_POSITIVE_X, not an index from 0 to 5. Level 0 is attached.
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
  // Cube maps were turned away above, so no face applies and -1 fills the parameter.
  texture->AttachColour(level, layer, static_cast<uint32_t>(-1));
  RebindCached(context);
}

// 6 is 2 with bit 4 added, returned for a combined depth and stencil texture. A null texture gives
// 2, like one with depth alone.
uint32_t DepthClearFlags(const GlTexture* depthTexture) {
  return depthTexture != nullptr && depthTexture->formatIndex == kDepthStencilFormat ? 6 : 2;
}

// A strict ordering, field group by field group: the first difference decides and equal keys give
// false. With leading and first equal, wide {1, 5, ...} sorts before {1, 7, ...} at index 1 and
// parameters are not looked at. A field left out here would make keys that differ only in it count
// as the same. The leading pointer sorts by address, so the order can change between runs.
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
