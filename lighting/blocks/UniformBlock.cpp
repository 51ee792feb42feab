/*
 * Keeps the feature blocks in a table indexed by id and selects them through bit masks. Enable
 * runs a block's Initialise on first use, Enable and Disable finish by deriving the active mask,
 * and Apply visits the blocks whose bit is in both that mask and the draw's. Buffers join a draw
 * by address, so a BlockUniformBuffer has to stay alive while a state lists it.
 */
#include "lighting/blocks/UniformBlock.h"

#include <vector>

#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

uint32_t BlockNameHash(const char* name) {
  uint32_t hash = 0x811c9dc5u;
  for (const char* c = name; *c != '\0'; ++c) {
    // The cast keeps bytes above 0x7F from being sign-extended into the upper hash bits where char
    // is signed.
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
  // A client-only buffer has name 0, so Exists() would stay true if this flag were left set.
  buffer.clientOnly = false;
}

void BlockUniformBuffer::AppendTo(PipelineState& state, bool first, bool second) const {
  if (!buffer.Usable()) return;
  RenderStateBlock& block = state.GetRenderState();
  if (first) block.uniformBuffers.push_back(UniformBufferBinding{bindingPoint, &buffer});
  if (second) block.uniformBuffers2.push_back(UniformBufferBinding{bindingPoint, &buffer});
}

// ---------------------------------------------------------------- the set

UniformBlockSet::UniformBlockSet() {
  for (int32_t id = 0; id < kIds; ++id) PlaceNull(id);
}

UniformBlockSet::~UniformBlockSet() = default;

void UniformBlockSet::Place(int32_t id, std::unique_ptr<UniformBlock> block, bool real) {
  if (id < 0 || id >= kIds || block == nullptr) return;
  blocks_[id] = std::move(block);
  // The binder table holds a raw pointer, so it has to follow each replacement or it would point
  // at the destroyed block.
  binders_.entries[id] = blocks_[id].get();
  if (real) supported.Set(id);
}

void UniformBlockSet::Recompute() { active = enabled & supported; }

void UniformBlockSet::Enable(int32_t id) {
  // Callers pass feature ids; anything else only recomputes.
  if (id >= 0 && id < kIds) {
    if (initialised.Has(id)) {
      enabled.Set(id);
    } else if (blocks_[id]->IsSupported()) {
      const bool ok = blocks_[id]->Initialise();
      initialised.Set(id);
      if (ok) enabled.Set(id);
    }
  }
  Recompute();
}

void UniformBlockSet::Disable(int32_t id) {
  // Id 70 clears bit 6 of word 1.
  if (id >= 0 && id < kIds) enabled.words[id / 64] &= ~(uint64_t{1} << (id % 64));
  Recompute();
}

void UniformBlockSet::SetLevel(int32_t id, int32_t level) {
  // A level for an id not yet initialised is dropped, not remembered.
  if (id < 0 || id >= kIds || !initialised.Has(id)) return;
  auto* block = dynamic_cast<SceneUniformBlock*>(blocks_[id].get());
  if (block == nullptr || block->level == level) return;
  block->level = level;
  block->Configure(level);
}

void UniformBlockSet::Apply(PipelineState& state, RenderContext& context, ProgramVariant& variant, uint64_t maskLow,
                            uint64_t maskHigh) {
  const uint64_t words[2] = {maskLow & active.words[0], maskHigh & active.words[1]};
  for (int32_t w = 0; w < 2; ++w) {
    uint64_t bits = words[w];
    while (bits != 0) {
      const int32_t id = w * 64 + __builtin_ctzll(bits);
      // Word 1 has room for ids up to 127, beyond the table's end; bits come in ascending order,
      // so nothing valid can follow.
      if (id >= kIds) return;
      blocks_[id]->Apply(state, context, variant);
      // Clears the lowest set bit: in word 1, bits 0b100100 visit id 66, then 69.
      bits &= bits - 1;
    }
  }
}

void UniformBlockSet::ReleaseDeviceObjects() {
  for (int32_t id = 0; id < kIds; ++id) {
    // The initialised bits stay set, so CreateDeviceObjects later reaches the same blocks.
    if (initialised.Has(id)) blocks_[id]->ReleaseDeviceObjects();
  }
}

void UniformBlockSet::CreateDeviceObjects() {
  for (int32_t id = 0; id < kIds; ++id) {
    if (initialised.Has(id)) blocks_[id]->CreateDeviceObjects();
  }
}

}  // namespace hlx
