/*
 * Ties device resources and frame listeners to the render device's registries, so that destroying
 * an object also takes it off the device's list, and tolerates a device that does not exist.
 */
#include "render/resources/DeviceResource.h"

#include "render/gl/RenderDevice.h"

namespace hlx {

DeviceResource::DeviceResource(int32_t category) : category_(category) { Register(); }

DeviceResource::DeviceResource(int32_t category, Deferred) : category_(category) {}

DeviceResource::~DeviceResource() {
  if (!registered_) return;
  if (RenderDevice* device = RenderDevice::Get()) device->UnregisterResource(this);
}

void DeviceResource::Register() {
  RenderDevice* device = RenderDevice::Get();
  // Without a device registered_ stays false, so the destructor has nothing to undo and a later
  // Register can still succeed.
  if (device == nullptr) return;
  device->RegisterResource(this);
  registered_ = true;
}

FrameListener::~FrameListener() {
  if (!listenerRegistered) return;
  if (RenderDevice* device = RenderDevice::Get()) device->RemoveFrameListener(this);
}

void ReleaseResourceArray(std::vector<std::shared_ptr<void>>& array) {
  for (std::shared_ptr<void>& entry : array) entry.reset();
  std::vector<std::shared_ptr<void>>().swap(array);
}

}  // namespace hlx
