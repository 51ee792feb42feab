// SharedRenderObjectList: the render objects entities share with the scene
// renderer, held as shared references.
//
// One per scene renderer, registered with the render device as a device
// resource of category 1: when the device is reset (phase 0) or releases its
// objects, the list lets go of every object; entities keep alive what they
// still hold and append new objects afterwards. An object whose only
// reference is the list's is free for reuse. The list takes no lock of its
// own: the device's walks and the entity code run on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/resources/DeviceResource.h"

namespace hlx {

class SharedRenderObjectList final : public DeviceResource {
 public:
  static constexpr int32_t kCategory = 1;
  static constexpr size_t kInitialRoom = 10;

  SharedRenderObjectList();
  ~SharedRenderObjectList() override;

  void ReleaseGpuObjects() override { ReleaseDeviceResources(); }
  void OnDeviceReset(int32_t flag) override;
  // Releases every entry; the capacity stays.
  void ReleaseDeviceResources();

  std::vector<std::shared_ptr<void>> entries;
};

}  // namespace hlx
