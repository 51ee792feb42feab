// PipelineState and its three state blocks: VertexInputState (where vertices
// and indices come from, with the shared vertex-array object that captures
// them), RenderStateBlock (fixed-function records, program, uniform-buffer and
// texture bindings) and OutputState (framebuffer, viewports, scissor and a
// one-shot clear request).
//
// A PipelineState owns nothing by value: each slot is empty (the defaults), a
// block from the global pool of its kind (a pooled block, created lazily by
// the Get accessors and freed by Release), or an external block that some
// other object owns and that Release leaves alone. Whether a block is pooled
// is decided by address against the global pools, so blocks of a command
// frame's pools count as external. References inside the blocks are not
// counted (states, programs, buffers and textures must outlive the states
// that name them), except the vertex-array holder, whose count is atomic.
//
// Threads: the global pools are used by the thread that records draws (the
// main thread) without a lock; their creation is thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "render/gl/GlStateCache.h"
#include "render/pipeline/StateBlockPool.h"

namespace hlx {

class GlTexture;
class RenderTarget;
class ShaderProgram;
struct GpuBuffer;
struct IndexBuffer;
struct SamplerState;
struct UniformBuffer;
struct VertexArray;
struct VertexLayout;

// A list with room for N elements inside the block; longer lists move to the
// heap. Copies are element by element into the copy's own storage.
template <class T, size_t N>
class InlineList {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  T* data() { return heap_.empty() ? inline_.data() : heap_.data(); }
  const T* data() const { return heap_.empty() ? inline_.data() : heap_.data(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T* begin() { return data(); }
  T* end() { return data() + count_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + count_; }
  void clear() {
    count_ = 0;
    heap_.clear();
  }
  void push_back(const T& value) {
    if (count_ < N && heap_.empty()) {
      inline_[count_++] = value;
      return;
    }
    if (heap_.empty()) heap_.assign(inline_.begin(), inline_.begin() + count_);
    heap_.push_back(value);
    count_ += 1;
  }
  T& back() { return data()[count_ - 1]; }
  const T& back() const { return data()[count_ - 1]; }
  // Drops the last elements down to `count` or appends default elements up
  // to it; a list on the heap stays there.
  void resize(size_t count) {
    while (count_ > count) pop_back();
    while (count_ < count) push_back(T{});
  }
  InlineList& operator=(std::initializer_list<T> values) {
    clear();
    for (const T& value : values) push_back(value);
    return *this;
  }
  void assign(size_t count, const T& value) {
    clear();
    for (size_t i = 0; i < count; ++i) push_back(value);
  }
  // Drops the last element (nothing when empty); a list on the heap stays there.
  void pop_back() {
    if (count_ == 0) return;
    count_ -= 1;
    if (!heap_.empty()) heap_.pop_back();
  }
  bool on_heap() const { return !heap_.empty(); }
  // Empties the list and frees its heap storage.
  void release() {
    count_ = 0;
    std::vector<T>().swap(heap_);
  }
  void assign(const T* first, size_t count) {
    clear();
    for (size_t i = 0; i < count; ++i) push_back(first[i]);
  }

 private:
  std::array<T, N> inline_{};
  std::vector<T> heap_;  // all elements once the list outgrew its inline room
  size_t count_ = 0;
};

struct VertexInputState {
  static constexpr uint32_t kNoVertexArray = 1u << 0;  // attributes specified on every apply

  const VertexLayout* layout = nullptr;
  const GpuBuffer* streams[8] = {};
  const IndexBuffer* indexBuffer = nullptr;
  uint32_t flags = 0;
  std::shared_ptr<VertexArray> vertexArray;  // the cache entry's holder; the only owning reference
  uint32_t streamNames[8] = {0, 0, 0, 0, 0, 0, 0, 0};

  // Sets the layout and stream 0; the vertex array is dropped when the layout
  // differs in content or the stream names change.
  void SetVertexBuffer(const VertexLayout* newLayout, const GpuBuffer* buffer);
  void SetIndexBuffer(const IndexBuffer* buffer);
  // Finds the block's vertex array in the process's cache (empty on a miss).
  void LookupVertexArray();
  void Reset();
};

struct UniformBufferBinding {
  uint32_t bindingPoint = 0;
  const UniformBuffer* buffer = nullptr;  // none: the point is unbound
};

struct TextureBinding {
  GlTexture* texture = nullptr;
  const SamplerState* sampler = nullptr;  // none: the texture's own parameters
  int32_t binding = 0;                    // texture unit binding + 1
  int32_t location = -1;                  // sampler uniform; negative: none
  uint8_t flag = 0;                       // carried with the entry; the apply does not read it
};

struct RenderStateBlock {
  RenderStateBlock();
  const BlendState* blend;
  const DepthStencilState* depthStencil;
  const RasterState* raster;
  ShaderProgram* program = nullptr;
  InlineList<UniformBufferBinding, 6> uniformBuffers;
  InlineList<UniformBufferBinding, 6> uniformBuffers2;  // applied after the first list
  InlineList<TextureBinding, 10> textures;

  // Appends a binding of `texture` to sampler slot `slot` (texture unit
  // slot + 1); the list keeps the order of the calls.
  void AddTextureBinding(int32_t slot, GlTexture* texture, int32_t location, const SamplerState* sampler,
                         uint8_t flag);
};

struct ScissorRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

struct ClearColour {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

inline constexpr uint32_t kClearColour = 1u << 0;
inline constexpr uint32_t kClearDepth = 1u << 1;
inline constexpr uint32_t kClearStencil = 1u << 2;

struct OutputState {
  InlineList<Viewport, 1> viewports;
  InlineList<ScissorRect, 1> scissors;  // only the first applies; empty: scissor test off
  RenderTarget* framebuffer = nullptr;  // none: the default framebuffer
  InlineList<ClearColour, 1> clearColours;
  float clearDepth = 1.0f;
  uint8_t clearStencil = 0;
  uint32_t clearFlags = 0;

  void SetViewports(const Viewport* first, size_t count) { viewports.assign(first, count); }
  // With an empty viewport list, one full viewport per colour texture.
  void SetFramebuffer(RenderTarget* target);
  void ResetClear() {
    clearColours.clear();
    clearDepth = 1.0f;
    clearStencil = 0;
    clearFlags = 0;
  }
};

StateBlockPool<VertexInputState>& GetVertexInputPool();
StateBlockPool<RenderStateBlock>& GetRenderStatePool();
StateBlockPool<OutputState>& GetOutputStatePool();

class PipelineState {
 public:
  PipelineState() = default;
  ~PipelineState() { Release(); }
  PipelineState(const PipelineState&) = delete;
  PipelineState& operator=(const PipelineState&) = delete;

  VertexInputState& GetVertexInput();
  RenderStateBlock& GetRenderState();
  OutputState& GetOutput();
  VertexInputState* VertexInput() const { return vertexInput_; }
  RenderStateBlock* RenderState() const { return renderState_; }
  OutputState* Output() const { return output_; }

  void SetVertexInput(VertexInputState* block);
  void SetOutput(OutputState* block);
  // This state (treated as empty) becomes an independent copy of `source`:
  // pooled blocks are duplicated, external blocks shared.
  void CopyFrom(const PipelineState& source);
  // Pooled blocks go back to their pools; external blocks stay in their slots.
  void Release();

  // Fills the three slots with external blocks (a command's private state).
  void Adopt(VertexInputState* vertexInput, RenderStateBlock* renderState, OutputState* output) {
    vertexInput_ = vertexInput;
    renderState_ = renderState;
    output_ = output;
  }

 private:
  VertexInputState* vertexInput_ = nullptr;
  RenderStateBlock* renderState_ = nullptr;
  OutputState* output_ = nullptr;
};

}  // namespace hlx
