/*
 * Compares light sets by exact float equality, and applies a list of feature switches for as long
 * as an object lives. The constructor sets each feature in list order and records the state
 * SetFeature answers; the destructor plays those records back in reverse.
 */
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
  for (const auto& [name, on] : overrides) {
    const Previous previous{&name, view_.SetFeature(name, on)};
    if (kept_ < kKept) {
      previous_[kept_++] = previous;
    } else {
      overflow_.push_back(previous);
    }
  }
}

SpriteFeatureOverride::~SpriteFeatureOverride() {
  // Backwards, so a feature named twice ends at its first recorded state.
  for (auto it = overflow_.rbegin(); it != overflow_.rend(); ++it) view_.SetFeature(*it->first, it->second);
  // The array holds the earliest records, so it is restored after the vector: of 30 overrides, 29
  // to 24 go first, then 23 to 0.
  for (size_t i = kept_; i > 0; --i) view_.SetFeature(*previous_[i - 1].first, previous_[i - 1].second);
}

}  // namespace hlx
