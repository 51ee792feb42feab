#include "console/DebugOverlay.h"

#include <cstdio>

namespace hlx {

uint8_t OverlayGraphsEnabled = 1;

std::string FormatByteSize(uint64_t n) {
  char buffer[64];
  if (n > 1048576) {
    std::snprintf(buffer, sizeof buffer, "%.3fMB", static_cast<double>(static_cast<float>(n) * (1.0f / 1048576.0f)));
  } else if (n > 1024) {
    std::snprintf(buffer, sizeof buffer, "%.3fKB", static_cast<double>(static_cast<float>(n) * (1.0f / 1024.0f)));
  } else {
    std::snprintf(buffer, sizeof buffer, "%d bytes", static_cast<int32_t>(n));
  }
  return buffer;
}

bool DebugOverlayManager::AddOverlay(std::shared_ptr<DebugOverlay> overlay) {
  if (!overlay || overlays.size() >= kMaxOverlays) return false;
  overlays.push_back(std::move(overlay));
  return true;
}

void DebugOverlayManager::SetEnabledByKind(int32_t kind, bool enabled) {
  for (auto& overlay : overlays) {
    if (overlay->kind == kind) overlay->enabled = enabled ? 1 : 0;
  }
}

void DebugOverlayManager::DisableAll() {
  for (auto& overlay : overlays) overlay->enabled = 0;
}

}  // namespace hlx
