// GpuBufferSet, PassState, TextureSet, PoseBuffer and ModelAnimationPlayer:
// the render-side members a mesh renderable carries.
//
// A GpuBufferSet is embedded in its renderable and holds one share of each
// pass state and program; the GPU buffers belong to the geometry the
// renderable draws (GeometryBuffers), so copies sharing the geometry share
// them. PassState and TextureSet objects are shared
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
#include "model/draw/DrawProgram.h"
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

// One bone's transform as a mesh reads it: the 3x3 linear part row by row,
// then the translation. A point p maps to p x M.
struct BoneMatrix {
  float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
};

// The pose of one mesh: a matrix per bone, four colour floats per colour
// label (three colour deltas and an alpha delta) and eight texture floats
// per texture label (u, v offset, u, v scale, rotation and three spare).
// The channel arrays always hold whole groups of their label size.
struct PoseBuffer {
  uint32_t bones = 0;
  uint32_t colourFloats = 0;
  uint32_t textureFloats = 0;
  std::vector<BoneMatrix> boneMatrices;
  std::vector<float> colour;
  std::vector<float> texture;

  // Keeps the contents when every count already suffices; otherwise all
  // three arrays are made anew with exactly the given counts, at defaults.
  void Reserve(uint32_t boneCount, uint32_t colourCount, uint32_t textureCount);
  // Identity bones, colour 0, texture groups (0, 0, 1, 1, 0, 0, 0, 0).
  void ResetToDefaults();
  void CopyFrom(const PoseBuffer& other);
  // Grows to n of every count keeping the old contents.
  void Grow(uint32_t n);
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
  uint8_t translucent = 0;  // the player fades the mesh: it draws as translucent
};

// The per-pass item of a drawable: the features it requests, the program key
// it was last resolved with and the resolved program (shared with the
// program cache).
struct PassSlot {
  uint64_t key[2] = {0, 0};
  MaterialClass materialClass = 0;
  std::shared_ptr<PassState> state;
  uint64_t requested[2] = {0, 0};
  std::shared_ptr<DrawProgram> program;

  // Asks the source again only when the key differs from the program's.
  void ResolveProgram(DrawProgramSource& source, int32_t variant, const VertexLayout* layout, int32_t argumentA,
                      int32_t argumentB);
  uint16_t ProgramId() const { return program ? program->programId : 0; }
  // Zeroes the item and drops its program.
  void Clear();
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

  // Drops the pass states and programs.
  void Reset();
  // Whether it holds a pass state or a program: what only the main thread
  // may let go of.
  bool HoldsGpuObjects() const;
};

}  // namespace hlx
