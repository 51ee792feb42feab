// PointLightFade, LightAnimationDefinition, LightDefinitionSource and
// StepPointLight: the per-tick animation of a point light node: its colour
// and intensity fade toward their targets over tick ranges, the light's wave
// parameters taken once from its light definition, and the output colour
// (current colour x intensity x wave) that the lighting side reads.
//
// The fade state is part of the light node (PointLightNode::fade); the
// definition source belongs to the definitions side and outlives the step.
// A step whose tick is not above the node's last step changes nothing, so
// the scene tick may reach a light shared by several squares more than once.
// Main thread only; the freeze flag is a plain process-wide byte written by
// the scene tick and read here on the same thread.
#pragma once

#include <cstdint>

namespace hlx {

struct PointLightNode;

struct PointLightFade {
  uint32_t currentColour = 0xFF000000u;  // ARGB
  uint32_t targetColour = 0xFF000000u;
  uint32_t startColour = 0xFF000000u;
  uint32_t colourEndTick = 0;
  uint32_t colourLastTick = 0;
  uint32_t colourStartTick = 0;
  float currentIntensity = 2048.0f;
  float targetIntensity = 2048.0f;
  float startIntensity = 2048.0f;
  uint32_t intensityEndTick = 0;
  uint32_t intensityLastTick = 0;
  uint32_t intensityStartTick = 0;
  uint32_t lastUpdateTick = 0;
  uint32_t outputColour = 0;  // ARGB
};

struct LightAnimationDefinition {
  int32_t waveform = 0;
  int32_t base = 0;
  int32_t amplitude = 0;
  int32_t speed = 0;
};

class LightDefinitionSource {
 public:
  virtual ~LightDefinitionSource() = default;
  // False while the definitions cannot be asked yet.
  virtual bool Ready() = 0;
  // The definition of `id`, or null when there is none.
  virtual const LightAnimationDefinition* Find(int32_t id) = 0;
};

// While set, the lights' wave stands still (the scene tick sets it every tick).
uint8_t& LightAnimationFrozen();

// The wave value 0..2048 of a waveform at phase 0..2047.
int32_t LightWaveValue(int32_t waveform, uint32_t phase);

// One tick of the node's light animation (nothing when tick is not above the
// last step). `definitions` may be null: the light keeps its own parameters.
void StepPointLight(PointLightNode& node, uint32_t tick, LightDefinitionSource* definitions);

// Starts a colour fade from the current colour to `target` over [startTick, endTick].
void FadePointLightColour(PointLightNode& node, uint32_t target, uint32_t startTick, uint32_t endTick);
// Starts an intensity fade from the current intensity to `target` over [startTick, endTick].
void FadePointLightIntensity(PointLightNode& node, float target, uint32_t startTick, uint32_t endTick);

}  // namespace hlx
