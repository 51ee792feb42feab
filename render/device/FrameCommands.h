// The application frame's own render commands: the present of the window
// (recorded when the application presents the frame itself) and the status
// change at teardown (status 2 makes every later BeginFrame answer false).
//
// Both are commands on the given context: they run at once where its GL
// calls belong, and are recorded for the render thread of a deferred
// context. The status change waits for its command.
#pragma once

#include <cstdint>

namespace hlx {

class RenderContext;

// Presents the back buffer of the context's window.
void RecordSwap(RenderContext& context);
// Sets the context's status on its render thread and waits for it.
void SetContextStatus(RenderContext& context, int32_t status);

}  // namespace hlx
