/*
 * Shows the read-back's debug image once it has a size; sizeOnly skips the activity checks.
 */
#include <cstdint>

#include "renderer/passes/RenderPass.h"

namespace hlx {

void RenderPass::RefreshDebugImage(bool sizeOnly) {
  const bool sized = readback.width != 0 && readback.height != 0;
  if (!sized) return;
  if (!sizeOnly && (enabled == 0 || hasEnoughBatches == 0)) return;
  readback.ShowDebugImage();
}

}  // namespace hlx
