#include "model/sprite/SpriteViewState.h"

#include <algorithm>

namespace hlx {

bool SpriteLighting::operator==(const SpriteLighting& other) const {
  return std::equal(firstColour, firstColour + 3, other.firstColour) &&
         std::equal(secondColour, secondColour + 3, other.secondColour) &&
         std::equal(thirdColour, thirdColour + 3, other.thirdColour) &&
         std::equal(sunDirection, sunDirection + 3, other.sunDirection);
}

SpriteFeatureOverride::SpriteFeatureOverride(SpriteViewState& view,
                                             const std::vector<std::pair<std::string, bool>>& overrides)
    : view_(view) {
  previous_.reserve(overrides.size());
  for (const auto& [name, on] : overrides) previous_.emplace_back(name, view_.SetFeature(name, on));
}

SpriteFeatureOverride::~SpriteFeatureOverride() {
  // Backwards, so a feature named twice ends at its first recorded state.
  for (auto it = previous_.rbegin(); it != previous_.rend(); ++it) view_.SetFeature(it->first, it->second);
}

}  // namespace hlx
