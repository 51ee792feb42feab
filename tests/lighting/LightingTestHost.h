// A scene-block host for the lighting tests: texture units handed out by
// key from 0 up (or refused), a settable frame time and a real render-target
// pool.
#pragma once

#include <cstdint>
#include <map>

#include "lighting/blocks/UniformBlock.h"
#include "render/targets/GlobalRTManager.h"

namespace hlx::test {

class LightingTestHost : public SceneBlockHost {
 public:
  int32_t AcquireTextureUnit(int32_t key) override {
    if (refuseUnits) return -1;
    auto found = units.find(key);
    if (found != units.end()) return found->second;
    const int32_t unit = static_cast<int32_t>(units.size());
    units[key] = unit;
    return unit;
  }
  uint64_t FrameTime() const override { return now; }
  GlobalRTManager& RenderTargets() override { return targets; }

  bool refuseUnits = false;
  uint64_t now = 0;
  std::map<int32_t, int32_t> units;
  GlobalRTManager targets;
};

}  // namespace hlx::test
