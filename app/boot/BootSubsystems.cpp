#include "app/boot/BootSubsystems.h"

#include "app/tick/DefinitionTicker.h"

namespace hlx {

BootStep NotYetBuiltSubsystems::MakeDefinitionManager(CacheManager& cache, const StartupRecord&) {
  if (!definitions_) definitions_ = std::make_unique<DefinitionTicker>(cache);
  return BootStep::kDone;
}

const char* NotYetBuiltSubsystems::Missing(int32_t stage) const {
  switch (stage) {
    case 14: return "the definition manager";
    case 15: return "the asset worker pool";
    case 16: return "the scene renderer";
    case 17: return "the GPU object cache";
    case 18: return "the world view";
    case 19: return "the scene renderer's settings host";
    case 20: return "the client init";
    case 21: return "the sound manager";
    case 22: return "the setting-change targets";
    case 23: return "the developer console";
    default: return "a subsystem";
  }
}

}  // namespace hlx
