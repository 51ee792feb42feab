// RenderCommandClosure and RenderCommand: one GL operation written once as a
// body taking (capture, render context), and the fixed-size record in which
// it is kept when it cannot run at once.
//
// A closure is built on the caller's stack; its capture (at most 128 bytes,
// 16-byte aligned) is laid out by the body. `MakeRenderClosure` places any
// small callable there, with copy and destroy functions that copy-construct
// and destroy it. A record copies the closure's capture through the copy
// function and destroys it through the destroy function; records are values
// kept in vectors (a frame's commands, a context's fallback commands).
//
// `GetBackendId` is the generation of the main context's GL objects (2 when
// there is no render device or main context). Records carry the id of their
// construction; a context skips records of an older generation.
// Records are not locked: the thread that records for a context owns them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace hlx {

class RenderContext;

inline constexpr size_t kRenderCaptureBytes = 128;

using RenderInvoker = void (*)(void* capture, RenderContext& context);
using RenderCaptureCopy = void (*)(const void* source, void* destination);
using RenderCaptureDestroy = void (*)(void* capture);

struct RenderCommandClosure {
  RenderInvoker invoker = nullptr;  // null: the closure is empty
  alignas(16) unsigned char capture[kRenderCaptureBytes];
  RenderCaptureCopy copy = nullptr;
  RenderCaptureDestroy destroy = nullptr;

  RenderCommandClosure() = default;
  RenderCommandClosure(const RenderCommandClosure&) = delete;
  RenderCommandClosure& operator=(const RenderCommandClosure&) = delete;
  ~RenderCommandClosure() {
    if (invoker != nullptr && destroy != nullptr) destroy(capture);
  }
  bool IsEmpty() const { return invoker == nullptr; }
  void Invoke(RenderContext& context) {
    if (invoker != nullptr) invoker(capture, context);
  }
};

// Builds a closure whose capture is `body`, a callable taking (RenderContext&).
template <class Body>
void MakeRenderClosure(RenderCommandClosure& closure, Body&& body) {
  using B = std::decay_t<Body>;
  static_assert(sizeof(B) <= kRenderCaptureBytes, "a command capture holds at most 128 bytes");
  static_assert(alignof(B) <= 16, "a command capture is 16-byte aligned");
  new (closure.capture) B(std::forward<Body>(body));
  closure.invoker = [](void* capture, RenderContext& context) { (*static_cast<B*>(capture))(context); };
  closure.copy = [](const void* source, void* destination) { new (destination) B(*static_cast<const B*>(source)); };
  closure.destroy = [](void* capture) { static_cast<B*>(capture)->~B(); };
}

// The main context's backend id, or 2 without a device or main context.
uint64_t GetBackendId();
// The generation a fresh GL context takes: one above every generation taken
// before in the process (the first is 2). A context of a client that went and
// a context made after it never share one, so an object the earlier context
// named is never mistaken for the later context's object of the same number.
uint64_t TakeBackendGeneration();

class RenderCommand {
 public:
  // Stamps the current backend id and copies the closure's capture; the
  // caller still destroys its own closure.
  explicit RenderCommand(const RenderCommandClosure& closure);
  RenderCommand(const RenderCommand& other);
  RenderCommand& operator=(const RenderCommand&) = delete;
  ~RenderCommand();

  void Invoke(RenderContext& context) {
    if (invoker_ != nullptr) invoker_(capture_, context);
  }
  uint64_t BackendId() const { return backendId_; }
  bool IsEmpty() const { return invoker_ == nullptr; }

 private:
  uint64_t backendId_;
  RenderInvoker invoker_;
  alignas(16) unsigned char capture_[kRenderCaptureBytes];
  RenderCaptureCopy copy_;
  RenderCaptureDestroy destroy_;
};

static_assert(sizeof(RenderCommand) <= 176, "a render command record is at most 176 bytes");

}  // namespace hlx
