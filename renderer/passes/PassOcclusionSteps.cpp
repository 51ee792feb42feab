#include <cstdint>

#include "render/staging/ReadbackRing.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/RenderPass.h"

namespace hlx {

void RenderPass::UpdatePassStamps(DrawQueueTable& lists) const {
  if (passId < 0 || static_cast<uint32_t>(passId) >= DrawQueueTable::kPassKinds) return;
  const uint32_t kind = static_cast<uint32_t>(passId);
  const bool active = IsActive();
  const uint32_t frame = gSceneFrameNumber.load();
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    for (DrawQueueEntry& entry : lists.Queue(kind, slot).entries) {
      if (entry.passStamps == nullptr) continue;
      uint32_t& stamp = entry.passStamps[kind];
      if (!active || stamp < frame - 1u) {
        stamp = frame + 30u;
      } else if (stamp < frame) {
        stamp = frame;
      }
    }
  }
}

void RenderPass::DrawOcclusionImage(GlTexture* depth) {
  if (readbackTarget == nullptr) return;
  if (!imageDrawer) imageDrawer = std::make_unique<OcclusionImageDrawer>();
  if (imageDrawer->Draw(*this, depth)) readbackTarget->ReadImage();
}

void RenderPass::RefreshDebugImage(bool sizeOnly) {
  const bool sized = readback.width != 0 && readback.height != 0;
  if (!sized) return;
  if (!sizeOnly && (enabled == 0 || hasEnoughBatches == 0)) return;
  readback.ShowDebugImage();
}

}  // namespace hlx
