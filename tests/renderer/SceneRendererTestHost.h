// The scene renderer's host for tests: its answers are what the test put in it.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "renderer/core/SceneRendererHost.h"

namespace hlx::test {

// Answers the renderer's questions with what the test put in it: the
// window's display settings (or none, where `windowed` is false), the frame
// clock, and no colour-remap table or sky cube (the requests are kept).
class SceneRendererTestHost final : public SceneRendererHost {
 public:
  bool DisplaySettings(WindowDisplaySettings& out) override {
    out = settings;
    return windowed;
  }
  uint64_t FrameTimeMs() override { return now; }
  std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) override {
    remapRequests.emplace_back(id, volume);
    return nullptr;
  }
  std::shared_ptr<GlTexture> LoadCubeTexture(int32_t id) override {
    cubeRequests.push_back(id);
    return nullptr;
  }

  WindowDisplaySettings settings;
  bool windowed = true;
  uint64_t now = 0;
  std::vector<std::pair<int32_t, bool>> remapRequests;
  std::vector<int32_t> cubeRequests;
};

}  // namespace hlx::test
