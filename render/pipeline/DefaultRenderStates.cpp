#include "render/pipeline/DefaultRenderStates.h"

#include <GL/glew.h>

namespace hlx {
namespace {

DefaultRenderStates Build() {
  DefaultRenderStates s;
  struct DepthRow {
    bool test, clip, write;
    uint32_t func;
  };
  const DepthRow depthRows[DefaultRenderStates::kDepthStencilPresets] = {
      {true, true, true, GL_LESS},   {true, false, true, GL_LESS},  {true, true, true, GL_GREATER},
      {true, true, true, GL_ALWAYS}, {true, true, false, GL_LESS},  {false, true, true, GL_LESS},
      {false, true, false, GL_LESS}, {true, true, false, GL_LEQUAL},
  };
  for (uint32_t i = 0; i < DefaultRenderStates::kDepthStencilPresets; ++i) {
    s.depthStencil[i].depthTest = depthRows[i].test;
    s.depthStencil[i].depthClip = depthRows[i].clip;
    s.depthStencil[i].depthWrite = depthRows[i].write;
    s.depthStencil[i].depthFunc = depthRows[i].func;
  }
  s.raster[1].polygonMode = GL_LINE;
  s.raster[2].cullFace = GL_BACK;
  s.raster[3].cullFace = 0;
  s.raster[4].cullFace = 0;
  s.raster[4].offsetFactor = -0.5f;
  s.raster[4].offsetUnits = -2.5f;
  struct BlendRow {
    bool coverage, enable;
    uint32_t srcColour, dstColour, srcAlpha, dstAlpha;
    uint8_t mask;
  };
  const BlendRow blendRows[DefaultRenderStates::kBlendPresets] = {
      {false, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 15},
      {true, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 15},
      {false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 15},
      {true, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 15},
      {false, true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, 15},
      {false, true, GL_DST_COLOR, GL_ZERO, GL_DST_ALPHA, GL_ZERO, 1},
      {false, true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO, 1},
      {false, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 0},
      {false, false, GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, 7},
      {false, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, 1},
      {false, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, 2},
      {false, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, 4},
      {false, false, GL_ONE, GL_ONE, GL_ONE, GL_ONE, 8},
  };
  for (uint32_t i = 0; i < DefaultRenderStates::kBlendPresets; ++i) {
    BlendState& b = s.blend[i];
    b.alphaToCoverage = blendRows[i].coverage;
    b.blendEnable = blendRows[i].enable;
    b.sourceColour = blendRows[i].srcColour;
    b.destinationColour = blendRows[i].dstColour;
    b.sourceAlpha = blendRows[i].srcAlpha;
    b.destinationAlpha = blendRows[i].dstAlpha;
    b.writeMask = blendRows[i].mask;
  }
  return s;
}

}  // namespace

const DefaultRenderStates& DefaultRenderStates::Get() {
  static const DefaultRenderStates table = Build();
  return table;
}

}  // namespace hlx
