// ModelBufferRegistry: every model renderable (mesh or billboard) that made
// the GPU buffers of its geometry, so that they outlive a device reset.
//
// A renderable joins when it uploads its buffers and leaves when it is
// destroyed. The registry is a device resource (category 1): when the GL
// device goes it releases the buffers of every member (their names die
// with the old context) and remembers which held any; when the device is
// back those upload their buffers again from the geometry they keep, so
// placed models, characters and interface models draw as before without
// being built again.
//
// One registry per process (Get); it registers with the render device of
// the moment when a renderable joins and the device does not know it yet. Joining and the
// device's walks run on the main thread; leaving may happen on any thread
// and is serialised by the registry's mutex.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/containers/ReusedNodeMap.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class BillboardRenderable;
class MeshRenderable;

class ModelBufferRegistry final : public DeviceResource {
 public:
  static constexpr int32_t kDeviceCategory = 1;

  static ModelBufferRegistry& Get();

  void Add(MeshRenderable* mesh);
  void Add(BillboardRenderable* billboard);
  void Remove(MeshRenderable* mesh);
  void Remove(BillboardRenderable* billboard);
  bool Contains(const MeshRenderable* mesh);
  size_t Size();

  void ReleaseGpuObjects() override;
  // 0: every member's buffers go; 1: those that held any upload them again.
  void OnDeviceReset(int32_t phase) override;

 private:
  ModelBufferRegistry() : DeviceResource(kDeviceCategory, Deferred{}) {}
  void JoinDevice();

  // The members, whose entries a leaving renderable keeps for the next
  // that joins: the renderables of a look built again join as those of its
  // last model left (the value is unused).
  static constexpr size_t kSpareEntries = 256;
  std::mutex mutex_;
  ReusedNodeMap<MeshRenderable*, uint8_t, kSpareEntries> meshes_;
  ReusedNodeMap<BillboardRenderable*, uint8_t, kSpareEntries> billboards_;
  std::vector<MeshRenderable*> lostMeshes_;
  std::vector<BillboardRenderable*> lostBillboards_;
};

}  // namespace hlx
