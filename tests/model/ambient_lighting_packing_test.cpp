// Ambient lighting packing into seven vec4 and the highlight reset of a model.
#include <gtest/gtest.h>

#include <algorithm>

#include "model/RenderModel.h"

namespace hlx {
namespace {

TEST(AmbientLightingPacking, DefaultTableGivesTheShaderConstants) {
  AmbientLighting block;
  AmbientLighting::Init(block);
  const float expected[7][4] = {{-0.030482f, 0.145006f, 0.006313f, 0.367451f},
                                {-0.047050f, 0.226166f, 0.002473f, 0.538956f},
                                {-0.019612f, 0.381174f, 0.017024f, 0.704479f},
                                {-0.008779f, 0.003909f, 0.023336f, -0.010253f},
                                {-0.013826f, -0.003845f, 0.046234f, -0.006764f},
                                {0.018802f, -0.013616f, 0.057811f, 0.003808f},
                                {0.038139f, 0.071135f, 0.080668f, 1.0f}};
  for (int v = 0; v < 7; ++v) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(block.vectors[v][c], expected[v][c], 6e-7) << v << "," << c;
  }
}

TEST(AmbientLightingPacking, ZerosAndSingleCoefficientChanges) {
  ShCoefficients zero;
  AmbientLighting block;
  PackAmbientLighting(zero, zero, zero, block);
  for (int i = 0; i < 27; ++i) EXPECT_EQ((&block.vectors[0][0])[i], 0.0f) << i;
  EXPECT_EQ(block.vectors[6][3], 1.0f);

  // Each coefficient lands in exactly one place (c0 and c6 also share the w
  // of the linear vector); the table is (channel, coefficient, vec, component, factor).
  struct Case {
    int channel, coefficient, vec, component;
    float factor;
  };
  const Case cases[] = {{0, 3, 0, 0, -0.3257139f}, {0, 1, 0, 1, -0.3257139f}, {1, 2, 1, 2, 0.3257139f},
                        {2, 0, 2, 3, 0.2820765f},  {1, 4, 4, 0, 0.27311942f}, {2, 5, 5, 1, -0.27311942f},
                        {0, 7, 3, 3, -0.27311942f}, {1, 8, 6, 1, 0.13655971f}, {2, 8, 6, 2, 0.13655971f}};
  for (const Case& c : cases) {
    ShCoefficients channels[3];
    channels[c.channel].c[c.coefficient] = 2.0f;
    PackAmbientLighting(channels[0], channels[1], channels[2], block);
    for (int v = 0; v < 7; ++v) {
      for (int k = 0; k < 4; ++k) {
        const float want = (v == c.vec && k == c.component) ? c.factor * 2.0f : (v == 6 && k == 3 ? 1.0f : 0.0f);
        EXPECT_EQ(block.vectors[v][k], want) << c.channel << "/" << c.coefficient << " at " << v << "," << k;
      }
    }
  }
  ShCoefficients red;
  red.c[6] = 1.0f;  // the 3z^2-1 term feeds both the linear w and the quadratic z
  PackAmbientLighting(red, zero, zero, block);
  EXPECT_EQ(block.vectors[0][3], -0.07884278f);
  EXPECT_EQ(block.vectors[3][2], 0.23652834f);
}

TEST(ModelHighlight, ClearHighlightZeroesColourStrengthAndMode) {
  RenderModel model;
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.83f};
  std::copy(std::begin(colour), std::end(colour), model.highlightColour);
  model.highlightMode = 2.0f;
  model.drawScalar = 4.0f;
  model.ClearHighlight();
  for (float v : model.highlightColour) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(model.highlightMode, 0.0f);
  EXPECT_EQ(model.drawScalar, 4.0f);  // nothing else changes
}

}  // namespace
}  // namespace hlx
