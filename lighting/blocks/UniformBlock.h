// UniformBlock, NullUniformBlock, SceneUniformBlock, BlockUniformBuffer and
// UniformBlockSet: the feature blocks that supply every scene draw with the
// uniforms, uniform buffers and textures of the shader features its variant
// uses.
//
// Each of the 99 feature ids has one block. Most features are compile
// switches only and hold a NullUniformBlock; about twenty hold a real block.
// The set keeps four feature masks: `supported` (ids with a real block,
// fixed at construction), `initialised` (ids whose Initialise has run),
// `enabled` (switched on; the source of every draw's feature key) and
// `active` (= enabled AND supported). A draw's feature key selects its shader
// variant; Apply visits the key's active ids in ascending order (ids 0-63,
// then 64-98) and lets each block append its bindings to the draw's state.
//
// Blocks that own a GL uniform buffer keep a CPU image laid out exactly like
// the buffer (std140) and upload it whole through a BlockUniformBuffer, which
// skips an upload whose bytes equal the last one. Without GL uniform buffers
// the buffer is client-only: the pipeline sets its members as plain uniforms
// of the draw's program (render/resources/UniformBuffer.h), and the shader
// texts declare the members as plain uniforms (the prelude's
// UNIFORM_BUFFER_BEGIN/END are empty then).
//
// Ownership: the set owns its 99 blocks; replacing a block destroys the old
// one. Blocks hold a non-owning pointer to their SceneBlockHost (the scene
// renderer), which outlives them.
//
// Threads: Enable, Disable, SetLevel, Apply and the device events run on the
// main thread. BindToProgram runs on the thread that links programs; its
// index lookup is guarded by the program's mutex when the program is shared.
#pragma once

#include <cstdint>
#include <memory>

#include "lighting/blocks/FeatureIds.h"
#include "render/resources/UniformBuffer.h"
#include "render/shaders/ProgramCache.h"

namespace hlx {

class GlobalRTManager;
class PipelineState;
class RenderContext;
class ShaderProgram;

// What the feature blocks need of the scene renderer that owns them.
class SceneBlockHost {
 public:
  virtual ~SceneBlockHost() = default;
  // The fixed texture unit of a scene texture key (0-10), acquired once for
  // the renderer's life; -1 when no unit is free.
  virtual int32_t AcquireTextureUnit(int32_t key) = 0;
  // Milliseconds of the monotonic clock taken at the start of the frame.
  virtual uint64_t FrameTime() const = 0;
  // The renderer's pool of named render targets.
  virtual GlobalRTManager& RenderTargets() = 0;
};

// A uniform-block name with its 32-bit FNV-1a hash, built once per name.
struct BlockNameRecord {
  const char* name = nullptr;
  uint32_t hash = 0;
};
uint32_t BlockNameHash(const char* name);

class UniformBlock : public EffectBlockBinder {
 public:
  ~UniformBlock() override = default;
  // One-time set-up on the first Enable of the feature.
  virtual bool Initialise() { return CreateDeviceObjects(); }
  virtual bool IsSupported() const { return true; }
  // Contributes the block to one draw.
  virtual void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant) {}
  // Binds the block's named uniform blocks of a newly linked program.
  void BindToProgram(ShaderProgram& program) const override {}
  virtual bool CreateDeviceObjects() { return true; }
  virtual void ReleaseDeviceObjects() {}
};

class NullUniformBlock final : public UniformBlock {};

class SceneUniformBlock : public UniformBlock {
 public:
  explicit SceneUniformBlock(SceneBlockHost* owner) : host(owner) {}
  // Sets the block up for a quality level; -1 releases what a level made.
  virtual void Configure(int32_t newLevel) {}
  // Re-applies the remembered level.
  bool CreateDeviceObjects() override {
    Configure(level);
    return true;
  }
  // Releases what the level made; the remembered level stays.
  void ReleaseDeviceObjects() override { Configure(-1); }

  int32_t level = -1;
  SceneBlockHost* host = nullptr;
};

// A GL uniform buffer of a block with the copy of its last upload.
struct BlockUniformBuffer {
  BlockUniformBuffer(uint32_t point, uint32_t bytes, const UniformMember* memberTable, uint32_t memberCount)
      : bindingPoint(point), size(bytes), members(memberTable), count(memberCount) {}
  ~BlockUniformBuffer() { Release(); }
  BlockUniformBuffer(const BlockUniformBuffer&) = delete;
  BlockUniformBuffer& operator=(const BlockUniformBuffer&) = delete;

  // Makes the buffer with a copy of 0xDD bytes, so the first upload always
  // differs. True when it exists (client-only without GL uniform buffers).
  bool Create();
  // Uploads `size` bytes of `image` unless they equal the last upload.
  void Upload(const void* image);
  void Release();
  // A GL buffer, or the client-only form.
  bool Exists() const { return buffer.name != 0 || buffer.clientOnly; }
  // Appends (binding point, buffer) to the draw's first and/or second
  // uniform-buffer binding list.
  void AppendTo(PipelineState& state, bool first, bool second) const;

  UniformBuffer buffer;
  uint32_t bindingPoint;
  uint32_t size;
  const UniformMember* members;
  uint32_t count;
};

// Whether the render device has GL uniform buffers.
bool DeviceHasUniformBuffers();

class UniformBlockSet {
 public:
  // Every id holds a NullUniformBlock; all masks clear. The scene
  // renderer's set is filled by BuildSceneFeatureBlocks.
  UniformBlockSet();
  ~UniformBlockSet();
  UniformBlockSet(const UniformBlockSet&) = delete;
  UniformBlockSet& operator=(const UniformBlockSet&) = delete;

  void Enable(int32_t id);
  void Disable(int32_t id);
  void SetEnabled(int32_t id, bool on) { on ? Enable(id) : Disable(id); }
  // Hands a level to an initialised scene block whose level differs.
  void SetLevel(int32_t id, int32_t level);
  void Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant, uint64_t maskLow,
             uint64_t maskHigh);
  // Device lost / restored: the initialised blocks, ascending.
  void ReleaseDeviceObjects();
  void CreateDeviceObjects();

  // Stores `block` at `id` (destroying the previous one); `real` sets the
  // id's supported bit.
  void Place(int32_t id, std::unique_ptr<UniformBlock> block, bool real);
  void PlaceNull(int32_t id) { Place(id, std::make_unique<NullUniformBlock>(), false); }
  UniformBlock* Block(int32_t id) const { return id >= 0 && id < kIds ? blocks_[id].get() : nullptr; }
  template <class T>
  T* BlockAs(int32_t id) const {
    return dynamic_cast<T*>(Block(id));
  }
  // The binders the program cache calls after linking a variant.
  const EffectBlockTable& BinderTable() const { return binders_; }

  FeatureKey enabled;
  FeatureKey supported;
  FeatureKey active;
  FeatureKey initialised;

 private:
  static constexpr int32_t kIds = EffectMask::kNamedBits;
  void Recompute();
  std::unique_ptr<UniformBlock> blocks_[kIds];
  EffectBlockTable binders_;
};

}  // namespace hlx
