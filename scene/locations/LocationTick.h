// LocationTick: the per-tick parts of the map's locations that do not need
// their models: the random ambient sounds' countdown and pick, and the
// highlight of a location batch's instances (which instances show the
// steady outline, which one flashes, and the merged model's highlight and
// pulse values).
//
// Plain values and pure functions; the caller owns the instance records and
// writes the marks back into its flag map. Main thread only (the random
// pick advances the process-wide 30-bit random state).
#pragma once

#include <cstdint>
#include <vector>

#include "scene/actors/HighlightStyle.h"

namespace hlx {

// The countdown of one location's random ambient sound.
struct LocationSoundTimer {
  int32_t lastTick = 0;  // 0: never updated, the first elapsed time is 0
  int32_t countdown = 0;

  // Advances to gameTick; true when a sound is due (and none is playing).
  bool Step(int32_t gameTick, bool anyPlaying);
  // The next countdown: minimum plus a random value below the span.
  void Restart(int32_t delayMinimum, int32_t delayMaximum);
};

// The list index of a random ambient sound: 0 to count - 2 (one id: that id).
int32_t PickAmbientSound(int32_t count);

// Marks kept in an instance's second flag byte.
inline constexpr uint8_t kHighlightSteadyMark = 1;
inline constexpr uint8_t kHighlightPulseMark = 2;

struct BatchHighlightInstance {
  bool hasObject = false;
  bool definitionAllows = true;  // the definition exists and does not suppress highlights
  float distanceSq = 0.0f;       // from the advanced highlight state
  float weight = 0.0f;
  float phase = HighlightFade::kIdle;  // -2: steady phase, else a running flash
  uint8_t marks = 0;                   // out
};

struct BatchHighlightSettings {
  float farSq = 0.0f;
  float scale = 1.0f;
  float nearSq = 0.0f;
};

struct BatchHighlightResult {
  bool highlight = false;
  float strength = 0.0f;
  float colour[3] = {0, 0, 0};
  float intensity = 0.0f;
  bool pulse = false;
  float pulseColour[3] = {0, 0, 0};
  float pulseAlpha = 0.0f;
  float pulseStrength = 0.0f;
};

// The batch weighing's distances from the world's outline distances.
BatchHighlightSettings BatchHighlightSettingsOf(const HighlightDistances& distances);

// A location's highlight weight and phase, as its picking stamps left them
// (the touch tick), advanced one step at `tick` by `dt` seconds as an
// actor's fade is.
void StepLocationHighlight(int32_t touchTick, float& weight, float& phase, int32_t tick, float dt);

// Entry 5 of the style table gives mode, strength and colour.
BatchHighlightResult EvaluateBatchHighlight(const HighlightStyle& style, std::vector<BatchHighlightInstance>& instances,
                                            const BatchHighlightSettings& settings);

// What a single location's definition says about its highlight.
struct EntityHighlightFacts {
  bool hasDefinition = true;
  bool emptyOptions = false;     // the definition lists no options
  bool suppress = false;         // its suppress-highlight byte
  bool pinned = false;
  int32_t interactionType = 0;
  int32_t typeNineTarget = 0;
};

struct EntityHighlightChoice {
  bool cleared = false;  // no highlight: the state is not advanced
  int32_t entry = 0;     // the style table entry
  float factor = 1.0f;   // the steady factor
};

// The style entry and steady factor of a location, in its steady phase or
// during a flash.
EntityHighlightChoice ChooseEntityHighlight(const EntityHighlightFacts& facts, bool steadyPhase);

}  // namespace hlx
