// A world for tests of tile flags: the flags the test sets by (level, x, z),
// every other tile clear, flat ground at height 0, no root transform, a
// world always current and 20 ms ticks. It counts the flag reads.
#pragma once

#include <cstdint>
#include <map>
#include <tuple>

#include "scene/node/SceneOwner.h"

namespace hlx::test {

class TiledSceneOwner : public SceneOwner {
 public:
  int32_t GetTileFlags(int32_t level, int32_t x, int32_t z) override {
    ++reads;
    auto it = flags.find({level, x, z});
    return it == flags.end() ? 0 : it->second;
  }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return nullptr; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }

  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> flags;
  int32_t reads = 0;
};

}  // namespace hlx::test
