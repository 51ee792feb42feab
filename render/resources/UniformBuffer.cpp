/*
 * Keeps one block of uniform bytes on whichever of two routes the device allows: a GL buffer, or
 * plain uniforms set on a program at draw time. Create picks the route, and later updates and
 * releases branch on the flag it stored. The plain route has two byte lists, one for comparing new
 * data and one that draws read; the second is replaced directly or by a recorded command,
 * depending on the calling thread.
 */
#include "render/resources/UniformBuffer.h"

#include <GL/glew.h>

#include <cstring>
#include <memory>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderInputNames.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {
namespace {

RenderContext* Main() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->MainContext() : nullptr;
}

// Whether the render-side bytes of a client-only buffer must be changed by
// a command (a thread other than the GL-owning one is calling).
bool Recorded() {
  RenderContext* main = Main();
  return main != nullptr && !main->OnOwningThread();
}

// Hands new render-side bytes of a client-only buffer over (an empty list
// releases them).
void SetUniformBytes(UniformBuffer& buffer, std::vector<uint8_t> bytes) {
  if (!Recorded()) {
    buffer.uniformBytes = std::move(bytes);
    return;
  }
  // The shared holder lets the command own the bytes after this call returns. The target is a bare
  // pointer, so its record must still exist when the command runs; the write is skipped if the
  // context does not count it as in use.
  auto owned = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  UniformBuffer* target = &buffer;
  Main()->Submit([target, owned](RenderContext& context) {
    if (!context.IsInUse(target)) return;
    target->uniformBytes = std::move(*owned);
  });
}

constexpr uint32_t kFloat = 0;
constexpr uint32_t kVec2 = 1;
constexpr uint32_t kVec3 = 2;
constexpr uint32_t kVec4 = 3;
constexpr uint32_t kMat4 = 29;

}  // namespace

bool UniformBuffer::Create(UniformBuffer& buffer, uint32_t size, const void* data, bool keepCopy,
                           const UniformMember* members, uint32_t memberCount) {
  // The old buffer goes first, while its clientOnly flag still tells Release whether there are
  // draw-side bytes to free.
  Release(buffer);
  buffer.members = members;
  buffer.memberCount = members != nullptr ? memberCount : 0;
  buffer.clientOnly = false;
  if (size == 0) return false;
  std::vector<uint8_t> bytes(size, 0);
  if (data != nullptr) std::memcpy(bytes.data(), data, size);
  RenderDevice* device = RenderDevice::Get();
  const GpuCapabilities* caps = device != nullptr ? &device->capabilities : nullptr;
  if (caps == nullptr || !caps->hasUniformBuffers) {
    // The shader texts declare the members as plain uniforms: the bytes stay
    // here and draws set them on their programs.
    buffer.clientOnly = true;
    buffer.size = buffer.capacity = size;
    // Copied before the move below empties the list, and kept whatever keepCopy says, since
    // UpdateIfChanged sends this copy on to the draws.
    buffer.copy = bytes;
    SetUniformBytes(buffer, std::move(bytes));
    return true;
  }
  if (caps->maxUniformBlockSize > 0 && size > static_cast<uint32_t>(caps->maxUniformBlockSize)) return false;
  // Zeros rather than undefined storage when no data is given, so a kept
  // copy of zeros tells the truth about the GL buffer.
  if (!GlBuffer::Create(buffer, kGlUniformBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, size, kDynamic, bytes.data())) {
    return false;
  }
  if (keepCopy) buffer.copy = std::move(bytes);
  return true;
}

void UniformBuffer::UpdateIfChanged(UniformBuffer& buffer, uint32_t length, const void* data) {
  if (length == 0 || data == nullptr || length > buffer.capacity) return;
  if (buffer.name == 0 && !buffer.clientOnly) return;
  // Only the first length bytes are compared and replaced: a 16-byte write into a 64-byte copy
  // leaves bytes 16 to 63 as they were.
  if (!buffer.copy.empty()) {
    if (std::memcmp(buffer.copy.data(), data, length) == 0) return;
    std::memcpy(buffer.copy.data(), data, length);
  }
  if (buffer.clientOnly) {
    // Sends the full copy, not just length bytes, because the hand-over replaces the whole list
    // and a short one would lose the tail.
    SetUniformBytes(buffer, buffer.copy);
    return;
  }
  GlBuffer::Update(buffer, kGlUniformBuffer, GL_DYNAMIC_DRAW, 0, length, data, 2);
}

void UniformBuffer::Release(UniformBuffer& buffer) {
  GlBuffer::Release(buffer, kGlUniformBuffer);
  buffer.size = 0;
  buffer.capacity = 0;
  buffer.mapped = false;
  std::vector<uint8_t>().swap(buffer.copy);
  // Must run before the flag is cleared, or the bytes that draws read would stay behind.
  if (buffer.clientOnly) SetUniformBytes(buffer, {});
  buffer.clientOnly = false;
}

void UniformBuffer::ApplyAsUniforms(const UniformBuffer& buffer, ShaderProgram& program) {
  const std::vector<uint8_t>& bytes = buffer.uniformBytes;
  float values[64];  // the largest member set at once: four mat4
  for (uint32_t m = 0; m < buffer.memberCount; ++m) {
    const UniformMember& member = buffer.members[m];
    if (member.input == nullptr || member.count == 0) continue;
    const uint32_t format = member.input->format;
    const uint32_t floats = format == kMat4 ? 16u : format + 1u;  // floats of one element
    const uint32_t stride = format == kMat4 ? 64u : 16u;
    if (format > kVec4 && format != kMat4) continue;
    // Arrays are taken only for vec4 and mat4, whose elements fill their stride, and only up to
    // the 64 floats that values can hold.
    if (member.count * floats > 64 || (format != kVec4 && format != kMat4 && member.count != 1)) continue;
    // The last element counts its own floats, not its full stride: a vec3 at offset 16 ends at 28,
    // and four mat4 at offset 0 end at 3 * 64 + 64 = 256. The 64-bit sum keeps a large offset from
    // wrapping past the test.
    const uint64_t end = uint64_t{member.offset} + uint64_t{stride} * (member.count - 1) + floats * 4u;
    if (end > bytes.size()) continue;
    for (uint32_t e = 0; e < member.count; ++e) {
      std::memcpy(values + e * floats, bytes.data() + member.offset + e * stride, floats * 4u);
    }
    const int32_t location = RenderContext::FindUniform(program, member.input->name, member.input->hash);
    if (location < 0) continue;
    switch (format) {
      case kFloat:
        program.SetUniformFloatAt(location, values[0]);
        break;
      case kVec2:
        program.SetUniformFloat2At(location, values[0], values[1]);
        break;
      case kVec3:
        program.SetUniformVector3(*member.input, values[0], values[1], values[2]);
        break;
      case kVec4:
        if (member.count == 1) {
          program.SetUniformFloat4At(location, values[0], values[1], values[2], values[3]);
        } else {
          program.SetUniformVector4Array(*member.input, member.count, values, true);
        }
        break;
      default:  // mat4
        if (member.count == 1) {
          program.SetUniformMatrix4(*member.input, values, true);
        } else {
          program.SetUniformMatrix4ArrayAt(location, member.count, values);
        }
        break;
    }
  }
}

}  // namespace hlx
