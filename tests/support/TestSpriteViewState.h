// TestSpriteViewState: a sprite view for the tests of the layers below the
// scene renderer (object sprites, model components, the sprite post pass),
// which have no renderer defines to switch. It keeps the lights and the
// allowed bit of each named feature by value; a feature never set counts as
// allowed. Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/sprite/SpriteViewState.h"

namespace hlx::test {

class TestSpriteViewState final : public SpriteViewState {
 public:
  const SpriteLighting& Lighting() const override { return lighting_; }
  void SetLighting(const SpriteLighting& lighting) override { lighting_ = lighting; }
  bool SetFeature(const std::string& name, bool on) override {
    for (auto& [feature, allowed] : features_) {
      if (feature != name) continue;
      const bool previous = allowed;
      allowed = on;
      return previous;
    }
    features_.emplace_back(name, on);
    return true;
  }
  bool FeatureAllowed(const std::string& name) const {
    for (const auto& [feature, allowed] : features_) {
      if (feature == name) return allowed;
    }
    return true;
  }

 private:
  SpriteLighting lighting_;
  std::vector<std::pair<std::string, bool>> features_;
};

}  // namespace hlx::test
