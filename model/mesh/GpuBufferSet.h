// GpuBufferSet, PassState, TextureSet, PoseBuffer and ModelAnimationPlayer:
// the render-side members a mesh renderable carries.
//
// A GpuBufferSet is embedded in its renderable and owns the GPU buffers made
// from the mesh (released through the render context's deferred deletes) and
// one share of each pass state. PassState and TextureSet objects are shared
// with the scene renderer, which fills them; the model code only reads their
// ready marks and the texture ids they wait for. ModelAnimationPlayer is the
// narrow face of the animation player that the meshes point to; the player
// belongs to its owner and outlives the meshes. One thread builds a mesh; GL
// buffers are created and released on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/build/MaterialTable.h"
#include "model/mesh/DrawRecord.h"
#include "render/resources/GpuBuffer.h"

namespace hlx {

struct PassState {
  uint8_t ready = 0;
};

// Asks whether a texture id is loaded; the texture manager above implements it.
class TextureLoadQuery {
 public:
  virtual ~TextureLoadQuery() = default;
  virtual bool TextureLoaded(int32_t textureId) = 0;
};

struct TextureSet {
  uint8_t ready = 0;
  TextureLoadQuery* textureManager = nullptr;  // may be null
  std::vector<MeshTextureBinding> bindings;
};

// Grows the float storage a mesh's sampled pose is written into.
struct PoseBuffer {
  uint32_t bones = 0;
  uint32_t colourFloats = 0;
  uint32_t textureFloats = 0;
  std::vector<float> storage;

  // Only grows: 16 floats per bone plus the colour and texture floats.
  void Reserve(uint32_t boneCount, uint32_t colourCount, uint32_t textureCount);
};

// One bone's reference position and the number of vertices that gave it.
struct BoneCentre {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int32_t weight = 0;
};

class ModelAnimationPlayer {
 public:
  virtual ~ModelAnimationPlayer() = default;
  // Asks for the pose of `tick`; stores it as the requested tick.
  virtual void Update(int32_t tick, const BoneCentre* centres, uint64_t count, const float* matrix) = 0;

  uint8_t active = 0;
  uint8_t state = 2;
  int32_t requestedTick = 2147483647;
  uint8_t ready = 0;
};

struct PassSlot {
  uint64_t key[2] = {0, 0};
  MaterialClass materialClass = 0;
  std::shared_ptr<PassState> state;
};

struct GpuBufferSet {
  static constexpr uint32_t kPassSlots = 9;

  uint64_t meshFlags = 128;
  MaterialClass materialClass = 0;
  const void* parameters = nullptr;
  uint32_t parameter = 0;
  uint8_t alphaReference = 0;
  uint32_t stateValue = 0;
  uint64_t stateKey[2] = {0, 0};  // billboards: the state key; meshes: the main key
  uint32_t passCount = 0;
  uint32_t passMask = 0;
  PassSlot slots[kPassSlots];
  // GPU buffers: one index buffer per kept detail level, the two vertex streams.
  IndexBuffer indexBuffers[5];
  uint32_t indexBufferCount = 0;
  VertexBuffer positionBuffer;
  VertexBuffer attributeBuffer;

  // Releases every GPU buffer and drops the pass states.
  void Reset();
};

}  // namespace hlx
