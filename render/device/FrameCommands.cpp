#include "render/device/FrameCommands.h"

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderCommand.h"
#include "render/gl/RenderContext.h"

namespace hlx {

void RecordSwap(RenderContext& context) {
  context.Submit([](RenderContext& executing) {
    if (executing.cache.window != nullptr) Gl().SwapWindow(executing.cache.window);
  });
}

void SetContextStatus(RenderContext& context, int32_t status) {
  if (context.OnOwningThread()) {
    // Run whatever the status: the change is what makes the context usable or not.
    context.cache.status = status;
    return;
  }
  int32_t value = status;
  RenderCommandClosure closure;
  MakeRenderClosure(closure, [&value](RenderContext& executing) { executing.cache.status = value; });
  context.RunOnRenderThread(closure, false);
}

}  // namespace hlx
