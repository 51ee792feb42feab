// RenderMaterialState: the material part of a scene render object, in the
// state a new object starts from, and its base RenderBindingRow, the row of
// binding entries the renderer fills: one material slot per pass id (the
// defines the object's draws of that pass ask for, and the program variant
// they select).
//
// The state tokens are program-wide constants compared by identity: three
// blend tokens (values 0-2) and six depth tokens (values 0-5); a new state
// holds the first blend token and the second depth token. The two 3 x 3
// transforms start as the shared identity.
//
// Ownership: every scene render object owns one; the row releases its
// slots' programs from the last pass id to the first; the texture
// references are shared. Threads: one object is touched by one thread at a
// time (the renderer's frame-recording thread).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "renderer/objects/MaterialSlot.h"

namespace hlx {

// Pass ids 0-8: the material slots of a render object.
inline constexpr uint32_t kRenderObjectPassIds = 9;

struct RenderStateToken {
  int32_t value;
};

// The program-wide tokens.
const std::array<const RenderStateToken*, 3>& RenderBlendTokens();
const std::array<const RenderStateToken*, 6>& RenderDepthTokens();
// The shared 3 x 3 identity, rows (1, 0, 0), (0, 1, 0), (0, 0, 1).
const std::array<float, 9>& RenderIdentity3();

class RenderBindingRow {
 public:
  RenderBindingRow() = default;
  virtual ~RenderBindingRow();
  RenderBindingRow(const RenderBindingRow&) = delete;
  RenderBindingRow& operator=(const RenderBindingRow&) = delete;
  // Releases the slots' programs, the last pass id first. What each pass
  // asks for stays: the object files the same passes again.
  virtual void Reset();

  MaterialSlot slots[kRenderObjectPassIds];
};

class RenderMaterialState final : public RenderBindingRow {
 public:
  RenderMaterialState() = default;
  ~RenderMaterialState() override = default;
  // Back to the values of a new state; the slots' programs are released.
  void Reset() override;

  uint64_t value64 = 0;
  const RenderStateToken* blendToken = RenderBlendTokens()[0];
  const RenderStateToken* depthToken = RenderDepthTokens()[1];
  uint8_t flagByte = 0;
  int32_t ids[2] = {-1, -1};
  std::array<uint32_t, 8> bindingArea{};
  std::array<float, 9> firstTransform = RenderIdentity3();
  float firstOffset[2] = {0.0f, 0.0f};
  float firstScale = 1.0f;
  std::array<float, 9> secondTransform = RenderIdentity3();
  float secondScale[2] = {1.0f, 1.0f};
  std::array<uint32_t, 4> afterTransforms{};
  float firstPair[2] = {1.0f, 0.0f};
  float secondPair[2] = {0.0f, -1.0f};
  std::array<std::shared_ptr<void>, 4> textureBindings;
  std::array<std::shared_ptr<void>, 4> textures;
  uint32_t remaining = 0;
};

}  // namespace hlx
