// A world for tests whose actors, effects and cameras need one to stand in:
// flat ground at height 0, every tile flag and load flag clear, a world
// always current, 20 ms ticks. It owns its root transform.
#pragma once

#include <cstdint>

#include "model/node/TransformNode.h"
#include "scene/node/SceneOwner.h"

namespace hlx::test {

class FlatSceneOwner : public SceneOwner {
 public:
  FlatSceneOwner() { root = TransformNode::Create(8); }
  ~FlatSceneOwner() override { TransformNode::Destroy(root); }
  int32_t GetTileFlags(int32_t, int32_t, int32_t) override { return 0; }
  uint32_t GetLoadFlags() override { return 0; }
  SceneStatus GetGroundHeight(float& h, int32_t, float, float) override {
    h = 0.0f;
    return SceneStatus::Done;
  }
  bool HasCurrentWorld() override { return true; }
  TransformNode* RootTransform() override { return root; }
  uint64_t FrameTimeNs() override { return 0; }
  int32_t TickLengthMs() override { return 20; }
  int32_t OccupiedHintIcons() override { return 0; }  // no hint slots here
  // No roofs, hidden decorations, square lighting or ground values here.
  const RoofMask* GetRoofMask() override { return nullptr; }
  bool GroundDecorationHidden() override { return false; }
  const hlx::HighlightView* GetHighlightView() override { return nullptr; }
  const AmbientTransition* GetAmbientAt(float, float) override { return nullptr; }
  WorldMap* GetGroundMap() override { return nullptr; }
  TransformNode* root = nullptr;
};

}  // namespace hlx::test
