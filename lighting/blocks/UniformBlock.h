// UniformBlock, NullUniformBlock, SceneUniformBlock and BlockUniformBuffer:
// the feature blocks that supply every scene draw with the uniforms, uniform
// buffers and textures of the shader features its variant uses.
//
// Each of the 99 effect defines has one block, held by the EffectDefineSet
// (EffectDefineSet.h), which decides when a block is set up, which blocks a
// draw applies and which hear of device loss and restore. Most features are
// compile switches only and hold a NullUniformBlock; about twenty hold a
// real block.
//
// Blocks that own a GL uniform buffer keep a CPU image laid out exactly like
// the buffer (std140) and upload it whole through a BlockUniformBuffer, which
// skips an upload whose bytes equal the last one. Without GL uniform buffers
// the buffer is client-only: the pipeline sets its members as plain uniforms
// of the draw's program (render/resources/UniformBuffer.h), and the shader
// texts declare the members as plain uniforms (the prelude's
// UNIFORM_BUFFER_BEGIN/END are empty then).
//
// Ownership: blocks hold a non-owning pointer to their SceneBlockHost (the
// scene renderer), which outlives them.
//
// Threads: set-up, Apply and the device events run on the main thread.
// BindToProgram runs on the thread that links programs; its index lookup is
// guarded by the program's mutex when the program is shared.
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
  // One-time set-up when the define is first switched on; false keeps the
  // define off.
  virtual bool Initialise() { return CreateDeviceObjects(); }
  // Whether the feature can exist on this device; false changes nothing and
  // is asked again on the next switch-on.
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

}  // namespace hlx
