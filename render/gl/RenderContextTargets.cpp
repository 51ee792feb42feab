#include "render/gl/RenderContext.h"

namespace hlx {

void RenderContext::RestoreDefaultFramebuffer() {
  requestedRenderTarget = nullptr;
  // A recording thread (or any thread that does not own the GL context)
  // hands the bind to the thread that does.
  if (!OnOwningThread()) {
    Submit([](RenderContext& context) { context.cache.BindFramebuffer(nullptr); });
    return;
  }
  // The cache compares with the bound name: an already bound default
  // framebuffer costs no GL call.
  cache.BindFramebuffer(nullptr);
}

}  // namespace hlx
