// The point lights' per-tick animation: colour and intensity fades, the
// one-time take-over of a light definition's wave, the wave shapes and the
// output colour.
#include <gtest/gtest.h>

#include <unordered_map>

#include "world/update/PointLightAnimation.h"
#include "world/update/PointLightLists.h"

namespace hlx {
namespace {

class TableLightDefinitions : public LightDefinitionSource {
 public:
  bool Ready() override { return ready; }
  const LightAnimationDefinition* Find(int32_t id) override {
    auto it = table.find(id);
    return it == table.end() ? nullptr : &it->second;
  }
  bool ready = true;
  std::unordered_map<int32_t, LightAnimationDefinition> table;
};

PointLightNode MakeLightNode(int32_t base, int32_t amplitude, int32_t colour = 0x000000) {
  SharedRef<PointLight> light = MakePointLight();
  light->base = base;
  light->amplitude = amplitude;
  light->colour = colour;
  return PointLightNode(light);
}

TEST(PointLightAnimation, ColourFadeTruncatesAndHoldsTarget) {
  PointLightNode node = MakeLightNode(2048, 0);
  FadePointLightColour(node, 0xFF0000FFu, 100, 200);
  StepPointLight(node, 150, nullptr);
  EXPECT_EQ(node.fade.currentColour, 0xFF00007Fu);  // 127.5 truncated
  EXPECT_EQ(node.changeTick, 150);
  EXPECT_EQ(node.changeSeen, 0);
  // The light lists see the change; it is over at the next tick.
  node.changeSeen = 1;
  StepPointLight(node, 250, nullptr);
  EXPECT_EQ(node.fade.currentColour, 0xFF0000FFu);
  EXPECT_EQ(node.changeTick, 250);  // the last fade step stamped it again
  node.changeSeen = 1;
  StepPointLight(node, 251, nullptr);
  EXPECT_EQ(node.changeTick, 0);
  EXPECT_EQ(node.changeSeen, 0);
}

TEST(PointLightAnimation, SecondCallInTheSameTickChangesNothing) {
  PointLightNode node = MakeLightNode(2048, 0, 0x102030);
  FadePointLightIntensity(node, 0.0f, 10, 20);
  StepPointLight(node, 15, nullptr);
  const float intensity = node.fade.currentIntensity;
  EXPECT_FLOAT_EQ(intensity, 1024.0f);
  node.fade.targetIntensity = 4096.0f;
  StepPointLight(node, 15, nullptr);
  EXPECT_FLOAT_EQ(node.fade.currentIntensity, intensity);
  EXPECT_EQ(node.fade.lastUpdateTick, 15u);
}

TEST(PointLightAnimation, OutputFactorWithoutDefinition) {
  PointLightNode node = MakeLightNode(1000, 500, 0x804020);
  StepPointLight(node, 1, nullptr);
  EXPECT_FLOAT_EQ(node.outputFactor, 1500.0f);  // (base + amplitude) x 2048 / 2048
  EXPECT_EQ(node.fade.outputColour, 0xFFFFFFFFu);  // every channel saturates

  PointLightNode dim = MakeLightNode(0, 1, 0x808080);
  FadePointLightIntensity(dim, 1024.0f, 0, 0);
  StepPointLight(dim, 1, nullptr);
  EXPECT_FLOAT_EQ(dim.outputFactor, 0.5f);
  EXPECT_EQ(dim.fade.outputColour, 0xFF404040u);
}

TEST(PointLightAnimation, NegativeOutputKeepsLowBits) {
  PointLightNode node = MakeLightNode(-1, 0, 0x010203);
  StepPointLight(node, 1, nullptr);
  EXPECT_EQ(node.fade.outputColour & 0xFFu, static_cast<uint32_t>(-3) & 0xFFu);
  EXPECT_EQ((node.fade.outputColour >> 16) & 0xFFu, static_cast<uint32_t>(-1) & 0xFFu);
}

TEST(PointLightAnimation, WaveShapes) {
  struct Case {
    int32_t waveform;
    uint32_t phase;
    int32_t wave;
  } cases[] = {{5, 1024, 2048}, {5, 2047, 2}, {5, 10, 20}, {4, 1023, 0}, {4, 1024, 2048}, {2, 700, 700},
               {1, 0, 1024},    {1, 512, 2048}, {1, 1536, 0}, {9, 5, 2048}, {3, 0, 939}};
  for (const Case& c : cases) {
    EXPECT_EQ(LightWaveValue(c.waveform, c.phase), c.wave) << c.waveform << " " << c.phase;
  }
}

TEST(PointLightAnimation, DefinitionIsTakenOnce) {
  TableLightDefinitions definitions;
  definitions.table[7] = LightAnimationDefinition{5, 100, 2048, 50};
  PointLightNode node = MakeLightNode(0, 0, 0x000001);
  node.light->definitionId = 7;
  node.light->phaseOffset = 1000;
  definitions.ready = false;
  StepPointLight(node, 1, &definitions);
  EXPECT_EQ(node.light->definitionId, 7);  // not ready: waits
  definitions.ready = true;
  // Phase (1000 + 24 x 50 / 50) & 0x7ff = 1024: triangle 2048.
  StepPointLight(node, 24, &definitions);
  EXPECT_EQ(node.light->definitionId, -1);
  EXPECT_EQ(node.light->waveform, 5);
  EXPECT_FLOAT_EQ(node.outputFactor, 100.0f + 2048.0f);
  // Later steps keep the parameters with a still wave.
  StepPointLight(node, 25, &definitions);
  EXPECT_FLOAT_EQ(node.outputFactor, 2148.0f);

  // Frozen: the definition is still taken, the wave stays at 2048.
  PointLightNode frozen = MakeLightNode(0, 0);
  frozen.light->definitionId = 7;
  frozen.light->phaseOffset = 10;  // unfrozen: phase 60, a wave of 120
  LightAnimationFrozen() = 1;
  StepPointLight(frozen, 50, &definitions);
  LightAnimationFrozen() = 0;
  EXPECT_FLOAT_EQ(frozen.outputFactor, 2148.0f);
}

}  // namespace
}  // namespace hlx
