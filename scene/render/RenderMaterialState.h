// RenderMaterialState: the material part of a scene render object, in the
// state a new object starts from, and its base RenderBindingRow, the row of
// binding entries the renderer fills.
//
// The state tokens are program-wide constants compared by identity: three
// blend tokens (values 0-2) and six depth tokens (values 0-5); a new state
// holds the first blend token and the second depth token. The two 3 x 3
// transforms start as the shared identity.
//
// Ownership: the binding row owns its entries and releases them from the
// last to the first; the texture references are shared. Threads: one
// object is touched by one thread at a time (the renderer's).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

struct RenderStateToken {
  int32_t value;
};

// The program-wide tokens.
const std::array<const RenderStateToken*, 3>& RenderBlendTokens();
const std::array<const RenderStateToken*, 6>& RenderDepthTokens();
// The shared 3 x 3 identity, rows (1, 0, 0), (0, 1, 0), (0, 0, 1).
const std::array<float, 9>& RenderIdentity3();

// One bound resource of a material.
struct RenderBinding {
  int32_t slot = 0;
  std::shared_ptr<void> resource;
};

class RenderBindingRow {
 public:
  virtual ~RenderBindingRow();
  // What the base adds to a reset: nothing; the state classes extend it.
  virtual void Reset() {}
  // Called by the renderer after a state changed.
  virtual void Changed() {}

  std::vector<std::unique_ptr<RenderBinding>> bindings;
  std::vector<int32_t> releaseOrder;  // slots in the order the destructor released them (kept for inspection)
};

class RenderMaterialState : public RenderBindingRow {
 public:
  RenderMaterialState() = default;
  ~RenderMaterialState() override = default;
  // Back to the values of a new state; the bindings are released.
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
