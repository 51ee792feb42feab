// SpriteLighting and SpriteViewState: the lights and the feature switches of
// the view a model sprite borrows while it renders.
//
// Sprites change the world view's lights and switch features off and on for
// their own render, and put every value back before they answer, whatever
// the answer. SpriteViewState is the narrow face they do that through; the
// client's is the scene renderer's (SceneSpriteView, a layer above: features
// on its defines).
//
// Lights: the first colour is the direct light along the sun direction,
// the second the light every face gets, the third the sky's.
//
// Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

struct SpriteLighting {
  float firstColour[3] = {1.0f, 1.0f, 1.0f};
  float secondColour[3] = {0.5f, 0.5f, 0.5f};
  float thirdColour[3] = {1.0f, 1.0f, 1.0f};
  float sunDirection[3] = {0.0f, -1.0f, 0.0f};

  bool operator==(const SpriteLighting& other) const;
};

class SpriteViewState {
 public:
  virtual ~SpriteViewState() = default;
  virtual const SpriteLighting& Lighting() const = 0;
  // Takes effect at once (no blend over time).
  virtual void SetLighting(const SpriteLighting& lighting) = 0;
  // Sets a feature's allowed bit and answers the one it had.
  virtual bool SetFeature(const std::string& name, bool on) = 0;
};

// The features a sprite render switches, and their states to put back.
// The list of overrides outlives the override: it keeps the list's names.
class SpriteFeatureOverride {
 public:
  SpriteFeatureOverride(SpriteViewState& view, const std::vector<std::pair<std::string, bool>>& overrides);
  ~SpriteFeatureOverride();
  SpriteFeatureOverride(const SpriteFeatureOverride&) = delete;
  SpriteFeatureOverride& operator=(const SpriteFeatureOverride&) = delete;

 private:
  // A sprite's lists are short: their states are kept here, past this many
  // in overflow_.
  static constexpr size_t kKept = 24;
  using Previous = std::pair<const std::string*, bool>;

  SpriteViewState& view_;
  std::array<Previous, kKept> previous_{};
  size_t kept_ = 0;
  std::vector<Previous> overflow_;
};

// Keeps the view's lights and puts them back when it ends.
class SpriteLightingScope {
 public:
  explicit SpriteLightingScope(SpriteViewState& view) : view_(view), saved_(view.Lighting()) {}
  ~SpriteLightingScope() { view_.SetLighting(saved_); }
  SpriteLightingScope(const SpriteLightingScope&) = delete;
  SpriteLightingScope& operator=(const SpriteLightingScope&) = delete;

 private:
  SpriteViewState& view_;
  SpriteLighting saved_;
};

}  // namespace hlx
