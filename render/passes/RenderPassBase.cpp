#include "render/passes/RenderPassBase.h"

namespace hlx {

std::string CascadeOcclusionName(int32_t cascadeIndex) {
  return "Cascade" + std::to_string(cascadeIndex) + "Occlusion";
}

std::string OcclusionTargetName(const std::string& occlusionName, size_t index) {
  return occlusionName + std::to_string(index);
}

}  // namespace hlx
