#include "model/upload/SceneGeometry.h"

namespace hlx {

void VertexInputBinding::Set(VertexInputBinding& binding, const VertexLayout* layout, const VertexBuffer* buffer) {
  binding.id = layout != nullptr ? static_cast<int32_t>(layout->key & 0x7FFFFFFF) : 0;
  binding.layout = layout;
  binding.buffer = buffer;
}

void VertexInputBinding::Clear(VertexInputBinding& binding) {
  binding.id = -1;
  binding.layout = nullptr;
  binding.buffer = nullptr;
  binding.derived.reset();
}

SceneGeometry::~SceneGeometry() {
  bufferSet.Reset();
  VertexBuffer::Release(bufferB);
  VertexBuffer::Release(bufferA);
}

void SceneGeometry::Upload(CreateBuffer create) {
  // GL buffers are made only on the thread that owns the main context; a
  // call from anywhere else fails like a refused creation.
  const bool glHere = create != &CreateVertexBuffer || IsVertexOrIndexTargetOnRenderThread(kGlArrayBuffer);
  bool ok = true;
  const uint64_t sizeA = (streamA.size() / kStreamARecord) * (layoutA_ != nullptr ? layoutA_->strides[0] : kStreamARecord);
  if (sizeA != 0) {
    // A size that does not fit the buffer API fails the stream like a refused creation.
    ok = glHere && sizeA <= UINT32_MAX && create(bufferA, static_cast<uint32_t>(sizeA), streamA.data());
    streamA = std::vector<uint8_t>();
  }
  const uint64_t sizeB = (streamB.size() / kStreamBRecord) * (layoutB_ != nullptr ? layoutB_->strides[0] : kStreamBRecord);
  if (sizeB != 0) {
    const bool created = glHere && sizeB <= UINT32_MAX && create(bufferB, static_cast<uint32_t>(sizeB), streamB.data());
    ok = ok && created;
    streamB = std::vector<uint8_t>();
  }
  VertexInputBinding::Set(bindingA, layoutA_, &bufferA);
  VertexInputBinding::Set(bindingB, layoutB_, &bufferB);
  if (ok) return;
  bufferSet.Reset();
  VertexInputBinding::Clear(bindingA);
  VertexInputBinding::Clear(bindingB);
  VertexBuffer::Release(bufferB);
  VertexBuffer::Release(bufferA);
}

}  // namespace hlx
