/*
 * Resets material state to its defaults and supplies the shared constants those defaults use.
 * Tokens are handed out as pointers into file-level arrays, so repeated calls give the same
 * addresses. A full reset releases the pass slots through the base row first, then overwrites the
 * remaining fields.
 */
#include "renderer/objects/RenderMaterialState.h"

namespace hlx {

namespace {

const RenderStateToken kRenderBlendTokenValues[3] = {{0}, {1}, {2}};
const RenderStateToken kRenderDepthTokenValues[6] = {{0}, {1}, {2}, {3}, {4}, {5}};

}  // namespace

const std::array<const RenderStateToken*, 3>& RenderBlendTokens() {
  static const std::array<const RenderStateToken*, 3> tokens = {
      &kRenderBlendTokenValues[0], &kRenderBlendTokenValues[1], &kRenderBlendTokenValues[2]};
  return tokens;
}

const std::array<const RenderStateToken*, 6>& RenderDepthTokens() {
  static const std::array<const RenderStateToken*, 6> tokens = {
      &kRenderDepthTokenValues[0], &kRenderDepthTokenValues[1], &kRenderDepthTokenValues[2],
      &kRenderDepthTokenValues[3], &kRenderDepthTokenValues[4], &kRenderDepthTokenValues[5]};
  return tokens;
}

const std::array<float, 9>& RenderIdentity3() {
  static const std::array<float, 9> identity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  return identity;
}

RenderBindingRow::~RenderBindingRow() { RenderBindingRow::Reset(); }

void RenderBindingRow::Reset() {
  // The test reads i before decrementing it, so the unsigned counter visits kRenderObjectPassIds -
  // 1 down to 0 and no wrapped value is used as an index.
  for (uint32_t i = kRenderObjectPassIds; i-- > 0;) slots[i].Release();
}

void RenderMaterialState::Reset() {
  // The qualifier is needed: a bare Reset() would call this method again without end.
  RenderBindingRow::Reset();
  value64 = 0;
  blendToken = RenderBlendTokens()[0];
  // Depth defaults to entry 1, unlike blend, which takes entry 0.
  depthToken = RenderDepthTokens()[1];
  flagByte = 0;
  ids[0] = ids[1] = -1;
  bindingArea.fill(0);
  firstTransform = RenderIdentity3();
  firstOffset[0] = firstOffset[1] = 0.0f;
  firstScale = 1.0f;
  secondTransform = RenderIdentity3();
  secondScale[0] = secondScale[1] = 1.0f;
  afterTransforms.fill(0);
  firstPair[0] = 1.0f;
  firstPair[1] = 0.0f;
  secondPair[0] = 0.0f;
  secondPair[1] = -1.0f;
  for (auto& t : textureBindings) t.reset();
  for (auto& t : textures) t.reset();
  remaining = 0;
}

}  // namespace hlx
