#include "lighting/blocks/UniformBlock.h"

#include <vector>

#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

uint32_t BlockNameHash(const char* name) {
  uint32_t hash = 0x811c9dc5u;
  for (const char* c = name; *c != '\0'; ++c) {
    hash ^= static_cast<uint8_t>(*c);
    hash *= 16777619u;
  }
  return hash;
}

bool DeviceHasUniformBuffers() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->capabilities.hasUniformBuffers;
}

// ---------------------------------------------------------------- buffers

bool BlockUniformBuffer::Create() {
  const std::vector<uint8_t> marker(size, 0xDD);
  UniformBuffer::Create(buffer, size, marker.data(), true, members, count);
  return Exists();
}

void BlockUniformBuffer::Upload(const void* image) {
  if (!Exists()) return;
  UniformBuffer::UpdateIfChanged(buffer, size, image);
}

void BlockUniformBuffer::Release() {
  if (buffer.name == 0 && !buffer.clientOnly) return;
  UniformBuffer::Release(buffer);
  buffer.clientOnly = false;
}

void BlockUniformBuffer::AppendTo(PipelineState& state, bool first, bool second) const {
  if (!buffer.Usable()) return;
  RenderStateBlock& block = state.GetRenderState();
  if (first) block.uniformBuffers.push_back(UniformBufferBinding{bindingPoint, &buffer});
  if (second) block.uniformBuffers2.push_back(UniformBufferBinding{bindingPoint, &buffer});
}

}  // namespace hlx
