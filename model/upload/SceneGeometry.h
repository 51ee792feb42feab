// SceneGeometry and VertexInputBinding: geometry the world's builders
// assemble on the CPU (a map square's static scene, merged scene objects),
// moved into two GPU vertex streams in one step.
//
// The geometry owns its two CPU arrays until Upload, then its two vertex
// buffers and its buffer set. Upload is all or nothing: when either stream
// cannot be created every GPU resource is released, so nothing half-built
// is drawn; the CPU arrays are freed either way (a failed geometry is not
// retried from them). The two stream layouts are process-wide and outlive
// every geometry. Upload issues GL calls: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/mesh/GpuBufferSet.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"

namespace hlx {

struct VertexInputBinding {
  int32_t id = -1;  // -1 while unbound
  const VertexLayout* layout = nullptr;
  const VertexBuffer* buffer = nullptr;
  std::shared_ptr<void> derived;

  static void Set(VertexInputBinding& binding, const VertexLayout* layout, const VertexBuffer* buffer);
  static void Clear(VertexInputBinding& binding);
};

class SceneGeometry {
 public:
  static constexpr uint32_t kStreamARecord = 36;
  static constexpr uint32_t kStreamBRecord = 8;
  // The buffer creation Upload uses; the client's is CreateVertexBuffer.
  using CreateBuffer = bool (*)(VertexBuffer& buffer, uint32_t size, const void* data);

  SceneGeometry(const VertexLayout* layoutA, const VertexLayout* layoutB) : layoutA_(layoutA), layoutB_(layoutB) {}
  ~SceneGeometry();
  SceneGeometry(const SceneGeometry&) = delete;
  SceneGeometry& operator=(const SceneGeometry&) = delete;

  void Upload(CreateBuffer create = &CreateVertexBuffer);

  GpuBufferSet bufferSet;
  std::vector<uint8_t> streamA;  // 36-byte records
  std::vector<uint8_t> streamB;  // 8-byte records
  VertexBuffer bufferA;
  VertexBuffer bufferB;
  VertexInputBinding bindingA;
  VertexInputBinding bindingB;

 private:
  const VertexLayout* layoutA_;
  const VertexLayout* layoutB_;
};

}  // namespace hlx
