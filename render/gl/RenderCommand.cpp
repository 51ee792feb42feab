/*
 * Copies a caller's closure into a storable record that owns its capture and bears a backend
 * generation, by which contexts skip stale work.
 */
#include "render/gl/RenderCommand.h"

#include <atomic>
#include <cstring>

#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

uint64_t GetBackendId() {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* main = device != nullptr ? device->MainContext() : nullptr;
  return main != nullptr ? main->BackendId() : 2;
}

uint64_t TakeBackendGeneration() {
  static std::atomic<uint64_t> last{1};
  // fetch_add returns the old value: the first call reads 1 and returns 2.
  return last.fetch_add(1) + 1;
}

RenderCommand::RenderCommand(const RenderCommandClosure& closure)
    : backendId_(GetBackendId()), invoker_(closure.invoker), copy_(closure.copy), destroy_(closure.destroy) {
  if (invoker_ == nullptr) return;
  if (copy_ != nullptr) {
    copy_(closure.capture, capture_);
  } else {
    // With no copy function all 128 bytes are copied raw, so the capture must tolerate that.
    std::memcpy(capture_, closure.capture, sizeof capture_);
  }
}

// Keeps the source's id: vector growth copies records through here, and a fresh stamp would make
// stale commands look current.
RenderCommand::RenderCommand(const RenderCommand& other)
    : backendId_(other.backendId_), invoker_(other.invoker_), copy_(other.copy_), destroy_(other.destroy_) {
  if (invoker_ == nullptr) return;
  if (copy_ != nullptr) {
    copy_(other.capture_, capture_);
  } else {
    std::memcpy(capture_, other.capture_, sizeof capture_);
  }
}

RenderCommand::~RenderCommand() {
  if (invoker_ != nullptr && destroy_ != nullptr) destroy_(capture_);
}

}  // namespace hlx
