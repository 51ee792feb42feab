// ComponentServicesStub: component services with nothing behind them, for
// the tests that give an interface set services of their own: no option
// menu, no targeting, no camera, no media or sprite images, entities, models, minimap or
// item icons; the overlay anchor is recorded. A fake overrides what its
// test is about.
#pragma once

#include <memory>
#include <string>

#include "interface/ComponentClientServices.h"

namespace hlx::test {

class ComponentServicesStub : public ComponentClientServices {
 public:
  MouseOverMenu* OptionMenu() override { return nullptr; }
  bool Targeting(std::string&, std::string&) override { return false; }
  bool GetCameraYaw(float& angle) override {
    angle = 0.0f;
    return false;
  }
  int32_t DefaultMediaId(int32_t) override { return -1; }
  CanvasStatus LoadSpriteTexture(int32_t, std::shared_ptr<TextureRecord>&) override { return CanvasStatus::Failed; }
  components::EntityIdTable* EntityIds() override { return nullptr; }
  ModelComponentServices* ModelSprites() override { return nullptr; }
  MinimapServices* Minimap() override { return nullptr; }
  ItemIconServices* ItemIcons() override { return nullptr; }
  GameViewServices* GameView() override { return nullptr; }
  bool AwaitsServerReply(const Component& component) override { return &component == awaiting; }
  int32_t DisplayLanguage() override { return language; }
  // The overlays' anchor as the last anchor component marked it; the
  // overlays count as shown unless a test turns them off.
  void SetOverlayAnchor(int32_t right, int32_t top) override {
    anchorRight = right;
    anchorTop = top;
    ++anchorMarks;
  }
  bool OverlaysShown() override { return overlaysShown; }

  int32_t anchorRight = 0, anchorTop = 0, anchorMarks = 0;
  bool overlaysShown = true;
  const Component* awaiting = nullptr;  // the component waiting for the server (none)
  int32_t language = 0;
};

}  // namespace hlx::test
