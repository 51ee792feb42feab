// RenderContext: one OpenGL context on one window.
//
// For now every context is immediate: it is used on the thread that created
// it, draws at once, and a submitted frame is complete when SubmitFrame
// returns. The main context lives on the main thread; each thread-pool worker
// holds a secondary one (1 x 1, current only on that worker) for creating GPU
// objects off the main thread. The context owns its GL context and deletes it
// in its destructor; the window is shared through the description.
//
// GL contexts are created and deleted under one process-wide mutex: workers
// make their contexts at the same time, and the display connection under
// them is not safe for concurrent use.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "render/gl/RenderWindow.h"

namespace hlx {

class RenderContext {
 public:
  explicit RenderContext(const RenderContextDesc& desc);
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  // Creates the GL context on the description's window, makes it current on
  // the calling thread, loads the GL entry points and reads the capabilities.
  // Answers false (and holds no GL context) when any of that fails.
  bool DetectGpuCapabilities();
  // Drops the GL context and creates it again on the same window.
  bool ResetDevice();

  // Whether the context can take a frame now: it has a GL context and no
  // device reset is under way.
  bool ExecuteCommands() const { return glContext_ != nullptr && deviceState_ == 0; }
  // Hands over the frame's work; an immediate context has done it already, so
  // the completion runs at once.
  void SubmitFrame(const std::function<void()>& completion);
  // Re-reads the window size (unless forced) and keeps the viewport in step.
  void CheckWindowResize(int force);
  void SetWindow(std::shared_ptr<RenderWindow> window);
  void MakeCurrent();
  void Clear();   // clears colour and depth of the current frame
  void Finish();  // waits until the GL work issued so far is done
  void Swap();    // presents the back buffer of the context's window

  bool IsDeferred() const { return false; }  // no render thread yet
  bool IsSecondary() const { return desc_.IsSecondary(); }
  int64_t RenderThreadId() const { return ownerThread_; }
  int32_t DeviceState() const { return deviceState_; }
  int32_t Width() const { return desc_.width; }
  int32_t Height() const { return desc_.height; }
  const RenderContextDesc& Desc() const { return desc_; }
  RenderWindow* GetWindow() const { return desc_.window.get(); }
  void* GlContext() const { return glContext_; }
  const std::string& GlVersion() const { return glVersion_; }
  const std::string& GlRenderer() const { return glRenderer_; }

 private:
  RenderContextDesc desc_;
  void ReleaseGlContext();

  void* glContext_ = nullptr;  // SDL_GLContext
  int32_t deviceState_ = 0;    // 0: usable; otherwise a reset is under way or the context is gone
  int64_t ownerThread_ = 0;    // the thread the context was made current on
  std::string glVersion_;
  std::string glRenderer_;
};

}  // namespace hlx
