// The render context's pipeline-state entry points: apply (at once or
// recorded with copied blocks), the render-thread side with its readiness
// checks, and the indexed draw with a state.
#include <GL/glew.h>

#include <memory>
#include <optional>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/queue/CommandQueue.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/UniformBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"

namespace hlx {
namespace {

// Blocks of a recorded state when no frame is being recorded: the command
// owns them and they go with its last copy.
struct OwnedBlocks {
  std::optional<VertexInputState> vertexInput;
  std::optional<RenderStateBlock> renderState;
  OutputState output;
};

// A state over blocks it does not own; it never touches the global pools
// (the render thread must not).
class BorrowedState {
 public:
  BorrowedState(VertexInputState* vertexInput, RenderStateBlock* renderState, OutputState* output) {
    state_.Adopt(vertexInput, renderState, output);
  }
  ~BorrowedState() { state_.Adopt(nullptr, nullptr, nullptr); }
  PipelineState& Get() { return state_; }

 private:
  PipelineState state_;
};

}  // namespace

void RenderContext::ApplyPipelineState(PipelineState& state) {
  // 1-2. The requested-state copy, readable at once by the caller.
  if (RenderStateBlock* block = state.RenderState()) {
    if (block->blend != nullptr) requestedBlend = *block->blend;
    if (block->depthStencil != nullptr) requestedDepthStencil = *block->depthStencil;
    if (block->raster != nullptr) requestedRaster = *block->raster;
  }
  OutputState& output = state.GetOutput();
  requestedViewport = output.viewports.empty() ? Viewport{0, 0, 0, 0, 0.0f, 1.0f} : output.viewports[0];
  if (output.scissors.empty()) {
    requestedScissor = ScissorState{};
  } else {
    const ScissorRect& rect = output.scissors[0];
    requestedScissor = ScissorState{true, rect.x, rect.y, rect.width, rect.height};
  }
  requestedRenderTarget = output.framebuffer;

  VertexInputState* vertexInput = state.VertexInput();
  RenderDevice* device = RenderDevice::Get();
  if (cache.deferred && vertexInput != nullptr && device != nullptr && device->capabilities.hasVertexArrayObjects &&
      (vertexInput->flags & VertexInputState::kNoVertexArray) == 0 &&
      !(vertexInput->vertexArray && vertexInput->vertexArray->name != 0)) {
    vertexInput->LookupVertexArray();
  }

  if (OnOwningThread()) {
    // 3b / 4.
    if (cache.status == kContextReady) {
      if (cache.deferred) {
        ExecutePipelineState(state);
      } else {
        cache.Apply(state);
      }
    } else {
      skipDraw = true;
    }
  } else if (cache.deferred && recordingFrame_ != nullptr) {
    // 3c. Copies in the recording frame's pools, swept when it is recorded again.
    CommandFrame* frame = recordingFrame_;
    VertexInputState* vi = vertexInput != nullptr ? frame->vertexInputs.Allocate(*vertexInput) : nullptr;
    RenderStateBlock* rs = state.RenderState() != nullptr ? frame->renderStates.Allocate(*state.RenderState()) : nullptr;
    OutputState* out = frame->outputs.Allocate(output);
    Submit([vi, rs, out](RenderContext& context) {
      BorrowedState borrowed(vi, rs, out);
      context.ExecutePipelineState(borrowed.Get());
    });
  } else {
    // No frame pools to copy into (before the first frame, or a foreign
    // thread of an immediate context): the command owns its copies.
    auto owned = std::make_shared<OwnedBlocks>();
    if (vertexInput != nullptr) owned->vertexInput.emplace(*vertexInput);
    if (state.RenderState() != nullptr) owned->renderState.emplace(*state.RenderState());
    owned->output = output;
    Submit([owned](RenderContext& context) {
      BorrowedState borrowed(owned->vertexInput ? &*owned->vertexInput : nullptr,
                             owned->renderState ? &*owned->renderState : nullptr, &owned->output);
      context.ExecutePipelineState(borrowed.Get());
    });
  }
  // 5. The clear request acts on exactly one application.
  output.ResetClear();
}

void RenderContext::ExecutePipelineState(PipelineState& state) {
  if (cache.status != kContextReady) {
    skipDraw = true;
    return;
  }
  auto usable = [this](const void* object) { return IsInUse(object); };
  bool ready = true;
  if (const VertexInputState* vi = state.VertexInput()) {
    if (vi->indexBuffer != nullptr && (!usable(vi->indexBuffer) || vi->indexBuffer->name == 0)) ready = false;
    for (const GpuBuffer* stream : vi->streams) {
      if (stream != nullptr && (!usable(stream) || stream->name == 0)) ready = false;
    }
    if (!usable(vi->layout)) ready = false;
  }
  if (const RenderStateBlock* rs = state.RenderState()) {
    if (rs->program != nullptr) {
      if (!usable(rs->program) || !rs->program->PrepareForUse() || rs->program->glName == 0) ready = false;
    }
    if (!usable(rs->blend) || !usable(rs->depthStencil) || !usable(rs->raster)) ready = false;
    for (const TextureBinding& binding : rs->textures) {
      if (binding.texture == nullptr || !usable(binding.texture) || binding.texture->name == 0) ready = false;
    }
    for (const auto* list : {&rs->uniformBuffers, &rs->uniformBuffers2}) {
      for (const UniformBufferBinding& binding : *list) {
        if (binding.buffer != nullptr && (!usable(binding.buffer) || !binding.buffer->Usable())) ready = false;
      }
    }
  }
  if (!ready) {
    skipDraw = true;
    return;
  }
  cache.Apply(state);
}

void RenderContext::DrawIndexed(PipelineState& state, uint32_t first, int32_t count) {
  ApplyPipelineState(state);
  const VertexInputState* vi = state.VertexInput();
  const int32_t type = vi != nullptr && vi->indexBuffer != nullptr ? vi->indexBuffer->indexType : -1;
  Submit([first, count, type](RenderContext& context) {
    if (!context.skipDraw) context.cache.DrawElements(GL_TRIANGLES, count, first, type);
    context.AfterDraw();
  });
}

}  // namespace hlx
