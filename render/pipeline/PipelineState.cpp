/*
 * Builds and edits the blocks that describe a draw, and manages which of them go back to the
 * global pools. A PipelineState takes pooled blocks on first access, and its setters, CopyFrom and
 * Release tell pooled from external blocks by asking the pool. The vertex-input setters also keep
 * the cached vertex array honest: they drop it when the buffers or layout it captured change, and
 * the next apply looks it up or records it again through MakeVertexArrayKey.
 */
#include "render/pipeline/PipelineState.h"

#include "render/pipeline/DefaultRenderStates.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexArrayCache.h"
#include "render/resources/VertexLayout.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

StateBlockPool<VertexInputState>& GetVertexInputPool() {
  static StateBlockPool<VertexInputState> pool;
  return pool;
}

StateBlockPool<RenderStateBlock>& GetRenderStatePool() {
  static StateBlockPool<RenderStateBlock> pool;
  return pool;
}

StateBlockPool<OutputState>& GetOutputStatePool() {
  static StateBlockPool<OutputState> pool;
  return pool;
}

// ---------------------------------------------------------------- blocks

void VertexInputState::SetVertexBuffer(const VertexLayout* newLayout, const GpuBuffer* buffer) {
  // Layouts are compared by content, so switching to an equal layout at another address keeps the
  // vertex array. If either one is null, they match just when both are.
  bool same = (layout == nullptr || newLayout == nullptr) ? layout == newLayout
                                                           : VertexLayout::SameContent(*layout, *newLayout);
  layout = newLayout;
  streams[0] = buffer;
  // Streams 1 to 7 count as name 0, so a block that had a name recorded for one of them loses its
  // vertex array as well.
  const uint32_t names[8] = {buffer != nullptr ? buffer->name : 0u, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    if (names[i] != streamNames[i]) same = false;
    streamNames[i] = names[i];
  }
  if (!same) vertexArray.reset();
}

void VertexInputState::SetIndexBuffer(const IndexBuffer* buffer) {
  // Reads the name of the outgoing buffer, which must therefore still exist when it is replaced.
  const uint32_t oldName = indexBuffer != nullptr ? indexBuffer->name : 0u;
  const uint32_t newName = buffer != nullptr ? buffer->name : 0u;
  if ((flags & kNoVertexArray) != 0 || oldName != newName) vertexArray.reset();
  indexBuffer = buffer;
}

// Uses the stream names stored by SetVertexBuffer, not the buffers' current ones, and identifies
// the layout by its key, not its address.
VertexArrayKey MakeVertexArrayKey(const VertexInputState& block) {
  VertexArrayKey key;
  key.indexBufferObject = block.indexBuffer;
  key.indexBuffer = block.indexBuffer != nullptr ? block.indexBuffer->name : 0u;
  key.layout = block.layout != nullptr ? block.layout->key : 0u;
  for (int i = 0; i < 8; ++i) {
    key.streams[i] = block.streams[i];
    key.vertexBuffers[i] = block.streamNames[i];
  }
  return key;
}

// A miss empties the holder, and a block that had one lets go of it.
void VertexInputState::LookupVertexArray() {
  VertexArrayCache* cache = VertexArrayCache::Instance();
  std::shared_ptr<VertexArray> found = cache != nullptr ? cache->Find(MakeVertexArrayKey(*this)) : nullptr;
  vertexArray = std::move(found);
}

void VertexInputState::Reset() { *this = VertexInputState{}; }

// The presets live until process exit, so these pointers need no owner.
RenderStateBlock::RenderStateBlock()
    : blend(&DefaultRenderStates::Get().blend[0]),
      depthStencil(&DefaultRenderStates::Get().depthStencil[0]),
      raster(&DefaultRenderStates::Get().raster[0]) {}

void RenderStateBlock::AddTextureBinding(int32_t slot, GlTexture* texture, int32_t location,
                                         const SamplerState* sampler, uint8_t flag) {
  textures.push_back(TextureBinding{texture, sampler, slot, location, flag});
}

// Viewports that are already set are kept, even if the target has another size. A 1280x720 target
// with two colour textures adds two entries of 0, 0, 1280, 720; one without colour textures adds
// none.
void OutputState::SetFramebuffer(RenderTarget* target) {
  framebuffer = target;
  if (target == nullptr || !viewports.empty()) return;
  for (size_t i = 0; i < target->colourTextures.size(); ++i) {
    viewports.push_back(Viewport{0, 0, target->width, target->height, 0.0f, 1.0f});
  }
}

// ---------------------------------------------------------------- state

VertexInputState& PipelineState::GetVertexInput() {
  if (vertexInput_ == nullptr) vertexInput_ = GetVertexInputPool().Allocate();
  return *vertexInput_;
}

RenderStateBlock& PipelineState::GetRenderState() {
  if (renderState_ == nullptr) renderState_ = GetRenderStatePool().Allocate();
  return *renderState_;
}

OutputState& PipelineState::GetOutput() {
  if (output_ == nullptr) output_ = GetOutputStatePool().Allocate();
  return *output_;
}

void PipelineState::SetVertexInput(VertexInputState* block) {
  // Free refuses a block that is not from this pool, so an external one is just let go.
  if (vertexInput_ != nullptr) GetVertexInputPool().Free(vertexInput_);
  vertexInput_ = block;
}

void PipelineState::SetOutput(OutputState* block) {
  if (output_ != nullptr) GetOutputStatePool().Free(output_);
  output_ = block;
}

void PipelineState::CopyFrom(const PipelineState& source) {
  vertexInput_ = nullptr;
  renderState_ = nullptr;
  output_ = nullptr;
  if (source.vertexInput_ != nullptr) {
    StateBlockPool<VertexInputState>& pool = GetVertexInputPool();
    // Allocating may grow the pool, but live objects do not move, so the source reference stays
    // valid during the copy. The duplicate shares the source's vertex-array holder.
    vertexInput_ = pool.Contains(source.vertexInput_) ? pool.Allocate(*source.vertexInput_) : source.vertexInput_;
  }
  if (source.renderState_ != nullptr) {
    StateBlockPool<RenderStateBlock>& pool = GetRenderStatePool();
    renderState_ = pool.Contains(source.renderState_) ? pool.Allocate(*source.renderState_) : source.renderState_;
  }
  if (source.output_ != nullptr) {
    StateBlockPool<OutputState>& pool = GetOutputStatePool();
    output_ = pool.Contains(source.output_) ? pool.Allocate(*source.output_) : source.output_;
  }
}

// A slot is emptied just when Free took the block, so a second call, such as the destructor's,
// does not free it twice.
void PipelineState::Release() {
  if (vertexInput_ != nullptr && GetVertexInputPool().Free(vertexInput_)) vertexInput_ = nullptr;
  if (renderState_ != nullptr && GetRenderStatePool().Free(renderState_)) renderState_ = nullptr;
  if (output_ != nullptr && GetOutputStatePool().Free(output_)) output_ = nullptr;
}

}  // namespace hlx
