// DeviceResource and FrameListener: objects that own GL objects and must
// survive a loss of the GL device, and objects told once per presented frame.
//
// A device resource registers itself with the render device under a category
// (0 .. 3) when constructed and unregisters when destroyed. The device walks
// the registries for a reset (phase 0 in category order 0, 1, 2, 3; phase 1
// in order 3, 2, 1, 0) and for shutdown (ReleaseGpuObjects, order 0 .. 3). An
// unregistration that arrives during a walk is parked and carried out when
// the walk ends; a parked resource is not called again by that walk.
//
// A frame listener is told once per presented frame, outside the device's
// listener lock, so a listener may add or remove listeners while told.
//
// Registration, unregistration and the walks run on the main thread; the
// listener list is guarded by the device's frame-listener mutex. Neither base
// owns anything; the device does not own the resources or listeners.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace hlx {

struct WindowSizeEvent {
  int32_t kind = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class DeviceResource {
 public:
  // Registers with the render device (when one exists) under `category`.
  explicit DeviceResource(int32_t category);
  // Leaves the registry clear; Register adds it later.
  struct Deferred {};
  DeviceResource(int32_t category, Deferred);
  virtual ~DeviceResource();
  DeviceResource(const DeviceResource&) = delete;
  DeviceResource& operator=(const DeviceResource&) = delete;

  virtual void ReleaseGpuObjects() = 0;
  // 0: the GL device goes away; 1: it is back; other values are ignored.
  virtual void OnDeviceReset(int32_t phase) = 0;
  virtual void Rebuild(const WindowSizeEvent* event) {}

  void Register();
  bool Registered() const { return registered_; }
  int32_t Category() const { return category_; }
  void SetCategory(int32_t category) { category_ = category; }

 private:
  bool registered_ = false;
  int32_t category_;
};

class FrameListener {
 public:
  virtual ~FrameListener();
  virtual void OnFrameEnd() = 0;
  bool listenerRegistered = false;
};

// Releases every shared reference of an array and frees its storage.
void ReleaseResourceArray(std::vector<std::shared_ptr<void>>& array);

}  // namespace hlx
