// UniformBuffer: the bytes of one uniform block (a named group of shader
// uniforms that many programs share) and the GL uniform buffer behind them.
//
// Where the device has uniform buffers the block lives in a GL buffer of
// target GL_UNIFORM_BUFFER, bound to a binding point by the pipeline state.
// Without them the shader texts declare the block's members as plain
// uniforms, and the buffer is client-only: it keeps the block's bytes and,
// whenever a draw binds it, sets each member of its member table as a
// uniform value of the bound program (the program's value cache skips the
// members that did not change). Both paths are chosen once, at Create.
//
// Ownership: a plain record embedded in its owner (a uniform block); the
// member table is a constant of the owner and must outlive the record. The
// GL name is deleted only by a recorded command (Release). A buffer may keep
// a client copy of its bytes so that UpdateIfChanged skips equal writes; a
// client-only buffer always keeps it.
//
// Bounds: Create refuses size 0 and a block larger than the device's
// maximum uniform block size. UpdateIfChanged ignores a write longer than
// the buffer (GL would refuse it and the copy could not hold it). Members
// that reach past the bytes are not set.
//
// Threads: Create and the member upload run on the thread that owns the GL
// context; UpdateIfChanged and Release run on the main thread (GL work, and
// the client-only bytes that draws read, are handed over by recorded
// commands when a deferred context's recording thread calls them, so the
// record must outlive the frames that name it, like every buffer record).
#pragma once

#include <cstdint>
#include <vector>

#include "render/resources/GpuBuffer.h"

namespace hlx {

class ShaderProgram;
struct ShaderInputName;

inline constexpr uint32_t kGlUniformBuffer = 0x8A11;

// One member of a block, placed by the std140 rules: `input` names it and
// gives its type (format 0 float, 1 vec2, 2 vec3, 3 vec4, 29 mat4); array
// elements follow each other every 16 bytes (64 for mat4).
struct UniformMember {
  const ShaderInputName* input = nullptr;
  uint32_t offset = 0;
  uint32_t count = 1;
};

struct UniformBuffer : GlBuffer {
  std::vector<uint8_t> copy;          // bytes as last written (empty: no copy kept)
  std::vector<uint8_t> uniformBytes;  // client-only: what draws set (GL-owning thread)
  const UniformMember* members = nullptr;
  uint32_t memberCount = 0;
  bool clientOnly = false;  // no GL uniform buffers on this device

  // Makes the buffer of `size` bytes from `data` (null: zeros). True when a
  // GL buffer was made, or, without uniform buffers, the client-only form.
  static bool Create(UniformBuffer& buffer, uint32_t size, const void* data, bool keepCopy,
                     const UniformMember* members, uint32_t memberCount);
  // Writes `length` bytes from offset 0 unless they equal the kept copy.
  static void UpdateIfChanged(UniformBuffer& buffer, uint32_t length, const void* data);
  // Recorded deletion of the GL buffer; sizes and mapped flag 0; the copies freed.
  static void Release(UniformBuffer& buffer);
  // Client-only buffers: sets every member as a uniform of `program` (which
  // is the bound program of the calling GL context).
  static void ApplyAsUniforms(const UniformBuffer& buffer, ShaderProgram& program);

  // A draw may bind it: it has a GL name, or it is client-only with bytes.
  bool Usable() const { return name != 0 || (clientOnly && !uniformBytes.empty()); }
};

}  // namespace hlx
